// The CFF data model and its reader.
#include "font/files/cff/cff_font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Raises the list error type with the index that was asked for, as the bounds tests of this
// reader's lists do.
[[noreturn]] void RaiseListIndex(int32_t aIndex) {
  throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Values outside int32 give 0, and so does NaN, because the range test is written to fail for it.
int32_t RoundOperand(double aValue) {
  const double r = std::nearbyint(aValue);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) return 0;
  return static_cast<int32_t>(r);
}

// Operand bytes shared by every DICT: pushes a number and returns true, or
// returns false for an operator byte.
bool ReadDictOperand(uint8_t aByte, TCFFReader& aDict, TType2Stack& aStack) {
  if (aByte == 28 || aByte == 29 || (aByte >= 32 && aByte <= 254)) {
    aStack.Push(ReadDictInteger(aByte, aDict));
    return true;
  }
  if (aByte == 30) {
    aStack.Push(ReadDictReal(aDict));
    return true;
  }
  return false;
}

// The second bytes accepted after 12 in a Top or Font DICT, and below in a Private DICT. Any other
// one raises, while an accepted one without a case in the switch is skipped along with its
// operands.
bool IsTopDictEscape(uint8_t x) { return x <= 8 || (x >= 20 && x <= 23) || (x >= 30 && x <= 38); }
bool IsPrivateDictEscape(uint8_t x) { return (x >= 9 && x <= 15) || (x >= 17 && x <= 19); }

}  // namespace

// ---- TType2Stack

void TType2Stack::Push(double aValue) {
  if (Count >= kMaxOperands) RaiseFontException("Stack overflow");
  Operands[static_cast<size_t>(Count++)] = aValue;
}

double TType2Stack::Pop() {
  if (Waiting() <= 0) RaiseFontException("Stack underflow");
  const double value = Operands[static_cast<size_t>(--Count)];
  if (Count == Bottom) Clear();
  return value;
}

// Takes the oldest operand, so DICT operators read theirs in the order written, while Pop takes
// the newest. Count does not go down here: shifted slots still count towards kMaxOperands until
// the stack runs empty and is cleared.
double TType2Stack::Shift() {
  if (Waiting() <= 0) RaiseFontException("Stack underflow");
  const double value = Operands[static_cast<size_t>(Bottom++)];
  if (Count == Bottom) Clear();
  return value;
}

void TType2Stack::ExpectEmpty() const {
  if (Waiting() != 0) RaiseFontExceptionFmt("Expected empty stack but still %d items left", {Waiting()});
}

// ---- indexes

TMemoryStream& TCFFStreamIndex::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndex(aIndex);
  return *fItems[static_cast<size_t>(aIndex)];
}

// The streams are held by pointer, so the returned reference stays valid when later items make the
// vector grow.
TMemoryStream& TCFFStreamIndex::AddItem() {
  fItems.push_back(std::make_unique<TMemoryStream>());
  return *fItems.back();
}

// Each item is copied into a stream of its own and rewound, so the index does not depend on the
// reader's bytes afterwards.
void TCFFStreamIndex::LoadFromReader(TCFFReader& aReader) {
  Clear();
  const std::vector<TCFFIndexItem> items = ReadCFFIndex(aReader);
  fItems.reserve(items.size());
  for (const TCFFIndexItem& item : items) {
    TMemoryStream& stream = AddItem();
    stream.WriteBuffer(aReader.Data() + item.Offset, item.Size);
    stream.SetPosition(0);
  }
}

// The views point into the streams' memory, which must stay unchanged until the index is written.
void TCFFStreamIndex::SaveToStream(TStream& aStream) const {
  std::vector<std::string_view> items;
  items.reserve(fItems.size());
  for (const auto& item : fItems)
    items.emplace_back(reinterpret_cast<const char*>(item->Memory()), static_cast<size_t>(item->Size()));
  WriteCFFIndex(aStream, items);
}

// Needs the final count, so it has to run after loading: 1239 subroutines give 107, 1240 to 33899
// give 1131, and 33900 or more give 32768. Type 1 charstrings number their subroutines directly.
void TCFFSubroutines::CalculateBias(int32_t aCharStringType) {
  if (aCharStringType == 1)
    fBias = 0;
  else if (Count() < 1240)
    fBias = 107;
  else if (Count() > 33899)
    fBias = 32768;
  else
    fBias = 1131;
}

// The lookup maps texts to positions in fStrings, so the two must be cleared together.
void TCFFStringIndex::Clear() {
  fStrings.clear();
  fLookup.clear();
}

// The text is sanitized before the lookup, so two names that become equal share one number. A new
// string's number is its position in the list, taken before it is appended.
int32_t TCFFStringIndex::AddUnique(const std::string& aText) {
  std::string text = SanitizePostScriptName(aText);
  const auto it = fLookup.find(text);
  if (it != fLookup.end()) return it->second;
  const int32_t number = Count();
  fLookup.emplace(text, number);
  fStrings.push_back(std::move(text));
  return number;
}

std::string TCFFStringIndex::GetString(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) return {};
  return fStrings[static_cast<size_t>(aIndex)];
}

// Strings are kept exactly as stored, duplicates included, without the sanitizing and merging of
// AddUnique. String numbers in the font refer to these positions, so none may move.
void TCFFStringIndex::LoadFromReader(TCFFReader& aReader) {
  Clear();
  const std::vector<TCFFIndexItem> items = ReadCFFIndex(aReader);
  fStrings.reserve(items.size());
  for (const TCFFIndexItem& item : items)
    fStrings.emplace_back(reinterpret_cast<const char*>(aReader.Data() + item.Offset), static_cast<size_t>(item.Size));
}

void TCFFStringIndex::SaveToStream(TStream& aStream) const {
  WriteCFFIndex(aStream, std::vector<std::string_view>(fStrings.begin(), fStrings.end()));
}

// ---- charset and FDSelect

std::string TCFFCharset::GetGlyphName(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) return {};
  return fGlyphNames[static_cast<size_t>(aIndex)];
}

void TCFFCharset::SetGlyphName(int32_t aIndex, const std::string& aName) {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndex(aIndex);
  fGlyphNames[static_cast<size_t>(aIndex)] = aName;
}

// Glyph 0 is not stored in the table and is named ".notdef" here. The entry's IsCIDFont flag and
// the parent's strings must already be loaded, since they decide how a number becomes a name. A
// format other than 0, 1 or 2 adds no further names.
void TCFFCharset::LoadFromReader(TCFFReader& aReader, int32_t aGlyphCount, const TCFFFontEntry& aEntry) {
  Clear();
  fGlyphNames.push_back(".notdef");
  auto name = [&aEntry](int32_t aValue) {
    return aEntry.IsCIDFont ? "cid" + std::to_string(aValue) : aEntry.Parent().GetStringBySID(aValue);
  };
  const uint8_t format = aReader.Byte();
  if (format == 0) {
    // Two bytes for each glyph but the first: 100 glyphs need 198. The max keeps an empty font
    // from asking for a negative size.
    aReader.Require(2 * static_cast<int64_t>(std::max(0, aGlyphCount - 1)));
    for (int32_t i = 1; i < aGlyphCount; ++i) fGlyphNames.push_back(name(aReader.UInt16()));
  } else if (format == 1 || format == 2) {
    while (Count() < aGlyphCount) {
      const int32_t first = aReader.UInt16();
      const int32_t left = format == 1 ? aReader.Byte() : aReader.UInt16();
      // The stored number counts the names after the first: first 34 with left 2 names 34, 35 and
      // 36. A range therefore adds at least one name, which ends the outer loop, and one that runs
      // past the glyph count is cut.
      for (int32_t k = 0; k <= left && Count() < aGlyphCount; ++k) fGlyphNames.push_back(name(first + k));
    }
  }
}

int32_t TCFFFDSelect::GetItem(int32_t aGlyphIndex) const {
  if (aGlyphIndex < 0 || aGlyphIndex >= Count()) RaiseListIndex(aGlyphIndex);
  return fEntries[static_cast<size_t>(aGlyphIndex)];
}

void TCFFFDSelect::LoadFromReader(TCFFReader& aReader, int32_t aGlyphCount) {
  Clear();
  const uint8_t format = aReader.Byte();
  if (format == 0) {
    aReader.Require(aGlyphCount);
    fEntries.reserve(static_cast<size_t>(aGlyphCount));
    for (int32_t i = 0; i < aGlyphCount; ++i) fEntries.push_back(aReader.Byte());
  } else if (format == 3) {
    const int32_t ranges = aReader.UInt16();
    // Three bytes per range, plus two for the sentinel behind the last one.
    aReader.Require(3 * static_cast<int64_t>(ranges) + 2);
    struct TRange {
      int32_t First, Next, FD;
    };
    std::vector<TRange> read(static_cast<size_t>(ranges));
    // A range ends where the next begins, so each start is read once and handed on. The values 0,
    // 1, 10, 2, 25 mean glyphs 0 to 9 in FD 1 and 10 to 24 in FD 2.
    int32_t first = aReader.UInt16();
    for (TRange& range : read) {
      range.FD = aReader.Byte();
      range.Next = aReader.UInt16();
      range.First = first;
      first = range.Next;
    }
    // Ranges follow one another in a sound table; a damaged one may go back
    // and cover the same glyphs again, where the later range wins. Walked
    // from the last range back, each glyph is set once, by the last range
    // over it: unset[g] leads to the first glyph from g on not yet set.
    fEntries.assign(static_cast<size_t>(aGlyphCount), 0);
    // The extra entry at aGlyphCount always leads to itself, so a search that finds no free glyph
    // stops there.
    std::vector<int32_t> unset(static_cast<size_t>(aGlyphCount) + 1);
    for (size_t g = 0; g < unset.size(); ++g) unset[g] = static_cast<int32_t>(g);
    const auto firstUnset = [&unset](int32_t aGlyph) {
      while (unset[static_cast<size_t>(aGlyph)] != aGlyph) {
        // Points the entry two steps ahead while walking, which keeps the chains short for later
        // searches.
        const int32_t next = unset[static_cast<size_t>(unset[static_cast<size_t>(aGlyph)])];
        unset[static_cast<size_t>(aGlyph)] = next;
        aGlyph = next;
      }
      return aGlyph;
    };
    int64_t visited = 0;
    for (auto range = read.rbegin(); range != read.rend(); ++range) {
      const int32_t last = std::min(range->Next, aGlyphCount);
      // With 0 to 9 in FD 1 followed by 5 to 7 in FD 2, the later range is set first. The earlier
      // one then fills 0 to 4, jumps to 8 and fills 8 and 9. An empty or backward range sets
      // nothing, and glyphs outside the ranges keep 0.
      for (int32_t g = firstUnset(std::clamp(range->First, 0, aGlyphCount)); g < last; g = firstUnset(g)) {
        fEntries[static_cast<size_t>(g)] = range->FD;
        unset[static_cast<size_t>(g)] = g + 1;
        ++visited;
      }
    }
    TWorkMeter::Charge(wkIndexEntry, visited + ranges, TWorkStep::FDSelectRanges);
  } else {
    throw Exception("Unsupported FDSelect format!");
  }
}

// ---- the font entry

TCFFFontEntry::TCFFFontEntry(TCFFFont& aParent)
    : fParent(aParent), fCharStrings(std::make_unique<TCFFCharStrings>(*this)) {}

TCFFFontEntry::~TCFFFontEntry() = default;

TCFFFontEntry& TCFFFontEntry::FDArrayItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= FDArrayCount()) RaiseListIndex(aIndex);
  return *fFDArray[static_cast<size_t>(aIndex)];
}

// A CID font has its subroutines in the Font DICTs, chosen per glyph through the FDSelect. A glyph
// or DICT number out of range raises.
const TCFFSubroutines& TCFFFontEntry::GetSubroutinesForGlyph(int32_t aGlyphIndex) const {
  if (!IsCIDFont) return fSubr;
  return FDArrayItem(fFDSelect.GetItem(aGlyphIndex)).fSubr;
}

// The Top DICT comes first because it supplies the offsets, and the CharStrings come before the
// FDSelect and charset, which are read for GlyphCount() glyphs. Font DICT entries return early, so
// the recursion goes one level deep.
void TCFFFontEntry::LoadFromReader(TCFFReader& aFontData, int64_t aDictOffset, int64_t aDictSize, bool aFontDict) {
  ReadTopDict(aFontData, aDictOffset, aDictSize, aFontDict);
  if (aFontDict) return;
  if (fOffsetCharStrings > 0) {
    aFontData.Seek(fOffsetCharStrings);
    fCharStrings->LoadFromReader(aFontData);
  }
  if (fOffsetFDArray > 0) {
    aFontData.Seek(fOffsetFDArray);
    const std::vector<TCFFIndexItem> items = ReadCFFIndex(aFontData);
    for (const TCFFIndexItem& item : items) {
      fFDArray.push_back(std::make_unique<TCFFFontEntry>(fParent));
      fFDArray.back()->LoadFromReader(aFontData, item.Offset, item.Size, true);
    }
  }
  if (fOffsetFDSelect > 0) {
    aFontData.Seek(fOffsetFDSelect);
    fFDSelect.LoadFromReader(aFontData, GlyphCount());
  }
  // The values 0, 1 and 2 name the predefined charsets of the CFF format and are not offsets. They
  // are not read here.
  if (fOffsetCharSet > 2) {
    aFontData.Seek(fOffsetCharSet);
    fCharSet.LoadFromReader(aFontData, GlyphCount(), *this);
  }
}

void TCFFFontEntry::ReadTopDict(TCFFReader& aFontData, int64_t aOffset, int64_t aSize, bool aFontDict) {
  if (aOffset < 0 || aSize < 0 || aOffset + aSize > aFontData.Size()) RaiseCFFEndOfData();
  TCFFReader dict(aFontData.Data() + aOffset, aSize);
  TType2Stack stack;
  auto offset = [&stack] {
    const int32_t value = RoundOperand(stack.Shift());
    return static_cast<int64_t>(value);
  };
  while (!dict.AtEnd()) {
    const uint8_t b = dict.Byte();
    if (ReadDictOperand(b, dict, stack)) continue;
    int32_t op;
    if (b <= 5 || (b >= 13 && b <= 18)) {
      op = b;
    } else if (b == 12) {
      const uint8_t x = dict.Byte();
      if (!IsTopDictEscape(x)) RaiseFontExceptionFmt("Wrong DICT bytes %d %d", {12, static_cast<int32_t>(x)});
      // Two-byte operators become 1200 plus the second byte, so 12 7 is 1207, clear of the
      // one-byte operators.
      op = 1200 + x;
    } else {
      continue;  // bytes without a meaning in a Top DICT
    }
    switch (op) {
      case 0:
        Version = fParent.GetStringBySID(RoundOperand(stack.Shift()));
        break;
      case 1201:
        IsFixedPitch = RoundOperand(stack.Shift()) == 1;
        break;
      case 1202:
        ItalicAngle = stack.Shift();
        break;
      case 1203:
        UnderlinePosition = RoundOperand(stack.Shift());
        break;
      case 1204:
        UnderlineThickness = RoundOperand(stack.Shift());
        break;
      case 1206:
        CharStringType = RoundOperand(stack.Shift());
        break;
      case 1207: {
        TCM m = IdentityMatrix();
        // The six operands fill the matrix by columns: the first two go to column 0, the next two
        // to column 1 and the last two, the shift, to column 2.
        m[0][0] = stack.Shift();
        m[1][0] = stack.Shift();
        m[0][1] = stack.Shift();
        m[1][1] = stack.Shift();
        m[0][2] = stack.Shift();
        m[1][2] = stack.Shift();
        MatrixScale(m, fParent.UnitsPerEm(), fParent.UnitsPerEm());
        RoundMatrix(m);
        Matrix2 = m;
        break;
      }
      case 15:
        fOffsetCharSet = offset();
        break;
      case 17:
        fOffsetCharStrings = offset();
        break;
      case 18: {
        // The size is written before the position. Separate statements fix the order in which they
        // leave the stack.
        const int64_t size = offset();
        const int64_t position = offset();
        if (size != 0) ReadPrivateDict(aFontData, position, size);
        break;
      }
      case 1230:
        // This operator has to come before FDArray and FDSelect, which raise while the flag is not
        // set.
        if (!aFontDict) IsCIDFont = true;
        break;
      case 1236:
        if (aFontDict) break;  // Font DICTs do not nest
        if (!IsCIDFont) throw Exception("CFF font not marked containing CID data, yet an FDArray operator exists");
        fOffsetFDArray = offset();
        break;
      case 1237:
        if (aFontDict) break;
        if (!IsCIDFont) throw Exception("CFF font not marked containing CID data, yet an FDSelect operator exists");
        fOffsetFDSelect = offset();
        break;
      default:
        break;
    }
    stack.Clear();
  }
}

void TCFFFontEntry::ReadPrivateDict(TCFFReader& aFontData, int64_t aOffset, int64_t aSize) {
  if (aOffset < 0 || aSize < 0 || aOffset + aSize > aFontData.Size()) RaiseCFFEndOfData();
  TCFFReader dict(aFontData.Data() + aOffset, aSize);
  TType2Stack stack;
  while (!dict.AtEnd()) {
    const uint8_t b = dict.Byte();
    if (ReadDictOperand(b, dict, stack)) {
      // Reading ends when the stack is full, so a further operand cannot raise a stack overflow.
      // Values set by earlier operators stay.
      if (stack.Count >= TType2Stack::kMaxOperands) break;
      continue;
    }
    int32_t op;
    if ((b >= 6 && b <= 11) || (b >= 19 && b <= 21)) {
      op = b;
    } else if (b == 12) {
      const uint8_t x = dict.Byte();
      if (!IsPrivateDictEscape(x)) RaiseFontExceptionFmt("Wrong DICT bytes %d %d", {12, static_cast<int32_t>(x)});
      op = 1200 + x;
    } else {
      // Stricter than the Top DICT reader, which passes over bytes it does not know.
      RaiseFontExceptionFmt("Wrong DICT byte %d", {static_cast<int32_t>(b)});
    }
    switch (op) {
      case 1209:
        BlueScale = stack.Shift();
        break;
      case 1214:
        ForceBold = RoundOperand(stack.Shift()) == 1;
        break;
      case 20:
        DefaultWidthX = RoundOperand(stack.Shift());
        break;
      case 21:
        NominalWidthX = RoundOperand(stack.Shift());
        break;
      case 19: {
        // The offset counts from the start of the Private DICT. Moving aFontData does not disturb
        // the loop, because the DICT is read through a reader of its own.
        aFontData.Seek(aOffset + RoundOperand(stack.Shift()));
        fSubr.LoadFromReader(aFontData);
        fSubr.CalculateBias(CharStringType);
        break;
      }
      default:
        break;
    }
    stack.Clear();
  }
}

// ---- the font

TCFFFont::TCFFFont() = default;
TCFFFont::~TCFFFont() = default;

TCFFFontEntry& TCFFFont::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndex(aIndex);
  return *fFonts[static_cast<size_t>(aIndex)];
}

TCFFFontEntry& TCFFFont::AddEntry() {
  fFonts.push_back(std::make_unique<TCFFFontEntry>(*this));
  return *fFonts.back();
}

void TCFFFont::Clear() {
  fFonts.clear();
  fNonStdStrings.Clear();
  fSubrsGlobal.Clear();
}

// Numbers below the standard count name built-in strings, and the rest index the font's own list
// after subtracting that count. Negative or unknown numbers give an empty string.
std::string TCFFFont::GetStringBySID(int32_t aSID) const {
  if (aSID < 0) return {};
  if (aSID < kCFFStandardStringCount) return std::string(kCFFStandardStrings[static_cast<size_t>(aSID)]);
  return fNonStdStrings.GetString(aSID - kCFFStandardStringCount);
}

// The reverse of GetStringBySID. Standard strings are searched with the text as given, and
// sanitizing happens in AddUnique for the others.
int32_t TCFFFont::SetStringBySID(const std::string& aText) {
  const int32_t standard = CFFStandardStringIndex(aText);
  if (standard >= 0) return standard;
  return kCFFStandardStringCount + fNonStdStrings.AddUnique(aText);
}

void TCFFFont::LoadFromStream(TStream& aStream) {
  // Reads from the stream's current position to its end. A position past the end counts as no
  // data, which then fails the header test.
  const int64_t available = std::max<int64_t>(0, aStream.Size() - aStream.Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(available));
  if (available > 0) aStream.ReadBuffer(bytes.data(), available);
  LoadFromBytes(bytes);
}

// The name, Top DICT, string and global subroutine INDEXes lie one behind another, so each must be
// read, in this order, for the next to be found. The font entry comes after them, because its DICT
// looks up strings by number.
void TCFFFont::LoadFromBytes(const std::vector<uint8_t>& aBytes) {
  Clear();
  TCFFReader reader(aBytes);
  if (reader.Size() < 4) throw Exception("Invalid CFF header");
  const uint8_t major = reader.Byte();
  reader.Byte();  // minor
  const uint8_t headerSize = reader.Byte();
  const uint8_t offSize = reader.Byte();
  if (major > 1 || headerSize < 4 || offSize > 4) throw Exception("Invalid CFF header");
  // The header states its own size, so bytes beyond the four known ones are skipped.
  reader.Seek(headerSize);
  TCFFStringIndex names;
  names.InitForLoading();
  names.LoadFromReader(reader);
  const std::vector<TCFFIndexItem> topDicts = ReadCFFIndex(reader);
  fNonStdStrings.InitForLoading();
  fNonStdStrings.LoadFromReader(reader);
  fSubrsGlobal.LoadFromReader(reader);
  if (names.Count() != static_cast<int32_t>(topDicts.size()))
    throw Exception("Invalid CFF data, name index count does not match top dictionary count");
  // Just the first font of the set is loaded, even when the table names more.
  if (names.Count() > 0) {
    TCFFFontEntry& entry = AddEntry();
    entry.Name = names.GetString(0);
    entry.LoadFromReader(reader, topDicts[0].Offset, topDicts[0].Size, false);
  }
  // The global bias depends on the charstring type, which is known only after the first font's Top
  // DICT has been read.
  if (Count() > 0) fSubrsGlobal.CalculateBias(fFonts[0]->CharStringType);
}

}  // namespace quillane
