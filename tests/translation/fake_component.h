// A component for the translation tests: a name, a class chain (own class
// first) and the texts a handler reads and writes.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "translation/localization_handlers.h"

namespace quillane::testing {

// Stands in for a real component when the localization handlers are tested. A test builds one from
// a name and a class chain, sets its public texts and passes it to a handler, which decides by the
// chain whether the component is its own. AddProperties then reads the texts out of the component,
// and SetProperties writes translated ones back in.
class TFakeComponent : public TComponent {
 public:
  TFakeComponent(std::string aName, std::vector<std::string> aClassChain)
      : fName(std::move(aName)), fClassChain(std::move(aClassChain)) {}

  std::string Name() const override { return fName; }
  std::string ClassName() const override { return fClassChain.empty() ? std::string() : fClassChain.front(); }
  bool InheritsFrom(std::string_view aClassName) const override {
    // The names compare exactly. A chain of {"TMyButton", "TFakeButton"} reports TMyButton as its
    // class and is still accepted by the TFakeButton handler.
    return std::find(fClassChain.begin(), fClassChain.end(), aClassName) != fClassChain.end();
  }

  std::string Caption;
  std::string HintText;
  std::vector<std::string> Items;
  float Width = 0;
  float Height = 0;
  float ScaleFactor = 1;

 private:
  std::string fName;
  std::vector<std::string> fClassChain;
};

// Handles "TFakeButton" and its descendants: caption and hint both ways,
// size when reporting.
class TFakeButtonHandler : public TLocalizationHandler {
 public:
  using TLocalizationHandler::TLocalizationHandler;

  bool AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) override {
    if (!InheritsFromAny(aBase, {"TFakeButton"})) return false;
    // The cast is unchecked, so the class test above must come first, and a component naming this
    // class has to be a TFakeComponent.
    auto& c = static_cast<TFakeComponent&>(aBase);
    aProperties.AddSize(c.ScaleFactor, c.Width, c.Height);
    aProperties.AddText(c.Caption);
    aProperties.AddHint(c.HintText);
    return true;
  }
  bool SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) override {
    if (!InheritsFromAny(aBase, {"TFakeButton"})) return false;
    auto& c = static_cast<TFakeComponent&>(aBase);
    // A property the translation lacks leaves the component's current text alone, rather than
    // blanking it.
    if (aTranslation.AvailableProperties().Contains(TItemPropertyType::Text)) c.Caption = aTranslation.Text();
    if (aTranslation.AvailableProperties().Contains(TItemPropertyType::Hint)) c.HintText = aTranslation.Hint();
    return true;
  }
};

// Handles "TFakeCombo": hint and items.
class TFakeComboHandler : public TLocalizationHandler {
 public:
  using TLocalizationHandler::TLocalizationHandler;

  bool AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) override {
    if (!InheritsFromAny(aBase, {"TFakeCombo"})) return false;
    auto& c = static_cast<TFakeComponent&>(aBase);
    aProperties.AddHint(c.HintText);
    TStringList items;
    // The item order is kept, since list entries are matched by position.
    for (const std::string& s : c.Items) items.Add(s);
    aProperties.AddItems(items);
    return true;
  }
};

}  // namespace quillane::testing
