// Writing a new CFF table: header, Name INDEX, Top DICT INDEX, String INDEX,
// Global Subr INDEX, then (after a few zero bytes the Top DICT's offset
// estimate may leave) the charset, the CharStrings INDEX and the Private
// DICT.
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff_font.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_name_rules.h"

namespace quillane {

namespace {

// Operators from 1200 up stand for the two-byte ones: 1207 becomes the bytes 12 and 7, while 17
// stays the single byte 17.
void WriteOp(TStream& aStream, int32_t aOperator) {
  if (aOperator >= 1200) {
    WriteUInt8(aStream, 12);
    WriteUInt8(aStream, aOperator - 1200);
  } else {
    WriteUInt8(aStream, aOperator);
  }
}

// The longest an offset operand and its operator may take.
int64_t Estimate(int64_t aOffset) { return aOffset < 1132 ? 3 : 6; }

// The gap is measured from the start of the stream, so the stream may hold nothing before the CFF
// header. A part that already runs past its offset raises, because the Top DICT that promises this
// offset is written by then.
void WritePadding(TStream& aStream, int64_t aUpTo) {
  const int64_t gap = aUpTo - aStream.Position();
  if (gap < 0) throw Exception("CFF offsets out of order");
  for (int64_t i = 0; i < gap; ++i) WriteUInt8(aStream, 0);
}

}  // namespace

// Charset format 0: one 16-bit SID for each glyph from index 1 on, since glyph 0 is implied to be
// .notdef. Asking for a SID can register a new string, so this must run before the String INDEX is
// serialized.
void TCFFCharset::SaveToStream(TStream& aStream, TCFFFont& aFont) const {
  WriteUInt8(aStream, 0);
  for (int32_t i = 1; i < Count(); ++i) {
    const int32_t sid = aFont.SetStringBySID(fGlyphNames[static_cast<size_t>(i)]);
    if (sid > 65535) RaiseFontException("Too many items to store");
    WriteUInt16BE(aStream, sid);
  }
}

void TCFFCharStrings::SaveToStream(TStream& aStream) {
  TCFFStreamIndex::Clear();
  if (TFontContainer* font = fEntry.FontContainer) {
    for (int32_t i = 0; i < font->GlyphCount(); ++i) {
      std::unique_ptr<TLayerInstance> instance =
          font->Glyph(i)->Layers().InstanceNeededEx(fEntry.Parent().LayerInstance());
      // SaveOutline takes curve points in threes without testing them, so a contour of another
      // shape has to raise here.
      TCFFCharString::CheckContours(instance->Layer());
      TCFFCharString(fEntry, instance->Layer()).SaveToStream(AddItem());
    }
  }
  TCFFStreamIndex::SaveToStream(aStream);
}

void TCFFFontEntry::PrepareForSave() {
  fCharSetStream.Clear();
  fCharStringStream.Clear();
  fPrivateDictStream.Clear();
  fCharSet.SaveToStream(fCharSetStream, fParent);
  fCharStrings->SaveToStream(fCharStringStream);
  // Only the strings this pass registers last: the Top DICT's texts get
  // their SIDs before the String INDEX is written.
  TDevNullStream sink;
  // The offsets this call computes rest on sizes that are still zero. They are overwritten when
  // TCFFFont::SaveToStream asks for the Top DICT again.
  WriteTopDict(sink, 0);
  SavePrivateDict(fPrivateDictStream);
}

void TCFFFontEntry::SaveDictToStream(TStream& aStream, int64_t aAssumedOffset) { WriteTopDict(aStream, aAssumedOffset); }

void TCFFFontEntry::WriteTopDict(TStream& aStream, int64_t aAssumedOffset) {
  TMemoryStream dict;
  const std::pair<const std::string*, int32_t> texts[] = {
      {&Version, 0}, {&Copyright, 1200}, {&FullFontName, 2}, {&FamilyName, 3}, {&Weight, 4}};
  for (const auto& [text, op] : texts) {
    const std::string printable = CollapseToPrintableAscii(*text);
    if (printable.empty()) continue;
    // This runs in both passes. The second must get the SIDs of the first, because the String
    // INDEX is serialized in between.
    WriteDictInteger(dict, fParent.SetStringBySID(printable));
    WriteOp(dict, op);
  }
  if (IsFixedPitch) {
    WriteDictInteger(dict, 1);
    WriteOp(dict, 1201);
  }
  if (ItalicAngle != 0) {
    WriteDictReal(dict, ItalicAngle);
    WriteOp(dict, 1202);
  }
  if (UnderlinePosition != -100) {
    WriteDictInteger(dict, UnderlinePosition);
    WriteOp(dict, 1203);
  }
  if (UnderlineThickness != 50) {
    WriteDictInteger(dict, UnderlineThickness);
    WriteOp(dict, 1204);
  }
  // Top is the smaller y here, so the four values go out as left, lowest, right, highest. An empty
  // box is left out.
  if (FontBBox.Right > FontBBox.Left && FontBBox.Bottom > FontBBox.Top) {
    for (const int32_t v : {FontBBox.Left, FontBBox.Top, FontBBox.Right, FontBBox.Bottom}) WriteDictInteger(dict, v);
    WriteOp(dict, 5);
  }
  if (!IsDefaultFontMatrix(Matrix2)) {
    // The matrix goes out column by column, the translation last.
    for (const double v : {Matrix2[0][0], Matrix2[1][0], Matrix2[0][1], Matrix2[1][1], Matrix2[0][2], Matrix2[1][2]})
      WriteDictReal(dict, v);
    WriteOp(dict, 1207);
  }
  // The offsets depend on the DICT's own length: estimate each operator
  // generously; the parts start after the estimate (zero bytes fill the gap).
  const int64_t c = fCharSetStream.Size();
  const int64_t q = fCharStringStream.Size();
  const int64_t p = fPrivateDictStream.Size();
  const int64_t d = dict.Size();
  // The Top DICT's INDEX adds 5 bytes around its data: a 2-byte count, the offSize byte and two
  // 1-byte offsets.
  const int64_t base = aAssumedOffset + fParent.fSaveStringsSize + fParent.fSaveGlobalSubrsSize + 5;
  // These first guesses allow 25 bytes for the offset operators, more than the 23 that the
  // estimates below can reach, so each guess is at least the final offset and never picks too
  // short an operand.
  const int64_t charset0 = base + d + 25;
  const int64_t charStrings0 = charset0 + c;
  const int64_t private0 = charStrings0 + q;
  const int64_t privateSize = p < 108 ? 1 : (p < 1132 ? 2 : 5);
  // With base 127, d 40, c 201, q 5000 and p 20 the guesses are 192, 393 and 5393, so the charset
  // goes to 127 + 40 + 3 + 3 + 6 + 1 = 180. The operands then take 11 bytes, the parts before end
  // at 178, and two zero bytes fill the gap.
  fOffsetCharsetOut = base + d + Estimate(charset0) + Estimate(charStrings0) + Estimate(private0) + privateSize;
  fOffsetCharStringsOut = fOffsetCharsetOut + c;
  fOffsetPrivateOut = fOffsetCharStringsOut + q;
  for (const int64_t v : {fOffsetCharsetOut, fOffsetCharStringsOut, fOffsetPrivateOut, p})
    if (v > INT32_MAX) RaiseFontException("Too many items to store");
  WriteDictInteger(dict, static_cast<int32_t>(fOffsetCharsetOut));
  WriteOp(dict, 15);
  WriteDictInteger(dict, static_cast<int32_t>(fOffsetCharStringsOut));
  WriteOp(dict, 17);
  WriteDictInteger(dict, static_cast<int32_t>(p));
  WriteDictInteger(dict, static_cast<int32_t>(fOffsetPrivateOut));
  WriteOp(dict, 18);
  dict.SaveToStream(aStream);
}

// No operator for local subroutines is written, since the charstrings saved here call none.
void TCFFFontEntry::SavePrivateDict(TStream& aStream) {
  WriteDictInteger(aStream, -15);
  WriteDictInteger(aStream, 0);
  WriteOp(aStream, 6);
  const std::pair<double, double> reals[] = {{BlueScale, 0.039625}, {BlueShift, 7}, {BlueFuzz, 1}, {ExpansionFactor, 0.06}};
  const int32_t realOps[] = {1209, 1210, 1211, 1218};
  for (size_t i = 0; i < 4; ++i) {
    // A reader assumes the second number of the pair when the operator is absent, so an equal
    // value needs no entry.
    if (reals[i].first == reals[i].second) continue;
    WriteDictReal(aStream, reals[i].first);
    WriteOp(aStream, realOps[i]);
  }
  if (DefaultWidthX != 0) {
    WriteDictInteger(aStream, DefaultWidthX);
    WriteOp(aStream, 20);
  }
  if (NominalWidthX != 0) {
    WriteDictInteger(aStream, NominalWidthX);
    WriteOp(aStream, 21);
  }
  if (ForceBold) {
    WriteDictInteger(aStream, 1);
    WriteOp(aStream, 1214);
  }
}

// The parts must follow in the order in which WriteTopDict added up their sizes. Only the first
// gap can be above zero; the later two calls just confirm the positions.
void TCFFFontEntry::SaveToStream(TStream& aStream) {
  WritePadding(aStream, fOffsetCharsetOut);
  fCharSetStream.SaveToStream(aStream);
  WritePadding(aStream, fOffsetCharStringsOut);
  fCharStringStream.SaveToStream(aStream);
  WritePadding(aStream, fOffsetPrivateOut);
  fPrivateDictStream.SaveToStream(aStream);
}

void TCFFFont::SaveToStream(TStream& aStream) {
  if (Count() != 1) throw Exception("OpenType fonts with CFF based outlines require exactly one font!");
  TCFFFontEntry& entry = *fFonts[0];
  // Everything that can fail runs before the first byte is written.
  fSaveStringsSize = 0;
  fSaveGlobalSubrsSize = 0;
  // This registers the glyph names and Top DICT texts, so it has to come before the strings are
  // serialized and measured.
  entry.PrepareForSave();
  TMemoryStream strings;
  fNonStdStrings.SaveToStream(strings);
  TMemoryStream globalSubrs;
  fSubrsGlobal.SaveToStream(globalSubrs);
  fSaveStringsSize = strings.Size();
  fSaveGlobalSubrsSize = globalSubrs.Size();

  // Offsets count from the start of the CFF data.
  TMemoryStream out;
  TMemoryStream& head = out;
  for (const int32_t b : {1, 0, 4, 4}) WriteUInt8(head, b);
  const std::string name = SanitizePostScriptName(entry.Name);
  WriteCFFIndex(head, {name});
  TMemoryStream topDict;
  // The size of the header and Name INDEX is where the Top DICT INDEX will start, which the
  // offsets build on.
  entry.SaveDictToStream(topDict, head.Size());
  TMemoryStream topIndex;
  WriteCFFIndex(topIndex,
                {std::string_view(reinterpret_cast<const char*>(topDict.Memory()), static_cast<size_t>(topDict.Size()))});
  // Once the DICT outgrows 1-byte offsets its INDEX needs more than 5 extra bytes, and the offsets
  // inside it would be too small.
  if (topIndex.Size() != topDict.Size() + 5) throw Exception("CFF Top DICT too long");
  topIndex.SaveToStream(out);
  strings.SaveToStream(out);
  globalSubrs.SaveToStream(out);
  entry.SaveToStream(out);
  // The caller's stream receives the table only when it is complete, so a failure above leaves
  // that stream untouched.
  out.SaveToStream(aStream);
}

}  // namespace quillane
