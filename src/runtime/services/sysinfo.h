// System-information modules: each kind of information is a module class that
// gathers its figures in Update and writes them into an INI-style report with
// ToIni. Module classes register by name with TSystemInfoFactory, which
// creates a module from its name. TSysInfoMemory, registered as "memory"
// while the program runs, reports the machine's paged, physical and virtual
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "rtl/ini_file.h"
#include "runtime/services/class_factory.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TSystemInfoModule;

// The descriptor of a module class, with its virtual constructor.
class TSystemInfoModuleClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  // A new, updated module of the class. The abstract base raises
  // EAbstractError.
  virtual std::unique_ptr<TSystemInfoModule> Create() const;
};

// The descriptor of a concrete module class T.
template <class T>
class TSystemInfoModuleClassOf : public TSystemInfoModuleClass {
 public:
  using TSystemInfoModuleClass::TSystemInfoModuleClass;
  std::unique_ptr<TSystemInfoModule> Create() const override { return std::make_unique<T>(); }
};

class TSystemInfoModule : public TObjectEx {
  QUILLANE_CLASS(TSystemInfoModule, TSystemInfoModuleClass)

 public:
  virtual void ToIni(TMemIniFile& aIniFile) const = 0;
  virtual void Update() {}
};

using TSystemInfoModuleClassRef = const TSystemInfoModuleClass*;

class TSystemInfoFactoryClass : public TClassFactoryClass<TSystemInfoModuleClassRef, TSystemInfoModule> {
 public:
  using TClassFactoryClass::TClassFactoryClass;
  std::unique_ptr<TSystemInfoModule> DoCreateInstance(TSystemInfoModuleClassRef aClass) const override;
};

class TSystemInfoFactory : public TClassFactory<TSystemInfoModuleClassRef, TSystemInfoModule> {
  QUILLANE_CLASS(TSystemInfoFactory, TSystemInfoFactoryClass)
};

// Byte counts of one kind of memory; Percent is the used share.
struct TMemoryInfo {
  uint64_t Free = 0;
  uint64_t Total = 0;
  uint64_t Used = 0;
  float Percent = 0;
};

class TSysInfoMemory : public TSystemInfoModule {
  QUILLANE_CLASS(TSysInfoMemory, TSystemInfoModuleClassOf<TSysInfoMemory>)

 public:
  // Reads the figures at once (raises as Update does).
  TSysInfoMemory();

  const TMemoryInfo& Paged() const { return fPaged; }
  const TMemoryInfo& Physical() const { return fPhysical; }
  const TMemoryInfo& Virtual() const { return fVirtual; }

  // Sections "memory.paged", "memory.physical" and "memory.virtual".
  void ToIni(TMemIniFile& aIniFile) const override;
  // Reads /proc/meminfo and /proc/self/status; raises "Update: Failed to
  // retrieve memory info" when the memory figures cannot be read.
  void Update() override;
  // The same from the texts of those two files. Physical memory is
  // MemTotal with MemAvailable free; paged memory adds the swap space
  // (SwapTotal, SwapFree); virtual memory is the process's user address
  // space, of which VmSize is used.
  void UpdateFrom(std::string_view aMemInfo, std::string_view aProcessStatus);

 private:
  TMemoryInfo fPaged;
  TMemoryInfo fPhysical;
  TMemoryInfo fVirtual;
};

// The machine's total physical memory in bytes, as TSysInfoMemory reports it.
uint64_t PhysicalMemoryBytes();

}  // namespace quillane
