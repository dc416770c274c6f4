/*
 * Keeps a table of tag colours with descriptions, and tag objects that take their colour from a
 * table row or carry their own. The table starts with the default rows, can be refilled from the
 * palette, copied, streamed, or extended when a new colour is asked for. A tag object holds a type
 * and one 32-bit value, and the type decides whether that value is read as a colour or a row
 * position. Replacing rows therefore changes what index tags show without notifying them. In the
 * table only Assign calls the change handler.
 */
#include "font/glyph/glyph_tags.h"

#include <iterator>

#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"
#include "runtime/services/utilities.h"

namespace quillane {

namespace {

// Row order matters: Reset copies it into the table, where index tags refer to positions, and
// DefaultIndex returns it.
constexpr TTagRecord kDefaultTags[] = {
    {0xFFFF6666, "Important"}, {0xFFFFC066, "Incomplete"}, {0xFF99FF9A, "Completed"},
    {0xFFCD99FF, "Review"},    {0xFF99FEFF, "Workspace"},
};

constexpr TTagRecord kGlyphPalette[] = {
    {0xFFE1683F, "Red"},        {0xFFFDB149, "Orange"},     {0xFFB8955C, "Brown"},
    {0xFFF9EB33, "Yellow"},     {0xFFBCF581, "Light Green"}, {0xFF3BA73B, "Dark Green"},
    {0xFF3FADFB, "Cyan"},       {0xFF335CE6, "Blue"},       {0xFF9945D4, "Purple"},
    {0xFFFB7DBC, "Pink"},       {0xFFCCCCCC, "Light Gray"}, {0xFF666666, "Dark Gray"},
};

// The names of generated descriptions; later close names win over earlier ones.
constexpr TColorEntry kColorNames[] = {
    {0x009999FF, "Red"},    {0x00FF999A, "Blue"},      {0x0099FF9A, "Light Green"}, {0x00CD99FF, "Orchid"},
    {0x00FFFF99, "Cyan"},   {0x00FFCD99, "Cyan"},      {0x00FD99FF, "Magenta"},     {0x0099FEFF, "Yellow"},
    {0x0099CCFF, "Orange"}, {0x0099FFCD, "Sulu"},      {0x00CDFF99, "Aquamarine"},  {0x00CC99FF, "Rose"},
    {0x0000FFF7, "Yellow"}, {0x00C91780, "Purple"},    {0x00AB5CFA, "Pink"},        {0x0061F2AB, "Green"},
    {0x00404040, "Dark Gray"},
};

constexpr double kColorNameDistance = 32.0;
constexpr int32_t kTagSettingsVersion = 1;

// The name of the last colour within reach, empty when none is.
std::string ColorNameOf(TAlphaColor aColor) {
  // Tag colours hold red above blue, the name table the reverse: $FFFFCC99 has to be swapped to
  // line up with the entry 0x0099CCFF, "Orange".
  const uint32_t bgr = SwapRedBlue(aColor);
  std::string name;
  for (const TColorEntry& entry : kColorNames) {
    if (ColorDistance(bgr, entry.Color) <= kColorNameDistance) name = entry.Name;
  }
  return name;
}

}  // namespace

// ---- TTagEntry

int32_t TTagEntry::DefaultIndex() const {
  int32_t result = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kDefaultTags)); ++i) {
    if (kDefaultTags[i].TagColor == fTagColor) result = i;
  }
  return result;
}

// ---- TTagSettings

TTagSettings::TTagSettings() { Reset(); }

TTagEntry& TTagSettings::Items(int32_t aIndex) const {
  if (!ValidIndex(aIndex)) throw EArgumentOutOfRangeException("Argument out of range");
  return *fItems[static_cast<size_t>(aIndex)];
}

void TTagSettings::AppendRecords(const TTagRecord* aRecords, size_t aCount) {
  for (size_t i = 0; i < aCount; ++i) {
    // The reference stays good while the table grows, because the vector holds pointers to
    // entries; clearing the table ends it.
    TTagEntry& entry = AddTag();
    entry.fTagColor = aRecords[i].TagColor;
    entry.fTagDescription = aRecords[i].TagDescription;
  }
}

void TTagSettings::Reset() {
  fItems.clear();
  AppendRecords(kDefaultTags, std::size(kDefaultTags));
}

void TTagSettings::InitGlyphs() {
  fItems.clear();
  AppendRecords(kGlyphPalette, std::size(kGlyphPalette));
}

TTagEntry& TTagSettings::AddTag() {
  fItems.push_back(std::make_unique<TTagEntry>());
  return *fItems.back();
}

int32_t TTagSettings::ForceColor(TAlphaColor aColor) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (fItems[static_cast<size_t>(i)]->fTagColor == aColor) return i;
  }
  TTagEntry& entry = AddTag();
  entry.fTagColor = aColor;
  // Taken after the append, so a new colour in a table of five rows gets position 5 and, with no
  // name in reach, the description "Tag 5".
  const int32_t position = Count() - 1;
  std::string name = ColorNameOf(aColor);
  entry.fTagDescription = name.empty() ? Format("Tag %d", {position}) : std::move(name);
  return position;
}

void TTagSettings::Assign(const TTagSettings& aSource) {
  // Clearing first would destroy the rows to be copied if the source were this table. The handler
  // below is called even then.
  if (&aSource != this) {
    fItems.clear();
    for (const auto& source : aSource.fItems) {
      TTagEntry& entry = AddTag();
      entry.fTagColor = source->fTagColor;
      entry.fTagDescription = source->fTagDescription;
    }
  }
  if (fOnChange) fOnChange(*this);
}

void TTagSettings::RebuildIds() {
  // New, copied and loaded entries start at -1, so the stored index is valid only after this call
  // and until rows change again.
  for (int32_t i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->fItemIndex = i;
}

TAlphaColor TTagSettings::TagColor(int32_t aIndex) const {
  return ValidIndex(aIndex) ? fItems[static_cast<size_t>(aIndex)]->fTagColor : 0;
}

void TTagSettings::LoadFromStream(TStream& aStream) {
  const int32_t version = ReadInt32(aStream);
  if (version != kTagSettingsVersion) {
    fItems.clear();
    return;
  }
  // The product is formed in 64 bits because a large count times 8 overflows 32. Checking before
  // the reserve keeps a damaged count from requesting huge memory; 3 entries need at least 24
  // remaining bytes.
  const int32_t count = ReadInt32(aStream);
  // Each entry takes at least 8 bytes: a count beyond that is damage.
  if (count < 0 || int64_t{count} * 8 > aStream.Size() - aStream.Position()) {
    throw EReadError(Format("Invalid tag table: %d entries", {count}));
  }
  // Entries are gathered aside and moved in at the end, so a read that throws midway leaves the
  // present rows alone.
  std::vector<std::unique_ptr<TTagEntry>> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<TTagEntry>();
    entry->fTagColor = static_cast<TAlphaColor>(ReadInt32(aStream));
    entry->fTagDescription = ReadUnicodeString(aStream);
    items.push_back(std::move(entry));
  }
  fItems = std::move(items);
}

void TTagSettings::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, kTagSettingsVersion);
  WriteInt32(aStream, Count());
  for (const auto& entry : fItems) {
    WriteInt32(aStream, static_cast<int32_t>(entry->fTagColor));
    WriteUnicodeString(aStream, entry->fTagDescription);
  }
}

// ---- TTagObject

void TTagObject::DoChange() {
  if (fOnChange) fOnChange(this);
}

void TTagObject::SetTagType(TTagType aValue) {
  if (aValue == fTagType) return;
  fTagType = aValue;
  DoChange();
}

void TTagObject::SetTagData(uint32_t aValue) {
  if (aValue == fTagData) return;
  fTagData = aValue;
  DoChange();
}

TAlphaColor TTagObject::TagColor() const {
  switch (fTagType) {
    case ttCustom:
      return fTagData;
    case ttIndex:
      // Data above $7FFFFFFF would turn negative in the cast, so it yields 0, as do a null table
      // and a position past the last row.
      return fTags != nullptr && fTagData <= 0x7FFFFFFFu ? fTags->TagColor(static_cast<int32_t>(fTagData)) : 0;
    default:
      return 0;
  }
}

void TTagObject::SetTagColor(TAlphaColor aValue) {
  // The type changes first, so a handler called here still sees the old data: a former index 3
  // reads as colour 3 until the next step.
  SetTagType(ttCustom);
  SetTagData(aValue);
}

int32_t TTagObject::TagIndex() const { return fTagType == ttIndex ? static_cast<int32_t>(fTagData) : -1; }

void TTagObject::SetTagIndex(int32_t aValue) {
  if (aValue < 0) {
    SetTagType(ttNone);
    return;
  }
  SetTagType(ttIndex);
  SetTagData(static_cast<uint32_t>(aValue));
}

// A typed tag can still resolve to 0, for instance index 7 in a table of five rows.
bool TTagObject::Available() const { return fTagType != ttNone && TagColor() != 0; }

void TTagObject::Assign(const TTagObject& aSource) {
  // The table pointer is not copied; an index taken over is looked up in this object's own table.
  if (fTagType == aSource.fTagType && fTagData == aSource.fTagData) return;
  fTagType = aSource.fTagType;
  fTagData = aSource.fTagData;
  DoChange();
}

bool TTagObject::EqualsEx(const TTagObject& aOther) const {
  // Data is ignored here because SetTagIndex with a negative value leaves the old data behind.
  if (fTagType == ttNone && aOther.fTagType == ttNone) return true;
  return fTagType == ttIndex && aOther.fTagType == ttIndex && fTagData == aOther.fTagData;
}

void TTagObject::SaveToStream(TStream& aStream) const {
  WriteUInt16(aStream, static_cast<uint16_t>(fTagType));
  WriteInt32(aStream, static_cast<int32_t>(fTagData));
}

void TTagObject::LoadFromStream(TStream& aStream) {
  const uint16_t type = ReadUInt16(aStream);
  const uint32_t data = static_cast<uint32_t>(ReadInt32(aStream));
  // Tested after both reads but before any setter, so the tag keeps its state while the stream has
  // moved six bytes. The test relies on ttIndex being the highest type value.
  if (type > ttIndex) throw EReadError(Format("Invalid tag type %d", {type}));
  SetTagType(static_cast<TTagType>(type));
  SetTagData(data);
}

}  // namespace quillane
