/*
 * Supplies the default class-level behaviour that descriptors inherit: the message, warning and
 * error hooks do nothing, while tag registration and LogCommand go to TLogCollector. The
 * RaiseError overloads ask the virtual GetExceptionClass which exception to raise, so a descriptor
 * that overrides it changes the type thrown without touching them. Instances reach all this
 * through ClassType().
 */
#include "runtime/threads/object_ex.h"

#include <mutex>

#include "runtime/diagnostics/log_collector.h"

namespace quillane {

const TObjectExClass& TObjectEx::Class() {
  static const TObjectExClass* const kClass = new TObjectExClass("TObjectEx");
  return *kClass;
}

// The first descriptor to get here registers "Default" through its own virtual RegLogTag;
// call_once makes later and concurrent callers share that result.
uint32_t TObjectExClass::GetLogTag() const {
  // One tag for every class that keeps this getter.
  static std::once_flag once;
  static uint32_t tag = 0;
  std::call_once(once, [this] { tag = RegLogTag("Default"); });
  return tag;
}

uint32_t TObjectExClass::RegLogTag(const std::string& aName) const { return TLogCollector::RegLogTag(aName); }

void TObjectExClass::LogHook(const std::string&) const {}
void TObjectExClass::LogMessage(const std::string&) const {}
void TObjectExClass::LogMessageFormat(const std::string&, const TConstArray&) const {}
void TObjectExClass::LogError(const std::string&) const {}
void TObjectExClass::LogError(const std::string&, const TConstArray&) const {}
void TObjectExClass::LogFatal(const std::string&) const {}
void TObjectExClass::LogFatal(const std::string&, const TConstArray&) const {}
void TObjectExClass::LogWarning(const std::string&) const {}
void TObjectExClass::LogWarning(const std::string&, const TConstArray&) const {}
void TObjectExClass::LogCommand(const std::string& aString, uint32_t aTag) const {
  TLogCollector::LogCommand(aString, aTag);
}
// The message is ignored and the condition is handed back, so a failed check has no effect here
// beyond the return value; an override may react to it.
bool TObjectExClass::CheckCondition(bool aCondition, const std::string&) const { return aCondition; }
bool TObjectExClass::CheckCondition(bool aCondition, const std::string&, const TConstArray&) const {
  return aCondition;
}
const ExceptionClass& TObjectExClass::GetExceptionClass() const { return ExceptionClassOf<Exception>(); }

void TObjectExClass::LogFormat(const std::string&, const TConstArray&) const {}

void TObjectExClass::RaiseError(const std::string& aError) const { GetExceptionClass().Raise(aError); }

void TObjectExClass::RaiseError(const std::string& aFormat, const TConstArray& aArgs) const {
  // The class is asked first, so that a format error still raises the
  // class's own exception carrying the text of the format error.
  const ExceptionClass& cls = GetExceptionClass();
  cls.Raise(SafeFormat(aFormat, aArgs));
}

// LogError is virtual and comes first because Raise does not return. For TObjectEx, the message
// "Load: failed" is logged and raised as "TObjectEx.Load: failed".
void TObjectExClass::RaiseErrorOfClass(const std::string& aMessage, const ExceptionClass& aExceptionClass) const {
  const std::string text = std::string(ClassName()) + "." + aMessage;
  LogError(text);
  aExceptionClass.Raise(text);
}

// Returns false even for the same object, unless an overridden CheckCondition throws first.
bool TObjectEx::Equals(const TObjectEx*) const {
  ClassType().CheckCondition(false, "TObjectEx.Equals -> This is probably not what you are looking for!");
  return false;
}

std::string TObjectEx::ToString() const {
  ClassType().CheckCondition(false, "TObjectEx.ToString -> This is probably not what you are looking for!");
  return {};
}

}  // namespace quillane
