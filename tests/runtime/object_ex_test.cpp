/*
 * Tests what TObjectEx gives its descendants: comparison and text defaults, raising errors and the
 * log tag. QUILLANE_CLASS ties each test class to a descriptor type, and the descriptor's virtual
 * GetExceptionClass decides what RaiseError throws, whether it is called through Class() or on an
 * instance. The log tag test needs a process in which no tag was registered before.
 */
#include "runtime/threads/object_ex.h"

#include <gtest/gtest.h>

#include "runtime/diagnostics/log_collector.h"

namespace quillane {

QUILLANE_EXCEPTION(EFooException, Exception);

namespace {
namespace QUILLANE_UNITY_ID {

class TPlain : public TObjectEx {
  QUILLANE_CLASS(TPlain, TObjectExClass)
};

class TFooClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  // This one override changes what RaiseError throws for each class declared with this descriptor,
  // here TFoo and TFooChild.
  const ExceptionClass& GetExceptionClass() const override { return ExceptionClassOf<EFooException>(); }
};

class TFoo : public TObjectEx {
  QUILLANE_CLASS(TFoo, TFooClass)
};

class TFooChild : public TFoo {
  QUILLANE_CLASS(TFooChild, TFooClass)
};

TEST(TObjectEx, EqualsAndToStringAreGuards) {
  TPlain a;
  // The inherited Equals gives false even for the object itself, so it cannot serve as an identity
  // test.
  EXPECT_FALSE(a.Equals(&a));
  EXPECT_EQ(a.ToString(), "");
  EXPECT_STREQ(a.ClassName(), "TPlain");
}

TEST(TObjectEx, RaiseErrorUsesTheClassesExceptionClass) {
  try {
    TPlain::Class().RaiseError("x");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "x");
  }
  // Reached through an instance, the class of the object decides.
  TFooChild child;
  // The static type is the root class, so EFooException can only come from looking up the
  // descriptor of the object itself.
  const TObjectEx& asBase = child;
  EXPECT_THROW(asBase.RaiseError("y"), EFooException);
  try {
    // A text does not fit "%d". The failed formatting must not replace the class's own exception:
    // EFooException is still thrown, and its message carries the format and the reason.
    TFoo::Class().RaiseError("%d", {"text"});
  } catch (const EFooException& e) {
    EXPECT_EQ(e.Message(),
              "Format raised an EConvertError exception for %d Message: Format '%d' invalid or incompatible "
              "with argument");
  }
  try {
    TFoo::Class().RaiseError("%s has %d", {"a", 2});
  } catch (const EFooException& e) {
    EXPECT_EQ(e.Message(), "a has 2");
  }
}

TEST(TObjectEx, RaiseErrorOfClassPrefixesTheClassName) {
  try {
    // The class passed in wins over TFoo's own EFooException, and the message gets the class name
    // and a dot in front.
    TFoo::Class().RaiseErrorOfClass("Not connected", ExceptionClassOf<EConvertError>());
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "TFoo.Not connected");
  }
}

TEST(TObjectEx, LogTagIsRegisteredOnce) {
  const uint32_t first = TPlain::Class().GetLogTag();
  EXPECT_EQ(first, 1000u);
  // The tag is shared by the classes: TFoo gets the number that TPlain's call registered.
  EXPECT_EQ(TFoo::Class().GetLogTag(), first);
  EXPECT_EQ(TLogCollector::RegLogTag("Other"), 1001u);
  EXPECT_EQ(TPlain::Class().LogTag(), first);
  // The shared tag is listed under this name, so registering the name again returns 1000 and adds
  // nothing.
  EXPECT_EQ(TLogCollector::RegLogTag("Default"), first);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
