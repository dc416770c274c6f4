/*
 * Feeds resource data to the two inline components and checks what they hold, hand out and write
 * back. Byte strings come from the Build helpers, some damaged on purpose, enter through ReadData
 * and are compared as raw content. Data the reader refuses is replaced by a marker text, whereas
 * damaged compressed data and entries pointing outside the group raise errors. The last test loads
 * resources packed by the build.
 */
#include "runtime/streams/resource_groups.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "runtime/streams/compression.h"
#include "runtime/streams/embedded_resources.h"
#include "runtime/streams/resource_format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string Content(const TMemoryStream& aStream) {
  auto& s = const_cast<TMemoryStream&>(aStream);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Puts the class name before the message, so that a test can tell an EReadError from a plain
// Exception. Other exception types pass through.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no exception";
}

template <class TComponentType>
void Load(TComponentType& aComponent, const std::string& aData) {
  TBytesStream data(TBytes(aData.begin(), aData.end()));
  aComponent.ReadData(data);
}

std::string Lookup(TorvResourceGroupInline& aGroup, const std::string& aName) {
  TMemoryStream out;
  // The old text shows that SaveResourceToStream empties the target first: mere appending would
  // give "staleBravo" instead of "Bravo".
  out.WriteBuffer(std::string_view("stale"));
  aGroup.SaveResourceToStream(aName, out);
  return Content(out);
}

// A 16-bit length, low byte first, then the text: 0x16 stands for the 22 characters that follow.
// The explicit size 2 keeps the zero byte, at which a C string would end.
const std::string kCorrupt = std::string("\x16\x00", 2) + "Corrupt resource data.";

std::vector<TResourceGroupEntry> TwoEntries() {
  return {{"a.bin", "data/a.bin", std::string("alpha\0bytes", 11)}, {"B.bin", "", "Bravo"}};
}

TEST(TorvResourceGroupInline, LooksUpFilesIgnoringAsciiCase) {
  TorvResourceGroupInline group;
  Load(group, BuildResourceGroupData(TwoEntries()));
  EXPECT_EQ(group.Resource().MemoryStream().Position(), 0);
  EXPECT_EQ(Lookup(group, "b.BIN"), "Bravo");
  EXPECT_EQ(Lookup(group, "A.bin"), std::string("alpha\0bytes", 11));

  TMemoryStream out;
  out.WriteBuffer(std::string_view("stale"));
  // The target is emptied even when the name is not found, so a caller cannot take old bytes for
  // the resource.
  EXPECT_EQ(MessageOf([&] { group.SaveResourceToStream("c.bin", out); }), "Exception: Resource c.bin not found.");
  EXPECT_EQ(out.Size(), 0);
}

TEST(TorvResourceGroupInline, DecompressedGroupLayout) {
  TorvResourceGroupInline group;
  Load(group, BuildResourceGroupData(TwoEntries()));
  // Numbers are stored low byte first, and offsets count from the start of the group. The
  // directory takes 2 bytes for the entry count, 2+5+2+10+8 = 27 for a.bin and 2+5+2+0+8 = 17 for
  // B.bin, so the contents start at 46 and at 46+11 = 57.
  const std::string expected =
      std::string("\x02\x00", 2) +                                                          // entries
      std::string("\x05\x00", 2) + "a.bin" + std::string("\x0A\x00", 2) + "data/a.bin" +    // name, path
      std::string("\x2E\x00\x00\x00\x0B\x00\x00\x00", 8) +                                  // 46, 11
      std::string("\x05\x00", 2) + "B.bin" + std::string("\x00\x00", 2) +                   // name, no path
      std::string("\x39\x00\x00\x00\x05\x00\x00\x00", 8) +                                  // 57, 5
      std::string("alpha\0bytes", 11) + "Bravo";
  EXPECT_EQ(Content(group.Resource().MemoryStream()), expected);
  EXPECT_EQ(BuildResourceGroupContent(TwoEntries()), expected);
}

TEST(TorvResourceGroupInline, EmptyRefusedAndDamagedData) {
  const std::string signature = std::string(1, '\x3F') + ResourceGroupSignature();
  ASSERT_EQ(ResourceGroupSignature().size(), 63u);

  TorvResourceGroupInline empty;
  Load(empty, BuildResourceGroupData({}));
  EXPECT_EQ(MessageOf([&] { Lookup(empty, "a.bin"); }), "Exception: Resource a.bin not found.");
  Load(empty, signature);  // the signature only
  EXPECT_EQ(empty.Resource().MemoryStream().Size(), 0);
  EXPECT_EQ(MessageOf([&] { Lookup(empty, "a.bin"); }), "Exception: Resource a.bin not found.");

  // Refused without an error: no marker word, no bytes, a length beyond the
  // data. The directory walk over the marker text stops at the group's end.
  std::string noMarker = BuildResourceGroupData(TwoEntries());
  // Three characters replace three, so the length byte in front still fits and the broken marker
  // word is the only difference.
  noMarker.replace(noMarker.find(kResourceMarkerWord), 3, "orv");
  for (const std::string& refused : {noMarker, std::string(), std::string("\x40", 1) + ResourceGroupSignature()}) {
    TorvResourceGroupInline group;
    Load(group, refused);
    EXPECT_EQ(Content(group.Resource().MemoryStream()), kCorrupt);
    EXPECT_EQ(group.Resource().MemoryStream().Position(), 0);
    // Read as a directory, the marker text announces 22 entries, and its next two bytes, "Co",
    // give a name length of 0x6F43 = 28483 in a stream of 24 bytes. The lookup has to give up
    // there and report the name as missing.
    EXPECT_EQ(MessageOf([&] { Lookup(group, "a.bin"); }), "Exception: Resource a.bin not found.");
  }

  // Damaged zlib data makes the loading fail with the decompression error.
  std::string damaged = BuildResourceGroupData(TwoEntries());
  // The length byte, the signature and 4 more bytes come first, so offsets 68 and 69 change while
  // the signature stays intact.
  damaged.replace(1 + 63 + 4, 2, "\xFF\xFF");
  TorvResourceGroupInline group;
  // rfind from position 0 can match only at the very start, so just the prefix is fixed, not the
  // error text.
  EXPECT_EQ(MessageOf([&] { Load(group, damaged); }).rfind("EZDecompressionError: ", 0), 0u);
}

TEST(TorvResourceGroupInline, DirectoryBeyondTheGroupIsAnError) {
  std::string content = BuildResourceGroupContent(TwoEntries());
  // These four bytes are B.bin's offset, 57. The new value 0x60 = 96 lies outside the 62 bytes of
  // the group.
  const size_t offset = content.find(std::string("\x39\x00\x00\x00", 4));
  ASSERT_NE(offset, std::string::npos);
  content[offset] = '\x60';  // B.bin's offset past the end
  TorvResourceGroup holder;
  holder.MemoryStream().WriteBuffer(content);
  TorvResourceGroupInline group;
  // The content is handed over directly, without signature or compression, so that the changed
  // directory reaches the lookup as it is.
  group.SetResource(holder);
  TMemoryStream out;
  EXPECT_EQ(MessageOf([&] { group.SaveResourceToStream("b.bin", out); }), "EReadError: Stream read error");
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(Lookup(group, "a.bin"), std::string("alpha\0bytes", 11));
}

TEST(TorvResourceInline, ReadsAndWritesTheDataProperty) {
  TorvResourceInline res;
  Load(res, BuildResourceInlineData("file bytes"));
  EXPECT_EQ(Content(res.Resource().MemoryStream()), "file bytes");
  EXPECT_EQ(res.Resource().MemoryStream().Position(), 0);

  TMemoryStream written;
  res.WriteData(written);
  const std::string data = Content(written);
  ASSERT_EQ(data.size(), 1u + 63u + 10u);
  EXPECT_EQ(data[0], 63);
  EXPECT_NE(data.substr(1, 63).find(kResourceMarkerWord), std::string::npos);
  EXPECT_EQ(data, BuildResourceInlineData("file bytes"));

  Load(res, std::string(1, '\x3F') + ResourceInlineSignature());
  EXPECT_EQ(res.Resource().MemoryStream().Size(), 0);
  // The length 5 covers "Hello", which lacks the marker word, so the data is refused although the
  // length fits.
  Load(res, "\x05Hello, no marker");
  EXPECT_EQ(Content(res.Resource().MemoryStream()), kCorrupt);
  EXPECT_EQ(kCorrupt.size(), 24u);
}

TEST(TorvResourceGroupInline, WriterAndReaderAgree) {
  TorvResourceGroupInline source;
  Load(source, BuildResourceGroupData(TwoEntries()));
  // The stored form goes through the filer's "Data" property.
  struct TRecordingFiler : TFiler {
    std::vector<std::string> names;
    TStreamProc reader, writer;
    void DefineBinaryProperty(const std::string& aName, const TStreamProc& aReadData, const TStreamProc& aWriteData,
                              bool aHasData) override {
      names.push_back(aName);
      reader = aReadData;
      writer = aWriteData;
      EXPECT_TRUE(aHasData);
    }
  } filer;
  source.DefineProperties(filer);
  EXPECT_EQ(filer.names, std::vector<std::string>{"Data"});
  TMemoryStream stored;
  filer.writer(stored);
  EXPECT_EQ(static_cast<uint8_t>(stored.Memory()[0]), 63);

  TorvResourceGroupInline copy;
  stored.SetPosition(0);
  copy.ReadData(stored);
  EXPECT_EQ(Content(copy.Resource().MemoryStream()), Content(source.Resource().MemoryStream()));

  // An empty group is stored as its signature alone.
  TorvResourceGroupInline empty;
  TMemoryStream emptyStored;
  empty.WriteData(emptyStored);
  EXPECT_EQ(Content(emptyStored), std::string(1, '\x3F') + ResourceGroupSignature());
}

TEST(TorvResourceInline, SetResourceAppendsAtThePosition) {
  TorvResourceInline res;
  Load(res, BuildResourceInlineData("0123456789"));
  TorvResource other;
  other.MemoryStream().WriteBuffer(std::string_view("AB"));
  // SetResource writes at the current position and keeps the rest: "AB" replaces bytes 4 and 5,
  // and the size stays 10. The source is copied whole although its own position is at its end.
  res.Resource().MemoryStream().SetPosition(4);
  res.SetResource(other);
  EXPECT_EQ(Content(res.Resource().MemoryStream()), "0123AB6789");
}

TEST(EmbeddedResources, PackedByTheBuild) {
  const std::string fixtures = QUILLANE_FIXTURES_DIR;
  TorvResourceGroupInline group;
  group.LoadEmbedded("test_resource_group");
  EXPECT_EQ(Lookup(group, "a.bin"), testing::ReadWholeFile(fixtures + "/resource_groups/a.bin"));
  EXPECT_EQ(Lookup(group, "b.bin"), "Bravo");
  // The source path is the file's path inside the project.
  const std::string directory = Content(group.Resource().MemoryStream());
  EXPECT_NE(directory.find("tests/fixtures/resource_groups/B.bin"), std::string::npos);

  TorvResourceInline res;
  res.LoadEmbedded("test_resource_inline");
  EXPECT_EQ(Content(res.Resource().MemoryStream()), "An inline resource.\n");

  EXPECT_EQ(MessageOf([&] { res.LoadEmbedded("no_such_data"); }),
            "Exception: Embedded resource data no_such_data is missing.");
  // Names of embedded data are matched with case, unlike the file names inside a group.
  EXPECT_FALSE(FindEmbeddedResource("Test_Resource_Group").has_value());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
