/*
 * Checks how lists of tagged raw tables are written to a stream, read back, copied and searched.
 * The bytes expected here give the format: a 4-byte little-endian version, a 4-byte count, then
 * for each table its tag, a 4-byte length and the content. The helpers put plain strings into
 * tables and take them out again, so most checks compare strings. Content loaded through
 * SetContent carries no length of its own, unlike the sized form in the last test.
 */
#include "font/container/raw_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string BytesOf(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

void SetContent(TStreamTable& aTable, const std::string& aBytes) {
  TBytesStream source(TBytes(aBytes.begin(), aBytes.end()));
  aTable.LoadFromStream(source);
}

std::string ContentOf(TStreamTable& aTable) { return BytesOf(aTable.MemoryStream()); }

TEST(RawTables, AnEmptyListWritesVersionTwoAndNoTables) {
  TUnknownTables tables;
  TMemoryStream stream;
  tables.SaveToStream(stream);
  // The explicit size keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(BytesOf(stream), std::string("\x02\0\0\0\0\0\0\0", 8));
}

TEST(RawTables, TablesRoundTripWithAZeroLengthOneAmongThem) {
  THintingTables tables;
  SetContent(tables.Add(std::make_unique<TTableHinting>("fpgm")), "abc");
  tables.Add(std::make_unique<TTableHinting>("cvt"));
  SetContent(tables.Add(std::make_unique<TTableHinting>("prep")), "\x01\x02");
  TMemoryStream stream;
  tables.SaveToStream(stream);
  const std::string bytes = BytesOf(stream);
  // The short tag is padded with a blank; the empty table is its tag and a
  // zero length.
  EXPECT_EQ(bytes.substr(19, 8), std::string("cvt \0\0\0\0", 8));

  // The list is not emptied: the tables are appended to the one there.
  THintingTables read;
  read.Add(std::make_unique<TTableHinting>("gasp"));
  // Writing left the position at the end, so reading has to start over from 0.
  stream.SetPosition(0);
  read.LoadFromStream(stream);
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read.Items(1).TableTag().Bytes(), "fpgm");
  EXPECT_EQ(ContentOf(read.Items(1)), "abc");
  EXPECT_EQ(read.Items(2).TableTag().Bytes(), "cvt ");
  EXPECT_EQ(read.Items(2).MemoryStream().Size(), 0);
  EXPECT_EQ(read.Items(3).TableTag().Bytes(), "prep");
  EXPECT_EQ(ContentOf(read.Items(3)), "\x01\x02");
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(RawTables, VersionOneHoldsNothing) {
  const std::string bytes("\x01\0\0\0\x05\0\0\0", 8);
  TBytesStream stream(TBytes(bytes.begin(), bytes.end()));
  TUnknownTables tables;
  tables.LoadFromStream(stream);
  EXPECT_EQ(tables.Count(), 0);
  // Reading stops right after the version; the 5 that follows is not taken as a count.
  EXPECT_EQ(stream.Position(), 4);
}

TEST(RawTables, ASectionTheStreamCannotHoldRaises) {
  TUnknownTables tables;
  SetContent(tables.Add(std::make_unique<TTableUnknown>("ABCD")), "12345");
  TMemoryStream stream;
  tables.SaveToStream(stream);
  const std::string whole = BytesOf(stream);
  // The whole section is 21 bytes, so the cuts from 0 to 20 cover each shorter prefix, including
  // an empty stream and breaks inside the version, count, tag, length and content.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    TBytesStream part(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    TUnknownTables read;
    EXPECT_THROW(read.LoadFromStream(part), EReadError) << "cut at " << cut;
  }
  // A negative length.
  const std::string negative = std::string("\x02\0\0\0\x01\0\0\0ABCD\xff\xff\xff\xff", 16);
  TBytesStream bad(TBytes(negative.begin(), negative.end()));
  TUnknownTables read;
  EXPECT_THROW(read.LoadFromStream(bad), EReadError);
}

TEST(RawTables, AssignCopiesTagsAndContentOfItsOwnClass) {
  TUnknownTables source;
  SetContent(source.Add(std::make_unique<TTableUnknown>("ABCD")), "xyz");
  TUnknownTables copy;
  copy.Add(std::make_unique<TTableUnknown>("OLD "));
  copy.Assign(source);
  // The table tagged "OLD " is gone: Assign replaces the list, where LoadFromStream appends to it.
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0).TableTag().Bytes(), "ABCD");
  EXPECT_EQ(ContentOf(copy.Items(0)), "xyz");
  // The copy holds content of its own, so a later change to the source does not reach it.
  SetContent(source.Items(0), "changed");
  EXPECT_EQ(ContentOf(copy.Items(0)), "xyz");
}

TEST(RawTables, RemoveTableRemovesEveryTableWithTheTag) {
  TUnknownTables tables;
  tables.Add(std::make_unique<TTableUnknown>("ABCD"));
  tables.Add(std::make_unique<TTableUnknown>("WXYZ"));
  tables.Add(std::make_unique<TTableUnknown>("ABCD"));
  EXPECT_EQ(tables.TableByTag("ABCD"), &tables.Items(0));
  // At most four characters of the tag count.
  EXPECT_EQ(tables.TableByTag("WXYZW"), &tables.Items(1));
  tables.RemoveTable("ABCD");
  // Both matches go, at indexes 0 and 2, and the table between them moves to index 0.
  ASSERT_EQ(tables.Count(), 1);
  EXPECT_EQ(tables.TableByTag("ABCD"), nullptr);
  EXPECT_EQ(tables.Items(0).TableTag().Bytes(), "WXYZ");
}

TEST(RawTables, SizedFormRefusesALengthPastTheEnd) {
  TTableUnknown table("ABCD");
  SetContent(table, "keep");
  // The length says 9 bytes but only 3 follow.
  const std::string bytes("\x09\0\0\0abc", 7);
  TBytesStream stream(TBytes(bytes.begin(), bytes.end()));
  EXPECT_THROW(table.LoadFromStreamEx(stream), EReadError);
  // The failed load does not keep the earlier "keep"; the table is left empty.
  EXPECT_EQ(table.MemoryStream().Size(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
