// A lookup record whose lookup is missing: one that could not be read is
// dropped when the references are resolved, and the writer never follows a
// record without a lookup.
#include <gtest/gtest.h>

#include "context_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using context_test::ShapedNames;

class DanglingLookupRecord : public context_test::ContextTest {};

TEST_F(DanglingLookupRecord, IsDroppedOnResolveAndSkippedWhenWritten) {
  TAbstractFeatureSetLookup* single = Single("b", "b.alt");
  auto& sub = NewContextSub();
  TContextRule& rule = AddRule(sub, {S("a")}, {S("b")}, {S("c")}, single);

  // Read by index: lookup 1 of the list read is one that could not be read.
  rule.SubstTables().Add(1, 0);
  TLookupList read;
  read.Add(single);
  read.Add(nullptr);
  sub.Parent()->ResolveReferences(&read);
  ASSERT_EQ(rule.SubstTables().Count(), 1);
  EXPECT_EQ(rule.SubstTables().Items(0).Table(), single);

  // A record left without a lookup (as a damaged model may hold one) is not
  // written; the rule keeps its working call.
  rule.SubstTables().Add(static_cast<TAbstractFeatureSetLookup*>(nullptr), 0);
  const std::string output = Check("GSUB", WriteTable(), {{"abc", "calt"}, {"xbc", "calt"}});
  EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
  EXPECT_EQ(ShapedNames(output, 0), "a b.alt c");
  EXPECT_EQ(ShapedNames(output, 1), "x b c");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
