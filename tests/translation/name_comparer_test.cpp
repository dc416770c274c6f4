#include "translation/name_comparer.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "rtl/utf.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(NameEqComp, HashIsFnv1aOverUtf16LittleEndianBytes) {
  const TNameEqComp comparer;
  EXPECT_EQ(static_cast<uint32_t>(comparer.GetHashCode("a")), 0x2B24D044u);
  EXPECT_EQ(static_cast<uint32_t>(comparer.GetHashCode("")), 0x811C9DC5u);
  EXPECT_LT(comparer.GetHashCode(""), 0);  // the bits come back as a signed value

  // The UTF-8 form hashes as its UTF-16 units, surrogate pairs and unpaired
  // surrogates included.
  for (const char* text : {"Snippets.GlobalText.Cancelling", "\xC3\x84rger", "\xF0\x9F\x98\x80", "\xED\xA0\xBD",
                           "bad\xFF" "byte"})
    EXPECT_EQ(TNameEqComp::Hash(std::string_view(text)), TNameEqComp::Hash(Utf8ToUtf16(text))) << text;
}

TEST(NameEqComp, EqualityIsExactAndServesAsAHashedKey) {
  const TNameEqComp comparer;
  EXPECT_TRUE(comparer.Equals("Key.Name", "Key.Name"));
  EXPECT_FALSE(comparer.Equals("Key.Name", "key.name"));

  std::unordered_map<std::string, int, TNameEqComp::Hasher, TNameEqComp::KeyEqual> map;
  map["Form.Caption"] = 1;
  map["form.caption"] = 2;
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find(std::string_view("Form.Caption"))->second, 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
