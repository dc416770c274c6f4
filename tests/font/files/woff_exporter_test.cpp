// The raw-table font, the WOFF 1.0 and WOFF2 writer with its transformed glyf
// table, checked field by field and by the outside readers (fontTools, the
// WOFF2 reference decoder, the sanitizer, FreeType and HarfBuzz).
#include "font/files/woff/woff_exporter.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/woff/simple_true_type_font.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/work_meter.h"
#include "runtime/streams/stream_guard.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// These fonts come from the system's directories, and no test here looks for them first or skips
// without them. A machine that lacks one fails the tests that name it.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// Binary mode keeps the bytes as they are on disk. A file that does not open gives an empty string
// rather than an error, so callers check the size before they read fields at fixed places.
std::string ReadFile(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each char passes through uint8_t first because char may be signed: 0xF5 widened directly would
// become 0xFFFFFFF5 and its set bits would swamp the higher bytes. Nothing checks the range, so
// the caller must know that aAt + 3 lies inside the string.
uint32_t U32(const std::string& aBytes, size_t aAt) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(aBytes[aAt])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(aBytes[aAt + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(aBytes[aAt + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(aBytes[aAt + 3]));
}
// The same rules as for U32: unsigned bytes, highest first, and aAt + 1 must lie inside the
// string.
uint16_t U16(const std::string& aBytes, size_t aAt) {
  return static_cast<uint16_t>((static_cast<uint8_t>(aBytes[aAt]) << 8) | static_cast<uint8_t>(aBytes[aAt + 1]));
}

// The same name gives the same file in every test, and later writes replace earlier ones. Tests
// that look for a file's absence, or let a tool write it, remove the old one first or use a folder
// of their own.
std::string Temp(const std::string& aName) { return (fs::path(::testing::TempDir()) / aName).string(); }

// Loads the last glyph, whose data is found through the end of loca, so more than the header has
// to be readable. The && chain keeps the order: the face is touched only once it has opened, and
// num_glyphs > 0 keeps the index from becoming -1. FT_LOAD_NO_SCALE spares setting a size first.
bool FreeTypeOpens(const std::string& aFile) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Face(library, aFile.c_str(), 0, &face) == 0 && face->num_glyphs > 0 &&
                  FT_Load_Glyph(face, face->num_glyphs - 1, FT_LOAD_NO_SCALE) == 0;
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// The tool's own output is thrown away and echo runs only after exit code 0, so a pass reads
// "passed\n" and a refusal leaves that word out.
std::string Sanitized(const std::string& aFile) {
  return RunCommand("ots-sanitize '" + aFile + "' /dev/null >/dev/null 2>&1 && echo passed");
}

// Runs a Python script with fontTools, the arguments after it.
std::string Python(const std::string& aScript, const std::string& aArgs) {
  // The temporary ofstream is destroyed at the end of its statement, which flushes and closes the
  // script before Python starts. The shell splits aArgs at spaces, which is how several paths
  // travel in one string. Error output is merged in, so a traceback shows up in the failed
  // comparison.
  const std::string file = Temp("woff_check.py");
  std::ofstream(file) << aScript;
  return RunCommand("/usr/bin/python3 " + file + " " + aArgs + " 2>&1");
}

TEST(SimpleTrueTypeFont, LoadsGuardedAndSavesWithFreshOffsets) {
  {
    // The sfnt header takes 12 bytes; eleven is the longest input that cannot hold one.
    TMemoryStream eleven;
    eleven.WriteBuffer(std::string(11, '\0'));
    eleven.Seek(0, soBeginning);
    TSimpleTrueTypeFont font;
    try {
      font.LoadFromStream(eleven);
      ADD_FAILURE() << "no exception";
    } catch (const ESimpleTrueTypeFontException& e) {
      EXPECT_EQ(e.Message(), "Not a valid TrueTypeFont");
    }
  }
  {
    TMemoryStream twelve;
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // first zero byte and be empty. Twelve bytes with a table count of 0 are a complete font
    // without tables.
    twelve.WriteBuffer(std::string("\0\1\0\0\0\0\0\0\0\0\0\0", 12));
    twelve.Seek(0, soBeginning);
    TSimpleTrueTypeFont font;
    EXPECT_TRUE(font.LoadFromStream(twelve));
    EXPECT_EQ(font.Tables().Count(), 0);
    EXPECT_EQ(font.Size(), 12);
  }
  {
    // One record whose data passes the end; an empty one anywhere is fine.
    TMemoryStream stream;
    stream.WriteBuffer(std::string("\0\1\0\0\0\2\0\0\0\0\0\0", 12));
    // Tag, checksum, offset, length: this record points to 0x3E8 = 1000, far past the end, but
    // with length 0 there is nothing to read there.
    stream.WriteBuffer(std::string("abcd\0\0\0\0\0\0\x03\xE8\0\0\0\0", 16));
    // The header and two records make 12 + 16 + 16 = 44 bytes, and this offset is 0x2C = 44: the
    // 16 bytes asked for start exactly where the stream ends.
    stream.WriteBuffer(std::string("head\0\0\0\0\0\0\0\x2C\0\0\0\x10", 16));
    stream.Seek(0, soBeginning);
    TSimpleTrueTypeFont font;
    try {
      font.LoadFromStream(stream);
      ADD_FAILURE() << "no exception";
    } catch (const EStreamGuardException& e) {
      EXPECT_EQ(std::string(e.Message()).substr(0, 26), "Stream index out of bounds");
    }
    // Both records are in the list although the load threw, so a failed load does not leave the
    // font empty.
    EXPECT_EQ(font.Tables().Count(), 2);
  }

  TSimpleTrueTypeFont font;
  ASSERT_TRUE(font.LoadFromFile(kDejaVu));
  const std::string original = ReadFile(kDejaVu);
  TMemoryStream saved;
  font.SaveToStream(saved);
  const std::string bytes(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size()));
  // Only the version and the table count are compared here; the three search fields that fill the
  // header up to byte 12 are not.
  EXPECT_EQ(bytes.substr(0, 6), original.substr(0, 6));
  const uint16_t count = U16(original, 4);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 12 + 16 * i;
    EXPECT_EQ(bytes.substr(record, 8), original.substr(record, 8));  // tag and checksum
    // The offsets may differ between the two files, so each table's data is fetched through its
    // own file's offset. What must agree is the length and the bytes, and each new offset must be
    // a multiple of 4.
    const uint32_t offset = U32(bytes, record + 8), length = U32(bytes, record + 12);
    EXPECT_EQ(offset % 4, 0u);
    EXPECT_EQ(length, U32(original, record + 12));
    EXPECT_EQ(bytes.substr(offset, length), original.substr(U32(original, record + 8), length));
  }

  TSimpleTrueTypeFont sorted;
  for (const char* tag : {"glyf", "loca", "OS/2", "cmap", "head"}) {
    TTrueTypeTableInfo& table = sorted.Tables().Add();
    table.Entry.Tag = TagToLongWord(TTag(tag));
  }
  sorted.Tables().SortByWOFF2Order();
  std::vector<std::string> tags;
  for (int32_t i = 0; i < sorted.Tables().Count(); ++i)
    tags.emplace_back(sorted.Tables().Items(i).Tag().Bytes());
  // The order is that of the tags' bytes, so the capital O of OS/2 comes before the small letters.
  // It is not the order of the known-table indices, where cmap has 0 and would lead.
  EXPECT_EQ(tags, (std::vector<std::string>{"OS/2", "cmap", "glyf", "head", "loca"}));
  sorted.Tables().SortByIndex();
  // glyf was added first, so sorting by index brings back the order of adding.
  EXPECT_EQ(std::string(sorted.Tables().Items(0).Tag().Bytes()), "glyf");
  // WOFF2 numbers its known tags from 0 to 62, and cmap and Sill are the two ends of that list.
  // STAT is not in it and gets 63, the value that tells a reader the tag itself follows in the
  // directory.
  EXPECT_EQ(WOFF2TableTagToIndex(TTag("cmap")), 0);
  EXPECT_EQ(WOFF2TableTagToIndex(TTag("CFF ")), 13);
  EXPECT_EQ(WOFF2TableTagToIndex(TTag("Sill")), 62);
  EXPECT_EQ(WOFF2TableTagToIndex(TTag("STAT")), 63);
}

// WOFF 1.0: the directory in the sfnt's record order, the data in its data
// order (Liberation Sans has head's data first), zlib only where it shrinks.
TEST(WOFFExporter, Woff1KeepsTheRecordAndDataOrders) {
  for (const char* source : {kDejaVu, kLiberation}) {
    SCOPED_TRACE(source);
    TWOFFExporter writer;
    writer.LoadTTFFromFile(source);
    const std::string file = Temp("font.woff");
    writer.SaveWOFFToFileWoff(file);
    const std::string woff = ReadFile(file);
    const std::string sfnt = ReadFile(source);
    // The WOFF header is 44 bytes long. The check stops the test here because the field reads
    // below do not test their range.
    ASSERT_GE(woff.size(), 44u);
    EXPECT_EQ(woff.substr(0, 4), "wOFF");
    EXPECT_EQ(woff.substr(4, 4), sfnt.substr(0, 4));
    EXPECT_EQ(U32(woff, 8), woff.size());
    const uint16_t count = U16(woff, 12);
    EXPECT_EQ(count, U16(sfnt, 4));
    EXPECT_EQ(U32(woff, 16), sfnt.size());
    std::vector<std::pair<uint32_t, uint32_t>> sfntOrder, woffOrder;  // (offset, tag)
    bool stored = false;
    for (uint16_t i = 0; i < count; ++i) {
      // The two directories lay out their fields differently. A WOFF entry of 20 bytes has tag,
      // offset, stored length, original length, checksum; an sfnt record of 16 bytes has tag,
      // checksum, offset, length. So the checksum is at 16 in one and at 4 in the other, while the
      // original length is at 12 in both.
      const size_t entry = 44 + 20 * i, record = 12 + 16 * i;
      EXPECT_EQ(U32(woff, entry), U32(sfnt, record));           // tag
      EXPECT_EQ(U32(woff, entry + 16), U32(sfnt, record + 4));  // checksum
      EXPECT_EQ(U32(woff, entry + 12), U32(sfnt, record + 12));
      EXPECT_EQ(U32(woff, entry + 4) % 4, 0u);
      // Equal stored and original lengths are WOFF's mark for a table kept without zlib. At least
      // one table of each font must take that path, or the check after the loop fails.
      stored = stored || U32(woff, entry + 8) == U32(woff, entry + 12);
      sfntOrder.emplace_back(U32(sfnt, record + 8), U32(sfnt, record));
      woffOrder.emplace_back(U32(woff, entry + 4), U32(woff, entry));
    }
    EXPECT_TRUE(stored) << "no table stored uncompressed";
    // Sorting by offset gives the order in which the data lies in each file. Only the tags are
    // then compared, since compression moves the offsets themselves.
    std::sort(sfntOrder.begin(), sfntOrder.end());
    std::sort(woffOrder.begin(), woffOrder.end());
    for (size_t i = 0; i < sfntOrder.size(); ++i) EXPECT_EQ(sfntOrder[i].second, woffOrder[i].second);
    // The head revision as the version fields.
    const size_t head = sfnt.find("head", 12);
    // The search starts behind the header and meets the directory before any table data. The
    // record's offset field is at +8, and the revision is 4 bytes into the head table. WOFF's
    // major and minor version are two 16-bit fields at 20, read here as one 32-bit number.
    EXPECT_EQ(U32(woff, 20), U32(sfnt, U32(sfnt, head + 8) + 4));

    // The reader gives each table's raw bytes, already inflated for the WOFF file, so this
    // compares data and not fontTools' interpretation of it. The second part of the output names
    // the tables that differ.
    EXPECT_EQ(Python("import sys\nfrom fontTools.ttLib import TTFont\n"
                     "a = TTFont(sys.argv[1]); b = TTFont(sys.argv[2])\n"
                     "bad = [t for t in b.reader.keys() if a.reader[t] != b.reader[t]]\n"
                     "print(sorted(a.reader.keys()) == sorted(b.reader.keys()), bad)\n",
                     std::string(source) + " " + file),
              "True []\n");
    EXPECT_EQ(Sanitized(file), "passed\n");
    EXPECT_TRUE(FreeTypeOpens(file));
  }
}

// WOFF2: glyf transformed, loca without data, every other table byte for
// byte after the reference decoder; the glyphs as fontTools reads them.
TEST(WOFFExporter, Woff2TransformsGlyfAndDecodesToTheSameFont) {
  for (const char* source : {kDejaVu, kNoto}) {
    SCOPED_TRACE(source);
    TWOFFExporter writer;
    writer.LoadTTFFromFile(source);
    const std::string file = Temp("font.woff2");
    // The decoder writes font.ttf beside font.woff2. Without the removal, the second font could be
    // compared with the first one's decoded file.
    fs::remove(Temp("font.ttf"));
    writer.SaveWOFFToFileWoff2(file);
    const std::string woff = ReadFile(file);
    ASSERT_GE(woff.size(), 48u);
    EXPECT_EQ(woff.substr(0, 4), "wOF2");
    EXPECT_EQ(U32(woff, 8), woff.size());
    EXPECT_EQ(woff.size() % 4, 0u);
    // The directory: flags, an optional tag, UIntBase128 lengths.
    size_t at = 48;
    // Seven bits per byte, highest first, and a set top bit means another byte follows. Bytes 0x81
    // 0x00 give 1, then (1 << 7) | 0 = 128. The lambda moves at forward, so its calls must follow
    // the order of the fields.
    const auto base128 = [&] {
      uint32_t value = 0;
      uint8_t byte = 0;
      do {
        byte = static_cast<uint8_t>(woff[at++]);
        value = (value << 7) | (byte & 0x7F);
      } while (byte & 0x80);
      return value;
    };
    std::map<std::string, uint8_t> flags;
    std::map<std::string, uint32_t> transformLength;
    for (uint16_t i = 0; i < U16(woff, 12); ++i) {
      const uint8_t flag = static_cast<uint8_t>(woff[at++]);
      std::string tag;
      // The low six bits are the known-table index, the upper two the transform version. With 63
      // the four tag bytes come next and must be stepped over, or every later entry would be read
      // out of place.
      if ((flag & 63) == 63) {
        tag = woff.substr(at, 4);
        at += 4;
      } else {
        static const char* const kNames[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post",
                                             "cvt ", "fpgm", "glyf", "loca", "prep"};
        // Only the first 13 known tags are spelled out, enough to reach glyf and loca. A higher
        // index stands under its number, as in "13".
        tag = (flag & 63) < 13 ? kNames[flag & 63] : std::to_string(flag & 63);
      }
      flags[tag] = flag;
      // The original length is read only to step over it. A second length follows just for
      // transformed tables, which here are glyf and loca.
      base128();
      if (tag == "glyf" || tag == "loca") transformLength[tag] = base128();
    }
    // 10 and 11 are the bare indices, with transform version 0. For glyf and loca, unlike the
    // other tables, version 0 means transformed.
    EXPECT_EQ(flags["glyf"], 10);
    EXPECT_EQ(flags["loca"], 11);
    EXPECT_EQ(transformLength["loca"], 0u);
    // The count comes first because operator[] would add an FFTM entry with 0 to the map for a
    // font without that table.
    if (flags.count("FFTM")) {
      EXPECT_EQ(flags["FFTM"], 63);
    }

    // The decoder puts its result beside its input, so it runs inside the temporary folder. A
    // failure ends the test, as the comparison below needs font.ttf.
    ASSERT_EQ(RunCommand("cd '" + ::testing::TempDir() + "' && woff2_decompress font.woff2 >/dev/null 2>&1 && echo ok"),
              "ok\n");
    // glyf and loca are compared by meaning, because the decoder may encode the same glyph in
    // other bytes. Bytes 8 to 11 of head are the checksum adjustment, which changes with the file.
    // The mask ~0x21 drops two component flags that only describe the encoding: arguments stored
    // as words, and more components following. For points only the on-curve bit counts.
    // Instructions must match byte for byte.
    EXPECT_EQ(Python("import sys\nfrom fontTools.ttLib import TTFont\n"
                     "a = TTFont(sys.argv[1]); b = TTFont(sys.argv[2]); w = TTFont(sys.argv[3])\n"
                     "bad = []\n"
                     "for t in a.reader.keys():\n"
                     "    if t in ('glyf', 'loca'): continue\n"
                     "    x, y = a.reader[t], b.reader[t]\n"
                     "    if t == 'head': x, y = x[:8] + x[12:], y[:8] + y[12:]\n"
                     "    if x != y: bad.append(t)\n"
                     "ga, gb = a['glyf'], b['glyf']\n"
                     "for n in a.getGlyphOrder():\n"
                     "    p, q = ga[n], gb[n]\n"
                     "    if p.isComposite() != q.isComposite(): bad.append(n); continue\n"
                     "    if p.isComposite():\n"
                     "        same = [(c.glyphName, c.x, c.y, c.flags & ~0x21, getattr(c, 'transform', None)) for c in p.components] == \\\n"
                     "               [(c.glyphName, c.x, c.y, c.flags & ~0x21, getattr(c, 'transform', None)) for c in q.components]\n"
                     "    else:\n"
                     "        same = p.numberOfContours == q.numberOfContours and (p.numberOfContours == 0 or (\n"
                     "            list(p.coordinates) == list(q.coordinates) and list(p.endPtsOfContours) == list(q.endPtsOfContours)\n"
                     "            and [f & 1 for f in p.flags] == [f & 1 for f in q.flags]))\n"
                     "    pi = p.program.getBytecode() if hasattr(p, 'program') else b''\n"
                     "    qi = q.program.getBytecode() if hasattr(q, 'program') else b''\n"
                     "    if not same or pi != qi: bad.append(n)\n"
                     "print(sorted(w.keys()) == sorted(a.keys()), bad[:5])\n",
                     std::string(source) + " " + Temp("font.ttf") + " " + file),
              "True []\n");
    EXPECT_EQ(Sanitized(file), "passed\n");
    EXPECT_TRUE(FreeTypeOpens(file));
  }
}

// An abort is noticed at the next check; nothing is saved. A font without
// head cannot be written.
TEST(WOFFExporter, AnAbortRaisesAndWritesNothing) {
  for (const bool woff2 : {false, true}) {
    TWOFFExporter writer;
    writer.LoadTTFFromFile(kDejaVu);
    // The abort comes after the load, so it is the save that has to notice it.
    writer.Abort();
    const std::string file = Temp("aborted.woff");
    // A file left by an earlier round or run would make the check for absence fail.
    fs::remove(file);
    EXPECT_THROW(woff2 ? writer.SaveWOFFToFileWoff2(file) : writer.SaveWOFFToFileWoff(file), EWOFFExportAborted);
    EXPECT_FALSE(fs::exists(file));
  }
  TMemoryStream stream;
  AlignStreamSize(stream, 4);
  EXPECT_EQ(stream.Size(), 0);
  stream.WriteBuffer(std::string("abcde"));
  AlignStreamSize(stream, 4);
  EXPECT_EQ(stream.Size(), 8);
}

// brotli's encoder holding more than compressing its input was admitted
// refuses the save, naming the compression, and the save stays refused: a
// handler that let the error pass meets it again at the next charge. Within
// the bound, or under a meter that only counts, nothing is refused.
TEST(WOFFExporter, BrotliPastItsBoundRefusesTheSaveForGood) {
  // The shift is done in 64 bits because 1 << 36 does not fit a 32-bit int.
  constexpr int64_t kInput = 4096, kPast = int64_t{1} << 36;
  {
    // The check functions take no meter; they work against the one alive in the enclosing scope.
    // Each block ends its meter before the next begins, so the cases do not affect each other.
    const TWorkMeter save("font", 1 << 20);
    try {
      RefuseBrotliPastItsBound(kPast, kInput);
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_EQ(std::string(e.what()), "The font needs more memory than its size allows (brotli compression)");
    }
    // The exception was caught above, yet a plain check with no new memory still throws: the
    // refusal is kept in the meter, not only in the exception.
    EXPECT_THROW(TWorkMeter::Check(TWorkStep::FontWritten), EWorkBudgetSpent);
  }
  {
    // The same size as before but a new meter: the earlier refusal ended with its own meter.
    const TWorkMeter save("font", 1 << 20);
    EXPECT_NO_THROW(RefuseBrotliPastItsBound(0, kInput));
    EXPECT_NO_THROW(TWorkMeter::Check(TWorkStep::FontWritten));
  }
  {
    const TWorkMeter counting(TWorkMeter::Unbounded());
    EXPECT_NO_THROW(RefuseBrotliPastItsBound(kPast, kInput));
  }
  // No meter is alive here, and the amount refused at first passes.
  EXPECT_NO_THROW(RefuseBrotliPastItsBound(kPast, kInput));
}

// Fonts written by the exporter, through the importer, into the transformed
// glyf table.
class TransformedGlyf : public testing_support::FontDataTest {
 protected:
  // The transformed glyf table of aFont saved as TrueType.
  static std::string Transformed(TFontContainer& aFont) {
    // The font goes through a real .ttf on disk because the writer loads from a file. The table is
    // then built directly, without the brotli step or the WOFF2 directory, so its bytes can be
    // compared one by one. The file is overwritten by each call.
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(aFont, options, nullptr);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    const std::string file = Temp("transform.ttf");
    stream.SaveToFile(file);
    TWOFFExporter writer;
    writer.LoadTTFFromFile(file);
    TMemoryStream glyf;
    writer.BuildTransformedGlyf(glyf);
    return std::string(reinterpret_cast<const char*>(glyf.Memory()), static_cast<size_t>(glyf.Size()));
  }
  // The stream of that number (0 contours ... 6 instructions) after the header.
  static std::string Part(const std::string& aGlyf, int aIndex) {
    // The header is 36 bytes: 8 for version, flags, glyph count and loca format, then seven 4-byte
    // stream sizes from offset 8. A stream starts after the sum of the sizes before it, so part 2
    // starts at 36 + size 0 + size 1.
    size_t at = 36;
    for (int i = 0; i < aIndex; ++i) at += U32(aGlyf, 8 + 4 * i);
    return aGlyf.substr(at, U32(aGlyf, 8 + 4 * aIndex));
  }
};

// The sizes are compared first, as the subtraction would wrap around for a text shorter than its
// ending.
bool EndsWith(const std::string& aText, const std::string& aEnd) {
  return aText.size() >= aEnd.size() && aText.compare(aText.size() - aEnd.size(), aEnd.size(), aEnd) == 0;
}

// The glyph made here is the font's last one: its bytes end each stream.
TEST_F(TransformedGlyf, TripletsCarryThePreviousPointAndOffCurveAdds128) {
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  font.ForceDefaultInstance();
  TGlyphContainer& glyph = test_font::AddGlyph(font, "a", 0x61, 500);
  test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{100, 0}, {100, -300}, {300, -300, false}}));
  test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{300, -300}, {300, 0}, {100, 0}}));
  font.EndUpdate(false);
  const std::string glyf = Transformed(font);
  // (100, 0): entry 11 and 100; (0, -300): entry 2 and 44; (200, 0) off the
  // curve: entry 11 + 128 and 200. The second contour starts from the last
  // point, (300, -300): (0, 0) is entry 0 with a zero byte; (0, 300) entry 3
  // and 44; (-200, 0) entry 10 and 200. No instructions: a zero length.
  EXPECT_TRUE(EndsWith(Part(glyf, 2), std::string("\x0B\x02\x8B\x00\x03\x0A", 6)));
  // Entries 0 to 9 move in y only and 10 to 19 in x only, the odd ones in the positive direction.
  // Each further pair adds 256 to the byte: entry 2 is 256 + 0x2C = 300 downwards, entry 3 the
  // same upwards. The seventh byte is the instruction length, which follows the coordinates of
  // both contours.
  EXPECT_TRUE(EndsWith(Part(glyf, 3), std::string("\x64\x2C\xC8\x00\x2C\xC8\x00", 7)));
  // The contour count is a 16-bit number, while the points of each contour are single bytes here,
  // three and three.
  EXPECT_TRUE(EndsWith(Part(glyf, 0), std::string("\x00\x02", 2)));
  EXPECT_TRUE(EndsWith(Part(glyf, 1), std::string("\x03\x03", 2)));
}

TEST_F(TransformedGlyf, TheBitmapMarksCompositesAndEmptyGlyphsWriteOneZero) {
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  font.ForceDefaultInstance();
  std::vector<TGlyphContainer*> glyphs;
  // Nine glyphs make the bitmap go past its first byte. g0 gets an outline, g8 becomes the
  // composite, and g1 to g7 stay empty.
  for (int i = 0; i < 9; ++i) glyphs.push_back(&test_font::AddGlyph(font, "g" + std::to_string(i), 0x61 + i, 500));
  test_font::Outline(*glyphs[0]).Elements().AddPath(test_font::Contour({{0, 0}, {0, 100}, {100, 0}}));
  // The triangle spans 0 to 100 both ways, so moved by (10, 20) its box is 10, 20, 110, 120, the
  // four 16-bit numbers expected after the bitmap.
  test_font::AddComponent(*glyphs[8], *glyphs[0], 10, 20);
  font.EndUpdate(false);
  const std::string glyf = Transformed(font);
  const uint16_t count = U16(glyf, 4);
  ASSERT_GE(count, 9);
  // One bit per glyph, the first of each eight the highest; padded to 4.
  std::string bitmap(((count + 31) / 32) * 4, '\0');
  // The composite was added last. In a font of 10 glyphs it would have index 9: byte 1, bit 0x80
  // >> 1 = 0x40. No other bit is set, because the triangle's box follows from its points and is
  // not stored.
  const int composite = count - 1;
  bitmap[static_cast<size_t>(composite / 8)] = static_cast<char>(0x80 >> (composite % 8));
  EXPECT_EQ(Part(glyf, 5), bitmap + std::string("\x00\x0A\x00\x14\x00\x6E\x00\x78", 8));
  // One contour for g0, 14 zero bytes for the seven empty glyphs, then -1 as the mark of a
  // composite.
  EXPECT_TRUE(EndsWith(Part(glyf, 0), std::string("\x00\x01") + std::string(14, '\0') + "\xFF\xFF"));
  // A composite without instructions writes nothing to the glyph stream.
  EXPECT_TRUE(EndsWith(Part(glyf, 3), std::string("\x00", 1)));
}

TEST(TransformedGlyfOfEmptyGlyphs, IsTheHeaderZerosAndAZeroBitmap) {
  // Nine empty glyphs: the sfnt is made by hand, with loca and an empty glyf.
  TMemoryStream sfnt;
  // Bytes not set below stay zero, among them the loca format at 50. That means short offsets, so
  // loca takes ten 2-byte entries for nine glyphs: 20 bytes.
  std::string head(54, '\0');
  head[3] = 1;  // version 1.0
  // The magic number every head table carries, followed at 18 by 0x03E8 = 1000 units per em.
  head[12] = '\x5F', head[13] = '\x0F', head[14] = '\x3C', head[15] = '\xF5';
  head[18] = '\x03', head[19] = '\xE8';
  // The short form of maxp, version 0.5, which holds nothing but the version and the glyph count.
  std::string maxp("\x00\x00\x50\x00\x00\x09", 6);
  std::string loca(20, '\0');
  std::string hhea(36, '\0');
  hhea[1] = 1;
  hhea[35] = 1;
  std::string hmtx(4, '\0');
  // The tables stand in tag order, as an sfnt directory requires. Both loops below walk this one
  // list, so the offsets written first match the data written after them.
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"glyf", ""}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  WriteUInt32BE(sfnt, 0x00010000);
  WriteUInt16BE(sfnt, tables.size());
  WriteUInt16BE(sfnt, 0);
  WriteUInt16BE(sfnt, 0);
  WriteUInt16BE(sfnt, 0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  for (const auto& [tag, data] : tables) {
    WriteTag(sfnt, TTag(tag));
    WriteUInt32BE(sfnt, 0);
    WriteUInt32BE(sfnt, offset);
    WriteUInt32BE(sfnt, data.size());
    // Lengths are rounded up to 4, just as the padding in the second loop does; the two must
    // agree. The data starts at 12 + 6 * 16 = 108. The empty glyf adds nothing, so head starts at
    // 108 too, and its 54 bytes take 56, which puts hhea at 164.
    offset += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) {
    sfnt.WriteBuffer(data);
    WritePadding(sfnt, 4);
  }
  const std::string file = Temp("empty.ttf");
  sfnt.SaveToFile(file);
  TWOFFExporter writer;
  writer.LoadTTFFromFile(file);
  TMemoryStream glyf;
  writer.BuildTransformedGlyf(glyf);
  const std::string bytes(reinterpret_cast<const char*>(glyf.Memory()), static_cast<size_t>(glyf.Size()));
  std::string expected("\0\0\0\0\0\x09\0\0", 8);
  // Nine 16-bit contour counts make 18 bytes, and nine bitmap bits are rounded up to 32, or 4
  // bytes; the other streams are empty. Every size is below 256, so three zeros and one byte spell
  // it.
  for (uint32_t size : {18u, 0u, 0u, 0u, 0u, 4u, 0u}) {
    expected += std::string(3, '\0');
    expected += static_cast<char>(size);
  }
  EXPECT_EQ(bytes, expected + std::string(18 + 4, '\0'));
}

// Every glyph FreeType draws from aSource, compared with aOther: the number
// of glyphs, each glyph's points, tags and contour ends and its advance.
// Returns the first differing glyphs (at most five) and their count.
std::string FreeTypeGlyphDifferences(const std::string& aSource, const std::string& aOther) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  FT_Face a = nullptr, b = nullptr;
  std::string result;
  // If only the first font opens, its face is still released below, as each face is tested on its
  // own. The library goes last, after its faces.
  if (FT_New_Face(library, aSource.c_str(), 0, &a) != 0 || FT_New_Face(library, aOther.c_str(), 0, &b) != 0) {
    result = "not opened";
  } else if (a->num_glyphs != b->num_glyphs) {
    result = "glyph counts " + std::to_string(a->num_glyphs) + " and " + std::to_string(b->num_glyphs);
  } else {
    int differing = 0;
    for (FT_Long i = 0; i < a->num_glyphs; ++i) {
      const bool loadedA = FT_Load_Glyph(a, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
      const bool loadedB = FT_Load_Glyph(b, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
      // A glyph that loads in neither font counts as equal; one that loads in only one of them
      // differs.
      bool same = loadedA == loadedB;
      if (same && loadedA) {
        const FT_Outline& p = a->glyph->outline;
        const FT_Outline& q = b->glyph->outline;
        // The point and contour counts are compared before the loops, whose conditions start with
        // same. With unequal counts they do not run, so neither reads past the shorter outline's
        // arrays.
        same = p.n_points == q.n_points && p.n_contours == q.n_contours &&
               a->glyph->advance.x == b->glyph->advance.x;
        for (int k = 0; same && k < p.n_points; ++k)
          same = p.points[k].x == q.points[k].x && p.points[k].y == q.points[k].y &&
                 (p.tags[k] & 1) == (q.tags[k] & 1);
        for (int k = 0; same && k < p.n_contours; ++k) same = p.contours[k] == q.contours[k];
      }
      // The counter rises for each differing glyph, but only the first five are named, so the text
      // stays short while the total is still right.
      if (!same && ++differing <= 5) result += std::to_string(i) + " ";
    }
    if (differing > 0) result += "(" + std::to_string(differing) + " differ)";
  }
  if (b) FT_Done_Face(b);
  if (a) FT_Done_Face(a);
  FT_Done_FreeType(library);
  return result;
}

// The tables of two sfnt files that differ in bytes, or are in one only;
// head's checkSumAdjustment, which depends on the file's layout, aside.
std::string DifferingTables(const std::string& aFirst, const std::string& aSecond) {
  // The union of both key sets finds a table that only one file has. Equal files print "[]".
  return Python("import sys\nfrom fontTools.ttLib import TTFont\n"
                "a = TTFont(sys.argv[1]).reader; b = TTFont(sys.argv[2]).reader\n"
                "def data(r, t): return r[t][:8] + r[t][12:] if t == 'head' else r[t]\n"
                "print(sorted(t for t in set(a.keys()) | set(b.keys()) if t not in a or t not in b or "
                "data(a, t) != data(b, t)))\n",
                aFirst + " " + aSecond);
}

// FreeType reads the WOFF2's glyf at the length its directory gives: that
// length is the one the decoder rebuilds, so every glyph of fonts whose
// records are not 4-byte padded comes out whole.
TEST(WOFFExporter, Woff2OfAnyFontGivesFreeTypeEveryGlyph) {
  for (const char* source : {kDejaVu, kLiberation}) {
    SCOPED_TRACE(source);
    TWOFFExporter writer;
    writer.LoadTTFFromFile(source);
    const std::string file = Temp("any.woff2");
    writer.SaveWOFFToFileWoff2(file);
    // FreeType opens the WOFF2 itself here, which needs a build with brotli support; without it
    // the answer would be "not opened".
    EXPECT_EQ(FreeTypeGlyphDifferences(source, file), "");
    EXPECT_EQ(Sanitized(file), "passed\n");
  }
}

// Records of 26 bytes padded to 2 that fit short loca offsets, but not once the
// decoder pads them to 4: the transformed table asks for long offsets, and
// head says so too.
TEST(WOFFExporter, Woff2SwitchesToLongOffsetsWhenTheRebuiltGlyfNeedsThem) {
  const std::string ttf = Temp("short.ttf");
  // 4901 glyphs of 26 bytes are 127,426 bytes, but padded to 28 they are 137,228. Short loca
  // offsets store half the position in 16 bits and end just below 0x20000 = 131,072, so the limit
  // lies between the two. The printed line confirms that the source really starts out with short
  // offsets; otherwise the test would prove nothing.
  ASSERT_EQ(Python("import sys\nfrom fontTools.fontBuilder import FontBuilder\n"
                   "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
                   "def glyph(i):\n"
                   "    pen = TTGlyphPen(None)\n"
                   "    pen.moveTo((0, 0)); pen.lineTo((300 + i % 7, 700)); pen.lineTo((600, 0)); pen.closePath()\n"
                   "    return pen.glyph()\n"
                   "names = ['.notdef'] + ['g%d' % i for i in range(4900)]\n"
                   "fb = FontBuilder(1000, isTTF=True)\n"
                   "fb.setupGlyphOrder(names)\n"
                   "fb.setupCharacterMap({0x4E00 + i: 'g%d' % i for i in range(4900)})\n"
                   "fb.setupGlyf({n: glyph(i) for i, n in enumerate(names)})\n"
                   "fb.setupHorizontalMetrics({n: (600, 0) for n in names})\n"
                   "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
                   "fb.setupNameTable({'familyName': 'Short', 'styleName': 'Regular'})\n"
                   "fb.setupOS2(); fb.setupPost()\n"
                   "fb.font['glyf'].padding = 2\n"
                   "fb.save(sys.argv[1])\n"
                   "from fontTools.ttLib import TTFont\n"
                   "f = TTFont(sys.argv[1])\n"
                   "print(f['head'].indexToLocFormat, len(f.reader['glyf']) < 0x20000)\n",
                   ttf),
            "0 True\n");
  TWOFFExporter writer;
  writer.LoadTTFFromFile(ttf);
  const std::string file = Temp("short.woff2");
  writer.SaveWOFFToFileWoff2(file);
  EXPECT_EQ(Sanitized(file), "passed\n");
  // This has to come before the decoder runs: short.woff2 decodes to short.ttf, which replaces the
  // source font.
  EXPECT_EQ(FreeTypeGlyphDifferences(ttf, file), "");
  ASSERT_EQ(RunCommand("cd '" + ::testing::TempDir() + "' && woff2_decompress short.woff2 >/dev/null 2>&1 && echo ok"),
            "ok\n");
  EXPECT_EQ(Python("import sys\nfrom fontTools.ttLib import TTFont\n"
                   "f = TTFont(sys.argv[1])\n"
                   "print(f['head'].indexToLocFormat, len(f.reader['glyf']) >= 0x20000)\n",
                   Temp("short.ttf")),
            "1 True\n");
}

// The whole export road: the web font made from the .ttf written decodes to
// exactly that file's tables.
class Woff2OfExport : public testing_support::FontDataTest {};

TEST_F(Woff2OfExport, DecodesToTheTrueTypeFontWritten) {
  // A folder of its own, with different names for the two fonts: the decoder turns w.woff2 into
  // w.ttf and leaves t.ttf as the reference.
  const fs::path folder = fs::path(::testing::TempDir()) / "identical";
  fs::remove_all(folder);
  fs::create_directories(folder);
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(font, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  const std::string ttf = (folder / "t.ttf").string();
  stream.SaveToFile(ttf);
  TWOFFExporter writer;
  writer.LoadTTFFromFile(ttf);
  writer.SaveWOFFToFileWoff2((folder / "w.woff2").string());
  ASSERT_EQ(RunCommand("cd '" + folder.string() + "' && woff2_decompress w.woff2 >/dev/null 2>&1 && echo ok"), "ok\n");
  // Unlike the installed fonts above, this one must come back with glyf and loca identical in
  // bytes too, not only in meaning.
  EXPECT_EQ(DifferingTables(ttf, (folder / "w.ttf").string()), "[]\n");
  EXPECT_EQ(FreeTypeGlyphDifferences(ttf, (folder / "w.woff2").string()), "");
}

// The web destination: which files each WOFFVersions value writes, through
// the whole export of the test font.
class WebExport : public testing_support::FontDataTest {};

TEST_F(WebExport, WritesTheAskedFormatsAndLeavesNoTemporaryFile) {
  const fs::path folder = fs::path(::testing::TempDir()) / "web";
  struct TCase {
    int32_t versions;
    std::vector<std::string> files;
  };
  // 0 asks for both formats, 1 for WOFF alone, 2 for WOFF2 alone. The last case must be one that
  // writes t.woff2, since the checks after the loop use the files it leaves.
  for (const TCase& c : {TCase{0, {"t.woff", "t.woff2"}}, TCase{1, {"t.woff"}}, TCase{2, {"t.woff2"}}}) {
    SCOPED_TRACE(c.versions);
    fs::remove_all(folder);
    fs::create_directories(folder);
    TFontContainer font;
    test_font::MakeTestFont(font);
    TCustomTTFExportOptions options;
    options.FontDestination = fdWeb;
    options.WOFFVersions = c.versions;
    TOpenTypeExporter exporter(font, options, nullptr);
    exporter.ExportToFile((folder / "t.ttf").string());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. The whole listing is compared, so a leftover t.ttf
    // would show.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
  }
  const std::string woff2 = (folder / "t.woff2").string();
  EXPECT_EQ(Sanitized(woff2), "passed\n");
  EXPECT_TRUE(FreeTypeOpens(woff2));
  ASSERT_EQ(RunCommand("cd '" + folder.string() + "' && woff2_decompress t.woff2 >/dev/null 2>&1 && echo ok"), "ok\n");
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(font, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  // The same font exported without the web destination, to compare shaping with the t.ttf just
  // decoded.
  stream.SaveToFile((folder / "desktop.ttf").string());
  const auto shaped = [&](const std::string& aFont) {
    return RunCommand("hb-shape '" + aFont + "' 'ABCD ABC' 2>&1");
  };
  EXPECT_EQ(shaped((folder / "t.ttf").string()), shaped((folder / "desktop.ttf").string()));
  // Error output is part of the shaped text, so two equal failures would pass the comparison
  // above. An advance of 600 in the result shows that glyphs were really shaped.
  EXPECT_NE(shaped((folder / "t.ttf").string()).find("+600|"), std::string::npos) << shaped((folder / "t.ttf").string());
}

// A save whose brotli encoder takes more than compressing its input may is
// refused by the save itself, naming the compression, and leaves no file:
// the encoder is judged where a real save runs it, not only by the check.
TEST_F(WebExport, AnEncoderPastItsBoundRefusesTheWoff2Save) {
  const fs::path folder = fs::path(::testing::TempDir()) / "brotli-bound";
  fs::remove_all(folder);
  fs::create_directories(folder);
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.FontDestination = fdWeb;
  options.WOFFVersions = 2;
  // Any input is now allowed just 1024 bytes. The setting is shared by all saves until it is
  // reset, which is why the exception is caught here and the reset follows directly after.
  SetBrotliWorkingMemoryBound([](int64_t) -> int64_t { return 1024; });
  std::string refusal;
  try {
    TOpenTypeExporter exporter(font, options, nullptr);
    exporter.ExportToFile((folder / "t.ttf").string());
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  SetBrotliWorkingMemoryBound(nullptr);
  // If nothing was thrown, refusal is still empty and this check fails.
  EXPECT_NE(refusal.find("needs more memory than its size allows (brotli compression)"), std::string::npos)
      << refusal;
  EXPECT_TRUE(fs::is_empty(folder));
  // The same font and options succeed once the bound is reset, so the refusal came from the bound
  // and does not carry over to the next save.
  TOpenTypeExporter exporter(font, options, nullptr);
  exporter.ExportToFile((folder / "t.ttf").string());
  EXPECT_TRUE(fs::exists(folder / "t.woff2"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
