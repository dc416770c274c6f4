#include "translation/localization_handlers.h"

#include <gtest/gtest.h>

#include <climits>

#include "translation/fake_component.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TFakeButtonHandler;
using testing::TFakeComponent;

std::vector<int32_t> gAsked;  // priorities of the handlers asked, in order

// Records that it was asked; accepts only "TPanel" and its descendants.
class TPanelHandler : public TLocalizationHandler {
 public:
  using TLocalizationHandler::TLocalizationHandler;
  bool SetProperties(TComponent& aBase, const TDetailedTranslationItem&) override {
    gAsked.push_back(Priority());
    return InheritsFromAny(aBase, {"TPanel"});
  }
};

TEST(LocalizationHandlers, HandlersAreAskedByPriorityAndTheFirstThatAcceptsWins) {
  EXPECT_TRUE(TLocalizationHandlers::Handlers().empty());
  TFakeComponent panel("pnl", {"TMyPanel", "TPanel", "TControl"});
  TDetailedTranslationItem item("Forms.X.pnl");
  EXPECT_FALSE(TLocalizationHandlers::SetProperties(panel, item));

  for (int32_t priority : {800, INT_MAX, 500, INT_MIN, 500}) TLocalizationHandlers::AddHandler<TPanelHandler>(priority);
  std::vector<int32_t> order;
  for (const TLocalizationHandler* h : TLocalizationHandlers::Handlers()) order.push_back(h->Priority());
  EXPECT_EQ(order, (std::vector<int32_t>{INT_MIN, 500, 500, 800, INT_MAX}));

  // A descendant class is accepted by the first handler asked.
  EXPECT_TRUE(TLocalizationHandlers::SetProperties(panel, item));
  EXPECT_EQ(gAsked, std::vector<int32_t>{INT_MIN});

  // A component no handler accepts: every handler is asked, in order.
  gAsked.clear();
  TFakeComponent label("lbl", {"TLabel", "TControl"});
  EXPECT_FALSE(TLocalizationHandlers::SetProperties(label, item));
  EXPECT_EQ(gAsked, order);
  // The base handler recognises nothing when reporting either.
  TLocalizationProperties props;
  EXPECT_FALSE(TLocalizationHandlers::AddProperties(label, props));
}

TEST(LocalizationHandlers, AHandlerAppliesAndReportsItsClassesOnly) {
  TLocalizationHandlers::AddHandler(&CreateLocalizationHandler<TFakeButtonHandler>, 500);
  TFakeComponent button("btnOK", {"TSpecialButton", "TFakeButton"});
  button.Caption = "OK";
  button.Width = 75;
  button.Height = 25;
  button.ScaleFactor = 1.5f;

  TLocalizationProperties props;
  ASSERT_TRUE(TLocalizationHandlers::AddProperties(button, props));
  EXPECT_EQ(props.Found(), (TItemPropertyTypes{TItemPropertyType::Size, TItemPropertyType::Text}));
  EXPECT_EQ(props.Width(), 50);
  EXPECT_EQ(props.Height(), 17);
  EXPECT_EQ(props.Text(), "OK");

  TDetailedTranslationItem item("Forms.X.btnOK");
  item.AddHint("Hinweis");
  ASSERT_TRUE(TLocalizationHandlers::SetProperties(button, item));
  EXPECT_EQ(button.Caption, "OK");  // the entry has no text
  EXPECT_EQ(button.HintText, "Hinweis");

  TFakeComponent other("x", {"TEdit"});
  EXPECT_FALSE(TLocalizationHandlers::SetProperties(other, item));
}

TEST(LocalizationProperties, PlaceholdersAreNotReportedAndSizesRoundHalfToEven) {
  TLocalizationProperties p;
  for (const char* text : {"", "...", "\xE2\x96\xBE"}) {
    p.AddText(text);
    p.AddTextPrompt(text);
    p.AddHint(text);
  }
  EXPECT_TRUE(p.Found().Empty());
  p.AddItem("");
  p.AddColumn("...");
  EXPECT_EQ(p.Found(), (TItemPropertyTypes{TItemPropertyType::Items, TItemPropertyType::Columns}));
  TStringList items;
  items.Add("a");
  items.Add("b");
  p.AddItems(items);
  EXPECT_EQ(p.Items().Strings(), (std::vector<std::string>{"a", "b"}));

  struct Case {
    float scale, width, height;
    int32_t w, h;
  };
  // A check box 100 pixels wide at 1.5 reports (100 - 27) / 1.5 = 48.67 -> 49.
  for (const Case& c : {Case{1.5f, 73, 30, 49, 20}, Case{2, 5, 7, 2, 4}, Case{1, -2.5f, 0.5f, -2, 0}}) {
    TLocalizationProperties s;
    s.AddSize(c.scale, c.width, c.height);
    EXPECT_TRUE(s.Found().Contains(TItemPropertyType::Size));
    EXPECT_EQ(s.Width(), c.w);
    EXPECT_EQ(s.Height(), c.h);
  }
  // No scale factor, or a size beyond 32 bits: no size rather than a
  // division by zero or a wrapped value.
  for (float scale : {0.0f, -1.0f}) {
    TLocalizationProperties s;
    s.AddSize(scale, 10, 10);
    EXPECT_FALSE(s.Found().Contains(TItemPropertyType::Size));
  }
  TLocalizationProperties huge;
  huge.AddSize(1e-30f, 10, 10);
  EXPECT_FALSE(huge.Found().Contains(TItemPropertyType::Size));
  EXPECT_EQ(huge.Width(), 0);

  p.AddWordWrap();
  EXPECT_TRUE(p.Found().Contains(TItemPropertyType::WordWrap));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
