#include "font/glyph/warning_collector.h"

#include <mutex>
#include <utility>

#include "rtl/format.h"

namespace quillane {

namespace {

// The one instance: created with the module, freed with it.
struct TWarningCollectorInstance {
  std::mutex Lock;
  TStringList Warnings;
  TWarningCollector::TTestHook TestHook;
};

TWarningCollectorInstance& Instance() {
  static TWarningCollectorInstance instance;
  return instance;
}

// Created during static initialisation, like the module's own instance.
[[maybe_unused]] const TWarningCollectorInstance& kCreatedAtStart = Instance();

}  // namespace

void TWarningCollector::Add(const std::string& aMsg) {
  TTestHook hook;
  {
    std::lock_guard<std::mutex> guard(Instance().Lock);
    hook = Instance().TestHook;
  }
  if (hook) hook(aMsg);
}

void TWarningCollector::AddFmt(const std::string& aMsg, const TConstArray& aArgs) { Add(Format(aMsg, aArgs)); }

void TWarningCollector::Clear() {
  std::lock_guard<std::mutex> guard(Instance().Lock);
  Instance().Warnings.Clear();
}

TStringList& TWarningCollector::Warnings() { return Instance().Warnings; }

void TWarningCollector::SetTestHook(TTestHook aHook) {
  std::lock_guard<std::mutex> guard(Instance().Lock);
  Instance().TestHook = std::move(aHook);
}

}  // namespace quillane
