/*
 * Moves feature parameters between three forms: the tables of a font, project streams, and
 * name-table strings with parameter bytes for export. Reading a font takes two steps in a fixed
 * order: the name ids must be in the objects before naming records reach ProcessNaming, which
 * matches each record against those ids and files its string under a role or set number. Export
 * runs the other way: AddToName takes free ids from the name table, sets the strings under them
 * and rewrites the parameter stream of each feature with the matching tag. The project form
 * carries strings and values but no name ids.
 */
#include "font/layout/model/feature_params.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "font/glyph/name_table.h"
#include "font/layout/model/features.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/project_streams.h"
#include "rtl/utf.h"
#include "font/variation/object_lists.h"

namespace quillane {

namespace {

// Entry i of fIds belongs to set i + 1. The export loop in AddToName carries its own bound of 20,
// and the two must stay equal.
constexpr int32_t kStylisticSetCount = 20;

}  // namespace

// The values wait in locals until the names have loaded, so an exception on the way leaves the
// four fields as they were.
void TFeatureParamOpticalSize::LoadFromProjectStream(TStream& aStream) {
  CheckStreamCount(aStream, 4, 2);
  const uint16_t designSize = ReadUInt16BE(aStream);
  const uint16_t subfamilyValue = ReadUInt16BE(aStream);
  const uint16_t rangeStartAfter = ReadUInt16BE(aStream);
  const uint16_t rangeEndAt = ReadUInt16BE(aStream);
  fNames.LoadFromStream(aStream);
  fDesignSize = designSize;
  fSubfamilyValue = subfamilyValue;
  fRangeStartAfter = rangeStartAfter;
  fRangeEndAt = rangeEndAt;
}

// The values carry no tags, so their order here must stay that of LoadFromProjectStream.
void TFeatureParamOpticalSize::SaveToProjectStream(TStream& aStream) const {
  WriteUInt16BE(aStream, fDesignSize);
  WriteUInt16BE(aStream, fSubfamilyValue);
  WriteUInt16BE(aStream, fRangeStartAfter);
  WriteUInt16BE(aStream, fRangeEndAt);
  fNames.SaveToStream(aStream);
}

TFeatureParamStylisticSets::TFeatureParamStylisticSets() {
  // -1 lies outside the 16-bit range of name ids, so an unset entry matches no naming record of a
  // font.
  for (int32_t i = 0; i < kStylisticSetCount; ++i) fIds.Add(-1);
}

void TCharacterVariant::Assign(const TCharacterVariant& aSource) {
  fNames.Assign(aSource.fNames);
  fCharacters.Assign(aSource.fCharacters);
}

void TCharacterVariant::Clear() {
  fNames.Clear();
  fCharacters.Clear();
}

void TCharacterVariant::LoadFromStream(TStream& aStream) {
  fNames.LoadFromStream(aStream);
  fCharacters.LoadFromStream(aStream);
}

void TCharacterVariant::SaveToStream(TStream& aStream) const {
  fNames.SaveToStream(aStream);
  fCharacters.SaveToStream(aStream);
}

TFeatureParamCharacterVariants::TFeatureParamCharacterVariants() {
  // Every entry exists from the start, which lets the loaders and AddToName call Items for 0 to 98
  // without testing for a missing variant.
  for (int32_t i = 0; i < kCount; ++i) fItems.push_back(std::make_unique<TCharacterVariant>());
}

TCharacterVariant& TFeatureParamCharacterVariants::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= static_cast<int32_t>(fItems.size())) RaiseListIndexError();
  return *fItems[static_cast<size_t>(aIndex)];
}

void TFeatureParamCharacterVariants::Clear() {
  for (auto& item : fItems) item->Clear();
}

// The old variants are destroyed and new ones built, so a reference taken earlier from Items
// dangles afterwards. The new ones start with name ids and counts of 0 and IsAvailable false,
// since TCharacterVariant::Assign copies none of these.
void TFeatureParamCharacterVariants::Assign(const TFeatureParamCharacterVariants& aSource) {
  fItems.clear();
  for (const auto& item : aSource.fItems) {
    auto copy = std::make_unique<TCharacterVariant>();
    copy->Assign(*item);
    fItems.push_back(std::move(copy));
  }
}

bool TFeatureParamCharacterVariants::IncludesCharacterVariant(int32_t aIndex) const {
  // The range test must come first, because Items raises on a bad index where this method answers
  // false.
  return aIndex >= 0 && aIndex < kCount && !Items(aIndex).IsEmpty();
}

// ---- parameters and names read from a font

namespace {

// A 16-bit field of a parameter table; past the end of the stream it reads
// as 0.
uint16_t ReadParamWord(TStream& aStream) {
  // The zeros stand in for bytes that Read does not deliver: with a single byte 0x01 left, the
  // result is 0x0100, or 256.
  uint8_t bytes[2] = {0, 0};
  aStream.Read(bytes, 2);
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace

void TFeatureParamCharacterVariants::LoadFeatureParamsFromStream(int32_t aIndex, TStream& aStream) {
  TCharacterVariant& variant = Items(aIndex);
  // The value is dropped, but the read is needed to bring the stream to the label id.
  ReadParamWord(aStream);  // format
  variant.FeatUiLabelNameId = ReadParamWord(aStream);
  variant.FeatUiTooltipNameId = ReadParamWord(aStream);
  variant.SampleTextNameId = ReadParamWord(aStream);
  variant.NumberOfNamedParameters = ReadParamWord(aStream);
  variant.FirstParamUiLabelNamedId = ReadParamWord(aStream);
  // The 2 taken off is the count word, which is still unread here; with fewer than two bytes left,
  // the result is held at 0 and not negative.
  const int64_t left = std::max<int64_t>(0, aStream.Size() - aStream.Position() - 2);
  // The stated count is capped by what the stream holds. With 12 bytes left, 10 remain after the
  // count word, so a stated count of 5 becomes 10 / 3 = 3 characters and the ReadBuffer below
  // stays within the stream.
  const int64_t count = std::min<int64_t>(ReadParamWord(aStream), left / 3);
  std::vector<uint8_t> block(static_cast<size_t>(count * 3));
  if (!block.empty()) aStream.ReadBuffer(block.data(), static_cast<int64_t>(block.size()));
  // Each character is three bytes, high byte first: 01 F6 00 gives 0x01F600.
  for (size_t i = 0; i < block.size(); i += 3)
    variant.Characters().Add((block[i] << 16) | (block[i + 1] << 8) | block[i + 2]);
  variant.IsAvailable = true;
}

bool TFeatureParamCharacterVariants::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                                   const std::string& aNameString) {
  bool kept = false;
  // The search does not stop at a match, because several variants, or several roles of one
  // variant, may share a name id, and each needs its own copy of the string.
  for (const auto& item : fItems) {
    TCharacterVariant& variant = *item;
    const std::pair<uint16_t, int32_t> roles[] = {
        {variant.FeatUiLabelNameId, 1}, {variant.FeatUiTooltipNameId, 2}, {variant.SampleTextNameId, 3}};
    for (const auto& [id, role] : roles) {
      if (id != aNameID) continue;
      variant.Names().AddName(aLanguageID, role, aNameString);
      kept = true;
    }
    const int32_t first = variant.FirstParamUiLabelNamedId;
    if (variant.NumberOfNamedParameters > 0 && aNameID >= first &&
        aNameID < first + variant.NumberOfNamedParameters) {
      // Parameter labels are stored by their place in the id block, counted from 100: with a first
      // id of 260 and three parameters, name id 262 becomes role 102. AddToName turns the role
      // back into an id in the same way.
      variant.Names().AddName(aLanguageID, aNameID - first + 100, aNameString);
      kept = true;
    }
  }
  return kept;
}

bool TFeatureParamOpticalSize::AddNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  if (fNames.Exists(aLanguageID, aNameID)) return false;
  fNames.AddName(aLanguageID, 0, aNameString);
  return true;
}

bool TFeatureParamOpticalSize::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  // A subfamily value of 0 means there is no subfamily to name, so the stored name id is not even
  // compared.
  if (fSubfamilyValue == 0 || aNameID != fUISubfamilyNameID) return false;
  return AddNaming(aLanguageID, aNameID, aNameString);
}

bool TFeatureParamStylisticSets::AddNaming(int32_t aLanguageID, int32_t aSetNumber, const std::string& aNameString) {
  if (fNames.Exists(aLanguageID, aSetNumber)) return false;
  fNames.AddName(aLanguageID, aSetNumber, aNameString);
  return true;
}

bool TFeatureParamStylisticSets::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  bool kept = false;
  // Two sets may point at one name id, so the loop runs on after a match and files the string
  // under each set number.
  for (int32_t i = 0; i < kStylisticSetCount; ++i)
    if (fIds[i] == aNameID) kept = AddNaming(aLanguageID, i + 1, aNameString);
  return kept;
}

bool TFeatureParams::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  // Ids that were never read are 0 as well, so without this test a record with name id 0 would
  // match the label, tooltip and sample text of each variant still unset.
  if (aNameID == 0) return false;
  // The three results are taken before they are combined; calling inside the || expression would
  // skip the later kinds as soon as one had kept the name.
  const bool variants = fCharacterVariants->ProcessNaming(aLanguageID, aNameID, aNameString);
  const bool size = fOpticalSize->ProcessNaming(aLanguageID, aNameID, aNameString);
  const bool sets = fStylisticSets->ProcessNaming(aLanguageID, aNameID, aNameString);
  return variants || size || sets;
}

// The name ids inside aNames are ignored in favour of aSetNumber. Where the set already has a name
// in a language, the existing one stays.
void TFeatureParamStylisticSets::AddSet(int32_t aSetNumber, const TNameInfoList& aNames) {
  for (int32_t i = 0; i < aNames.Count(); ++i) {
    const TNameInfo& name = aNames.Get(i);
    AddNaming(name.LanguageID, aSetNumber, name.NameString);
  }
}

void TFeatureParamStylisticSets::GetNamesByStylisticSet(int32_t aSetNumber, std::vector<TNameInfo*>& aNames) const {
  aNames.clear();
  for (int32_t i = 0; i < fNames.Count(); ++i)
    if (fNames.Get(i).NameID == aSetNumber) aNames.push_back(&fNames.Get(i));
}

bool TFeatureParamStylisticSets::IncludesStylisticSet(int32_t aSetNumber) const {
  for (int32_t i = 0; i < fNames.Count(); ++i)
    if (fNames.Get(i).NameID == aSetNumber) return true;
  return false;
}

// ---- project form

namespace {
constexpr uint16_t kCharacterVariantsMarker = 0x04DC;
}  // namespace

void TFeatureParams::LoadFromProjectStreamLL13(TStream& aStream) {
  // This Boolean and the two further down choose nothing, but each takes a byte, so leaving out a
  // read would shift all that follows.
  NeedStreamBytes(aStream, 1);
  ReadBoolean(aStream);
  fOpticalSize->LoadFromProjectStream(aStream);
  NeedStreamBytes(aStream, 1);
  ReadBoolean(aStream);
  fStylisticSets->Names().LoadFromStream(aStream);
  NeedStreamBytes(aStream, 1);
  ReadBoolean(aStream);
  NeedStreamBytes(aStream, 2);
  // On any other value the variants keep what they held, and the stream stands just behind the two
  // marker bytes.
  if (ReadUInt16BE(aStream) != kCharacterVariantsMarker) return;
  for (int32_t i = 0; i < TFeatureParamCharacterVariants::kCount; ++i)
    fCharacterVariants->Items(i).LoadFromStream(aStream);
}

void TFeatureParams::LoadFromProjectStream(TStream& aStream) {
  // Clear leaves name ids alone, so ids read from a font outlive a project load. If a later read
  // raises, the model stays partly filled, not restored.
  Clear();
  fOpticalSize->LoadFromProjectStream(aStream);
  fStylisticSets->Names().LoadFromStream(aStream);
  for (int32_t i = 0; i < TFeatureParamCharacterVariants::kCount; ++i)
    fCharacterVariants->Items(i).LoadFromStream(aStream);
}

void TFeatureParams::SaveToProjectStream(TStream& aStream) const {
  fOpticalSize->SaveToProjectStream(aStream);
  fStylisticSets->Names().SaveToStream(aStream);
  // No count is stored and empty variants are written too, so a change of kCount would make
  // existing project streams unreadable.
  for (int32_t i = 0; i < TFeatureParamCharacterVariants::kCount; ++i) fCharacterVariants->Items(i).SaveToStream(aStream);
}

// ---- names and parameter bytes for export

namespace {

// "ss" or "cv" and the number as two digits.
TOpenTypeFeatureTagRec NumberedTag(const char* aPrefix, int32_t aNumber) {
  // Good for 0 to 99 only: "ss" and 7 give "ss07", "cv" and 42 give "cv42".
  const std::string text =
      std::string(aPrefix) + static_cast<char>('0' + aNumber / 10) + static_cast<char>('0' + aNumber % 10);
  return FeatureTag(text);
}

bool HasFeature(const TOpenTypeFeatureList& aFeatures, TOpenTypeFeatureTagRec aTag) {
  for (const TOpenTypeFeature* feature : aFeatures)
    if (feature->Tag() == aTag) return true;
  return false;
}

// Asking does not reserve the id: a second call gives the same number until a string is set under
// it.
uint16_t NextNameId(const TNameList& aNameTable) {
  return static_cast<uint16_t>(aNameTable.GetNextAvailableFontSpecificNameId());
}

void SetName(TNameList& aNameTable, const TNameInfo& aName, uint16_t aNameId) {
  // Platform 3 with encoding 1 is Windows with Unicode BMP, whose strings are UTF-16, hence the
  // conversion from UTF-8.
  aNameTable.SetNameString(3, 1, static_cast<uint16_t>(aName.LanguageID), aNameId, Utf8ToUtf16(aName.NameString));
}

// Every feature with the tag gets the bytes aWrite puts into its emptied
// parameter stream.
template <class Write>
void WriteParams(TOpenTypeFeatureList& aFeatures, TOpenTypeFeatureTagRec aTag, Write aWrite) {
  for (TOpenTypeFeature* feature : aFeatures) {
    if (feature->Tag() != aTag) continue;
    TMemoryStream& params = feature->FeatureParams();
    // Emptying first keeps a repeated export from appending to the earlier bytes. aWrite runs once
    // per matching feature, so it must produce the same bytes each time.
    params.Clear();
    aWrite(params);
  }
}

}  // namespace

void TFeatureParamOpticalSize::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
  const TOpenTypeFeatureTagRec tag = FeatureTag("size");
  if (!HasFeature(aFeatures, tag)) return;
  if (fDesignSize != 0 && fSubfamilyValue != 0) {
    fUISubfamilyNameID = NextNameId(aNameTable);
    // All languages share the one id; the name table tells the strings apart by language.
    for (int32_t i = 0; i < fNames.Count(); ++i) SetName(aNameTable, fNames.Get(i), fUISubfamilyNameID);
  } else {
    // The range has no meaning without a subfamily. It is zeroed in the object itself, not just in
    // the bytes, so a project saved afterwards holds the zeros too.
    fUISubfamilyNameID = 0;
    fRangeStartAfter = 0;
    fRangeEndAt = 0;
  }
  WriteParams(aFeatures, tag, [&](TStream& aStream) {
    for (const uint16_t value : {fDesignSize, fSubfamilyValue, fUISubfamilyNameID, fRangeStartAfter, fRangeEndAt})
      WriteUInt16BE(aStream, value);
  });
}

void TFeatureParamStylisticSets::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
  for (int32_t set = 1; set <= 20; ++set) {
    const TOpenTypeFeatureTagRec tag = NumberedTag("ss", set);
    if (!HasFeature(aFeatures, tag)) continue;
    const uint16_t nameId = NextNameId(aNameTable);
    bool named = false;
    for (int32_t i = 0; i < fNames.Count(); ++i) {
      if (fNames.Get(i).NameID != set) continue;
      SetName(aNameTable, fNames.Get(i), nameId);
      named = true;
    }
    // A set without names leaves its features' parameter bytes untouched, and the id fetched above
    // goes unused.
    if (!named) continue;
    WriteParams(aFeatures, tag, [&](TStream& aStream) {
      WriteUInt16BE(aStream, 0);
      WriteUInt16BE(aStream, nameId);
    });
  }
}

void TFeatureParamCharacterVariants::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
  for (int32_t number = 1; number <= kCount; ++number) {
    TCharacterVariant& variant = Items(number - 1);
    // Zero is what `take` below reads as "no id yet", so ids left from a font or an earlier export
    // must go before new ones are handed out.
    variant.FeatUiLabelNameId = 0;
    variant.FeatUiTooltipNameId = 0;
    variant.SampleTextNameId = 0;
    variant.FirstParamUiLabelNamedId = 0;
    variant.NumberOfNamedParameters = 0;
    const TOpenTypeFeatureTagRec tag = NumberedTag("cv", number);
    if (!HasFeature(aFeatures, tag)) continue;
    TNameInfoList& names = variant.Names();
    uint16_t nameId = NextNameId(aNameTable);
    // Sorting brings roles 1 to 3 ahead of the parameter labels. Their ids are then settled before
    // the parameter block starts, which needs consecutive ids, and the highest role comes last to
    // fix the parameter count.
    names.SortByNameId();
    // Each id is taken when its role first needs it; the lowest free id
    // moves up once a string is set under it.
    auto take = [&](uint16_t& aId) {
      // Names of one role in several languages reach this repeatedly; only the first takes an id,
      // the others share it.
      if (aId == 0) aId = NextNameId(aNameTable);
      return aId;
    };
    for (int32_t i = 0; i < names.Count(); ++i) {
      const int32_t role = names.Get(i).NameID;
      if (role == 1) {
        nameId = take(variant.FeatUiLabelNameId);
      } else if (role == 2) {
        nameId = take(variant.FeatUiTooltipNameId);
      } else if (role == 3) {
        nameId = take(variant.SampleTextNameId);
      } else if (role == 100) {
        nameId = take(variant.FirstParamUiLabelNamedId);
        variant.NumberOfNamedParameters = 1;
      } else if (role > 100) {
        // The count runs up to the highest role, gaps included: roles 100 and 102 give 102 - 99 =
        // 3 parameters, and with a first id of 260 the second label goes under 262.
        variant.NumberOfNamedParameters = static_cast<uint16_t>(role - 99);
        nameId = static_cast<uint16_t>(take(variant.FirstParamUiLabelNamedId) + role - 100);
      }
      SetName(aNameTable, names.Get(i), nameId);
    }
    // Characters alone are not enough: without names the features keep the parameter bytes they
    // had.
    if (names.Count() == 0) continue;
    WriteParams(aFeatures, tag, [&](TStream& aStream) {
      // These six words, the character count and the three-byte characters mirror
      // LoadFeatureParamsFromStream, so a change of order must be made in both.
      for (const uint16_t value : {uint16_t{0}, variant.FeatUiLabelNameId, variant.FeatUiTooltipNameId,
                                   variant.SampleTextNameId, variant.NumberOfNamedParameters,
                                   variant.FirstParamUiLabelNamedId})
        WriteUInt16BE(aStream, value);
      const TCharacterSelection& characters = variant.Characters();
      WriteUInt16BE(aStream, static_cast<uint16_t>(characters.Count()));
      for (int32_t i = 0; i < characters.Count(); ++i) {
        const uint32_t code = static_cast<uint32_t>(characters[i]);
        const uint8_t bytes[3] = {static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 8),
                                  static_cast<uint8_t>(code)};
        aStream.WriteBuffer(bytes, 3);
      }
    });
  }
}

void TFeatureParams::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
  fCharacterVariants->AddToName(aNameTable, aFeatures);
  // With a design size of 0 the call is skipped, so existing 'size' parameter bytes stay as they
  // are.
  if (fOpticalSize->IncludesContent()) fOpticalSize->AddToName(aNameTable, aFeatures);
  fStylisticSets->AddToName(aNameTable, aFeatures);
}

}  // namespace quillane
