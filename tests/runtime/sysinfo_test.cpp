/*
 * Tests the factory for system information modules and the memory module registered in it. The
 * factory is shared by the whole process, so a test that empties it has to put "memory" back.
 * Memory figures are computed from fixed texts in the form of Linux's meminfo and status files,
 * written to INI sections and finally compared with the output of free. A separate factory
 * instantiation and 64-bit INI values are covered as well.
 */
#include "runtime/services/sysinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/format.h"
#include "runtime/services/mem_ini_file_ex.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

const TSystemInfoFactoryClass& Factory() { return TSystemInfoFactory::Class(); }

// The message of the EClassFactoryException aCall raises.
std::string FactoryError(const std::function<void()>& aCall) {
  // Other exceptions come back with a prefix, so they fail the comparison and show their own text.
  try {
    aCall();
  } catch (const EClassFactoryException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

TEST(TSystemInfoFactory, MemoryIsRegisteredAtStartAndCreatesAnUpdatedModule) {
  EXPECT_TRUE(Factory().Registered("MEMORY"));
  EXPECT_TRUE(Factory().Registered(&TSysInfoMemory::Class()));
  // The module arrives already updated, so its totals are set without a further call.
  std::unique_ptr<TSystemInfoModule> module = Factory().CreateInstance("Memory");
  auto* memory = dynamic_cast<TSysInfoMemory*>(module.get());
  ASSERT_NE(memory, nullptr);
  EXPECT_GT(memory->Physical().Total, 0u);
  EXPECT_GT(memory->Virtual().Total, 0u);
}

TEST(TSystemInfoFactory, RegistrationErrorsAndTheListsLife) {
  const TSystemInfoModuleClassRef memory = &TSysInfoMemory::Class();
  EXPECT_EQ(FactoryError([&] { Factory().RegisterClass("memory", memory); }),
            "RegisterClass: Class already registered \"memory\"");
  EXPECT_EQ(FactoryError([&] { Factory().FindClassType("disk"); }), "FindClassType: Class not registered \"disk\"");
  EXPECT_EQ(FactoryError([&] { Factory().UnRegisterClass("disk"); }),
            "UnRegisterClass: Class not registered, cannot unregister");
  EXPECT_EQ(FactoryError([&] { Factory().RegisteredClasses(nullptr); }),
            "RegisteredClasses: Cannot store registered classes into a nil pointer");

  // Several names for one class, listed in the order of registration; the
  // class removed by reference takes all its names.
  Factory().RegisterClass(std::vector<std::string>{"ram", "Mem2"}, memory);
  // The stale entry shows that RegisteredClasses clears the list; otherwise it would hold four
  // items instead of three.
  TRegisteredClasses<TSystemInfoModuleClassRef> list{{"stale", nullptr}};
  Factory().RegisteredClasses(&list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].first, "memory");
  EXPECT_EQ(list[2].first, "Mem2");
  EXPECT_EQ(list[2].second, memory);
  EXPECT_EQ(Factory().FindClassType("MEM2"), memory);
  Factory().UnRegisterClass(memory);
  EXPECT_FALSE(Factory().Registered("ram"));

  // The last name gone: the factory is empty.
  EXPECT_FALSE(Factory().Registered("memory"));
  EXPECT_FALSE(Factory().Registered(memory));
  EXPECT_EQ(FactoryError([&] { Factory().FindClassType("memory"); }),
            "FindClassType: Empty factory, cannot create instance");
  // Creating an instance looks the class up first, so the error names FindClassType.
  EXPECT_EQ(FactoryError([&] { Factory().CreateInstance("memory"); }),
            "FindClassType: Empty factory, cannot create instance");
  EXPECT_EQ(FactoryError([&] { Factory().UnRegisterClass("memory"); }),
            "UnRegisterClass: Empty factory, cannot unregister");
  EXPECT_EQ(FactoryError([&] { Factory().UnRegisterClass(memory); }),
            "UnRegisterClass: Empty factory, cannot unregister");
  Factory().RegisteredClasses(&list);
  EXPECT_TRUE(list.empty());

  // Registered again, one name removed by name.
  Factory().RegisterClass("memory", memory);
  Factory().RegisterClass("ram", memory);
  Factory().UnRegisterClass("RAM");
  // The test has to end with "memory" registered, because the list outlives it and
  // TheGenericBaseCannotCreate expects the name there.
  EXPECT_TRUE(Factory().Registered("memory"));
  EXPECT_FALSE(Factory().Registered("ram"));
}

// The generic factory keeps a list of its own per instantiation and cannot
// create instances by itself.
TEST(TClassFactory, TheGenericBaseCannotCreate) {
  using TPlainFactory = TClassFactory<const TObjectExClass*, TObjectEx>;
  // Other template arguments mean another list, so "memory" is unknown here and UnRegisterAll
  // below leaves the module factory alone.
  const auto& factory = TPlainFactory::Class();
  EXPECT_FALSE(factory.Registered("memory"));
  factory.RegisterClass("object", &TObjectEx::Class());
  // The name is found, ignoring case; the error comes from the creation step, which a descendant
  // has to supply.
  EXPECT_EQ(FactoryError([&] { factory.CreateInstance("Object"); }),
            "DoCreateInstance: Implement DoCreateInstance in the descendant class");
  factory.UnRegisterAll();
  EXPECT_FALSE(factory.Registered("object"));
  EXPECT_TRUE(Factory().Registered("memory"));
}

// Each kB counts as 1024 bytes. MemFree differs from MemAvailable and VmPeak from VmSize, so
// reading the wrong line would change the results.
const char* const kMemInfo =
    "MemTotal:       16777216 kB\n"
    "MemFree:         1048576 kB\n"
    "MemAvailable:   12582912 kB\n"
    "Buffers:          123456 kB\n"
    "SwapTotal:       2097152 kB\n"
    "SwapFree:        1048576 kB\n"
    "HugePages_Total:       0\n";
const char* const kStatus = "Name:\tquillane\nVmPeak:\t  300000 kB\nVmSize:\t  262144 kB\nVmRSS:\t   10000 kB\n";

TEST(TSysInfoMemory, FiguresFromTheSystemFiles) {
  TSysInfoMemory memory;
  memory.UpdateFrom(kMemInfo, kStatus);
  // The total is 16777216 * 1024. Free comes from MemAvailable, used is the difference, and 4 GiB
  // of 16 GiB gives 25 percent. Paged memory adds the swap figures to the physical ones.
  EXPECT_EQ(memory.Physical().Total, 17179869184u);
  EXPECT_EQ(memory.Physical().Free, 12884901888u);
  EXPECT_EQ(memory.Physical().Used, 4294967296u);
  EXPECT_EQ(memory.Physical().Percent, 25.0f);
  EXPECT_EQ(memory.Paged().Total, 17179869184u + 2147483648u);
  EXPECT_EQ(memory.Paged().Free, 12884901888u + 1073741824u);
  EXPECT_EQ(memory.Virtual().Used, 268435456u);
  EXPECT_EQ(memory.Virtual().Free, memory.Virtual().Total - 268435456u);
  EXPECT_LE(memory.Virtual().Total, 0x7FFFFFFFF000u);

  // Without MemAvailable (old kernels) the free memory counts.
  memory.UpdateFrom("MemTotal: 1000 kB\nMemFree: 250 kB\n", "");
  // 250 * 1024 = 256000. Without swap lines paged memory equals physical memory, and without a
  // status text no virtual memory counts as used.
  EXPECT_EQ(memory.Physical().Free, 256000u);
  EXPECT_EQ(memory.Paged().Total, 1024000u);
  EXPECT_EQ(memory.Virtual().Free, memory.Virtual().Total);
  // A total of 0 has a share of 0.
  memory.UpdateFrom("MemTotal: 0 kB\n", "");
  EXPECT_EQ(memory.Physical().Percent, 0.0f);
  EXPECT_EQ(memory.Physical().Used, 0u);

  // No text has a usable MemTotal: it is absent, has no number, exceeds 64 bits, or the label
  // merely begins the same. The status text is valid, so the error comes from the first argument.
  for (const char* text : {"", "MemFree: 1 kB\n", "MemTotal: kB\n", "MemTotal: 99999999999999999999 kB\n",
                           "MemTotalX: 5 kB\n"}) {
    try {
      memory.UpdateFrom(text, kStatus);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Update: Failed to retrieve memory info") << text;
    }
  }
}

TEST(TSysInfoMemory, ReportSectionsKeysAndLocale) {
  TSysInfoMemory memory;
  memory.UpdateFrom(kMemInfo, kStatus);
  TMemIniFileEx ini;
  int changes = 0;
  ini.SetOnChange([&](TMemIniFileEx*) { ++changes; });
  memory.ToIni(ini);
  // Three sections of seven values make 21 changes. With a header each they give the 24 lines
  // below, so memory.physical covers indexes 8 to 15.
  EXPECT_EQ(changes, 21);  // every value goes through the INI file's string write

  std::vector<std::string> lines;
  for (const std::string& line : ini.GetStrings())
    if (!line.empty()) lines.push_back(line);  // the blank lines between sections
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "[memory.paged]");
  const std::vector<std::string> physical(lines.begin() + 8, lines.begin() + 16);
  const std::vector<std::string> expected = {
      "[memory.physical]",     "total=17179869184", "totalstr=16.00 GiB", "free=12884901888",
      "freestr=12.00 GiB",     "used=4294967296",   "usedstr=4.00 GiB",   "percent=25.00"};
  EXPECT_EQ(physical, expected);
  EXPECT_EQ(lines[16], "[memory.virtual]");
  EXPECT_EQ(ini.ReadString("memory.paged", "totalstr", ""), "18.00 GiB");
  // 5 GiB used of 18 GiB.
  EXPECT_EQ(ini.ReadString("memory.paged", "percent", ""), "27.78");

  // The settings are global, so they are restored as soon as the report is written. ToIni uses
  // those in force at the call, which turns 25.00 into 25,00.
  const TFormatSettings saved = UserFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  SetUserFormatSettings(comma);
  TMemIniFile local;
  memory.ToIni(local);
  SetUserFormatSettings(saved);
  EXPECT_EQ(local.ReadString("memory.physical", "percent", ""), "25,00");
}

TEST(TMemIniFile, WriteInt64WritesDecimalText) {
  TMemIniFileEx ini;
  int changes = 0;
  ini.SetOnChange([&](TMemIniFileEx*) { ++changes; });
  ini.WriteInt64("a", "negative", -5);
  // This is 2^53 + 1, which a double cannot hold; a detour through floating point would end in
  // 992.
  ini.WriteInt64("a", "large", INT64_C(9007199254740993));
  EXPECT_EQ(ini.ReadString("a", "negative", ""), "-5");
  EXPECT_EQ(ini.ReadString("a", "large", ""), "9007199254740993");
  EXPECT_EQ(changes, 2);
}

// The figures of this machine against those of free(1).
TEST(TSysInfoMemory, AgreesWithFree) {
  FILE* pipe = ::popen("free -b", "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The output is read to its end before the pipe is closed. The shell returns a nonzero status
  // when it cannot find the command.
  ASSERT_EQ(::pclose(pipe), 0) << "free(1) is missing (procps)";
  // "Mem:  total used free shared buff/cache available"
  std::istringstream lines(text);
  std::string line;
  uint64_t total = 0, available = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    if (label != "Mem:") continue;
    uint64_t used = 0, free = 0, shared = 0, cache = 0;
    fields >> total >> used >> free >> shared >> cache >> available;
  }
  ASSERT_GT(total, 0u) << text;

  EXPECT_EQ(PhysicalMemoryBytes(), total);
  const TSysInfoMemory memory;
  EXPECT_EQ(memory.Physical().Total, total);
  // Available memory changes between the two readings, hence the leeway of 5 percent, while the
  // total is compared exactly. The subtraction is done in double, because an unsigned one would
  // wrap when the first figure is smaller.
  EXPECT_LE(std::fabs(static_cast<double>(memory.Physical().Free) - static_cast<double>(available)),
            0.05 * static_cast<double>(available));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
