/*
 * Copies, compares, saves and loads the font-wide metrics, and answers small queries on them. The
 * saved block is the centre: Equals compares two of them, and LoadFromStream reads every older
 * layout into a temporary object that Assign then copies over. A new stored field therefore needs
 * a place in Assign, SaveToStream and LoadFromStream alike, with a higher stream version and a
 * version test on loading.
 */
#include "font/glyph/global_metrics.h"

#include <algorithm>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/font_masters.h"

namespace quillane {

namespace {

// Version 6 appends what an import read or derived (the fixed pitch, the
// derived metrics) after the names: a reader of version 5 stops before it.
constexpr int32_t kStreamVersion = 6;
// Bits of one stored byte. The first two say that a value was read at all, the third holds the CFF
// value itself: a CFF pitch read as false, with no post value, is stored as 2, and one read as
// true as 2 + 4 = 6.
constexpr uint8_t kReadPostFixedPitch = 1;
constexpr uint8_t kReadCFFFixedPitch = 2;
constexpr uint8_t kCFFFixedPitch = 4;
constexpr int32_t kLastResortBit = 14;

// Raises the stream's read error unless aCount more bytes are there.
void Need(TStream& aStream, int64_t aCount) {
  // Checked ahead of the reads, so a truncated block raises an error before its missing bytes are
  // used.
  if (aStream.Size() - aStream.Position() < aCount) throw EReadError("Stream read error");
}

void Skip(TStream& aStream, int64_t aCount) {
  // A seek may move past the end without an error, so the bytes are checked first.
  Need(aStream, aCount);
  aStream.Seek(aCount, soCurrent);
}

std::string ReadPrefixedText(TStream& aStream) {
  Need(aStream, 2);
  const uint16_t length = ReadUInt16BE(aStream);
  // The prefix counts bytes, not characters: a prefix of 8 stands for four UTF-16 units.
  Need(aStream, length);
  return ReadUTF16BEString(aStream, length);
}

}  // namespace

bool TGlobalMetrics::LastResort() const { return IsBitSet(static_cast<uint32_t>(Flags), kLastResortBit); }

void TGlobalMetrics::SetLastResort(bool aValue) {
  Flags = static_cast<int32_t>(SetBitState(static_cast<uint32_t>(Flags), kLastResortBit, aValue));
}

bool TGlobalMetrics::IsDerivedMetric(const TTag& aTag, int32_t aValue) const {
  // Tag and value must both match, so a metric recorded with 500 no longer counts as derived once
  // its value is 510.
  return std::find(DerivedMetrics.begin(), DerivedMetrics.end(), std::pair<TTag, int32_t>(aTag, aValue)) !=
         DerivedMetrics.end();
}

void TGlobalMetrics::Assign(const TGlobalMetrics& aSource) {
  if (&aSource == this) return;
  FontRevision = aSource.FontRevision;
  UnitsPerEm = aSource.UnitsPerEm;
  Created = aSource.Created;
  Modified = aSource.Modified;
  LowestRecPPEM = aSource.LowestRecPPEM;
  Flags = aSource.Flags;
  DataDlng = aSource.DataDlng;
  DataSlng = aSource.DataSlng;
  MaxZones = aSource.MaxZones;
  MaxTwilightPoints = aSource.MaxTwilightPoints;
  MaxStorage = aSource.MaxStorage;
  MaxFunctionDefs = aSource.MaxFunctionDefs;
  MaxInstructionDefs = aSource.MaxInstructionDefs;
  MaxStackElements = aSource.MaxStackElements;
  MaxSizeOfInstructions = aSource.MaxSizeOfInstructions;
  FontEmbedding = aSource.FontEmbedding;
  CodePageRange1 = aSource.CodePageRange1;
  CodePageRange2 = aSource.CodePageRange2;
  UnicodeRange1 = aSource.UnicodeRange1;
  UnicodeRange2 = aSource.UnicodeRange2;
  UnicodeRange3 = aSource.UnicodeRange3;
  UnicodeRange4 = aSource.UnicodeRange4;
  VendID = aSource.VendID;
  UseTypoMetrics = aSource.UseTypoMetrics;
  LowerOpticalPointSize = aSource.LowerOpticalPointSize;
  UpperOpticalPointSize = aSource.UpperOpticalPointSize;
  // The lists are held by pointer, so their contents are copied and both objects keep their own
  // lists.
  for (size_t i = 0; i < std::size(fNameLists); ++i) fNameLists[i]->Assign(*aSource.fNameLists[i]);
  ReadPostFixedPitch = aSource.ReadPostFixedPitch;
  ReadCFFFixedPitch = aSource.ReadCFFFixedPitch;
  DerivedMetrics = aSource.DerivedMetrics;
}

bool TGlobalMetrics::Equals(const TGlobalMetrics& aOther) const {
  // Only what is saved takes part in the comparison, and the order of DerivedMetrics counts too.
  TMemoryStream a, b;
  SaveToStream(a);
  aOther.SaveToStream(b);
  return SameStreamContent(a, b);
}

void TGlobalMetrics::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, kStreamVersion);
  // The revision is 16.16 fixed point, so 1.5 is stored as 0x00018000. It is big-endian, unlike
  // the plain Int32 fields around it, and loading has to read it the same way.
  WriteInt32BE(aStream, FontRevision.AsFixed());
  WriteInt32(aStream, UnitsPerEm);
  WriteInt64BE(aStream, Created);
  WriteInt64BE(aStream, Modified);
  WriteInt32(aStream, LowestRecPPEM);
  WriteInt32(aStream, Flags);
  WriteUTF16BEStringPrefixed(aStream, DataDlng);
  WriteUTF16BEStringPrefixed(aStream, DataSlng);
  for (int32_t limit : {MaxZones, MaxTwilightPoints, MaxStorage, MaxFunctionDefs, MaxInstructionDefs,
                        MaxStackElements, MaxSizeOfInstructions})
    WriteInt32(aStream, limit);
  WriteInt32(aStream, FontEmbedding);
  for (uint32_t range :
       {CodePageRange1, CodePageRange2, UnicodeRange1, UnicodeRange2, UnicodeRange3, UnicodeRange4})
    WriteInt32(aStream, static_cast<int32_t>(range));
  WriteTag(aStream, VendID);
  WriteBoolean(aStream, UseTypoMetrics);
  WriteInt32(aStream, LowerOpticalPointSize);
  WriteInt32(aStream, UpperOpticalPointSize);
  for (const TSingleNameList* names : fNameLists) names->SaveToStream(aStream);
  uint8_t read = 0;
  if (ReadPostFixedPitch) read |= kReadPostFixedPitch;
  if (ReadCFFFixedPitch) read |= kReadCFFFixedPitch;
  if (ReadCFFFixedPitch.value_or(false)) read |= kCFFFixedPitch;
  WriteUInt8(aStream, read);
  // Written even when no value was read, to keep the layout fixed. The flag bit tells a pitch read
  // as 0 from an absent one.
  WriteInt32(aStream, static_cast<int32_t>(ReadPostFixedPitch.value_or(0)));
  WriteInt32(aStream, static_cast<int32_t>(DerivedMetrics.size()));
  for (const auto& [tag, value] : DerivedMetrics) {
    WriteTag(aStream, tag);
    WriteInt32(aStream, value);
  }
}

void TGlobalMetrics::LoadFromStream(TStream& aStream, int32_t aVersion) {
  // Read into a copy, so that a damaged block changes nothing.
  TGlobalMetrics read;
  // Starting from the present values also means that a field the block does not carry keeps its
  // value, unless it is set explicitly below.
  read.Assign(*this);

  // Stays 0 for blocks without a version of their own, so they take every branch for old layouts
  // below.
  int32_t v = 0;
  if (aVersion >= 1 && aVersion <= 14) {
    // Blocks of old containers have no version of their own and keep the
    // revision as a Double.
    Need(aStream, 8);
    read.FontRevision.SetDouble(ReadDouble(aStream));
  } else {
    Need(aStream, 8);
    v = ReadInt32(aStream);
    const int32_t revision = ReadInt32BE(aStream);
    // The low 16 bits are the fraction and the high 16 the signed whole part: 0x00018000 gives
    // Major 1 and Minor 0x8000.
    read.FontRevision.Minor = static_cast<uint16_t>(static_cast<uint32_t>(revision) & 0xFFFF);
    read.FontRevision.Major = static_cast<int16_t>(static_cast<uint32_t>(revision) >> 16);
  }
  Need(aStream, 4 + 8 + 8 + 4 + 4);
  read.UnitsPerEm = ReadInt32(aStream);
  read.Created = ReadInt64BE(aStream);
  read.Modified = ReadInt64BE(aStream);
  read.LowestRecPPEM = ReadInt32(aStream);
  read.Flags = ReadInt32(aStream);
  // The skips step over fields that later layouts dropped. Their sizes and places must stay as
  // they are, or every later field would be read from the wrong offset.
  if (v < 3) Skip(aStream, 12);
  read.DataDlng = ReadPrefixedText(aStream);
  read.DataSlng = ReadPrefixedText(aStream);
  if (v >= 5) {
    Need(aStream, 7 * 4);
    for (int32_t* limit : {&read.MaxZones, &read.MaxTwilightPoints, &read.MaxStorage, &read.MaxFunctionDefs,
                           &read.MaxInstructionDefs, &read.MaxStackElements, &read.MaxSizeOfInstructions})
      *limit = ReadInt32(aStream);
  } else {
    // Blocks before version 5 carry no limits, so these fixed values replace whatever the object
    // held.
    read.MaxZones = 2;
    read.MaxTwilightPoints = 500;
    read.MaxStorage = 1000;
    read.MaxFunctionDefs = 300;
    read.MaxInstructionDefs = 0;
    read.MaxStackElements = 10000;
    read.MaxSizeOfInstructions = 30000;
  }
  if (v < 3) Skip(aStream, 4);
  // Versions 0 and 1 pass over 4 + 18 = 22 bytes here, version 2 only the 4 above, and later ones
  // none.
  if (v < 2) Skip(aStream, 18);
  Need(aStream, 4);
  read.FontEmbedding = ReadInt32(aStream);
  if (v < 3) Skip(aStream, 4);
  Need(aStream, 6 * 4 + 4);
  for (uint32_t* range : {&read.CodePageRange1, &read.CodePageRange2, &read.UnicodeRange1, &read.UnicodeRange2,
                          &read.UnicodeRange3, &read.UnicodeRange4})
    *range = static_cast<uint32_t>(ReadInt32(aStream));
  read.VendID = ReadTag(aStream);
  // Up to version 3 the flag is not stored, and the object's present setting survives the load.
  if (v > 3) {
    Need(aStream, 1);
    read.UseTypoMetrics = ReadBoolean(aStream);
  }
  Need(aStream, 8);
  read.LowerOpticalPointSize = ReadInt32(aStream);
  read.UpperOpticalPointSize = ReadInt32(aStream);
  // Names are loaded into the temporary object's own lists, so an error in them leaves this
  // object's names alone. Blocks before version 2 have none, and the present names stay.
  if (v >= 2)
    for (TSingleNameList* names : read.fNameLists) names->LoadFromStream(aStream, false);
  // Older blocks were saved before any of this was kept: such a font is
  // saved as a font made from pages would be.
  read.ReadPostFixedPitch.reset();
  read.ReadCFFFixedPitch.reset();
  read.DerivedMetrics.clear();
  if (v >= 6) {
    Need(aStream, 1 + 4 + 4);
    const uint8_t flags = ReadUInt8(aStream);
    // Read whether or not its flag is set, because the four bytes are always there and the count
    // follows them.
    const uint32_t postFixedPitch = static_cast<uint32_t>(ReadInt32(aStream));
    if ((flags & kReadPostFixedPitch) != 0) read.ReadPostFixedPitch = postFixedPitch;
    // Three outcomes are kept apart: flags 0 leave it unset, 2 gives false and 6 gives true.
    if ((flags & kReadCFFFixedPitch) != 0) read.ReadCFFFixedPitch = (flags & kCFFFixedPitch) != 0;
    const int32_t count = ReadInt32(aStream);
    if (count < 0) throw EReadError("Stream read error");
    // An entry takes 8 bytes, a 4-byte tag and an Int32. Testing the count against the remaining
    // data before reserve keeps a damaged count from requesting a huge allocation, and the 64-bit
    // product cannot overflow.
    Need(aStream, int64_t{count} * 8);
    read.DerivedMetrics.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const TTag tag = ReadTag(aStream);
      read.DerivedMetrics.emplace_back(tag, ReadInt32(aStream));
    }
  }

  // Reached only when every read has succeeded; until here this object is untouched.
  Assign(read);
}

// ---- per-master metric layers

TVarTuple& TVariationMetricsPrimary::Tuple() const { return fMaster->Tuple(); }

// Hands out a reference obtained from the master rather than a copy, so fMaster must be set before
// this is called.
TVarTuple& TVariationMetricsExPrimary::Tuple() const { return fMaster->Tuple(); }

}  // namespace quillane
