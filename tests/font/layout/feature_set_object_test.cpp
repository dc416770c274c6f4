/*
 * Checks how objects of a feature set are copied from one another and who frees them when they sit
 * in lists. Assignment by reference has to reject a null source, a source of a base class and one
 * from another feature set, before it changes the target. The list test puts two objects in an
 * owning list and then passes them through a reference list and a view, both of which must leave
 * them alive for the owner.
 */
#include "font/layout/model/feature_set_object.h"

#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;

TEST(FeatureSetObjectTest, AssignByRefChecksSourceAndLeavesTargetOnError) {
  TFontContainer font;
  TFontContainer other;
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAbstractFeatureSetLookup base(&set);
  TPairLookup pair(&set);
  TPairLookup foreign(&other.GetFeatureSet());
  pair.SetName("target");
  foreign.SetName("foreign");
  base.SetName("base");

  struct Case {
    TAbstractFeatureSetObject* target;
    const TAbstractFeatureSetObject* source;
    const char* message;
  };
  // The messages name the class as TKindLookup, the name that TPairLookup reports.
  const Case cases[] = {
      {&pair, nullptr, "Cannot assign \"nil\" to \"TKindLookup\""},
      {&pair, &base, "Cannot assign \"TAbstractFeatureSetLookup\" to \"TKindLookup\""},
      {&pair, &foreign,
       "Cannot assign \"TKindLookup\" by reference to \"TKindLookup\" because they are not part of the same "
       "featureset!"},
  };
  for (const Case& c : cases) {
    try {
      c.target->AssignByRef(c.source);
      // Reached when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(c.target->Name(), "target");
  }
  EXPECT_THROW(pair.Assign(nullptr), Exception);

  // A source of a derived class is accepted.
  pair.SetFlags(0x0008);
  // The reverse of the second case above: base may take from pair, though pair may not take from
  // base.
  base.AssignByRef(&pair);
  EXPECT_EQ(base.Name(), "target");
  EXPECT_EQ(base.Flags(), 0x0008);
}

TEST(FeatureSetObjectTest, ReferenceListsNeverFreeAndOwningListsBecomeViews) {
  TFontContainer font;
  TOpenTypeFeatureSet* set = &font.GetFeatureSet();
  TFeatureSetObjectList<TAbstractFeatureSetObject> owner(set);
  TAbstractFeatureSetObject* a = owner.Add(std::make_unique<TAbstractFeatureSetObject>(set));
  TAbstractFeatureSetObject* b = owner.Add(std::make_unique<TAbstractFeatureSetObject>(set));
  owner.RebuildIds();
  EXPECT_EQ(b->Id234(), 1);

  {
    TFeatureSetReferenceList<TAbstractFeatureSetObject> refs(set);
    refs.Add(b);
    refs.Add(a);
    refs.AddUnique(a);
    refs.Add(b);
    // The list holds b, a, b: AddUnique skips the second a, while Add accepts a duplicate.
    EXPECT_EQ(refs.Count(), 3);
    refs.RebuildIds();
    // b comes first in refs yet keeps id 1, its position in the owning list.
    EXPECT_EQ(b->Id234(), 1);
    EXPECT_TRUE(refs.RemoveAll(b));
    // Both entries of b are gone, which leaves a.
    EXPECT_EQ(refs.Count(), 1);
    EXPECT_FALSE(refs.RemoveAll(b));
    refs.ReferenceItems();
    EXPECT_EQ(a->RefCount(), 1);
  }  // destroying the view frees nothing (the sanitizer would see it)

  {
    TFeatureSetObjectList<TAbstractFeatureSetObject> view(set);
    view.Add(std::make_unique<TAbstractFeatureSetObject>(set));
    view.AssignItemsByRef(owner);  // frees its own object, then lists a and b
    EXPECT_FALSE(view.OwnsObjects());
    EXPECT_EQ(view.Items(1), b);
    // Must not free a and b, which still belong to owner.
    view.Clear();
  }
  EXPECT_EQ(owner.Count(), 2);
  // Neither the end of refs nor the view has changed the count that ReferenceItems raised.
  EXPECT_EQ(a->RefCount(), 1);

  for (int32_t index : {-1, 2}) EXPECT_FALSE(owner.ValidIndex(index));
  EXPECT_TRUE(owner.ValidIndex(0));
  EXPECT_THROW(owner.Items(2), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
