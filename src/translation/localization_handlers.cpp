/*
 * Gathers a component's translatable texts and size, or applies a translation to it, by asking
 * registered handlers one after another. Registration sorts one process-wide list under its mutex;
 * the asking methods walk a copied list of pointers, so the mutex is not held while a handler
 * works on the component. What a handler reports collects in TLocalizationProperties, where fFound
 * tells a reported value from a mere default.
 */
#include "translation/localization_handlers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace quillane {

namespace {

// The global list: handlers are only ever added, so the pointers handed out
// stay valid while the list is sorted again.
struct THandlers {
  std::mutex lock;
  std::vector<std::unique_ptr<TLocalizationHandler>> list;
};

// The list is built on the first call, so handlers can be registered from static initialisers of
// other modules, whatever their order.
THandlers& GlobalHandlers() {
  static THandlers handlers;
  return handlers;
}

// A dimension at 96 dots per inch, or false when it cannot be one.
bool ScaledDimension(float aValue, float aScaleFactor, int32_t& aResult) {
  // With the default rounding mode, 125 at scale 1.25 gives 100, and 5 at scale 2 gives 2.5, which
  // becomes 2.
  const double v = std::nearbyint(static_cast<double>(aValue) / static_cast<double>(aScaleFactor));
  // The range is tested before the cast, because converting an out-of-range double to int32_t is
  // undefined. NaN fails both range comparisons and so needs the isfinite test.
  if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  aResult = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// ---- TLocalizationProperties

bool IsPlaceholderText(std::string_view aText) {
  return aText.empty() || aText == "\xE2\x96\xBE" || aText == "...";
}

// The negated comparison also turns away a NaN scale factor, which a plain "<= 0" would let
// through.
void TLocalizationProperties::AddSize(float aScaleFactor, float aWidth, float aHeight) {
  // A scale factor of 0 (a control not yet placed on a screen) would divide
  // by zero: such a control reports no size.
  if (!(aScaleFactor > 0)) return;
  int32_t width = 0;
  int32_t height = 0;
  // Both dimensions go to locals first: when either fails, the stored size and fFound stay as they
  // were.
  if (!ScaledDimension(aWidth, aScaleFactor, width) || !ScaledDimension(aHeight, aScaleFactor, height)) return;
  fWidth = width;
  fHeight = height;
  fFound.Include(TItemPropertyType::Size);
}

void TLocalizationProperties::AddWordWrap() { fFound.Include(TItemPropertyType::WordWrap); }

void TLocalizationProperties::AddText(const std::string& aText) {
  if (IsPlaceholderText(aText)) return;
  fText = aText;
  fFound.Include(TItemPropertyType::Text);
}

void TLocalizationProperties::AddTextPrompt(const std::string& aText) {
  if (IsPlaceholderText(aText)) return;
  fTextPrompt = aText;
  fFound.Include(TItemPropertyType::TextPrompt);
}

void TLocalizationProperties::AddHint(const std::string& aHint) {
  if (IsPlaceholderText(aHint)) return;
  fHint = aHint;
  fFound.Include(TItemPropertyType::Hint);
}

// Without the placeholder filter an empty entry keeps its place, so later items keep their index.
void TLocalizationProperties::AddItem(const std::string& aText) {
  fItems.Add(aText);
  fFound.Include(TItemPropertyType::Items);
}

void TLocalizationProperties::AddColumn(const std::string& aText) {
  fColumns.Add(aText);
  fFound.Include(TItemPropertyType::Columns);
}

// Replaces whatever AddItem collected before. An empty list still marks Items as found.
void TLocalizationProperties::AddItems(const TStringList& aItems) {
  fItems.Assign(aItems);
  fFound.Include(TItemPropertyType::Items);
}

// ---- TLocalizationHandler

bool TLocalizationHandler::AddProperties(TComponent&, TLocalizationProperties&) { return false; }

// Returning false passes the component on to the next handler, so a handler class may override
// just one of the two methods.
bool TLocalizationHandler::SetProperties(TComponent&, const TDetailedTranslationItem&) { return false; }

bool TLocalizationHandler::InheritsFromAny(const TComponent& aBase, std::initializer_list<std::string_view> aClassNames) {
  return std::any_of(aClassNames.begin(), aClassNames.end(),
                     [&aBase](std::string_view aName) { return aBase.InheritsFrom(aName); });
}

// ---- TLocalizationHandlers

void TLocalizationHandlers::AddHandler(TLocalizationHandlerClass aHandlerClass, int32_t aPriority) {
  // Created before the lock is taken: the mutex is not recursive, so a constructor that itself
  // used the list would otherwise deadlock.
  std::unique_ptr<TLocalizationHandler> handler = aHandlerClass(aPriority);
  THandlers& h = GlobalHandlers();
  std::lock_guard<std::mutex> guard(h.lock);
  // Appending before a stable sort puts the newcomer behind its equals: priority 5 added to 0, 5,
  // 10 comes third.
  h.list.push_back(std::move(handler));
  // Priorities are compared, never subtracted: the difference of two far
  // apart 32-bit priorities does not fit 32 bits.
  std::stable_sort(h.list.begin(), h.list.end(),
                   [](const auto& a, const auto& b) { return a->Priority() < b->Priority(); });
}

std::vector<TLocalizationHandler*> TLocalizationHandlers::Handlers() {
  THandlers& h = GlobalHandlers();
  std::lock_guard<std::mutex> guard(h.lock);
  std::vector<TLocalizationHandler*> result;
  result.reserve(h.list.size());
  for (const auto& handler : h.list) result.push_back(handler.get());
  return result;
}

// The same aProperties goes to each handler in turn, so anything a handler adds before returning
// false remains in the result.
bool TLocalizationHandlers::AddProperties(TComponent& aBase, TLocalizationProperties& aProperties) {
  for (TLocalizationHandler* handler : Handlers())
    if (handler->AddProperties(aBase, aProperties)) return true;
  return false;
}

bool TLocalizationHandlers::SetProperties(TComponent& aBase, const TDetailedTranslationItem& aTranslation) {
  for (TLocalizationHandler* handler : Handlers())
    if (handler->SetProperties(aBase, aTranslation)) return true;
  return false;
}

}  // namespace quillane
