// The root of every exception the system raises, and exception-class
// references ("class of Exception") that let a class choose what it raises.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace quillane {

class Exception : public std::exception {
 public:
  explicit Exception(std::string aMessage) : fMessage(std::move(aMessage)) {}
  const std::string& Message() const noexcept { return fMessage; }
  void SetMessage(std::string aMessage) { fMessage = std::move(aMessage); }
  const char* what() const noexcept override { return fMessage.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  static constexpr const char* StaticClassName() { return "Exception"; }

 private:
  std::string fMessage;
};

// Declares an exception class derived from Base with nothing of its own.
#define QUILLANE_EXCEPTION(Name, Base)                                   \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    const char* ClassName() const noexcept override { return #Name; }    \
    static constexpr const char* StaticClassName() { return #Name; }     \
  }

QUILLANE_EXCEPTION(EConvertError, Exception);
QUILLANE_EXCEPTION(EListError, Exception);
QUILLANE_EXCEPTION(EStreamError, Exception);
QUILLANE_EXCEPTION(EReadError, EStreamError);
QUILLANE_EXCEPTION(EWriteError, EStreamError);
QUILLANE_EXCEPTION(EFOpenError, EStreamError);
QUILLANE_EXCEPTION(EFCreateError, EStreamError);
QUILLANE_EXCEPTION(EOutOfMemory, Exception);
QUILLANE_EXCEPTION(EAbort, Exception);
// A method that a class declares without implementing it ("Abstract Error").
QUILLANE_EXCEPTION(EAbstractError, Exception);
// An index or argument outside the range a generic list or container
// accepts ("Argument out of range").
QUILLANE_EXCEPTION(EArgumentException, Exception);
QUILLANE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);

// A reference to an exception class: its name, and a way to raise one.
class ExceptionClass {
 public:
  using Raiser = void (*)(const std::string&);
  constexpr ExceptionClass(const char* aName, Raiser aRaise) : fName(aName), fRaise(aRaise) {}
  const char* Name() const { return fName; }
  [[noreturn]] void Raise(const std::string& aMessage) const {
    fRaise(aMessage);
    throw Exception(aMessage);  // not reached: every raiser throws
  }
  bool operator==(const ExceptionClass& aOther) const { return fRaise == aOther.fRaise; }

 private:
  const char* fName;
  Raiser fRaise;
};

template <class E>
const ExceptionClass& ExceptionClassOf() {
  static constexpr ExceptionClass kClass(E::StaticClassName(),
                                         [](const std::string& aMessage) { throw E(aMessage); });
  return kClass;
}

}  // namespace quillane
