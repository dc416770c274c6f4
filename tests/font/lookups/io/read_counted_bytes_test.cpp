#include "font/lookups/io/read_counted_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// No reference to a memory stream can be taken of the bytes: such a
// reference would read them around the charge.
static_assert(!std::is_convertible_v<TReadCountedBytes*, TMemoryStream*>);

// Every way to the bytes is charged, a visit a byte: reading them through
// a reference to a stream (as a copy into another stream does) as much as
// their memory. Writing and finding the size read nothing.
TEST(ReadCountedBytes, EveryReadIsChargedWhateverReadsIt) {
  TReadCountedBytes bytes(TWorkStep::ScriptListTables);
  const auto charged = [](const TWorkMeter& aWork) { return aWork.CountOf(wkVisit, TWorkStep::ScriptListTables); };
  TWorkMeter work(TWorkMeter::Unbounded());
  TStream& stream = bytes;
  stream.WriteBuffer("twelve bytes");
  EXPECT_EQ(stream.Size(), 12);
  EXPECT_EQ(bytes.ByteCount(), 12);
  EXPECT_EQ(charged(work), 0);

  stream.SetPosition(4);
  char read[8] = {};
  stream.ReadBuffer(read, 4);
  EXPECT_EQ(std::string(read, 4), "ve b");
  EXPECT_EQ(charged(work), 4);

  TMemoryStream copy;
  copy.CopyFrom(stream);
  EXPECT_EQ(copy.Size(), 12);
  EXPECT_EQ(charged(work), 4 + 12);

  const TReadCountedBytes& view = bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Memory()), 12), "twelve bytes");
  EXPECT_EQ(charged(work), 4 + 12 + 12);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
