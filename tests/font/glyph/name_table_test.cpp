/*
 * Checks how name tables are read, edited, searched and written, mostly on tables built in memory.
 * Reading tests assemble raw bytes with TableBytes or OverlappingTable, load them through a stream
 * and look the strings up with NameOf. Writing tests fill the tree with SetNameString, save it and
 * inspect the bytes with Get16 and LengthAndOffset, and some load the result again. Tests of
 * warnings set a process-wide hook that refers to a local vector, so they must reset it before
 * that vector goes away.
 */
#include "font/glyph/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "rtl/utf.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// String holds the bytes as they stand in the file, already encoded for the platform. Length and
// offset are missing here because TableBytes derives them.
struct TRecord {
  uint16_t Platform = 0;
  uint16_t Encoding = 0;
  uint16_t Language = 0;
  uint16_t NameId = 0;
  Bytes String;
};

// Stores the low 16 bits, high byte first, so 1033 (0x0409) becomes 04 09. Higher bits are dropped
// silently, and both bytes must already exist in the vector.
void Put16(Bytes& aBytes, size_t aAt, uint32_t aValue) {
  aBytes[aAt] = static_cast<uint8_t>(aValue >> 8);
  aBytes[aAt + 1] = static_cast<uint8_t>(aValue);
}

// A 'name' table with the strings stored one after another in record order.
Bytes TableBytes(const std::vector<TRecord>& aRecords, uint16_t aFormatSelector = 0) {
  // The header takes 6 bytes and each record 12, so two records put the storage at byte 30.
  const size_t storage = 6 + 12 * aRecords.size();
  Bytes bytes(storage, 0);
  Put16(bytes, 0, aFormatSelector);
  Put16(bytes, 2, static_cast<uint32_t>(aRecords.size()));
  Put16(bytes, 4, static_cast<uint32_t>(storage));
  for (size_t i = 0; i < aRecords.size(); ++i) {
    const TRecord& r = aRecords[i];
    const size_t at = 6 + 12 * i;
    Put16(bytes, at, r.Platform);
    Put16(bytes, at + 2, r.Encoding);
    Put16(bytes, at + 4, r.Language);
    Put16(bytes, at + 6, r.NameId);
    Put16(bytes, at + 8, static_cast<uint32_t>(r.String.size()));
    // The offset counts from the start of the storage. It has to be taken before the string is
    // appended, while the end of the vector is still the string's first byte.
    Put16(bytes, at + 10, static_cast<uint32_t>(bytes.size() - storage));
    bytes.insert(bytes.end(), r.String.begin(), r.String.end());
  }
  return bytes;
}

// Works on UTF-16 units, not characters: a surrogate pair simply gives four bytes.
Bytes Utf16BE(std::u16string_view aText) {
  Bytes bytes;
  for (const char16_t c : aText) {
    bytes.push_back(static_cast<uint8_t>(c >> 8));
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return bytes;
}

Bytes Ascii(std::string_view aText) { return Bytes(aText.begin(), aText.end()); }

// A stream filled with the bytes and set back to the start, ready for loading. The check for an
// empty vector avoids passing on its data pointer, which may be null.
struct TStreamOf : TMemoryStream {
  explicit TStreamOf(const Bytes& aBytes) {
    if (!aBytes.empty()) WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
    SetPosition(0);
  }
};

Bytes Saved(TTableName& aTable) {
  TMemoryStream stream;
  aTable.SaveToStream(stream);
  // Saving must leave the position behind the last byte written, so that a caller can go on
  // writing after the table.
  EXPECT_EQ(stream.Position(), stream.Size());
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The shift binds tighter than the bitwise or, so the high byte is moved before the low one is
// merged in.
uint16_t Get16(const Bytes& aBytes, size_t aAt) { return static_cast<uint16_t>(aBytes[aAt] << 8 | aBytes[aAt + 1]); }

// The length and offset of record i of a written table.
std::pair<uint16_t, uint16_t> LengthAndOffset(const Bytes& aBytes, size_t aRecord) {
  // The offset is relative to the storage, so callers add the value at byte 4 of the table to
  // reach the string itself.
  return {Get16(aBytes, 6 + 12 * aRecord + 8), Get16(aBytes, 6 + 12 * aRecord + 10)};
}

std::u16string NameOf(const TTableName& aTable, uint16_t aPlatform, uint16_t aEncoding, uint16_t aLanguage,
                      uint16_t aNameId) {
  // The marker tells an absent string from an empty one. It survives when the platform is not
  // there, and also when the lookup in the platform finds nothing and leaves the text alone.
  std::u16string text = u"<missing>";
  const TNamePlatformList* platform = aTable.GetPlatform(aPlatform, aEncoding);
  if (platform != nullptr) platform->GetNameStringEx(aLanguage, aNameId, text);
  return text;
}

// The stream ends with this function, so a later NameOf also shows that the table does not need it
// any more.
void LoadBytes(TTableName& aTable, const Bytes& aBytes) {
  TStreamOf stream(aBytes);
  aTable.LoadFromStream(stream);
}

TEST(NameTable, ConstructionNeedsTheNameTag) {
  EXPECT_EQ(TTableName().TableTag(), TTag("name"));
  try {
    TTableName table("head");
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Creating Fonttable TTableName with tag head");
  }
}

TEST(NameTable, EmptyTableIsSixBytes) {
  TTableName table;
  // Format selector 0, record count 0, and a storage offset of 6, right behind the header.
  EXPECT_EQ(Saved(table), (Bytes{0, 0, 0, 0, 0, 6}));
  TMemoryStream stream;
  // The table is written at the current position, not at the stream's start: 2 bytes already there
  // and 6 for the header make 8.
  stream.WriteBuffer("xy", 2);
  table.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 8);
}

TEST(NameTable, TreeLookupsReturnTheLastMatch) {
  TTableName table;
  TNamePlatformList& first = table.AddPlatform(3, 1);
  TNamePlatformList& second = table.AddPlatform(3, 1);
  EXPECT_EQ(table.PlatformCount(), 2);
  EXPECT_EQ(table.GetPlatform(3, 1), &second);
  // A negative platform is no wildcard: it matches nothing.
  EXPECT_EQ(table.GetPlatform(-1, 1), nullptr);
  // Writing goes through the same last-match rule as GetPlatform, so the new language list lands
  // in the second platform and the first stays empty.
  table.SetNameString(3, 1, 1033, 1, u"Family");
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Count(), 1);

  // A second string under the same four keys replaces the first, so the list still has one entry.
  table.SetNameString(3, 1, 1033, 1, u"Other");
  EXPECT_EQ(second.Get(0).Count(), 1);
  EXPECT_EQ(NameOf(table, 3, 1, 1033, 1), u"Other");
  // The explicit length of 5 carries the zero character into the string. The text read back ends
  // before it, which leaves "Bo".
  table.SetNameString(3, 1, 1033, 2, std::u16string(u"Bo\0ld", 5));
  EXPECT_EQ(NameOf(table, 3, 1, 1033, 2), u"Bo");

  // Deleting takes the last match too, so the first platform becomes visible again. The reference
  // to it must stay valid while its neighbour is removed.
  table.DeletePlatform(3, 1);
  EXPECT_EQ(table.GetPlatform(3, 1), &first);
  // The third argument is the new encoding. The list is changed in place, hence the same address
  // under 3/10.
  table.ChangePlatform(3, 1, 10);
  EXPECT_EQ(table.GetPlatform(3, 10), &first);
  table.ChangePlatform(3, 1, 0);  // gone: nothing happens
  EXPECT_EQ(table.GetPlatform(3, 0), nullptr);
}

TEST(NameTable, DeletingAMissingStringRaises) {
  TTableName table;
  table.SetNameString(3, 1, 1033, 1, u"Family");
  // The three cases fail at different depths: no such platform, no such language in it, no such
  // name id in that language.
  const struct {
    uint16_t platform, encoding, language, nameId;
  } missing[] = {{1, 0, 0, 1}, {3, 1, 1031, 1}, {3, 1, 1033, 2}};
  for (const auto& m : missing) {
    try {
      table.DeleteNameString(m.platform, m.encoding, m.language, m.nameId);
      ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), "Name string not found!");
    }
  }
  // Deleting the last string leaves an empty language list behind. It goes away in a separate
  // step, and the platform remains even then, with no lists.
  table.DeleteNameString(3, 1, 1033, 1);
  EXPECT_EQ(table.GetPlatform(3, 1)->Get(0).Count(), 0);
  table.RemoveEmptyLanguageLists();
  EXPECT_EQ(table.GetPlatform(3, 1)->Count(), 0);
}

TEST(NameTable, ReadsEveryPlatformEncoding) {
  // One record for each way of decoding: two-byte units for platforms 0 and 3, Macintosh bytes for
  // platform 1 and ANSI bytes for platform 2.
  const Bytes table = TableBytes({
      {0, 3, 0, 1, Utf16BE(u"Uni\u00E9")},
      {1, 0, 0, 1, {'M', 0xBD, 0x07, 0x0D, 0x0A, 0x7F, 0xDB, 0xF0}},
      {2, 0, 0, 1, {'I', 0x80, 0x81}},
      {3, 1, 1033, 1, Utf16BE(u"Win")},
      {3, 1, 1033, 2, {0x00, 'a', 0x00, 'b', 0x00}},  // an odd last byte is ignored
  });
  TTableName name;
  LoadBytes(name, table);
  EXPECT_EQ(NameOf(name, 0, 3, 0, 1), u"Uni\u00E9");
  // The control byte 07 is read as a space while 0D, 0A and 7F are kept. 0xDB is read as the
  // currency sign U+00A4, not as the euro.
  EXPECT_EQ(NameOf(name, 1, 0, 0, 1), u"M\u2126 \r\n\u007F\u00A4\u00F0");
  // 0x80 is the euro sign here, and 0x81, which has no character of its own, keeps its value as
  // U+0081.
  EXPECT_EQ(NameOf(name, 2, 0, 0, 1), u"I\u20AC\u0081");
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 1), u"Win");
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 2), u"ab");
}

TEST(NameTable, ReadingSkipsDamagedRecordsAndLaterDuplicatesWin) {
  Bytes table = TableBytes({
      {3, 1, 1033, 1, Utf16BE(u"First")},
      {3, 1, 1033, 2, Utf16BE(u"Cut")},
      {3, 1, 1033, 1, Utf16BE(u"Second")},
  });
  // Byte 26 is the length field of the second record. The table is 70 bytes long and this string
  // starts at byte 52, so 200 bytes cannot fit.
  Put16(table, 6 + 12 + 8, 200);  // record 1 runs past the end
  TTableName name;
  LoadBytes(name, table);
  // The first and third records have the same keys, and the one read last replaces the other.
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 1), u"Second");
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 2), u"<missing>");

  // A truncated table never raises.
  for (size_t size : {0, 3, 10, 20}) {
    TTableName truncated;
    EXPECT_NO_THROW(LoadBytes(truncated, Bytes(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size))));
  }
}

TEST(NameTable, FormatSelectorIsAWarningAndEnablesThePlausibilityStop) {
  // The record of platform 5 stands between two ordinary ones, so the last string shows whether
  // reading stopped there or went on.
  const std::vector<TRecord> records = {
      {3, 1, 1033, 1, Utf16BE(u"A")},
      {5, 11, 0, 21, Ascii("junk")},
      {3, 1, 1033, 2, Utf16BE(u"B")},
  };
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });

  TTableName name;
  LoadBytes(name, TableBytes(records, 1));
  // The selector is reported but does not stop the load: "A", which precedes the implausible
  // record, is still read.
  EXPECT_EQ(warnings, (std::vector<std::string>{"(Warning level: low) FormatSelector is supposed to be zero but is 1"}));
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 1), u"A");
  EXPECT_EQ(name.GetPlatform(5, 11), nullptr);
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 2), u"<missing>");

  // With selector 0 the same records are taken as they are, platform 5 included, and the number of
  // warnings stays at one.
  LoadBytes(name, TableBytes(records, 0));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(NameOf(name, 5, 11, 0, 21), u"junk");
  EXPECT_EQ(NameOf(name, 3, 1, 1033, 2), u"B");
  // The hook refers to the local vector, so it must not outlive this test.
  TWarningCollector::SetTestHook(nullptr);
}

TEST(NameTable, LightReadingKeepsTheSummaryIds) {
  std::vector<TRecord> records;
  // Ids 0 to 25 surround the expected ones with neighbours, so an id too many or too few shows up
  // in the list.
  for (uint16_t id = 0; id <= 25; ++id) records.push_back({3, 1, 1033, id, Utf16BE(u"x")});
  TTableName name;
  TStreamOf stream(TableBytes(records, 0));
  name.LoadFromStreamLight(stream);
  std::vector<uint16_t> ids;
  const TNameLanguageList& list = name.GetPlatform(3, 1)->Get(0);
  for (int32_t i = 0; i < list.Count(); ++i) ids.push_back(list.Get(i).NameID);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 4, 6, 16, 17}));
}

// Steps that once scanned their lists per record, or compared every pair of
// strings, took over three times this bound: eight seconds and more under
// the sanitizers, two in an optimised build.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr double kQuickSeconds = 0.5;
#else
// The bound for builds without optimisation and for those with the address or thread sanitizer,
// where the same steps run much slower.
constexpr double kQuickSeconds = 3.0;
#endif

// The processor seconds a step takes: not the wall-clock time, which a busy
// machine stretches.
template <class F>
double SecondsOf(F aStep) {
  // std::clock counts the whole process, so work that the step hands to other threads is included.
  const std::clock_t start = std::clock();
  aStep();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// A table of the most records there can be, 65535, of platform 3 and
// encoding 1, whose strings overlap the record list: their storage starts
// with the first record (00 03 00 01, then its language and name id).
// aRecord gives each record's language, name id and length.
Bytes OverlappingTable(const std::function<std::array<uint16_t, 3>(uint16_t)>& aRecord) {
  const size_t count = 65535;
  Bytes table(6 + 12 * count, 0);
  Put16(table, 2, count);
  // The storage offset is 6, where the records begin, and each record's own offset stays 0. All
  // strings therefore start at byte 6 and differ in length alone, and the table needs no storage
  // of its own: 6 + 12 * 65535 = 786426 bytes.
  Put16(table, 4, 6);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + 12 * i;
    const auto [language, nameId, length] = aRecord(static_cast<uint16_t>(i));
    Put16(table, at, 3);
    Put16(table, at + 2, 1);
    Put16(table, at + 4, language);
    Put16(table, at + 6, nameId);
    Put16(table, at + 8, length);
  }
  return table;
}

TEST(NameTable, OverlappingRecordsDecodeAtMostSixteenMebibytes) {
  // Records of 65535 bytes over the same storage: 786 KB that would decode
  // to 4 GiB. 256 records fill the bound; the rest are skipped with one
  // warning.
  const Bytes table = OverlappingTable([](uint16_t i) { return std::array<uint16_t, 3>{1033, i, 65535}; });
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });
  TTableName name;
  EXPECT_LT(SecondsOf([&] { LoadBytes(name, table); }), kQuickSeconds);
  // Reset at once after the load, before an assertion can leave the test early with the hook still
  // set.
  TWarningCollector::SetTestHook(nullptr);
  EXPECT_EQ(warnings, (std::vector<std::string>{"(Warning level: high) The name table holds more than 16 MiB of "
                                                "strings; the records beyond were skipped"}));
  const TNameLanguageList& list = name.GetPlatform(3, 1)->Get(0);
  // An ASSERT, because the next lines reach for entry 255, which a shorter list would not have.
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(list.Get(255).NameID, 255);
  // The storage reads 00 03, 00 01, 04 09, 00 00. The zero unit ends the text, although the record
  // claims 65535 bytes.
  EXPECT_EQ(list.Get(255).NameString(), u"\u0003\u0001\u0409");  // up to name id 0
}

TEST(NameTable, TablesOfManyFieldsOrLanguagesLoadInLinearTime) {
  // Every record a new field of one language, or a new language of one
  // platform: found by their ids, not by scanning the lists.
  for (const bool languages : {false, true}) {
    SCOPED_TRACE(languages);
    const Bytes table = OverlappingTable([languages](uint16_t i) {
      // A length of 2 keeps decoding cheap, so the time goes into finding lists and fields. The
      // one unit read is 00 03, the platform id of the first record.
      return languages ? std::array<uint16_t, 3>{i, 1, 2} : std::array<uint16_t, 3>{1033, i, 2};
    });
    TTableName name;
    EXPECT_LT(SecondsOf([&] { LoadBytes(name, table); }), kQuickSeconds);
    const TNamePlatformList& platform = *name.GetPlatform(3, 1);
    EXPECT_EQ(platform.Count(), languages ? 65535 : 1);
    EXPECT_EQ(platform.Get(0).Count(), languages ? 1 : 65535);
    // 65534 is the index of the last record, which shows that the load ran to the end and that the
    // lookup reaches the last entry.
    EXPECT_EQ(NameOf(name, 3, 1, languages ? 65534 : 1033, languages ? 1 : 65534), u"\u0003");
  }
}

TEST(NameTable, ATableLengthEndsTheTableInsideABiggerStream) {
  // A name table between other data, as in a whole font: its second record
  // points past the table into the bytes that follow.
  Bytes table = TableBytes({{3, 1, 1033, 1, Utf16BE(u"Family")}, {3, 1, 1033, 2, Utf16BE(u"Bold")}});
  // "Bold" takes 8 bytes, so the table shrinks from 50 to 42, while its second record still claims
  // 8 bytes at storage offset 12.
  table.erase(table.end() - 8, table.end());  // "Bold" lies beyond the table
  const size_t tableLength = table.size();
  // "Next" has the same 8 bytes as "Bold", so a read that runs past the table returns exactly this
  // word.
  const Bytes next = Utf16BE(u"Next");
  Bytes font(4 + table.size() + next.size(), 'H');
  std::copy(table.begin(), table.end(), font.begin() + 4);
  std::copy(next.begin(), next.end(), font.end() - static_cast<std::ptrdiff_t>(next.size()));

  for (const bool light : {false, true}) {
    SCOPED_TRACE(light);
    // The text of name id 2 read with the table length.
    const auto bold = [&](int64_t aTableLength) {
      TTableName name;
      TStreamOf stream(font);
      // The table starts at byte 4 of the stream. Its storage offset therefore has to be counted
      // from there and not from the stream's start.
      stream.SetPosition(4);
      if (light) {
        name.LoadFromStreamLight(stream, aTableLength);
      } else {
        name.LoadFromStream(stream, aTableLength);
      }
      // The first string lies inside the table and must be found whatever the length given.
      EXPECT_EQ(NameOf(name, 3, 1, 1033, 1), u"Family");
      return NameOf(name, 3, 1, 1033, 2);
    };
    EXPECT_EQ(bold(static_cast<int64_t>(tableLength)), u"<missing>");
    // Without a length the table runs to the stream's end, and so it does
    // with a length beyond the stream's end.
    EXPECT_EQ(bold(TTableName::kToStreamEnd), u"Next");
    // The stream holds 54 bytes, far fewer than this length.
    EXPECT_EQ(bold(1 << 20), u"Next");
  }
  // The bounded read gives what the table alone gives.
  TTableName alone;
  LoadBytes(alone, table);
  EXPECT_EQ(NameOf(alone, 3, 1, 1033, 2), u"<missing>");
}

TEST(NameTable, WritesRecordsInKeyOrderAndSharesContainedStrings) {
  TTableName table;
  // The strings are added out of order, and the longer host comes before the strings it contains,
  // so neither the record order nor the sharing can rest on the order of insertion here.
  table.SetNameString(3, 1, 1033, 4, u"Book Antiqua");
  table.SetNameString(3, 1, 1033, 2, u"Book");
  table.SetNameString(1, 0, 0, 2, u"Book");
  table.SetNameString(1, 0, 0, 4, u"A Book");
  table.SetNameString(3, 1, 1033, 3, u"");
  table.SetNameString(3, 1, 1033, 5, u"Antiqua");
  const Bytes bytes = Saved(table);

  ASSERT_EQ(Get16(bytes, 2), 6);
  const size_t storage = Get16(bytes, 4);
  // Six records end at byte 78, where the storage starts.
  EXPECT_EQ(storage, 6u + 6 * 12);
  // Platform and name id are enough to check the order, because each platform has one encoding and
  // one language here.
  const uint16_t keys[6][2] = {{1, 2}, {1, 4}, {3, 2}, {3, 3}, {3, 4}, {3, 5}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Get16(bytes, 6 + 12 * i), keys[i][0]);
    EXPECT_EQ(Get16(bytes, 6 + 12 * i + 6), keys[i][1]);
  }
  // The Macintosh "Book" lies inside "A Book", two characters (bytes) in.
  const auto [macBookLength, macBookOffset] = LengthAndOffset(bytes, 0);
  const auto [macHostLength, macHostOffset] = LengthAndOffset(bytes, 1);
  EXPECT_EQ(macBookLength, 4);
  EXPECT_EQ(macHostLength, 6);
  // One byte for each character on the Macintosh platform, so "A " moves the start by 2.
  EXPECT_EQ(macBookOffset, macHostOffset + 2);
  // The Windows "Book" and "Antiqua" lie inside "Book Antiqua": no bytes of
  // their own; the empty string has the running offset.
  const auto [bookLength, bookOffset] = LengthAndOffset(bytes, 2);
  const auto [emptyLength, emptyOffset] = LengthAndOffset(bytes, 3);
  const auto [hostLength, hostOffset] = LengthAndOffset(bytes, 4);
  const auto [antiquaLength, antiquaOffset] = LengthAndOffset(bytes, 5);
  EXPECT_EQ(bookLength, 8);
  EXPECT_EQ(bookOffset, hostOffset);
  EXPECT_EQ(antiquaLength, 14);
  // "Book " is five characters of two bytes each on Windows, hence 10.
  EXPECT_EQ(antiquaOffset, hostOffset + 10);
  EXPECT_EQ(hostLength, 24);
  EXPECT_EQ(emptyLength, 0);
  // The empty string comes before "Book Antiqua" in record order and adds no bytes, so both have
  // the offset reached after "A Book", which is 6.
  EXPECT_EQ(emptyOffset, hostOffset);
  // Only "A Book" and "Book Antiqua" are stored.
  EXPECT_EQ(bytes.size(), storage + 6 + 24);

  TTableName reread;
  LoadBytes(reread, bytes);
  EXPECT_EQ(NameOf(reread, 1, 0, 0, 2), u"Book");
  EXPECT_EQ(NameOf(reread, 3, 1, 1033, 5), u"Antiqua");
  EXPECT_EQ(NameOf(reread, 3, 1, 1033, 3), u"");
  // Writing what was read gives the same bytes, so order and sharing do not depend on how the tree
  // was filled.
  EXPECT_EQ(Saved(reread), bytes);
}

TEST(NameTable, ExtendedFieldsShareStorageWithinTheirWidthClass) {
  // The name list stays empty: the fields are added by hand, which tests the sharing without a
  // table around it.
  TNameList list;
  TExtendedNameFieldList fields(list);
  fields.AddExtendedNameField(3, 1, 1033, 1, u"abcdef");
  fields.AddExtendedNameField(3, 1, 1033, 2, u"cdef");
  fields.AddExtendedNameField(3, 1, 1033, 3, u"ef");
  fields.AddExtendedNameField(1, 0, 0, 3, u"ef");
  fields.CalculateOffsets();
  // The Macintosh field was added last but comes first, in key order.
  const TExtendedNameField& mac = fields.Get(0);
  EXPECT_EQ(mac.PlatformID(), 1);
  // "ef" also occurs in the Windows strings, but there each character takes two bytes, so the
  // one-byte string has to be stored itself.
  EXPECT_EQ(mac.EmbeddedField, nullptr);
  EXPECT_EQ(mac.StringOffset, 0);
  EXPECT_EQ(mac.StringLength(), 2);
  const TExtendedNameField& host = fields.Get(1);
  EXPECT_EQ(host.StringOffset, 2);
  EXPECT_EQ(fields.Get(2).EmbeddedField, &host);
  // The host starts after the 2 Macintosh bytes, and "cdef" begins two characters into it: 2 + 2 *
  // 2 = 6. For "ef" it is 2 + 4 * 2 = 10.
  EXPECT_EQ(fields.Get(2).GetEmbeddedFieldStringOffset(), 2 + 4);
  EXPECT_EQ(fields.Get(3).EmbeddedField, &host);
  EXPECT_EQ(fields.Get(3).GetEmbeddedFieldStringOffset(), 2 + 8);
  EXPECT_EQ(fields.Get(3).StringLength(), 4);

  // An embedded host adds its own place.
  TExtendedNameField outer, middle, inner;
  outer.SetPlatformID(3);
  middle.SetPlatformID(3);
  inner.SetPlatformID(3);
  outer.StringOffset = 100;
  // EmbeddedOffset counts characters, and platform 3 doubles it into bytes. The sum follows the
  // chain up to the stored string: 100 + 3 * 2 + 1 * 2 = 108.
  middle.EmbeddedField = &outer;
  middle.EmbeddedOffset = 3;
  inner.EmbeddedField = &middle;
  inner.EmbeddedOffset = 1;
  EXPECT_EQ(inner.GetEmbeddedFieldStringOffset(), 100 + 6 + 2);
}

TEST(NameTable, SharedStringsTakeTheirFirstHostAndEqualStringsShareIt) {
  TNameList list;
  TExtendedNameFieldList fields(list);
  fields.AddExtendedNameField(3, 1, 1033, 1, u"Regular Bold");
  fields.AddExtendedNameField(3, 1, 1036, 1, u"Bold");
  fields.AddExtendedNameField(3, 1, 1031, 1, u"Bold");
  fields.AddExtendedNameField(3, 1, 1033, 2, u"Regular Bold");
  // "aaab" lies in "aaaaab" from its third character on, and a search finds it only by falling
  // back after a partial match. "aaaaaa" has as many characters as its predecessor but a different
  // end, so it needs its own bytes.
  fields.AddExtendedNameField(3, 1, 1033, 3, u"aaaaab");
  fields.AddExtendedNameField(3, 1, 1033, 4, u"aaab");
  fields.AddExtendedNameField(3, 1, 1033, 5, u"aaaaaa");
  fields.CalculateOffsets();
  // In file order: 1031/1, 1033/1 .. 1033/5, 1036/1.
  const TExtendedNameField& host = fields.Get(1);
  EXPECT_EQ(host.EmbeddedField, nullptr);
  EXPECT_EQ(host.StringOffset, 0);
  // Both "Bold" fields point at the long string, not at each other, even though one of them
  // precedes it in file order. "Regular " puts them at character 8.
  for (const int32_t bold : {0, 6}) {
    EXPECT_EQ(fields.Get(bold).EmbeddedField, &host);
    EXPECT_EQ(fields.Get(bold).EmbeddedOffset, 8);
  }
  EXPECT_EQ(fields.Get(2).EmbeddedField, &host);  // the equal string, from its start
  EXPECT_EQ(fields.Get(2).EmbeddedOffset, 0);
  // Partial matches that fall back inside the host.
  EXPECT_EQ(fields.Get(4).EmbeddedField, &fields.Get(3));
  EXPECT_EQ(fields.Get(4).EmbeddedOffset, 2);
  EXPECT_EQ(fields.Get(5).EmbeddedField, nullptr);
  EXPECT_EQ(fields.Get(3).StringOffset, 24);
  // "Regular Bold" takes 24 bytes and "aaaaab" 12. The shared strings in between add nothing, so
  // the next stored one starts at 36.
  EXPECT_EQ(fields.Get(5).StringOffset, 24 + 12);
}

TEST(NameTable, ATableTooLargeToWriteRaisesWithoutComparingEveryPair) {
  // 5000 different strings of 100 to 2099 characters: 11 MB of strings
  // that 16-bit offsets cannot reach, however they share.
  TTableName table;
  for (int32_t id = 0; id < 5000; ++id) {
    std::u16string text(static_cast<size_t>(100 + id % 2000), u'x');
    const std::u16string number = Utf8ToUtf16(std::to_string(id));
    // The digits replace as many characters as they have, so the length stays the same. They make
    // the strings differ at the front, while the long tails of x are alike.
    text.replace(0, number.size(), number);
    table.SetNameString(3, 1, 1033, static_cast<uint16_t>(id), text);
  }
  TMemoryStream stream;
  // The exception has to come within the time bound as well: a table that cannot be written must
  // not cost a full comparison first.
  const double seconds = SecondsOf([&] { EXPECT_THROW(table.SaveToStream(stream), FontException); });
  EXPECT_LT(seconds, kQuickSeconds);
}

TEST(NameTable, TooLargeTablesRaiseBeforeAnOffsetWraps) {
  const std::string message = "One or more naming fields too large. Check fields in Font Properties dialog.";
  const auto expectTooLarge = [&](TTableName& aTable) {
    TMemoryStream stream;
    try {
      aTable.SaveToStream(stream);
      ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), message);
    }
    // The size tells a caller how much was written before the exception.
    return stream.Size();
  };

  TTableName longString;
  // 32768 characters are 65536 bytes, one more than a 16-bit length can hold.
  longString.SetNameString(3, 1, 1033, 1, std::u16string(32768, u'x'));
  expectTooLarge(longString);

  TTableName storageFull;  // two stored strings: the second starts beyond 65535
  // 65534 bytes, which still fits a length field. With nothing to share, "y" starts at 65534 and
  // "z" would start at 131068, beyond a 16-bit offset.
  storageFull.SetNameString(3, 1, 1033, 1, std::u16string(32767, u'x'));
  storageFull.SetNameString(3, 1, 1033, 2, std::u16string(32767, u'y'));
  storageFull.SetNameString(3, 1, 1033, 3, u"z");
  expectTooLarge(storageFull);

  // 5461 records would put the string storage at 65538: nothing is written.
  TTableName manyRecords;
  for (int32_t id = 0; id < 5461; ++id) manyRecords.SetNameString(3, 1, 1033, static_cast<uint16_t>(id), u"");
  // A size of 0 means that the storage offset was checked before the header went out.
  EXPECT_EQ(expectTooLarge(manyRecords), 0);
  // One record fewer puts the storage at 6 + 12 * 5460 = 65526, which fits again.
  manyRecords.DeleteNameString(3, 1, 1033, 0);
  EXPECT_NO_THROW(Saved(manyRecords));
}

TEST(NameTable, ChineseAndKoreanStringsRoundTripOnTheCodePageEncodings) {
  const struct {
    uint16_t encoding;
    std::u16string text;
  } cases[] = {
      {3, u"\u4E02\u4E2D\u6587 A\u20AC"},  // GBK 81 40: a lead byte in 0x80..0x9F; the euro is 0x80
      {4, u"\u4E2D\u6587\u5B57\u9AD4"},
      {5, u"\uAC02\uD55C\uAE00 B"},        // UHC 81 41
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    TTableName table;
    table.SetNameString(3, c.encoding, 1033, 1, c.text);
    // The text without its first character is a suffix of the first string, so it can share that
    // string's bytes. Read back correctly, it shows that the shared start falls on a character and
    // not inside a double-byte one.
    table.SetNameString(3, c.encoding, 1033, 2, c.text.substr(1));
    const Bytes bytes = Saved(table);
    // Every code-page byte takes one 16-bit unit with a zero high byte.
    const auto [length, offset] = LengthAndOffset(bytes, 0);
    // The steps of 2 visit the high bytes, which come first in each unit.
    for (size_t i = 0; i < length; i += 2) EXPECT_EQ(bytes[Get16(bytes, 4) + offset + i], 0);
    TTableName reread;
    LoadBytes(reread, bytes);
    EXPECT_EQ(NameOf(reread, 3, c.encoding, 1033, 1), c.text);
    EXPECT_EQ(NameOf(reread, 3, c.encoding, 1033, 2), c.text.substr(1));
  }
}

TEST(NameTable, CodePageStringsWithDoubleByteUnitsAreReadCharacterByCharacter) {
  // One unit per double-byte character, after a single-byte one.
  const Bytes table = TableBytes({{3, 3, 2052, 1, {0x00, 'A', 0xD6, 0xD0, 0xCE, 0xC4}}});
  TTableName name;
  LoadBytes(name, table);
  EXPECT_EQ(NameOf(name, 3, 3, 2052, 1), u"A\u4E2D\u6587");
}

TEST(NameTable, MacintoshAndOtherOneBytePlatformsWriteBytes) {
  TTableName table;
  // The euro and the currency sign both become 0xDB, which is read back as U+00A4, so a euro does
  // not survive a round trip on this platform.
  table.SetNameString(1, 0, 0, 1, u"\u2126\r\n\u20AC\u00A4\u0160\u0394\u2206x");
  // The ANSI side keeps U+0081 as byte 0x81, and the Chinese character, which has no ANSI byte,
  // becomes "?".
  table.SetNameString(2, 0, 0, 1, u"I\u20AC\u0081\u4E2D");
  const Bytes bytes = Saved(table);
  const size_t storage = Get16(bytes, 4);
  const auto [macLength, macOffset] = LengthAndOffset(bytes, 0);
  // Omega and the euro sign have Mac codes; S caron has neither a Mac code
  // nor an ANSI byte with one and is dropped; the Greek Delta is no ANSI
  // character and becomes "?", the increment sign has a Mac code.
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(storage + macOffset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(storage + macOffset + macLength)),
            (Bytes{0xBD, 0x0D, 0x0A, 0xDB, 0xDB, '?', 0xC6, 'x'}));
  const auto [isoLength, isoOffset] = LengthAndOffset(bytes, 1);
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(storage + isoOffset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(storage + isoOffset + isoLength)),
            (Bytes{'I', 0x80, 0x81, '?'}));
}

TEST(NameTable, BestNameString) {
  TTableName table;
  table.SetNameString(1, 0, 0, 18, u"mac 18");
  table.SetNameString(1, 0, 0, 1, u"mac 1");
  table.SetNameString(3, 1, 1031, 7, u"win 1031");
  table.SetNameString(0, 3, 0, 7, u"unicode");
  table.SetNameString(0, 3, 0, 9, u"unicode 9");
  table.SetNameString(3, 0, 1033, 1, u"symbol");
  // Without the flag the string in the 3/0 list is passed over in favour of the Macintosh one;
  // with it, the 3/0 string comes first.
  EXPECT_EQ(table.GetBestNameString(false, 1), "mac 1");
  EXPECT_EQ(table.GetBestNameString(true, 1), "symbol");
  // A Windows string in another language than 1033 still goes before the Unicode platform, which
  // is used for id 9, where Windows has nothing.
  EXPECT_EQ(table.GetBestNameString(false, 7), "win 1031");
  EXPECT_EQ(table.GetBestNameString(false, 9), "unicode 9");
  // The Macintosh platform does hold id 18, yet the result is empty, the same as for id 99, which
  // no platform has.
  EXPECT_EQ(table.GetBestNameString(false, 18), "");
  EXPECT_EQ(table.GetBestNameString(false, 99), "");
}

TEST(NameTable, FillSingleNameListTakesThePlatformThatHoldsTheId) {
  TTableName table;
  table.SetNameString(1, 0, 0, 1, u"Mac");
  table.SetNameString(1, 0, 0, 2, u"Mac style");
  table.SetNameString(3, 1, 1033, 1, u"Family");
  table.SetNameString(3, 1, 1031, 1, u"Familie");
  table.SetNameString(3, 1, 1031, 2, u"Fett");

  TSingleNameList names;
  table.FillSingleNameList(names, 1, false);
  // Windows holds id 1, so its two languages are taken and the Macintosh string is not added to
  // them.
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.NameByLanguage(1033), "Family");
  EXPECT_EQ(names.NameByLanguage(1031), "Familie");

  TSingleNameList styles;  // no 1033 string of id 2 on Windows: the Macintosh list holds it
  table.FillSingleNameList(styles, 2, false);
  ASSERT_EQ(styles.Count(), 1);
  // "Fett" is left out although Windows has it under 1031. The Macintosh string, which has no
  // Windows language, becomes the default name.
  EXPECT_EQ(styles.DefaultName(), "Mac style");

  TSingleNameList none;
  table.FillSingleNameList(none, 3, false);
  EXPECT_EQ(none.Count(), 0);
}

TEST(NameTable, ForceNameStringReusesMatchingIdsOrAllocatesOne) {
  TTableName table;
  table.SetNameString(3, 1, 1033, 2, u"Bold");
  table.SetNameString(3, 1, 1031, 2, u"Fett");
  table.SetNameString(1, 0, 0, 2, u"Bold");
  table.SetNameString(1, 0, 0, 256, u"Mac only");
  TSingleNameList names;
  names.AddName(1031, "Fett");
  names.AddName(1033, "Bold");

  // Id 2 is reused because both Windows languages hold the same texts and the Macintosh string
  // equals the 1033 one.
  EXPECT_EQ(table.NameList().ForceNameString(names, vniSubfamily), 2);
  EXPECT_EQ(table.NameList().ForceNameString(names, vniAll), 2);
  // Id 256 exists on the Macintosh platform only: it is not free.
  EXPECT_EQ(table.NameList().GetNextAvailableFontSpecificNameId(), 257);
  // Id 2 has the right strings but is no font-specific id, so this kind gets a new one.
  EXPECT_EQ(table.NameList().ForceNameString(names, vniFontSpecific), 257);
  EXPECT_EQ(NameOf(table, 3, 1, 1031, 257), u"Fett");
  // The Macintosh platform gets the 1033 text as its one string, although the 1031 name was added
  // first.
  EXPECT_EQ(NameOf(table, 1, 0, 0, 257), u"Bold");
  // The second call finds the strings just stored under 257 and does not use up another id.
  EXPECT_EQ(table.NameList().ForceNameString(names, vniFontSpecific), 257);

  TSingleNameList fewer;
  fewer.AddName(1033, "Bold");
  // Ids 2 and 257 hold the same "Bold" but also a 1031 string. An id matches only with the same
  // set of languages, so 258 is taken.
  EXPECT_EQ(table.NameList().ForceNameString(fewer, vniAll), 258);
  TSingleNameList other;
  other.AddName(1033, "bold");
  EXPECT_EQ(table.NameList().ForceNameString(other, vniPostScript), 259);
}

TEST(NameTable, NoFontSpecificIdIsLeftOnceAllSixteenBitIdsAreTaken) {
  TTableName table;
  // The ids are spread over 256 languages, so a free id cannot be found by looking at one language
  // list. The counter is 32 bits wide because a 16-bit one would wrap after 65535 and never end
  // the loop.
  for (int32_t id = 256; id <= 65535; ++id) {
    table.SetNameString(3, 1, static_cast<uint16_t>(id % 256), static_cast<uint16_t>(id), u"");
  }
  EXPECT_THROW(table.NameList().GetNextAvailableFontSpecificNameId(), FontException);
  // 65287 is 255 * 256 + 7, so its string was stored under language 7. Once removed, it is the one
  // free id.
  table.DeleteNameString(3, 1, 7, 65287);
  EXPECT_EQ(table.NameList().GetNextAvailableFontSpecificNameId(), 65287);
}

TEST(NameTable, FromSingleNameListSkipsWindowsForIds18And20) {
  TTableName table;
  // The platforms are created empty beforehand, so the test can see which of them receive a
  // string.
  table.AddPlatform(1, 0);
  table.AddPlatform(3, 1);
  table.AddPlatform(0, 3);
  TSingleNameList names;
  names.AddName(1031, "Beispiel");
  table.FromSingleNameList(names, 18);
  EXPECT_EQ(NameOf(table, 1, 0, 0, 18), u"");  // no default name: an empty text
  // Id 18 does not reach Windows: not even an empty language list is created there.
  EXPECT_EQ(table.GetPlatform(3, 1)->Count(), 0);
  table.FromSingleNameList(names, 19);
  EXPECT_EQ(NameOf(table, 3, 1, 1031, 19), u"Beispiel");
  // The Unicode platform stays untouched for both ids.
  EXPECT_EQ(table.GetPlatform(0, 3)->Count(), 0);
}

TEST(NameTable, AddFontNameInfoFillsTheSummary) {
  TTableName table;
  table.SetNameString(3, 1, 1033, 1, u"Family");
  // The spaces are trimmed from the style but not before the full name is put together: "Family",
  // a space and " Italic " give two spaces in the middle, and the one at the end is gone.
  table.SetNameString(3, 1, 1033, 2, u" Italic ");
  table.SetNameString(3, 1, 1033, 6, u"Family-Italic");
  // Ids 16 and 17 are missing under 1033. The first is then found under another Windows language
  // and the second on the Macintosh platform.
  table.SetNameString(3, 1, 1031, 16, u"Typo");
  table.SetNameString(1, 0, 0, 17, u"Mac typo style");

  TGeneralFontInfoItem item;
  table.AddFontNameInfo(item, 3, 1);
  EXPECT_EQ(item.FontFamilyName(), "Family");
  EXPECT_EQ(item.FontStyle(), "Italic");
  EXPECT_EQ(item.FullFontName(), "Family  Italic");
  EXPECT_EQ(item.PreferredFontFamilyName(), "Typo");
  EXPECT_EQ(item.PreferredFontStyle(), "Mac typo style");
  // Without id 4 the full name is composed, but a composed name is not passed off as one that
  // Windows knows.
  EXPECT_EQ(item.FullFontNameKnownByWindows(), "");

  // For this font type the string of id 6 stands in when id 4 is missing. The arguments -1 and -1
  // name no platform, and the string is found all the same.
  TGeneralFontInfoItem cff;
  cff.FVFontType = fdtOpenTypeCFF;
  table.AddFontNameInfo(cff, -1, -1);
  EXPECT_EQ(cff.FullFontNameKnownByWindows(), "Family-Italic");

  table.SetNameString(3, 1, 1033, 4, u"Full");
  TGeneralFontInfoItem full;
  table.AddFontNameInfo(full, 3, 1);
  // Once id 4 exists it replaces the composed name and also fills the name known by Windows.
  EXPECT_EQ(full.FullFontName(), "Full");
  EXPECT_EQ(full.FullFontNameKnownByWindows(), "Full");

  TTableName macOnly;
  macOnly.SetNameString(1, 0, 0, 4, u"Mac full");
  macOnly.SetNameString(1, 0, 0, 6, u"MacPS");
  TGeneralFontInfoItem mac;
  mac.FVFontType = fdtOpenTypeCFF;
  macOnly.AddFontNameInfo(mac, 3, 1);
  EXPECT_EQ(mac.FullFontName(), "Mac full");
  EXPECT_EQ(mac.FullFontNameKnownByWindows(), "Mac full");  // the PostScript name is looked for on Windows only

  TGeneralFontInfoItem untouched;
  // A table without platforms leaves the item as it was and raises nothing.
  TTableName().AddFontNameInfo(untouched, 3, 1);
  EXPECT_EQ(untouched.FontFamilyName(), "");
}

TEST(NameTable, AdditionalFontNameInfoUsesTheOnlyLanguageOr1033) {
  TTableName table;
  table.SetNameString(3, 1, 1031, 0, u"Kopie");
  table.SetNameString(3, 1, 1031, 9, u"Gestalter");
  // 1031 is the one language present, so its strings are used; an id without a string gives an
  // empty field.
  TAdditionalFontNameInfo info = table.GetAdditionalFontNameInfoEx(3, 1);
  EXPECT_EQ(info.Copyright, "Kopie");
  EXPECT_EQ(info.FontDesigner, "Gestalter");
  EXPECT_EQ(info.Trademark, "");

  table.SetNameString(3, 1, 1033, 0, u"Copy");
  info = table.GetAdditionalFontNameInfoEx(7, 7);  // no such platform: the default one
  EXPECT_EQ(info.Copyright, "Copy");
  // With 1033 present the strings come from that language alone. The designer stored under 1031
  // does not fill the gap.
  EXPECT_EQ(info.FontDesigner, "");

  // With no platform at all there is no default to fall back on, and the fields come back empty.
  EXPECT_EQ(TTableName().GetAdditionalFontNameInfoEx(3, 1).Copyright, "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
