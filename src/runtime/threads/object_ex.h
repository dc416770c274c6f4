// TObjectEx, the root of the system's own classes. Class-level virtual
// operations live on a class descriptor (TObjectExClass): every class has one
// descriptor object, reached through the static Class() or, from an instance,
// through ClassType(). A class that changes a class-level operation derives
// its own descriptor type from its parent's and overrides it there.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

class TObjectExClass {
 public:
  explicit TObjectExClass(const char* aClassName) : fClassName(aClassName) {}
  virtual ~TObjectExClass() = default;
  TObjectExClass(const TObjectExClass&) = delete;
  TObjectExClass& operator=(const TObjectExClass&) = delete;

  const char* ClassName() const { return fClassName; }

  virtual uint32_t GetLogTag() const;
  uint32_t LogTag() const { return GetLogTag(); }
  virtual uint32_t RegLogTag(const std::string& aName) const;
  virtual void LogHook(const std::string& aMessage) const;
  virtual void LogMessage(const std::string& aMessage) const;
  virtual void LogMessageFormat(const std::string& aFormat, const TConstArray& aArgs) const;
  virtual void LogError(const std::string& aString) const;
  virtual void LogError(const std::string& aFormat, const TConstArray& aArgs) const;
  virtual void LogFatal(const std::string& aString) const;
  virtual void LogFatal(const std::string& aFormat, const TConstArray& aArgs) const;
  virtual void LogWarning(const std::string& aString) const;
  virtual void LogWarning(const std::string& aFormat, const TConstArray& aArgs) const;
  virtual void LogCommand(const std::string& aString, uint32_t aTag) const;
  virtual bool CheckCondition(bool aCondition, const std::string& aMessage) const;
  virtual bool CheckCondition(bool aCondition, const std::string& aFormat, const TConstArray& aArgs) const;
  virtual const ExceptionClass& GetExceptionClass() const;

  void LogFormat(const std::string& aFormat, const TConstArray& aArgs) const;
  [[noreturn]] void RaiseError(const std::string& aError) const;
  [[noreturn]] void RaiseError(const std::string& aFormat, const TConstArray& aArgs) const;
  [[noreturn]] void RaiseErrorOfClass(const std::string& aMessage, const ExceptionClass& aExceptionClass) const;

 private:
  const char* fClassName;
};

// Declares the class descriptor of a class: Meta is its descriptor type (its
// parent's when it overrides no class-level operation). Descriptors are never
// destroyed, so they stay usable while static objects are torn down.
#define QUILLANE_CLASS(Name, Meta)                                              \
 public:                                                                        \
  using MetaClass = Meta;                                                       \
  static const Meta& Class() {                                                  \
    static const Meta* const kClass = new Meta(#Name);                          \
    return *kClass;                                                             \
  }                                                                             \
  const TObjectExClass& ClassType() const override { return Class(); }          \
                                                                                \
 private:

class TObjectEx {
 public:
  using MetaClass = TObjectExClass;
  static const TObjectExClass& Class();
  virtual const TObjectExClass& ClassType() const { return Class(); }

  TObjectEx() = default;
  virtual ~TObjectEx() = default;

  const char* ClassName() const { return ClassType().ClassName(); }

  // Guards against the framework's generic comparison and text: both say
  // they are probably not what the caller wants.
  bool Equals(const TObjectEx* aObject) const;
  std::string ToString() const;
  void CheckValidInstance() const {}

  [[noreturn]] void RaiseError(const std::string& aError) const { ClassType().RaiseError(aError); }
  [[noreturn]] void RaiseError(const std::string& aFormat, const TConstArray& aArgs) const {
    ClassType().RaiseError(aFormat, aArgs);
  }
};

}  // namespace quillane
