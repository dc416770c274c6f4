// The one place where the bytes of a font value are laid out: big-endian
// readers and writers of the OpenType value forms (F2Dot14, Fixed,
// LONGDATETIME, tags, the WOFF2 variable-length forms, UTF-16BE strings,
// sized blocks), table checksums, binary-search headers and padding; and the
// native little-endian forms of the engine's own project and undo streams.
//
// Every function takes the stream first and keeps no state. A value reader
// that gets only part of its bytes from the stream takes the missing bytes
// as 0; only ReadUnicodeString and ReadSizedStream raise the stream's read
// error. Writers raise what the stream raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/font_records.h"
#include "rtl/datetime.h"
#include "rtl/streams.h"

namespace quillane {

// ---- font data, big-endian

uint8_t ReadUInt8(TStream& s);
int8_t ReadInt8(TStream& s);
int16_t ReadInt16BE(TStream& s);
int16_t ReadFWord(TStream& s);
// 0 when the stream yields no byte at all.
uint16_t ReadUInt16BE(TStream& s);
uint16_t ReadUFWord(TStream& s);
uint32_t ReadUInt24BE(TStream& s);
int32_t ReadInt32BE(TStream& s);
uint32_t ReadUInt32BE(TStream& s);
int64_t ReadInt64BE(TStream& s);
// aCount bytes, held to 1..4.
uint32_t ReadUIntBE(TStream& s, int32_t aCount);
double ReadF2Dot14(TStream& s);
TTag ReadTag(TStream& s);
TPanose ReadPanose(TStream& s);
// aByteLength is taken as a 16-bit value; reads aByteLength div 2 code
// units (an odd last byte stays unread). A string the stream ends inside
// keeps the code units that were there.
std::string ReadUTF16BEString(TStream& s, int32_t aByteLength);
// A uint16 byte length, then the UTF-16BE text.
std::string ReadUTF16BEStringPrefixed(TStream& s);
// aLength bytes of ANSI (Windows-1252) text.
std::string ReadAnsiChars(TStream& s, int32_t aLength);
// A length byte, then that many bytes of ANSI text.
std::string ReadPascalString(TStream& s);
// Clears the target, then copies a block prefixed by its uint32 length;
// EReadError when the stream holds fewer bytes than the length promises.
void ReadSizedStream(TStream& s, TMemoryStream& aTarget);

// Writers of integers store the low bits of the value that fit the form.
void WriteUInt8(TStream& s, int64_t aValue);
void WriteInt8(TStream& s, int64_t aValue);
void WriteInt16BE(TStream& s, int64_t aValue);
void WriteFWord(TStream& s, int64_t aValue);
void WriteUInt16BE(TStream& s, int64_t aValue);
void WriteUFWord(TStream& s, int64_t aValue);
void WriteUInt24BE(TStream& s, int64_t aValue);
void WriteInt32BE(TStream& s, int64_t aValue);
void WriteUInt32BE(TStream& s, int64_t aValue);
void WriteInt64BE(TStream& s, int64_t aValue);
// The low aCount bytes (held to 1..4), most significant first.
void WriteUIntBE(TStream& s, uint32_t aValue, int32_t aCount);
void WriteF2Dot14(TStream& s, double aValue);
void WriteFixed(TStream& s, double aValue);
// The tag padded with blanks.
void WriteTag(TStream& s, const TTag& aTag);
void WritePanose(TStream& s, const TPanose& aPanose);
// WOFF2 variable-length forms.
void Write255UInt16(TStream& s, int64_t aValue);
void WriteUIntBase128(TStream& s, uint32_t aValue);
// Every UTF-16 code unit big-endian, no length.
void WriteUTF16BEChars(TStream& s, std::string_view aText);
// A uint16 byte length (2 per code unit), then the text. A text of more
// than 32767 code units does not fit the length and raises FontException.
void WriteUTF16BEStringPrefixed(TStream& s, std::string_view aText);
// ANSI text, no length; characters the code page lacks become "?".
void WriteAnsiChars(TStream& s, std::string_view aText);
// A length byte, then the ANSI text; more than 255 characters do not fit
// the length byte and raise FontException.
void WritePascalString(TStream& s, std::string_view aText);
// The source's size as uint32, then its whole content from its start; a
// source of 4 GiB or more raises FontException.
void WriteSizedStream(TStream& s, TStream& aSource);

// ---- conversions

double FixedToDouble(int32_t aValue);
// Round(x * 65536) with halves to even; the integer word wraps modulo 65536
// outside -32768 .. 32767.99998 (40000.0 gives 9C40 0000). A value that is
// no number, or whose x * 65536 leaves the 64-bit range, raises EInvalidOp.
int32_t DoubleToFixed(double aValue);
double F2Dot14ToDouble(int16_t aValue);
// Round(x * 16384) with halves to even, clamped to -32768..32767; a value
// that is no number raises EInvalidOp.
int16_t DoubleToF2Dot14(double aValue);
// Both 16-bit halves equal.
bool SameFixedValue(int32_t a, int32_t b);
// 1462 + s / 86400; s <= 0 or after 9999-12-31 23:59:59 gives 1462.
TDateTime LongDateTimeToDateTime(int64_t aSeconds);
// Round((t - 1462) * 86400), unclamped.
int64_t DateTimeToLongDateTime(TDateTime aValue);

// ---- stream utilities

// Zero bytes until the position is a multiple of the low 8 bits of the
// alignment; 0 or 1 writes nothing.
void WritePadding(TStream& s, int32_t aAlignment);
// Seeks to aPosition and sums aLength div 4 big-endian words, wrapping; the
// last aLength mod 4 bytes are not summed. Leaves the stream after the last
// word read.
uint32_t CalcTableChecksum(TStream& s, int64_t aPosition, uint32_t aLength);

struct TBinarySearchHeader {
  uint16_t SearchRange = 0;
  uint16_t EntrySelector = 0;
  uint16_t RangeShift = 0;
  bool operator==(const TBinarySearchHeader&) const = default;
};
// searchRange, entrySelector and rangeShift for aCount entries of
// aEntrySize bytes (each kept to 16 bits, as the headers store them).
TBinarySearchHeader CalcBinarySearchHeader(uint32_t aCount, uint32_t aEntrySize);

bool SameStreamContent(TMemoryStream& a, TMemoryStream& b);
// A count read from a stream must not be negative and its items, of at least
// aItemSize bytes each, must be in the stream: a broken stream must not make
// a reader loop over two billion phantom entries. EReadError otherwise.
void CheckStreamCount(TStream& s, int64_t aCount, int64_t aItemSize);

uint16_t ClampUInt16(int64_t aValue);
int16_t ClampInt16(int64_t aValue);
bool IsInt8Value(int64_t aValue);
bool IsInt16Value(int64_t aValue);
bool IsUInt16Value(int64_t aValue);
bool IsUInt32Value(int64_t aValue);
// Round(x * 16384) lies in -32768..32767 (false for a value that is no number).
bool IsF2Dot14Value(double aValue);

uint16_t SwapUInt16(uint16_t aValue);
int16_t SwapInt16(int16_t aValue);
int32_t SwapInt32(int32_t aValue);
uint32_t SwapUInt32(uint32_t aValue);
int64_t SwapInt64(int64_t aValue);

// ---- project and undo streams, native little-endian

bool ReadBoolean(TStream& s);
void WriteBoolean(TStream& s, bool aValue);
uint16_t ReadUInt16(TStream& s);
void WriteUInt16(TStream& s, uint16_t aValue);
int32_t ReadInt32(TStream& s);
void WriteInt32(TStream& s, int32_t aValue);
int64_t ReadInt64(TStream& s);
void WriteInt64(TStream& s, int64_t aValue);
float ReadSingle(TStream& s);
void WriteSingle(TStream& s, float aValue);
double ReadDouble(TStream& s);
void WriteDouble(TStream& s, double aValue);
TCoordinatePoint ReadCoordinatePoint(TStream& s);
void WriteCoordinatePoint(TStream& s, const TCoordinatePoint& aPoint);
TDoubleRect ReadDoubleRect(TStream& s);
TCM ReadMatrix(TStream& s);
void WriteMatrix(TStream& s, const TCM& aMatrix);
// An Int32 count of UTF-16 code units, then the units little-endian. A
// negative count or one beyond the stream's end raises EReadError.
std::string ReadUnicodeString(TStream& s);
void WriteUnicodeString(TStream& s, std::string_view aText);

}  // namespace quillane
