#include "font/lookups/io/feature_set_reader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "font/container/font_container.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/extension_lookup.h"
#include "font/lookups/io/reading_limit.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/gpos_value.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

uint16_t Word(const std::vector<uint8_t>& aBlock, size_t aAt) {
  return static_cast<uint16_t>((aBlock[aAt] << 8) | aBlock[aAt + 1]);
}

// The four bytes of a record as a layout tag value.
uint32_t TagAt(const std::vector<uint8_t>& aBlock, size_t aAt) {
  return LayoutTagValue(std::string_view(reinterpret_cast<const char*>(aBlock.data() + aAt), 4));
}

// Blank after trimming blanks and control characters.
bool BlankTag(uint32_t aTag) {
  for (int i = 0; i < 4; ++i)
    if (((aTag >> (8 * i)) & 0xFF) > 0x20) return false;
  return true;
}

// A 16-bit value; past the end of the stream it reads as 0.
uint16_t ReadWord(TStream& aStream) {
  uint8_t bytes[2] = {0, 0};
  aStream.Read(bytes, 2);
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Feature parameters need their digits: "cv01" gives 1; -1 without.
int32_t TagNumber(uint32_t aTag) {
  const char c3 = static_cast<char>((aTag >> 16) & 0xFF);
  const char c4 = static_cast<char>((aTag >> 24) & 0xFF);
  if (c3 < '0' || c3 > '9' || c4 < '0' || c4 > '9') return -1;
  return (c3 - '0') * 10 + (c4 - '0');
}

bool TagStartsWith(uint32_t aTag, const char* aTwo) {
  return static_cast<char>(aTag & 0xFF) == aTwo[0] && static_cast<char>((aTag >> 8) & 0xFF) == aTwo[1];
}

// Reading traces do nothing.
void Trace(const std::string& /*aText*/) {}

}  // namespace

std::string TOpenTypeFeatureSetReader::IndexToTag(int32_t aIndex) {
  std::string digits = std::to_string(aIndex);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '_');
  return digits.substr(0, 4);
}

void TOpenTypeFeatureSetReader::DoWarning(const std::string& aMessage) {
  TWarningCollector::Add(aMessage);
  bool goOn = true;
  if (fOnWarning) fOnWarning(aMessage, goOn);
  if (!goOn) RaiseError(aMessage);
}

std::vector<uint8_t> TOpenTypeFeatureSetReader::ReadRecords(TStream& aStream, uint32_t& aCount,
                                                            int64_t aRecordSize) const {
  const int64_t left = std::max<int64_t>(0, aStream.Size() - aStream.Position());
  aCount = static_cast<uint32_t>(std::min<int64_t>(aCount, (left + aRecordSize - 1) / aRecordSize));
  std::vector<uint8_t> block(static_cast<size_t>(aCount * aRecordSize), 0);
  if (!block.empty()) aStream.Read(block.data(), std::min<int64_t>(left, static_cast<int64_t>(block.size())));
  return block;
}

// Intact fonts read a few thousand records; damaged tables whose language
// systems share long feature lists read up to two million, in milliseconds.
// Records pointing at the same bytes again and again reach tens of millions
// from a few kilobytes. The work budget refuses them first (a record is
// half an index entry of it): this limit is the reader's own guard behind
// it.
constexpr int64_t kRecordBudgetBase = 8388608;
constexpr int64_t kRecordBudgetPerByte = 64;

int64_t TOpenTypeFeatureSetReader::RecordBudgetFor(int64_t aTableSize) {
  return kRecordBudgetBase + kRecordBudgetPerByte * aTableSize;
}

void TOpenTypeFeatureSetReader::LoadFromStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  fFeatureOffset = fFeatureSet->Features().Count();
  fScriptLangCheck = fFeatureSet->Scripts().Count() > 0;
  fSubTableBudget = std::max<int64_t>(0, aStream.Size() - start) / 2;
  const TWorkMeter work("layout table", std::max<int64_t>(0, aStream.Size() - start));
  // What the table's records make is held by the layout objects: a memory
  // refusal while it is read names them.
  const TWorkMeter::TStep objects(TWorkStep::LayoutObjects);
  // Counts what the table makes, and keeps the class definitions and the
  // device rows' deltas that many subtables name, worked out once.
  const TLayoutReadingLimit limit(std::max<int64_t>(0, aStream.Size() - start));
  // Records and anchors force their masters one at a time: found through
  // one finder for the list, and the metric interpolation is not prepared
  // again for each while it holds no header.
  TFontContainer* font = fFeatureSet->FontContainer();
  const TMasterReadingScope masterReading(font != nullptr ? &font->FontMasters() : nullptr);
  fRecordBudget = RecordBudgetFor(std::max<int64_t>(0, aStream.Size() - start));
  uint32_t one = 1;
  const std::vector<uint8_t> header = ReadRecords(aStream, one, 10);
  if (one == 0) return;
  const uint16_t major = Word(header, 0);
  const uint16_t minor = Word(header, 2);
  if (major >= 2) {
    Trace(Format("Unsupported OpenType Header Version %d.%d", {major, minor}));
    return;
  }
  const uint16_t scriptList = Word(header, 4);
  const uint16_t featureList = Word(header, 6);
  const uint16_t lookupList = Word(header, 8);
  uint32_t featureVariations = 0;
  if (major == 1 && minor == 1) {
    const uint32_t high = ReadWord(aStream);
    featureVariations = high * 65536u + ReadWord(aStream);
  }

  if (lookupList >= 10) {
    aStream.SetPosition(start + lookupList);
    ReadLookupList(aStream);
  }
  if (featureList >= 10) {
    aStream.SetPosition(start + featureList);
    ReadFeatureList(aStream);
  }
  if (scriptList >= 10) {
    aStream.SetPosition(start + scriptList);
    ReadScriptList(aStream);
  }
  if (featureVariations != 0) {
    aStream.SetPosition(start + featureVariations);
    ReadFeatureVariations(aStream);
  }
}

void TOpenTypeFeatureSetReader::ReadFeatureVariations(TStream& aStream) {
  const int64_t start = aStream.Position();
  ReadWord(aStream);  // majorVersion
  ReadWord(aStream);  // minorVersion
  uint32_t count = ReadWord(aStream) * 65536u + ReadWord(aStream);
  if (count == 0) return;
  const std::vector<uint8_t> records = ReadRecords(aStream, count, 8);
  for (uint32_t i = 0; i < count; ++i) {
    TOpenTypeFeatureVariation* variation = fFeatureSet->Variations().AddVariation();
    aStream.SetPosition(start + Word(records, 8 * i) * 65536LL + Word(records, 8 * i + 2));
    ReadConditionSet(aStream, *variation);
    aStream.SetPosition(start + Word(records, 8 * i + 4) * 65536LL + Word(records, 8 * i + 6));
    ReadFeatureTableSubstitution(aStream, *variation);
  }
}

void TOpenTypeFeatureSetReader::ReadConditionSet(TStream& aStream, TOpenTypeFeatureVariation& aVariation) {
  const int64_t start = aStream.Position();
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> offsets = ReadRecords(aStream, count, 4);
  TVariationAxes* axes = fFeatureSet->FontContainer() != nullptr ? &fFeatureSet->FontContainer()->VariationAxes() : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    aStream.SetPosition(start + Word(offsets, 4 * i) * 65536LL + Word(offsets, 4 * i + 2));
    if (ReadWord(aStream) != 1) continue;
    const int32_t axisIndex = ReadWord(aStream);
    uint8_t range[4] = {0, 0, 0, 0};
    aStream.Read(range, 4);
    if (axes == nullptr || !axes->ValidAxisId(axisIndex)) continue;
    TVariationAxis* axis = nullptr;
    for (int32_t k = 0; k < axes->Count(); ++k)
      if (axes->Items(k).LocationIndex() == axisIndex) axis = &axes->Items(k);
    if (axis == nullptr) continue;
    const auto f2dot14 = [](uint8_t aHigh, uint8_t aLow) {
      return static_cast<int16_t>(static_cast<uint16_t>((aHigh << 8) | aLow)) / 16384.0;
    };
    aVariation.Conditions().AddCondition(axis, f2dot14(range[0], range[1]), f2dot14(range[2], range[3]));
  }
}

void TOpenTypeFeatureSetReader::ReadFeatureTableSubstitution(TStream& aStream,
                                                             TOpenTypeFeatureVariation& aVariation) {
  const int64_t start = aStream.Position();
  ReadWord(aStream);  // majorVersion
  ReadWord(aStream);  // minorVersion
  uint32_t count = ReadWord(aStream);
  if (count == 0) return;
  const std::vector<uint8_t> records = ReadRecords(aStream, count, 6);
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t index = fFeatureOffset + static_cast<int64_t>(Word(records, 6 * i));
    if (index >= fFeatureSet->Features().Count()) {
      Trace("FeatureTableSubstitution names no feature");
      continue;
    }
    TOpenTypeFeature* source = fFeatureSet->Features().Items(static_cast<int32_t>(index));
    TOpenTypeFeature* alternate = fFeatureSet->AddFeature(source->Tag());
    aStream.SetPosition(start + Word(records, 6 * i + 2) * 65536LL + Word(records, 6 * i + 4));
    ReadFeatureTable(aStream, *alternate);
    aVariation.Substitutions().AddSubstitution(source, alternate);
  }
}

void TOpenTypeFeatureSetReader::ReadLookupList(TStream& aStream) {
  const int64_t listStart = aStream.Position();
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> offsets = ReadRecords(aStream, count, 2);
  {
    TFastGlyphIdScope fast(fFeatureSet->GlyphClasses());
    for (uint32_t i = 0; i < count; ++i) {
      aStream.SetPosition(listStart + Word(offsets, 2 * i));
      ReadLookup(aStream);
    }
  }
  TLookupList lookups;
  bool unread = false;
  for (const TReaderLookup& entry : fLookupList) {
    lookups.Add(entry.fLookup);
    unread = unread || entry.fLookup == nullptr;
  }
  // Contextual rules calling a lookup that could not be read lose those
  // calls when the references are resolved.
  if (unread) DoWarning("A lookup could not be read; rules calling it no longer do");
  fFeatureSet->ResolveReferences(&lookups);
  fFeatureSet->MoveRevToActualLookups();
}

void TOpenTypeFeatureSetReader::ReadLookup(TStream& aStream) {
  const int64_t start = aStream.Position();
  const uint16_t type = ReadWord(aStream);
  uint16_t flags = ReadWord(aStream);
  uint32_t subTableCount = ReadWord(aStream);
  const std::vector<uint8_t> offsets = ReadRecords(aStream, subTableCount, 2);

  TGlyphClass* filterClass = nullptr;
  if ((flags & kLookupFlagUseMarkFilteringSet) != 0) {
    const uint16_t set = ReadWord(aStream);
    if (set < fFeatureSet->FilterClasses().Count())
      filterClass = fFeatureSet->FilterClasses().Items(set);
    else
      flags &= static_cast<uint16_t>(~kLookupFlagUseMarkFilteringSet);
  }
  TGlyphClass* attachClass = nullptr;
  const int32_t attachType = flags >> 8;
  if (attachType != 0 && attachType < fFeatureSet->AttachClasses().Count())
    attachClass = fFeatureSet->AttachClasses().Items(attachType);
  // A mark filtering set or attachment class that no glyph is in lets the
  // lookup skip every mark, which is what ignoring marks says. Kept as a
  // class, it would go with the other empty classes after loading, and the
  // lookup would then take every mark.
  const TGlyphClass* markClass = filterClass != nullptr ? filterClass : attachClass;
  if ((filterClass != nullptr || attachType != 0) && (markClass == nullptr || markClass->Empty())) {
    flags |= kLookupFlagIgnoreMarks;
    filterClass = nullptr;
    attachClass = nullptr;
  }

  std::unique_ptr<TAbstractFeatureSetLookup> lookup = GetLookupClass(type).Create(fFeatureSet);
  try {
    lookup->SetFlags(flags);
    lookup->SetFilterClass(filterClass);
    if (lookup->FilterClass() == nullptr && attachClass != nullptr) lookup->SetFilterClass(attachClass);
    lookup->NormalizeMarks();
    if (lookup->IsUnknown()) {
      AddPlaceholder(start);
      return;
    }
    // Past the budget a lookup is not read: entries pointing again and
    // again at one large Lookup table cannot multiply the work.
    if (subTableCount > fSubTableBudget) {
      Trace("Subtable limit of the table reached");
      AddPlaceholder(start);
      return;
    }
    fSubTableBudget -= subTableCount;
    TLayoutReadingLimit::TakeDroppedGlyphIds();
    for (uint32_t i = 0; i < subTableCount; ++i) {
      aStream.SetPosition(start + Word(offsets, 2 * i));
      TFeatureSetLookupSubList& subTables = lookup->SubTables();
      TAbstractFeatureSetLookupSub* sub = lookup->AddSubTable();
      try {
        sub->LoadFromFontStream(aStream);
        sub->SortItems();
      } catch (const EWorkBudgetSpent&) {
        throw;
      } catch (const std::exception& e) {
        // The subtable was just appended; no search of the lookup's others.
        const int32_t last = subTables.Count() - 1;
        subTables.Extract(last >= 0 && subTables.Items(last) == sub ? last : subTables.IndexOf(sub));
        Trace(Format("Failed to load subtable! \"%s\"", {std::string(e.what())}));
        TWarningCollector::AddFmt("A lookup subtable cannot be read (%s): it is left out", {std::string(e.what())});
      }
    }
    // The lookup is named as the file lists it: the model names it later.
    if (const int64_t dropped = TLayoutReadingLimit::TakeDroppedGlyphIds(); dropped > 0) {
      const TFontContainer* font = fFeatureSet->FontContainer();
      DoWarning(Format("Lookup %d of the %s table names %d glyph ids past the font's %d glyphs: they are left out",
                       {static_cast<int64_t>(fLookupList.size()), std::string(TableKind() == ltGSUB ? "GSUB" : "GPOS"),
                        dropped, static_cast<int64_t>(font != nullptr ? font->GlyphCount() : 0)}));
    }
    if (auto* extension = dynamic_cast<TAbstractExtensionLookup*>(lookup.get())) {
      std::unique_ptr<TAbstractFeatureSetLookup> wrapped = extension->ExtractTable();
      if (!wrapped) {
        AddPlaceholder(start);
        return;
      }
      wrapped->SetFlags(extension->Flags());
      wrapped->SetFilterClass(extension->FilterClass());
      fLookupList.push_back({start, fFeatureSet->Lookups().Add(std::move(wrapped))});
      return;
    }
    fLookupList.push_back({start, fFeatureSet->Lookups().Add(std::move(lookup))});
  } catch (const EOTLFTableReaderException& e) {
    Trace(e.what());
    AddPlaceholder(start);
    DoWarning(e.what());
  }
}

void TOpenTypeFeatureSetReader::ReadFeatureList(TStream& aStream) {
  const int64_t listStart = aStream.Position();
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> records = ReadRecords(aStream, count, 6);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tag = TagAt(records, 6 * i);
    if (BlankTag(tag)) tag = LayoutTagValue(IndexToTag(static_cast<int32_t>(i)));
    aStream.SetPosition(listStart + Word(records, 6 * i + 4));
    TOpenTypeFeature* feature = fFeatureSet->AddFeature(TOpenTypeFeatureTagRec(tag));
    ReadFeatureTable(aStream, *feature);
  }
}

void TOpenTypeFeatureSetReader::ReadFeatureTable(TStream& aStream, TOpenTypeFeature& aFeature) {
  const int64_t start = aStream.Position();
  const uint16_t paramsOffset = ReadWord(aStream);
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> indexes = ReadRecords(aStream, count, 2);
  // Feature records may all lead to this table: each reading counts.
  TakeRecords(count);
  if (paramsOffset != 0) {
    aStream.SetPosition(start + paramsOffset);
    ReadFeatureParams(aStream, aFeature.Tag());
  }
  // A lookup listed again is left out (the first place counts): a shaper
  // applies a feature's lookup once, and each repetition would be another
  // path to it from every language system listing the feature.
  ForgetIndexes();
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t index = Word(indexes, 2 * i);
    if (index >= fLookupList.size()) {
      DoWarning("Feature is referencing a lookuptable that is out of bounds");
      continue;
    }
    if (!FirstOfIndex(index)) continue;
    if (TAbstractFeatureSetLookup* lookup = fLookupList[index].fLookup) aFeature.Lookups().Add(lookup);
  }
}

bool TOpenTypeFeatureSetReader::FirstOfIndex(uint16_t aIndex) {
  if (fIndexMet.empty()) fIndexMet.resize(65536, 0);
  if (fIndexMet[aIndex] != 0) return false;
  fIndexMet[aIndex] = 1;
  fIndexesMet.push_back(aIndex);
  return true;
}

void TOpenTypeFeatureSetReader::ForgetIndexes() {
  for (const uint16_t index : fIndexesMet) fIndexMet[index] = 0;
  fIndexesMet.clear();
}

void TOpenTypeFeatureSetReader::TakeRecords(int64_t aCount) {
  if (aCount > fRecordBudget) {
    fRecordBudget = 0;
    throw EOTLFTableReaderException("Layout table exceeds the reading limit");
  }
  fRecordBudget -= aCount;
  // Each record read is an entry the model's lists take (or a step of the
  // search that finds where it goes): work of the import as well, so that
  // records leading to the same bytes again spend its budget too. A record
  // costs 5 to 8 ns of one core in the optimised build (damaged tables of
  // a million records): half an index entry.
  constexpr int64_t kRecordsPerEntry = 2;
  TWorkMeter::Charge(wkIndexEntry, (aCount + kRecordsPerEntry - 1) / kRecordsPerEntry, TWorkStep::LayoutRecords);
}

void TOpenTypeFeatureSetReader::ReadFeatureParams(TStream& aStream, TOpenTypeFeatureTagRec aTag) {
  const uint32_t tag = aTag.Signature;
  const int32_t n = TagNumber(tag);
  if (tag == LayoutTagValue("size")) {
    TFeatureParamOpticalSize& size = fFeatureSet->FeatureParams().OTLFFeatureParamOpticalSize();
    size.SetDesignSize(ReadWord(aStream));
    size.SetSubfamilyValue(ReadWord(aStream));
    size.SetUISubfamilyNameID(ReadWord(aStream));
    size.SetRangeStartAfter(ReadWord(aStream));
    size.SetRangeEndAt(ReadWord(aStream));
    return;
  }
  if (TagStartsWith(tag, "cv") && n >= 1 && n <= 99) {
    // The first feature of a variant number wins.
    TFeatureParamCharacterVariants& variants = fFeatureSet->FeatureParams().OTLFFeatureParamCharacterVariants();
    if (!variants.Items(n - 1).IsAvailable) variants.LoadFeatureParamsFromStream(n - 1, aStream);
    return;
  }
  if (TagStartsWith(tag, "ss") && n >= 1 && n <= 20) {
    ReadWord(aStream);  // version
    TIntegerList& ids = fFeatureSet->FeatureParams().OTLFFeatureParamStylisticSets().Ids();
    if (ids[n - 1] < 0) ids.Put(n - 1, ReadWord(aStream));
    return;
  }
  Trace("Offset to an unknown Feature Parameters table " + LayoutTagText(tag));
}

// Script, language system and feature index records may all lead to the same
// bytes again (N scripts to one Script table of N language systems to one
// LangSys table of N features make N^3 references from 6N bytes): every
// record read and every language or script searched counts against a
// budget of the table's size (TakeRecords).
void TOpenTypeFeatureSetReader::ReadScriptList(TStream& aStream) {
  const int64_t listStart = aStream.Position();
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> records = ReadRecords(aStream, count, 6);
  TOpenTypeFeatureScriptList& scripts = fFeatureSet->Scripts();
  // Sorted once at the end (tags are unique in the list, so the order is
  // the one sorting after every addition gave), also when reading stops.
  bool added = false;
  struct TSortAtEnd {
    TOpenTypeFeatureScriptList& List;
    const bool& Added;
    ~TSortAtEnd() {
      if (Added) List.SortByName();
    }
  } sortAtEnd{scripts, added};
  // The scripts by tag: a search of the list for every record read made
  // a table of many scripts cost the square of their count.
  std::unordered_map<uint32_t, TOpenTypeFeatureScript*> byTag;
  for (TOpenTypeFeatureScript* held : scripts) byTag.emplace(held->Tag().Signature, held);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tag = TagAt(records, 6 * i);
    if (tag == LayoutTagValue("    ") || tag == 0)
      tag = LayoutTagValue("DFLT");
    else if (BlankTag(tag))
      tag = LayoutTagValue(IndexToTag(static_cast<int32_t>(i)));
    auto script = std::make_unique<TOpenTypeFeatureScript>(fFeatureSet, TOpenTypeScriptTag(tag));
    aStream.SetPosition(listStart + Word(records, 6 * i + 4));
    ReadScriptTable(aStream, *script);
    const bool featureless = ScriptLeadsToNoLookup(*script);
    TakeRecords(1 + scripts.Count());
    TOpenTypeFeatureScript*& kept = byTag[tag];
    if (kept != nullptr) {
      MergeScript(*kept, *script);
    } else {
      kept = scripts.Add(std::move(script));
      added = true;
    }
    if (featureless) kept->SetFeaturelessIn(TableKind());
  }
}

bool TOpenTypeFeatureSetReader::ScriptLeadsToNoLookup(const TOpenTypeFeatureScript& aScript) {
  for (const TOpenTypeFeatureLanguage* language : aScript.AllLanguages())
    for (const TOpenTypeFeature* feature : language->Features())
      if (feature->Lookups().Count() > 0) return false;
  return true;
}

void TOpenTypeFeatureSetReader::MergeScript(TOpenTypeFeatureScript& aExisting, TOpenTypeFeatureScript& aNew) {
  auto receive = [this](TOpenTypeFeatureLanguage& aTo, const TOpenTypeFeatureLanguage& aFrom) {
    TakeRecords(aFrom.Features().Count());
    for (int32_t i = 0; i < aFrom.Features().Count(); ++i) aTo.Features().Add(aFrom.Features().Items(i));
  };
  auto force = [this, &aExisting](TOpenTypeLanguageTag aTag) {
    TakeRecords(1 + aExisting.Languages().Count());
    return aExisting.ForceLanguage(aTag);
  };
  const bool existingHadLanguages = aExisting.Languages().Count() > 0;
  TOpenTypeFeatureLanguageList& newLanguages = aNew.Languages();
  if (newLanguages.Count() > 0) {
    for (int32_t i = 0; i < newLanguages.Count(); ++i) {
      TOpenTypeFeatureLanguage* from = newLanguages.Items(i);
      TOpenTypeFeatureLanguage* to = force(from->Tag());
      receive(*to, *from);
      if (!existingHadLanguages && aExisting.DefaultLanguage() != nullptr) receive(*to, *aExisting.DefaultLanguage());
    }
  } else if (existingHadLanguages && aNew.DefaultLanguage() != nullptr) {
    for (int32_t i = 0; i < aExisting.Languages().Count(); ++i)
      receive(*aExisting.Languages().Items(i), *aNew.DefaultLanguage());
  }
  if (aNew.DefaultLanguage() != nullptr)
    receive(*force(kDefaultLanguageTag), *aNew.DefaultLanguage());
}

void TOpenTypeFeatureSetReader::ReadScriptTable(TStream& aStream, TOpenTypeFeatureScript& aScript) {
  const int64_t start = aStream.Position();
  const uint16_t defaultOffset = ReadWord(aStream);
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> records = ReadRecords(aStream, count, 6);
  // Forcing a language searches those the script has.
  auto take = [&] { TakeRecords(1 + (fScriptLangCheck ? int64_t{aScript.Languages().Count()} : 0)); };
  for (uint32_t i = 0; i < count; ++i) {
    take();
    TOpenTypeLanguageTag tag(TagAt(records, 6 * i));
    TOpenTypeLanguageTag corrected;
    if (CorrectLanguageTagCase(tag, corrected)) tag = corrected;
    if (BlankTag(tag.Signature)) tag = TOpenTypeLanguageTag(LayoutTagValue(IndexToTag(static_cast<int32_t>(i))));
    TOpenTypeFeatureLanguage* language = fScriptLangCheck ? aScript.ForceLanguage(tag) : aScript.AddLanguage(tag);
    aStream.SetPosition(start + Word(records, 6 * i + 4));
    ReadLangSysTable(aStream, *language);
  }
  if (defaultOffset != 0) {
    take();
    TOpenTypeFeatureLanguage* language =
        fScriptLangCheck ? aScript.ForceLanguage(kDefaultLanguageTag) : aScript.AddLanguage(kDefaultLanguageTag);
    aStream.SetPosition(start + defaultOffset);
    ReadLangSysTable(aStream, *language);
  }
}

void TOpenTypeFeatureSetReader::ReadLangSysTable(TStream& aStream, TOpenTypeFeatureLanguage& aLanguage) {
  ReadWord(aStream);  // lookupOrderOffset
  const uint16_t required = ReadWord(aStream);
  uint32_t count = ReadWord(aStream);
  const std::vector<uint8_t> indexes = ReadRecords(aStream, count, 2);
  TakeRecords(1 + int64_t{count});
  TOpenTypeFeatureList& features = fFeatureSet->Features();
  // A feature listed again (the required one included) is left out, as a
  // repeated lookup of a feature is.
  ForgetIndexes();
  auto add = [&](uint16_t aIndex) {
    const int64_t at = fFeatureOffset + static_cast<int64_t>(aIndex);
    if (at < features.Count() && FirstOfIndex(aIndex)) aLanguage.Features().Add(features.Items(static_cast<int32_t>(at)));
  };
  if (required != 0xFFFF) add(required);
  for (uint32_t i = 0; i < count; ++i) add(Word(indexes, 2 * i));
}

const TFeatureSetLookupClass& TGSUBOpenTypeFeatureSetReader::GetLookupClass(uint16_t aLookupType) const {
  return FeatureSet()->GetGSUBLookupType(aLookupType);
}

const TFeatureSetLookupClass& TGPOSOpenTypeFeatureSetReader::GetLookupClass(uint16_t aLookupType) const {
  return FeatureSet()->GetGPOSLookupType(aLookupType);
}

}  // namespace quillane
