/*
 * Checks two wrappers that restrict access to another stream, and helpers that write at an offset
 * or store string lists. TSubStream shows a read-only window and clamps reads and seeks to it,
 * while TStreamGuard passes calls on and raises an error at its limits. Both move the wrapped
 * stream itself, so the tests also look at or set its position directly.
 */
#include "runtime/streams/sub_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/temp_dir.h"

#include "runtime/streams/stream_guard.h"
#include "runtime/streams/stream_helpers.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no exception";
}

// A memory stream holding "0123456789".
struct TDigits : TMemoryStream {
  TDigits() {
    WriteBuffer(std::string_view("0123456789"));
    SetPosition(0);
  }
};

// Returns just the bytes that arrived and hands out the raw count. A negative count gives an empty
// string instead of a huge size.
std::string ReadAll(TStream& aStream, int64_t aCount, int64_t& aRead) {
  std::string buffer(static_cast<size_t>(aCount), '\0');
  aRead = aStream.Read(buffer.data(), aCount);
  buffer.resize(static_cast<size_t>(aRead > 0 ? aRead : 0));
  return buffer;
}

TEST(TSubStream, WindowLiesInsideTheParent) {
  TDigits parent;
  EXPECT_EQ(MessageOf([&] { TSubStream s(parent, 4, 7); }), "Exception: Substream offset is out of range");
  EXPECT_EQ(MessageOf([&] { TSubStream s(parent, 11, 0); }), "Exception: Substream offset is out of range");
  EXPECT_EQ(MessageOf([&] { TSubStream s(parent, -1, 2); }), "Exception: Substream offset is out of range");
  // The sum is 4294967294, which would wrap to -2 in 32 bits and then slip under the parent's
  // size.
  EXPECT_EQ(MessageOf([&] { TSubStream s(parent, 0x7FFFFFFF, 0x7FFFFFFF); }),
            "Exception: Substream offset is out of range");
  // Exactly up to the end, and empty at the end, are allowed.
  TSubStream whole(parent, 4, 6);
  EXPECT_EQ(whole.Size(), 6);
  TSubStream empty(parent, 10, 0);
  int64_t n = -1;
  EXPECT_EQ(ReadAll(empty, 5, n), "");
  EXPECT_EQ(n, 0);
}

TEST(TSubStream, ReadsAreClampedAndMoveTheParent) {
  TDigits parent;
  TSubStream s(parent, 2, 6);  // "234567"
  EXPECT_EQ(s.Position(), 0);
  int64_t n = 0;
  EXPECT_EQ(ReadAll(s, 2, n), "23");
  EXPECT_EQ(parent.Position(), 4);  // not restored
  s.Seek(2, soBeginning);           // 4 bytes before the end
  EXPECT_EQ(ReadAll(s, 10, n), "4567");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(ReadAll(s, 1, n), "");
  // Reading through ReadBuffer beyond the window fails as for any stream.
  s.SetPosition(5);
  char two[2];
  // At position 5 of 6 one byte is left. Read would return a short count, but ReadBuffer needs
  // everything it asks for.
  EXPECT_EQ(MessageOf([&] { s.ReadBuffer(two, 2); }), "EReadError: Stream read error");
}

TEST(TSubStream, SeekIsClampedAndWritingIsRefused) {
  TDigits parent;
  TSubStream s(parent, 3, 5);
  // The cases run in order on one stream, so a soCurrent offset starts from the result before it:
  // -1 from 5 gives 4, 100 from 4 stops at 5, and INT64_MIN from 3 stops at 0.
  struct {
    int64_t offset;
    TSeekOrigin origin;
    int64_t expected;
  } const cases[] = {
      {3, soBeginning, 3}, {-10, soBeginning, 0}, {9, soBeginning, 5}, {-1, soCurrent, 4},
      {100, soCurrent, 5}, {0, soEnd, 5},         {-2, soEnd, 3},      {INT64_MIN, soCurrent, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset;
  EXPECT_EQ(MessageOf([&] { s.Write("x", 1); }), "Exception: Substream writing is not supported");
  EXPECT_EQ(parent.Size(), 10);
}

TEST(TStreamGuard, RefusesEveryMoveBeyondTheEnd) {
  TDigits inner;
  TStreamGuard g(inner);
  // The guard follows the inner stream's position. The read below ends at 8+2 = 10, exactly the
  // size, and is allowed.
  inner.SetPosition(8);
  char buffer[2];
  EXPECT_EQ(g.Read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");

  inner.SetPosition(8);
  // Writing is bounded more tightly than reading: 8+2 = 10 reaches the size and is refused, while
  // 8+1 = 9 passes.
  EXPECT_EQ(MessageOf([&] { g.Write("ab", 2); }), "EStreamGuardException: Stream index out of bounds");
  EXPECT_EQ(inner.Position(), 8);  // a refused call leaves the position
  EXPECT_EQ(g.Write("a", 1), 1);
  EXPECT_EQ(inner.Size(), 10);

  inner.SetPosition(9);
  EXPECT_EQ(MessageOf([&] { g.Read(buffer, 2); }), "EStreamGuardException: Stream index out of bounds");

  inner.SetPosition(8);
  // A relative seek to 8+2 = 10 is refused, with the offset in the message, whereas the absolute
  // seek to 10 below is allowed.
  EXPECT_EQ(MessageOf([&] { g.Seek(2, soCurrent); }),
            "EStreamGuardException: Stream index out of bounds \"2\"");
  EXPECT_EQ(g.Seek(1, soCurrent), 9);
  EXPECT_EQ(g.Seek(-9, soCurrent), 0);
  EXPECT_EQ(g.Seek(10, soBeginning), 10);
  EXPECT_EQ(MessageOf([&] { g.Seek(11, soBeginning); }), "EStreamGuardException: Stream index out of bounds");
  EXPECT_EQ(MessageOf([&] { g.Seek(11, soEnd); }), "EStreamGuardException: Stream index out of bounds");
  EXPECT_EQ(g.Seek(-3, soEnd), 7);
}

TEST(StreamHelpers, WriteStreamAtKeepsThePosition) {
  TDigits s;
  s.SetPosition(3);
  WriteStreamAt(s, "AB", 2, 6);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 10), "012345AB89");
  // Behind the end the stream grows; the position still comes back.
  WriteStreamAt(s, "Z", 1, 14);
  // Offset 14 plus one byte makes 15. Bytes 10 to 13 form a gap whose content is not checked.
  EXPECT_EQ(s.Size(), 15);
  EXPECT_EQ(s.Memory()[14], 'Z');
  EXPECT_EQ(s.Position(), 3);
}

TEST(StreamHelpers, StringListsAsUtf8) {
  testing::TTempDir dir;
  TStringList list;
  list.Add("caf\u00E9");
  list.Add("line 2");
  const std::string name = dir / "preview.txt";
  SaveStringListUTF8(list, name);
  // No byte-order mark and no line break after the last line; the options stay cleared.
  EXPECT_EQ(testing::ReadWholeFile(name), "caf\xC3\xA9\r\nline 2");
  EXPECT_TRUE(list.Options().Empty());

  TStringList loaded;
  LoadStringListUTF8(loaded, name);
  EXPECT_EQ(loaded.Strings(), list.Strings());
  // A byte-order mark still decides.
  LoadStringListUTF8(loaded, dir.Write("utf16.txt", std::string("\xFF\xFEz\0\xE9\0", 6)));
  // The bytes FF FE mark UTF-16 with the low byte first, which overrides UTF-8. Loading also
  // replaces the two earlier lines.
  EXPECT_EQ(loaded.Strings(), std::vector<std::string>{"z\u00E9"});
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
