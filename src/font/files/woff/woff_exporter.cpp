#include "font/files/woff/woff_exporter.h"

#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/woff/simple_true_type_font.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"
#include "runtime/streams/compression.h"

namespace quillane {

namespace {

constexpr std::array<const char*, 63> kKnownTags = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep",
    "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE",
    "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt",
    "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar",
    "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

// One entry of the WOFF2 triplet encoding: the bits of x and y, the deltas
// taken off and the signs.
struct TTriplet {
  uint8_t XBits;
  uint8_t YBits;
  int32_t DeltaX;
  int32_t DeltaY;
  int32_t XSign;
  int32_t YSign;
};

// The 128 entries in index order, as the WOFF2 format lists them.
std::array<TTriplet, 128> MakeTriplets() {
  std::array<TTriplet, 128> table{};
  size_t i = 0;
  for (int32_t d = 0; d < 5; ++d)
    for (int32_t sign : {-1, 1}) table[i++] = {0, 8, 0, d * 256, 1, sign};
  for (int32_t d = 0; d < 5; ++d)
    for (int32_t sign : {-1, 1}) table[i++] = {8, 0, d * 256, 0, sign, 1};
  for (int32_t dx = 0; dx < 4; ++dx)
    for (int32_t dy = 0; dy < 4; ++dy)
      for (int32_t ySign : {-1, 1})
        for (int32_t xSign : {-1, 1}) table[i++] = {4, 4, 1 + 16 * dx, 1 + 16 * dy, xSign, ySign};
  for (int32_t dx = 0; dx < 3; ++dx)
    for (int32_t dy = 0; dy < 3; ++dy)
      for (int32_t ySign : {-1, 1})
        for (int32_t xSign : {-1, 1}) table[i++] = {8, 8, 1 + 256 * dx, 1 + 256 * dy, xSign, ySign};
  for (uint8_t bits : {12, 16})
    for (int32_t ySign : {-1, 1})
      for (int32_t xSign : {-1, 1}) table[i++] = {bits, bits, 0, 0, xSign, ySign};
  return table;
}

bool Fits(int64_t aDelta, uint8_t aBits, int32_t aBase, int32_t aSign, int64_t& aValue) {
  if (aBits == 0) {
    aValue = aDelta;
    return aDelta == 0;
  }
  if (aBits != 4 && aBits != 8 && aBits != 12 && aBits != 16) return false;
  aValue = aDelta * aSign - aBase;
  return aValue >= 0 && aValue < (int64_t{1} << aBits);
}

// One point: its flag byte and its data bytes.
void WriteTriplet(TStream& aFlags, TStream& aGlyphs, int64_t aDx, int64_t aDy, bool aOnCurve) {
  static const std::array<TTriplet, 128> kTriplets = MakeTriplets();
  for (size_t index = 0; index < kTriplets.size(); ++index) {
    const TTriplet& t = kTriplets[index];
    int64_t x = 0, y = 0;
    if (!Fits(aDx, t.XBits, t.DeltaX, t.XSign, x) || !Fits(aDy, t.YBits, t.DeltaY, t.YSign, y)) continue;
    WriteUInt8(aFlags, static_cast<int64_t>(index) + (aOnCurve ? 0 : 128));
    const int32_t bytes = (t.XBits + t.YBits) / 8;
    WriteUIntBE(aGlyphs, static_cast<uint32_t>((x << t.YBits) | y), bytes);
    return;
  }
  throw Exception("A point lies too far from the previous one for the transformed glyf table");
}

void WriteWoffStream(TStream& aTarget, TMemoryStream& aSource) {
  if (aSource.Size() > 0) aTarget.WriteBuffer(aSource.Memory(), aSource.Size());
}

// What brotli may hold while it compresses aSize bytes at the writer's
// quality and window, with room (the measuring is in bench/README.md):
// below 256 KB, one block, it grows with the input and with how the input
// repeats itself; from there on it is the window's match tree and ring
// buffer with one block's work, whatever the size.
std::atomic<TBrotliBound> gBrotliBoundInPlace{nullptr};

int64_t BrotliWorkingMemory(int64_t aSize) {
  if (const TBrotliBound bound = gBrotliBoundInPlace.load(std::memory_order_relaxed)) return bound(aSize);
  constexpr int64_t kSmallInput = 256 * 1024;
  constexpr int64_t kBase = 1024 * 1024;
  constexpr int64_t kPerSmallByte = 1024;
  constexpr int64_t kLargeInput = 512 * 1024 * 1024;
  return aSize < kSmallInput ? kBase + kPerSmallByte * aSize : kLargeInput;
}

std::vector<uint8_t> BrotliCompress(const uint8_t* aData, size_t aSize) {
  // The compression's memory is bounded by what compressing that many bytes
  // needs, not by the save's bound: it is admitted to the compression step,
  // held by the encoder while it lives (brotli allocates nothing else, and
  // what the encoder took is held to its bound below), so that it spends no
  // room of the other steps and gives them none. The compressed bytes are
  // the save's: their block is made before, at the most brotli can write.
  const int64_t working = BrotliWorkingMemory(static_cast<int64_t>(aSize));
  std::vector<uint8_t> result(std::max<size_t>(BrotliEncoderMaxCompressedSize(aSize), 1024));
  TWorkMeter::Check(TWorkStep::BrotliCompression);
  TWorkMeter::Admit(wkAllocatedKB, 0, working, TWorkStep::BrotliCompression);
  size_t written = 0;
  int64_t held = 0;
  // (No scope of the step: what the encoder takes is freed before the
  // memory is next judged, so no refusal could name it by its scope.)
  {
    const TWorkMeter compression(TWorkMeter::Unbounded());
    TWorkMeter::THolding encoderHeld(TWorkStep::BrotliCompression);
    encoderHeld.Set(working);
    std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> encoder(
        BrotliEncoderCreateInstance(CountedAlloc, CountedFree, nullptr), BrotliEncoderDestroyInstance);
    if (!encoder || !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, 11) ||
        !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, 30))
      throw Exception("The brotli encoder could not be set up");
    size_t availableIn = aSize;
    const uint8_t* nextIn = aData;
    while (!BrotliEncoderIsFinished(encoder.get())) {
      // (Never past the most it can write; should it be, the block grows.)
      if (written == result.size()) result.resize(2 * result.size());
      size_t availableOut = result.size() - written;
      uint8_t* nextOut = result.data() + written;
      if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &availableIn, &nextIn, &availableOut,
                                       &nextOut, nullptr))
        throw Exception("Brotli compression failed");
      written = result.size() - availableOut;
    }
    encoder.reset();
    held = compression.Memory();
  }
  result.resize(written);
  RefuseBrotliPastItsBound(held, static_cast<int64_t>(aSize));
  TWorkMeter::Check(TWorkStep::BrotliCompression);
  return result;
}

}  // namespace

void SetBrotliWorkingMemoryBound(TBrotliBound aBound) { gBrotliBoundInPlace.store(aBound); }

void RefuseBrotliPastItsBound(int64_t aHeld, int64_t aSize) {
  TWorkMeter* const save = TWorkMeter::Current();
  if (save != nullptr && save->MemoryBudget() >= 0 && aHeld > BrotliWorkingMemory(aSize))
    TWorkMeter::RefuseBeyondDomain(Format("The %s needs more memory than its size allows (%s)",
                                          {std::string(save->Subject()), WorkStepName(TWorkStep::BrotliCompression)}));
}

// What the WOFF2 decoder rebuilds from the transformed glyf table: every
// record padded to 4 bytes, simple glyphs with run-length flags and the
// shortest coordinates. Its sizes decide the table's original length and the
// loca format, which readers trust.
namespace woff2_rebuild {

constexpr int64_t kShortLocaLimit = 0x20000;

int64_t PaddedTo4(int64_t aSize) { return (aSize + 3) / 4 * 4; }

// The bytes of one simple glyph's flags and coordinates as the decoder
// writes them, from the point deltas.
struct TSimpleGlyphBytes {
  int64_t FlagBytes = 0;
  int64_t CoordinateBytes = 0;
  int32_t LastFlag = -1;
  int32_t RepeatCount = 0;

  void AddPoint(int64_t aDx, int64_t aDy, bool aOnCurve) {
    int32_t flag = aOnCurve ? 0x01 : 0;
    const auto add = [&](int64_t aDelta, int32_t aShortBit, int32_t aSameBit) {
      if (aDelta == 0) {
        flag |= aSameBit;
      } else if (aDelta > -256 && aDelta < 256) {
        flag |= aShortBit | (aDelta > 0 ? aSameBit : 0);
        CoordinateBytes += 1;
      } else {
        CoordinateBytes += 2;
      }
    };
    add(aDx, 0x02, 0x10);
    add(aDy, 0x04, 0x20);
    if (flag == LastFlag && RepeatCount != 255) {
      ++RepeatCount;
    } else {
      if (RepeatCount != 0) ++FlagBytes;
      ++FlagBytes;
      RepeatCount = 0;
    }
    LastFlag = flag;
  }
  int64_t Total() const { return FlagBytes + (RepeatCount != 0 ? 1 : 0) + CoordinateBytes; }
};

// The bounding box stored in glyph record aIndex of the raw glyf table, when
// the record is there and long enough.
bool RecordBox(TTrueTypeTableInfo* aGlyf, TTableLoca& aLoca, int32_t aIndex, std::array<int16_t, 4>& aBox) {
  if (aGlyf == nullptr || aIndex + 1 >= aLoca.Count()) return false;
  const uint32_t start = aLoca.Get(aIndex).Offset;
  const uint32_t end = aLoca.Get(aIndex + 1).Offset;
  TMemoryStream& data = aGlyf->Stream();
  if (end < start || end - start < 10 || static_cast<int64_t>(end) > data.Size()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data.Memory()) + start;
  for (size_t i = 0; i < 4; ++i)
    aBox[i] = static_cast<int16_t>(static_cast<uint16_t>((bytes[2 + 2 * i] << 8) | bytes[3 + 2 * i]));
  return true;
}

}  // namespace woff2_rebuild

uint8_t WOFF2TableTagToIndex(const TTag& aTag) {
  for (size_t i = 0; i < kKnownTags.size(); ++i)
    if (aTag == TTag(kKnownTags[i])) return static_cast<uint8_t>(i);
  return 63;
}

void AlignStreamSize(TStream& aStream, uint8_t aAlignment) {
  if (aAlignment == 0) return;
  const int64_t rest = aStream.Size() % aAlignment;
  if (rest == 0) return;
  const std::vector<uint8_t> zeros(static_cast<size_t>(aAlignment - rest), 0);
  aStream.WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
}

TWOFFExporter::TWOFFExporter()
    : fFontContainer(std::make_unique<TFontContainer>()),
      fImporter(std::make_unique<TOpenTypeImporter>(*fFontContainer)),
      fFontLight(std::make_unique<TSimpleTrueTypeFont>()) {}

TWOFFExporter::~TWOFFExporter() = default;

void TWOFFExporter::LoadTTFFromFile(const std::string& aFileName) {
  TMemoryStream stream;
  stream.LoadFromFile(aFileName);
  stream.Seek(0, soBeginning);
  // Reading back the font the save has just written is part of the save:
  // its import counts under the save's meter, with the working copy it
  // holds still, against the save's one bound, which grows by what an
  // import of the file would have (the save's own work is judged first).
  TWorkMeter::Check(TWorkStep::FontWritten);
  TWorkMeter::AddInput(stream.Size());
  fImporter->ImportFromStream(stream, TImportContext::ForWoffExport);
  stream.Seek(0, soBeginning);
  fFontLight->LoadFromStream(stream);
}

void TWOFFExporter::SaveWOFFToFileWoff(const std::string& aFileName) {
  TMemoryStream stream;
  SaveWoffToStream(stream);
  stream.SaveToFile(aFileName);
}

void TWOFFExporter::SaveWOFFToFileWoff2(const std::string& aFileName) {
  TMemoryStream stream;
  SaveWoff2ToStream(stream);
  stream.SaveToFile(aFileName);
}

void TWOFFExporter::CheckAbort() const {
  if (fAborted) throw EWOFFExportAborted("");
}

void TWOFFExporter::Begin(TStream& aStream) {
  fWOFFStream = &aStream;
  fStreamStartPos = aStream.Position();
}

void TWOFFExporter::WriteHeaderStart(TStream& aStream, const char* aSignature) {
  CheckAbort();
  if (fImporter->FontTableHead() == nullptr) throw Exception("Input font does not contain a (valid) HEAD table");
  const int64_t length = aStream.Size() - fStreamStartPos;
  aStream.Seek(fStreamStartPos, soBeginning);
  WriteTag(aStream, TTag(aSignature));
  WriteInt32BE(aStream, fImporter->Version().AsFixed());
  WriteUInt32BE(aStream, length);
  WriteUInt16BE(aStream, fFontLight->Tables().Count());
  WriteUInt16BE(aStream, 0);
  WriteUInt32BE(aStream, fFontLight->Size());
}

void TWOFFExporter::WriteVersionsAndBlocks(TStream& aStream) {
  const TFixedRec& revision = fImporter->FontTableHead()->FontRevision;
  WriteUInt16BE(aStream, static_cast<uint16_t>(revision.Major));
  WriteUInt16BE(aStream, revision.Minor);
  for (int i = 0; i < 5; ++i) WriteUInt32BE(aStream, 0);  // no metadata, no private data
}

void TWOFFExporter::SaveWoffToStream(TStream& aStream) {
  Begin(aStream);
  TTrueTypeTableInfoList& tables = fFontLight->Tables();
  const int32_t count = tables.Count();
  aStream.Seek(fStreamStartPos + 44 + 20 * static_cast<int64_t>(count), soBeginning);
  if (aStream.Size() < aStream.Position()) aStream.SetSize(aStream.Position());
  fTableStream.Clear();
  fTableStream.SetSize(20 * static_cast<int64_t>(count));
  tables.SortByOffset();
  for (int32_t i = 0; i < count; ++i) {
    TTrueTypeTableInfo& table = tables.Items(i);
    const uint32_t offset = static_cast<uint32_t>(aStream.Position());
    const uint32_t origLength = table.Entry.Length;
    const std::vector<uint8_t> compressed = ZLibCompress(table.Stream().Memory(), origLength, 9);
    const size_t compressedSize = compressed.size();
    uint32_t compLength = origLength;
    if (compressedSize < origLength) {
      compLength = static_cast<uint32_t>(compressedSize);
      aStream.WriteBuffer(compressed.data(), compLength);
    } else if (origLength > 0) {
      aStream.WriteBuffer(table.Stream().Memory(), origLength);
    }
    AlignStreamSize(aStream, 4);
    // The directory keeps the order of the sfnt's table records.
    fTableStream.Seek(20 * static_cast<int64_t>(table.Id() - 1), soBeginning);
    WriteUInt32BE(fTableStream, table.Entry.Tag);
    WriteUInt32BE(fTableStream, offset - fStreamStartPos);
    WriteUInt32BE(fTableStream, compLength);
    WriteUInt32BE(fTableStream, origLength);
    WriteUInt32BE(fTableStream, table.Entry.CheckSum);
  }
  WriteHeaderStart(aStream, "wOFF");
  WriteVersionsAndBlocks(aStream);
  WriteWoffStream(aStream, fTableStream);
}

void TWOFFExporter::SaveWoff2ToStream(TStream& aStream) {
  Begin(aStream);
  aStream.Seek(fStreamStartPos + 48, soBeginning);
  if (aStream.Size() < aStream.Position()) aStream.SetSize(aStream.Position());
  TTrueTypeTableInfoList& tables = fFontLight->Tables();
  tables.SortByWOFF2Order();
  TTrueTypeTableInfo* glyf = tables.GetTableByTag(TTag("glyf"));
  TTrueTypeTableInfo* loca = tables.GetTableByTag(TTag("loca"));
  TTrueTypeTableInfo* head = tables.GetTableByTag(TTag("head"));
  bool transform = false;
  if (glyf != nullptr && loca != nullptr) {
    BuildTransformedGlyf(fTransformGlyf);
    transform = fTransformGlyf.Size() <= static_cast<int64_t>(glyf->Entry.Length) + loca->Entry.Length;
  }
  // The decoder writes loca in the transformed table's format; head must
  // then say the same.
  const bool longLoca = transform && fTransformGlyf.Size() >= 8 &&
                        static_cast<const uint8_t*>(fTransformGlyf.Memory())[7] == 1;
  const int32_t glyphCount = transform ? fFontContainer->GlyphCount() : 0;
  TMemoryStream data;
  for (int32_t i = 0; i < tables.Count(); ++i) {
    CheckAbort();
    TTrueTypeTableInfo& table = tables.Items(i);
    const uint8_t index = WOFF2TableTagToIndex(table.Tag());
    const bool glyfOrLoca = &table == glyf || &table == loca;
    WriteUInt8(aStream, index + (glyfOrLoca && !transform ? 0xC0 : 0));
    if (index == 63) WriteUInt32BE(aStream, table.Entry.Tag);
    if (transform && &table == glyf) {
      WriteUIntBase128(aStream, static_cast<uint32_t>(fRebuiltGlyfLength));
      WriteUIntBase128(aStream, static_cast<uint32_t>(fTransformGlyf.Size()));
      WriteWoffStream(data, fTransformGlyf);
    } else if (transform && &table == loca) {
      WriteUIntBase128(aStream, static_cast<uint32_t>((glyphCount + 1) * (longLoca ? 4 : 2)));
      WriteUIntBase128(aStream, 0);
    } else if (transform && &table == head && table.Stream().Size() >= 52) {
      WriteUIntBase128(aStream, table.Entry.Length);
      TMemoryStream patched;
      WriteWoffStream(patched, table.Stream());
      patched.Seek(50, soBeginning);
      WriteUInt16BE(patched, longLoca ? 1 : 0);
      WriteWoffStream(data, patched);
    } else {
      WriteUIntBase128(aStream, table.Entry.Length);
      WriteWoffStream(data, table.Stream());
    }
  }
  // All tables as one brotli stream, so that it sees them together.
  const std::vector<uint8_t> compressed = BrotliCompress(data.Memory(), static_cast<size_t>(data.Size()));
  aStream.WriteBuffer(compressed.data(), static_cast<int64_t>(compressed.size()));
  AlignStreamSize(aStream, 4);
  WriteHeaderStart(aStream, "wOF2");
  WriteUInt32BE(aStream, compressed.size());
  WriteVersionsAndBlocks(aStream);
  aStream.Seek(0, soEnd);
}

void TWOFFExporter::BuildTransformedGlyf(TMemoryStream& aStream) {
  TTableLoca* loca = fImporter->FontTableLoca();
  if (loca == nullptr) throw Exception("Input font does not contain a (valid) loca table");
  TTrueTypeTableInfo* rawGlyf = fFontLight->Tables().GetTableByTag(TTag("glyf"));
  TMemoryStream contours, points, flags, glyphs, composites, boxes, instructions;
  int64_t rebuilt = 0;
  const int32_t count = fFontContainer->GlyphCount();
  const int32_t bitmapBytes = (count + 31) / 32 * 4;
  std::vector<uint8_t> boxBits(static_cast<size_t>(bitmapBytes), 0);
  const auto writeBox = [&](int32_t aIndex, const std::array<int16_t, 4>& aBox) {
    boxBits[static_cast<size_t>(aIndex / 8)] |= static_cast<uint8_t>(0x80 >> (aIndex % 8));
    for (int16_t value : aBox) WriteInt16BE(boxes, value);
  };
  for (int32_t index = 0; index < count; ++index) {
    TGlyphLayerMaster* layer = fFontContainer->Glyph(index)->Layers().DefaultMaster();
    TOutlineBase* outline = layer ? &layer->Outline() : nullptr;
    TGlyphType type = outline ? outline->GlyphType() : gtEmpty;
    // Contours without points are not stored; a glyph of only such contours
    // is an empty one.
    std::vector<const TContour*> stored;
    if (type == gtSimple) {
      for (const TContour* contour : outline->Elements().OutlineContours())
        if (contour->Count() > 0) stored.push_back(contour);
      if (stored.empty()) type = gtEmpty;
    }
    std::array<int16_t, 4> recordBox{};
    const bool hasRecordBox = woff2_rebuild::RecordBox(rawGlyf, *loca, index, recordBox);
    if (type == gtComposite) {
      WriteInt16BE(contours, -1);
      const int64_t compositeStart = composites.Size();
      outline->SaveToStreamWoffComposite(composites);
      int64_t size = 10 + composites.Size() - compositeStart;
      if (outline->InstructionStream().Size() > 0) {
        Write255UInt16(glyphs, outline->InstructionStream().Size());
        WriteWoffStream(instructions, outline->InstructionStream());
        size += 2 + outline->InstructionStream().Size();
      }
      // A composite's box is always written: the record's own when it has
      // one, so that the decoded record is the one read.
      if (hasRecordBox) {
        writeBox(index, recordBox);
      } else {
        const TRect box = RoundDoubleRect(outline->BoundingBox());
        writeBox(index, {static_cast<int16_t>(std::min(box.Left, box.Right)),
                         static_cast<int16_t>(std::min(box.Top, box.Bottom)),
                         static_cast<int16_t>(std::max(box.Left, box.Right)),
                         static_cast<int16_t>(std::max(box.Top, box.Bottom))});
      }
      rebuilt += woff2_rebuild::PaddedTo4(size);
    } else if (type == gtSimple) {
      WriteInt16BE(contours, static_cast<int64_t>(stored.size()));
      woff2_rebuild::TSimpleGlyphBytes bytes;
      // The previous point carries over from one contour to the next.
      TPoint previous{0, 0};
      bool first = true;
      std::array<int32_t, 4> box{};
      for (const TContour* contour : stored) {
        Write255UInt16(points, contour->Count());
        for (const TTrueTypePoint* point : *contour) {
          const TPoint p = point->Coordinate.AsPoint();
          const int64_t dx = static_cast<int64_t>(p.X) - previous.X;
          const int64_t dy = static_cast<int64_t>(p.Y) - previous.Y;
          WriteTriplet(flags, glyphs, dx, dy, point->OnCurve);
          bytes.AddPoint(dx, dy, point->OnCurve);
          box = first ? std::array<int32_t, 4>{p.X, p.Y, p.X, p.Y}
                      : std::array<int32_t, 4>{std::min(box[0], p.X), std::min(box[1], p.Y), std::max(box[2], p.X),
                                               std::max(box[3], p.Y)};
          first = false;
          previous = p;
        }
      }
      Write255UInt16(glyphs, outline->InstructionStream().Size());
      WriteWoffStream(instructions, outline->InstructionStream());
      // The decoder computes the box from the points; a record that says
      // otherwise keeps its own.
      if (hasRecordBox && (recordBox[0] != box[0] || recordBox[1] != box[1] || recordBox[2] != box[2] ||
                           recordBox[3] != box[3]))
        writeBox(index, recordBox);
      rebuilt += woff2_rebuild::PaddedTo4(10 + 2 * static_cast<int64_t>(stored.size()) + 2 +
                                          outline->InstructionStream().Size() + bytes.Total());
    } else {
      WriteInt16BE(contours, 0);
    }
  }
  fRebuiltGlyfLength = rebuilt;

  // The decoder writes short offsets only when the rebuilt table fits them.
  const bool longLoca = loca->indexToLocFormat == 1 || rebuilt >= woff2_rebuild::kShortLocaLimit;
  aStream.Clear();
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, count);
  WriteUInt16BE(aStream, longLoca ? 1 : 0);
  for (TMemoryStream* s : {&contours, &points, &flags, &glyphs, &composites}) WriteUInt32BE(aStream, s->Size());
  WriteUInt32BE(aStream, bitmapBytes + boxes.Size());
  WriteUInt32BE(aStream, instructions.Size());
  for (TMemoryStream* s : {&contours, &points, &flags, &glyphs, &composites}) WriteWoffStream(aStream, *s);
  if (bitmapBytes > 0) aStream.WriteBuffer(boxBits.data(), bitmapBytes);
  WriteWoffStream(aStream, boxes);
  WriteWoffStream(aStream, instructions);
}

}  // namespace quillane
