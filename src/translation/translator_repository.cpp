/*
 * Holds the translatable texts of the program with their translations, gathers them from
 * components and snippets, and keeps them in an XML master file. Elements are owned by fElements
 * and found through fByFoldedName, an index of upper-cased names pointing at the same objects;
 * both must change together. Loading a master file merges it into what is there, and collecting
 * then refreshes the source texts the first time each element is touched. What is no longer found
 * is marked Unused rather than deleted, so its translations survive. Methods that use the shared
 * lists take fLock, which is recursive because they call one another.
 */
#include "translation/translator_repository.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "translation/xml_document.h"

namespace quillane {

namespace {

// Reads exactly aDigits decimal digits at aPos.
bool ReadDigits(std::string_view aText, size_t& aPos, size_t aDigits, int& aValue) {
  // Fails before reading anything when too few characters are left. On each failure aPos and
  // aValue stay as they were, since both are assigned only after the last digit.
  if (aPos + aDigits > aText.size()) return false;
  int v = 0;
  for (size_t i = 0; i < aDigits; ++i) {
    const char c = aText[aPos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  aPos += aDigits;
  aValue = v;
  return true;
}

// Steps over one required character; on a mismatch or at the end of the text aPos does not move.
bool Expect(std::string_view aText, size_t& aPos, char aChar) {
  if (aPos >= aText.size() || aText[aPos] != aChar) return false;
  ++aPos;
  return true;
}

}  // namespace

// Written into the master file's meta block as information; LoadFromMasterFile does not read
// either value.
const char* const kMasterFileTool = "Orvanta Translation Manager";
const char* const kMasterFileToolVersion = "1.0.26";

// ---- states

TItemState StrToItemState(std::string_view aText) {
  // An absent or unknown state counts as Used, which matches SaveToMasterFile leaving the
  // attribute out for Used items.
  if (aText == "unused") return TItemState::Unused;
  if (aText == "ignored") return TItemState::Ignored;
  return TItemState::Used;
}

// Used gives an empty string, because the master file marks that state by having no attribute.
std::string ItemStateToStr(TItemState aState) {
  switch (aState) {
    case TItemState::Unused:
      return "unused";
    case TItemState::Ignored:
      return "ignored";
    case TItemState::Used:
      break;
  }
  return {};
}

// Anything unrecognised, the empty string included, becomes Included, the state SaveToMasterFile
// does not write.
TLangSetState StrToLangSetState(std::string_view aText) {
  if (aText == "default") return TLangSetState::Default;
  if (aText == "excluded") return TLangSetState::Excluded;
  if (aText == "dangling") return TLangSetState::Dangling;
  return TLangSetState::Included;
}

std::string LangSetStateToStr(TLangSetState aState) {
  switch (aState) {
    case TLangSetState::Default:
      return "default";
    case TLangSetState::Excluded:
      return "excluded";
    case TLangSetState::Dangling:
      return "dangling";
    case TLangSetState::Included:
      break;
  }
  return "included";
}

// ---- times

std::string DateTimeToMasterFileText(TDateTime aValue) {
  const TDateTimeParts p = DecodeDateTime(aValue);
  // The text is 24 characters long for a four-digit year, as in 2024-03-05T07:08:09.045Z, so 40
  // bytes leave room, and snprintf cuts off rather than overruns.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second, p.MilliSecond);
  return buffer;
}

// Returns false for text that does not match in full and writes aValue only on success, so the
// caller's value survives a failure.
bool TryMasterFileTextToDateTime(std::string_view aText, TDateTime& aValue) {
  // yyyy-mm-dd, optionally "T" hh:nn[:ss[.fff...]], then "Z" or an offset
  // (the clock time is taken as it is, whatever the suffix says).
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadDigits(aText, pos, 4, year) || !Expect(aText, pos, '-') || !ReadDigits(aText, pos, 2, month) ||
      !Expect(aText, pos, '-') || !ReadDigits(aText, pos, 2, day))
    return false;
  if (pos < aText.size() && (aText[pos] == 'T' || aText[pos] == 't' || aText[pos] == ' ')) {
    ++pos;
    if (!ReadDigits(aText, pos, 2, hour) || !Expect(aText, pos, ':') || !ReadDigits(aText, pos, 2, minute))
      return false;
    if (pos < aText.size() && aText[pos] == ':') {
      ++pos;
      if (!ReadDigits(aText, pos, 2, second)) return false;
      if (pos < aText.size() && (aText[pos] == '.' || aText[pos] == ',')) {
        ++pos;
        // The first three fraction digits weigh 100, 10 and 1, and then the scale falls to 0, so
        // further digits are read but add nothing. ".5" gives 500 and ".0457" gives 0 + 40 + 5 =
        // 45. The sum cannot pass 999, so no carry into the seconds is needed.
        int scale = 100;
        size_t digits = 0;
        while (pos < aText.size() && aText[pos] >= '0' && aText[pos] <= '9') {
          msec += (aText[pos] - '0') * scale;
          scale /= 10;
          ++pos;
          ++digits;
        }
        // A decimal separator must be followed by at least one digit.
        if (digits == 0) return false;
      }
    }
  }
  if (pos < aText.size()) {
    if (aText[pos] == 'Z' || aText[pos] == 'z') {
      ++pos;
    } else if (aText[pos] == '+' || aText[pos] == '-') {
      ++pos;
      // The offset is read only to get past it, with or without a colon and with the minutes
      // optional: +02, +0200 and +02:00 are all accepted.
      int oh = 0, om = 0;
      if (!ReadDigits(aText, pos, 2, oh)) return false;
      if (pos < aText.size() && aText[pos] == ':') ++pos;
      if (pos < aText.size() && !ReadDigits(aText, pos, 2, om)) return false;
    }
  }
  // Text left over after the suffix makes the whole value invalid.
  if (pos != aText.size()) return false;
  // ReadDigits checks only that these are digits, so the ranges are tested here, before encoding:
  // month 13 or hour 24 is refused.
  if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return false;
  aValue = EncodeDateTime(year, month, day, hour, minute, second, msec);
  return true;
}

// ---- TLanguageTranslations

TLanguageTranslation* TLanguageTranslations::FindByLang(std::string_view aLang) const {
  // The comparison is exact, case included, and the first match wins.
  for (const auto& t : fList)
    if (t->Lang() == aLang) return t.get();
  return nullptr;
}

// Adds without looking for an existing entry. Callers check first, as FindByLang would not reach a
// second entry for the same language.
TLanguageTranslation* TLanguageTranslations::AddSet(const std::string& aLang, const std::string& aText) {
  fList.push_back(std::make_unique<TLanguageTranslation>(aLang, aText));
  return fList.back().get();
}

// Keeps one entry per language: an existing translation gets the new text, otherwise one is
// appended.
TLanguageTranslation* TLanguageTranslations::ForceSet(const std::string& aLang, const std::string& aText) {
  if (TLanguageTranslation* t = FindByLang(aLang)) {
    t->SetText(aText);
    return t;
  }
  return AddSet(aLang, aText);
}

// ---- TTranslationProperties

TTranslationProperty* TTranslationProperties::FindByName(std::string_view aName) const {
  for (const auto& p : fList)
    if (p->Name() == aName) return p.get();
  return nullptr;
}

// Does not check for the name; ForceProperty is the way to avoid a second property of the same
// name. The returned pointer stays valid as the list grows, because the list holds pointers to
// separately allocated objects.
TTranslationProperty* TTranslationProperties::AddProperty(const std::string& aName) {
  fList.push_back(std::make_unique<TTranslationProperty>(aName));
  return fList.back().get();
}

TTranslationProperty* TTranslationProperties::ForceProperty(const std::string& aName) {
  if (TTranslationProperty* p = FindByName(aName)) return p;
  return AddProperty(aName);
}

// Replaces the source text but leaves the property's translations alone, even when the text has
// changed.
void TTranslationProperties::ForceUsed(const std::string& aName, const std::string& aText) {
  TTranslationProperty* p = ForceProperty(aName);
  p->SetText(aText);
  p->SetItemState(TItemState::Used);
}

void TTranslationProperties::ForceUsed(const std::string& aName, const TStringList& aItems) {
  // Marking the old entries first handles a list that has become shorter. If Items[0] to Items[2]
  // are stored and two lines arrive, Items[0] and Items[1] return to Used while Items[2] stays
  // Unused with its translations.
  MarkUnused(aName);
  for (int32_t i = 0; i < aItems.Count(); ++i) ForceUsed(Format("%s[%d]", {aName, i}), aItems[i]);
}

void TTranslationProperties::ForceUsed(const std::string& aName, const std::string& aForm0,
                                       const std::string& aForm1) {
  // English needs two forms, but a language may need up to six, so all six are created: index 0
  // holds the first form and 1 to 5 repeat the second. Each can then carry its own translation.
  ForceUsed(aName + "[0]", aForm0);
  for (int32_t i = 1; i <= 5; ++i) ForceUsed(Format("%s[%d]", {aName, i}), aForm1);
}

void TTranslationProperties::MarkUnused(const std::string& aName) {
  // These two are stored as one property per line, so the bare name stands for all properties that
  // begin with it. Other names are matched exactly, and an unknown one is ignored.
  if (aName == "Items" || aName == "Columns") {
    for (const auto& p : fList)
      if (std::string_view(p->Name()).starts_with(aName)) p->SetItemState(TItemState::Unused);
    return;
  }
  if (TTranslationProperty* p = FindByName(aName)) p->SetItemState(TItemState::Unused);
}

// ---- TTranslationElement

void TTranslationElement::MarkAsAccessed() {
  fLastAccessed = Now();
  // The count is what Collect and the snippet methods test for 1 to recognise the first access.
  ++fTouched;
}

// ---- TLanguages

TLanguageInfo* TLanguages::FindByLang(std::string_view aLang) const {
  for (const auto& l : fList)
    if (l->Lang() == aLang) return l.get();
  return nullptr;
}

// Does not check for a language that is already listed; LoadFromMasterFile looks it up before
// adding.
TLanguageInfo* TLanguages::Add(TLanguageInfo aInfo) {
  fList.push_back(std::make_unique<TLanguageInfo>(std::move(aInfo)));
  return fList.back().get();
}

// ---- TTranslationRepository

TTranslationRepository::TTranslationRepository() : fCreationTimestamp(Now()) {}

int32_t TTranslationRepository::Count() const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return static_cast<int32_t>(fElements.size());
}

// An index out of range raises through at(), a negative one too, since it turns into a huge
// unsigned value. Indexes are not lasting handles: SaveToMasterFile sorts the elements.
TTranslationElement& TTranslationRepository::Items(int32_t aIndex) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return *fElements.at(static_cast<size_t>(aIndex));
}

TTranslationElement* TTranslationRepository::FindElement(std::string_view aName) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  // Names are matched without regard to case by looking up the upper-cased form, so "main.save"
  // finds "Main.Save".
  const auto it = fByFoldedName.find(UpperCase(aName));
  return it == fByFoldedName.end() ? nullptr : it->second;
}

// Takes no lock and makes no check: the caller holds fLock and has found that the name is absent.
// For a name already indexed, emplace would keep the old pointer and the new element could not be
// found.
TTranslationElement* TTranslationRepository::AppendElement(const std::string& aName) {
  fElements.push_back(std::make_unique<TTranslationElement>(aName));
  TTranslationElement* element = fElements.back().get();
  fByFoldedName.emplace(UpperCase(aName), element);
  return element;
}

TTranslationElement* TTranslationRepository::ForceElement(const std::string& aName) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  TTranslationElement* element = FindElement(aName);
  if (element == nullptr) element = AppendElement(aName);
  // Adopts the caller's spelling when the stored name differs in case. The index needs no update,
  // because both spellings fold to the same key.
  element->SetName(aName);
  element->MarkAsAccessed();
  // An Ignored element stays ignored when the program uses it again; otherwise an exclusion would
  // be undone at the next access.
  if (element->ItemState() != TItemState::Ignored) element->SetItemState(TItemState::Used);
  return element;
}

// Does not count as an access, so the first Collect afterwards still records the element's texts
// although its state remains Ignored.
TTranslationElement* TTranslationRepository::AddIgnoredElement(const std::string& aName) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  TTranslationElement* element = FindElement(aName);
  if (element == nullptr) element = AppendElement(aName);
  element->SetItemState(TItemState::Ignored);
  return element;
}

void TTranslationRepository::Collect(const std::string& aElement, TComponent& aBase) {
  // The handlers read the component outside the lock: they touch widgets.
  TLocalizationProperties properties;
  TLocalizationHandlers::AddProperties(aBase, properties);
  const TItemPropertyTypes found = properties.Found();
  const TItemPropertyTypes texts{TItemPropertyType::Text, TItemPropertyType::TextPrompt, TItemPropertyType::Hint,
                                 TItemPropertyType::Items, TItemPropertyType::Columns};
  // A size or word wrap alone is nothing to translate, so such a component creates no element.
  if ((found & texts).Empty()) return;

  std::lock_guard<std::recursive_mutex> guard(fLock);
  TTranslationElement* element = ForceElement(aElement);
  // Only the first access since the element was created in memory records texts; what later calls
  // find is dropped. Loading a master file does not count as an access, so the first Collect after
  // it still refreshes the stored texts.
  if (element->Touched() != 1) return;
  element->SetWordWrap(found.Contains(TItemPropertyType::WordWrap));
  // A component without a size gets 0 x 0, replacing a size loaded from the master file; the
  // no-fit export then passes it over.
  if (found.Contains(TItemPropertyType::Size))
    element->SetSize(properties.Width(), properties.Height());
  else
    element->SetSize(0, 0);
  TTranslationProperties& props = element->Properties();
  const struct {
    TItemPropertyType type;
    const char* name;
    const std::string& value;
  } singles[] = {{TItemPropertyType::Text, "Text", properties.Text()},
                 {TItemPropertyType::TextPrompt, "TextPrompt", properties.TextPrompt()},
                 {TItemPropertyType::Hint, "Hint", properties.Hint()}};
  for (const auto& s : singles) {
    // A text the component no longer has is marked Unused instead of removed, so its translations
    // are still there if the text returns.
    if (found.Contains(s.type))
      props.ForceUsed(s.name, s.value);
    else
      props.MarkUnused(s.name);
  }
  if (found.Contains(TItemPropertyType::Items))
    props.ForceUsed("Items", properties.Items());
  else
    props.MarkUnused("Items");
  if (found.Contains(TItemPropertyType::Columns))
    props.ForceUsed("Columns", properties.Columns());
  else
    props.MarkUnused("Columns");
}

void TTranslationRepository::CollectSnippet(const TSnippetRec& aSnippet) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  TTranslationElement* element = ForceElement(SnippetKey(aSnippet));
  // Later calls for the same key still update the access time but leave the recorded text as it
  // is.
  if (element->Touched() == 1) element->Properties().ForceUsed("Text", aSnippet.Text);
}

void TTranslationRepository::CollectNumberSnippet(const TNumberSnippetRec& aSnippet) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  TTranslationElement* element = ForceElement(NumberSnippetKey(aSnippet));
  // The two texts are spread over Forms[0] to Forms[5] by the ForceUsed overload for plural forms.
  if (element->Touched() == 1) element->Properties().ForceUsed("Forms", aSnippet.Text0, aSnippet.Text1);
}

void TTranslationRepository::RegisterSnippetRec(const TSnippetRec& aSnippet) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  // Each call appends, with no test for a record that is already there.
  fSnippetRecs.push_back(aSnippet);
}

void TTranslationRepository::RegisterNumberSnippetRec(const TNumberSnippetRec& aSnippet) {
  // Number snippets register at every lookup: one record per name keeps the
  // list from growing with each count shown.
  std::lock_guard<std::recursive_mutex> guard(fLock);
  // The second member of the result is true only when the name was new, so the first record for a
  // name is the one kept.
  if (fNumberSnippetNames.insert(aSnippet.Name).second) fNumberSnippetRecs.push_back(aSnippet);
}

// Returns a copy, so the caller can walk through it without the lock while other records are being
// registered.
std::vector<TSnippetRec> TTranslationRepository::SnippetRecs() const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return fSnippetRecs;
}

std::vector<TNumberSnippetRec> TTranslationRepository::NumberSnippetRecs() const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return fNumberSnippetRecs;
}

// ---- the master file

void TTranslationRepository::LoadFromMasterFile(const std::string& aFileName) {
  std::error_code ec;
  // A missing file is not an error: the repository simply stays as it is.
  if (!std::filesystem::exists(aFileName, ec)) return;
  auto doc = CreateXmlDocument();
  // The document is loaded before the lock is taken. If parsing raises, nothing in the repository
  // has been changed.
  doc->LoadFromFile(aFileName, true);
  const TXmlNode root = doc->DocumentElement();
  if (root.IsNull() || !SameText(root.NodeName(), "data")) return;

  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (const TXmlNode meta = root.ChildNode("meta")) {
    if (const TXmlNode created = meta.ChildNode("created")) {
      // A time that cannot be read keeps the one this repository has.
      TDateTime value = 0;
      if (TryMasterFileTextToDateTime(created.Text(), value)) fCreationTimestamp = value;
    }
    const TXmlNode version = meta.ChildNode("version");
    // A meta block without a version sets "1.0", whereas a missing application or author keeps the
    // present value.
    fVersion = version ? version.Text() : "1.0";
    if (const TXmlNode n = meta.ChildNode("application")) fApplication = n.Text();
    if (const TXmlNode n = meta.ChildNode("author")) fAuthor = n.Text();
  }

  const TXmlNode project = root.ChildNode("project");
  if (!project) return;
  if (const TXmlNode langsets = project.ChildNode("langsets")) {
    for (const TXmlNode& node : langsets.ChildNodes()) {
      if (node.NodeName() != "langset") continue;
      const std::string lang = node.Attribute("lang");
      // A language that is already defined keeps its present definition, and of two entries for
      // one language in the file the first counts.
      if (lang.empty() || fLanguageDefinitions.FindByLang(lang) != nullptr) continue;
      fLanguageDefinitions.Add(TLanguageInfo(lang, node.Attribute("description"),
                                             StrToPluralForms(node.Attribute("pluralforms")),
                                             node.Attribute("contributors"), StrToLangSetState(node.Attribute("state"))));
    }
  }
  const TXmlNode items = project.ChildNode("items");
  if (!items) return;
  for (const TXmlNode& node : items.ChildNodes()) {
    if (node.NodeName() != "item") continue;
    const std::string name = node.Attribute("name");
    TTranslationElement* element = FindElement(name);
    if (element == nullptr) element = AppendElement(name);
    // Attributes the file leaves out reset the element to their defaults: size 0, state Used, no
    // word wrap. SaveToMasterFile omits exactly these values, so the two must be changed together.
    element->SetSize(StrToIntDef(node.Attribute("width"), 0), StrToIntDef(node.Attribute("height"), 0));
    element->SetItemState(StrToItemState(node.Attribute("state")));
    element->SetWordWrap(node.Attribute("wordwrap") == "true");
    const TXmlNode properties = node.ChildNode("properties");
    if (!properties) continue;
    for (const TXmlNode& pnode : properties.ChildNodes()) {
      if (pnode.NodeName() != "property") continue;
      std::string pname = pnode.Attribute("name");
      // SaveToMasterFile writes no name for the "Text" property, so an empty one is turned back
      // here.
      if (pname.empty()) pname = "Text";
      TTranslationProperty* property = element->Properties().ForceProperty(pname);
      property->SetItemState(StrToItemState(pnode.Attribute("state")));
      // The source text from the file replaces the one in memory, but a property without a value
      // node keeps its text.
      if (const TXmlNode value = pnode.ChildNode("value")) property->SetText(value.Text());
      const TXmlNode translations = pnode.ChildNode("translations");
      if (!translations) continue;
      for (const TXmlNode& tnode : translations.ChildNodes()) {
        if (tnode.NodeName() != "translation") continue;
        const std::string lang = tnode.Attribute("lang");
        if (lang.empty()) continue;
        // A translation in a language without a definition is kept by adding a Dangling one.
        // Deploy and the to-do export skip that state, and the next translation in the same
        // language finds the definition already there.
        if (fLanguageDefinitions.FindByLang(lang) == nullptr)
          fLanguageDefinitions.Add(TLanguageInfo(lang, "unknown", TPluralForms::Form2a, {}, TLangSetState::Dangling));
        // Here the repository wins: a translation already in memory is not replaced by the one in
        // the file.
        if (property->Translations().FindByLang(lang) == nullptr) property->Translations().AddSet(lang, tnode.Text());
      }
    }
  }
}

void TTranslationRepository::SaveToMasterFile(const std::string& aFileName) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  // Sorting by name makes the order of items in the file independent of the order of collection.
  // Only the owning pointers move, so fByFoldedName and element pointers held elsewhere stay
  // valid.
  std::stable_sort(fElements.begin(), fElements.end(), [](const auto& a, const auto& b) {
    return CompareOrdinalUtf16(a->Name(), b->Name()) < 0;
  });

  auto doc = CreateXmlDocument();
  doc->SetVersion("1.0");
  doc->SetEncoding("utf-8");
  TXmlNode root = doc->CreateDocumentElement("data");
  TXmlNode meta = root.AddChild("meta");
  meta.AddChild("version").SetText(fVersion);
  meta.AddChild("created").SetText(DateTimeToMasterFileText(fCreationTimestamp));
  // Taken afresh at each save and not read back, while the creation time above is carried over
  // from the loaded file.
  meta.AddChild("modified").SetText(DateTimeToMasterFileText(Now()));
  meta.AddChild("application").SetText(fApplication);
  meta.AddChild("author").SetText(fAuthor);
  meta.AddChild("tool").SetText(kMasterFileTool);
  meta.AddChild("toolversion").SetText(kMasterFileToolVersion);

  TXmlNode project = root.AddChild("project");
  TXmlNode langsets = project.AddChild("langsets");
  for (int32_t i = 0; i < fLanguageDefinitions.Count(); ++i) {
    const TLanguageInfo& info = fLanguageDefinitions.Items(i);
    TXmlNode node = langsets.AddChild("langset");
    node.SetAttribute("lang", info.Lang());
    node.SetAttribute("description", info.RawDescription());
    // Default values are left out of the file: Form2a here, and below an empty contributors list
    // and the Included state.
    if (info.PluralForms() != TPluralForms::Form2a)
      node.SetAttribute("pluralforms", PluralFormsToStr(info.PluralForms()));
    if (!info.Contributors().empty()) node.SetAttribute("contributors", info.Contributors());
    if (info.State() != TLangSetState::Included) node.SetAttribute("state", LangSetStateToStr(info.State()));
  }

  TXmlNode items = project.AddChild("items");
  for (const auto& element : fElements) {
    TXmlNode node = items.AddChild("item");
    node.SetAttribute("name", element->Name());
    // Elements of every state are written, Unused and Ignored ones included, so that neither
    // translations nor exclusions are lost between runs.
    if (element->Width() > 0) node.SetAttribute("width", std::to_string(element->Width()));
    if (element->Height() > 0) node.SetAttribute("height", std::to_string(element->Height()));
    if (element->WordWrap()) node.SetAttribute("wordwrap", "true");
    if (element->ItemState() != TItemState::Used) node.SetAttribute("state", ItemStateToStr(element->ItemState()));
    TXmlNode properties = node.AddChild("properties");
    const TTranslationProperties& props = element->Properties();
    for (int32_t p = 0; p < props.Count(); ++p) {
      const TTranslationProperty& property = props.Items(p);
      TXmlNode pnode = properties.AddChild("property");
      if (property.Name() != "Text") pnode.SetAttribute("name", property.Name());
      if (property.ItemState() != TItemState::Used) pnode.SetAttribute("state", ItemStateToStr(property.ItemState()));
      pnode.AddChild("value").SetText(property.Text());
      TXmlNode translations = pnode.AddChild("translations");
      const TLanguageTranslations& list = property.Translations();
      for (int32_t t = 0; t < list.Count(); ++t) {
        TXmlNode tnode = translations.AddChild("translation");
        tnode.SetAttribute("lang", list.Items(t).Lang());
        tnode.SetText(list.Items(t).Text());
      }
    }
  }

  // Texts keep their CR LF line breaks: a raw CR would become a plain line
  // feed when the file is read again (XML normalises line ends), so every CR
  // of the text is written as a character reference. The writer puts no CR
  // of its own into the file.
  const std::string text = doc->SaveToText("  ");
  std::string out;
  // The extra 64 bytes leave room for some references before the string must grow: each CR turns
  // one character into five.
  out.reserve(text.size() + 64);
  // Works on the finished XML text, since an "&" put into a node's text beforehand would itself be
  // escaped. "a", CR, LF, "b" becomes "a&#13;", LF, "b".
  for (const char c : text) {
    if (c == '\r')
      out += "&#13;";
    else
      out += c;
  }
  SaveToFileAtomically(aFileName, out.data(), out.size());
}

}  // namespace quillane
