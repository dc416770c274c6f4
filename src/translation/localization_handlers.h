// Control localization handlers: small objects, one per family of control
// classes, that know what a control's translatable texts are. A handler
// applies a translated entry to a component (SetProperties) and reports the
// component's current texts and size (AddProperties) for the translator
// repository. All handlers live in one global list ordered by priority; the
// list is asked in order and the first handler that recognises the component
// wins.
//
// The translation core knows components only through TComponent: a name and
// a class that may derive from other classes. The widget layer wraps its
// objects in a TComponent of its own and registers handlers that reach the
// wrapped object through it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/string_list.h"
#include "translation/language_file.h"

namespace quillane {

// A component of the user interface as the translation system sees it.
class TComponent {
 public:
  virtual ~TComponent() = default;
  // The component's name; empty for an unnamed component.
  virtual std::string Name() const = 0;
  // The name of the component's own class.
  virtual std::string ClassName() const = 0;
  // Whether the component's class is aClassName or one of its descendants.
  virtual bool InheritsFrom(std::string_view aClassName) const = 0;
};

// What a handler reports of a component.
class TLocalizationProperties {
 public:
  TLocalizationProperties() = default;

  TItemPropertyTypes Found() const { return fFound; }
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  const std::string& Text() const { return fText; }
  const std::string& TextPrompt() const { return fTextPrompt; }
  const std::string& Hint() const { return fHint; }
  const TStringList& Items() const { return fItems; }
  const TStringList& Columns() const { return fColumns; }

  // The size at 96 dots per inch: each dimension divided by the scale factor
  // and rounded half to even. A scale factor that is not above 0, or a size
  // that gives no 32-bit value, reports no size.
  void AddSize(float aScaleFactor, float aWidth, float aHeight);
  void AddWordWrap();
  // A placeholder text (empty, "▾" or "...") is not reported.
  void AddText(const std::string& aText);
  void AddTextPrompt(const std::string& aText);
  void AddHint(const std::string& aHint);
  // List texts are reported whatever they hold.
  void AddItem(const std::string& aText);
  void AddColumn(const std::string& aText);
  // The item list becomes a copy of aItems.
  void AddItems(const TStringList& aItems);

 private:
  TItemPropertyTypes fFound;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
  std::string fText;
  std::string fTextPrompt;
  std::string fHint;
  TStringList fItems;
  TStringList fColumns;
};

// Empty, the single character "▾", or "...".
bool IsPlaceholderText(std::string_view aText);

class TLocalizationHandler {
 public:
  explicit TLocalizationHandler(int32_t aPriority) : fPriority(aPriority) {}
  virtual ~TLocalizationHandler() = default;
  TLocalizationHandler(const TLocalizationHandler&) = delete;
  TLocalizationHandler& operator=(const TLocalizationHandler&) = delete;

  // Lower values are asked first.
  int32_t Priority() const { return fPriority; }

  // Both return True when the handler recognised the component (and did its
  // work). The base recognises nothing.
  virtual bool AddProperties(TComponent& aBase, TLocalizationProperties& aProperties);
  virtual bool SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation);

 protected:
  // Whether the component is an instance of one of the classes, descendants
  // included.
  static bool InheritsFromAny(const TComponent& aBase, std::initializer_list<std::string_view> aClassNames);

 private:
  int32_t fPriority = 0;
};

// A handler class: its constructor, called with the priority.
using TLocalizationHandlerClass = std::unique_ptr<TLocalizationHandler> (*)(int32_t aPriority);

template <class THandler>
std::unique_ptr<TLocalizationHandler> CreateLocalizationHandler(int32_t aPriority) {
  return std::make_unique<THandler>(aPriority);
}

// The global handler list.
class TLocalizationHandlers {
 public:
  TLocalizationHandlers() = delete;

  // Creates a handler of the class with the priority, appends it and sorts
  // the whole list by ascending priority (handlers of equal priority keep no
  // defined order).
  static void AddHandler(TLocalizationHandlerClass aHandlerClass, int32_t aPriority);
  template <class THandler>
  static void AddHandler(int32_t aPriority) {
    AddHandler(&CreateLocalizationHandler<THandler>, aPriority);
  }

  // The handlers in asking order. They live until the program ends.
  static std::vector<TLocalizationHandler*> Handlers();

  // Ask the handlers in order; the first that returns True ends the asking.
  // The result says whether one did.
  static bool AddProperties(TComponent& aBase, TLocalizationProperties& aProperties);
  static bool SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation);
};

}  // namespace quillane
