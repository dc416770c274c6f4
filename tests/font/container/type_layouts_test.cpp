// One memory layout of the engine's types in every build: a program compiled
// with another NDEBUG than the engine's libraries sees every type as the
// libraries do.
#include "font/container/type_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "type_layouts_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TypeLayouts, AUnitWithTheOppositeNDEBUGSeesTheLibrarysLayout) {
#ifdef NDEBUG
  const bool assertions = false;
#else
  const bool assertions = true;
#endif
  ASSERT_NE(type_layouts_test::OtherUnitHasAssertions(), assertions)
      << "the build no longer compiles the other unit with the opposite NDEBUG";
  const std::vector<TTypeLayout> library = EngineTypeLayouts();
  const std::vector<TTypeLayout> other = type_layouts_test::OtherUnitTypeLayouts();
  ASSERT_EQ(library.size(), other.size());
  std::string differences;
  for (size_t i = 0; i < library.size(); ++i) {
    ASSERT_STREQ(library[i].Name, other[i].Name);
    if (library[i].Size != other[i].Size || library[i].Align != other[i].Align)
      differences += std::string(library[i].Name) + ": size " + std::to_string(library[i].Size) + ", alignment " +
                     std::to_string(library[i].Align) + " in the library; " + std::to_string(other[i].Size) + ", " +
                     std::to_string(other[i].Align) + " with the opposite NDEBUG\n";
  }
  EXPECT_EQ(differences, "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
