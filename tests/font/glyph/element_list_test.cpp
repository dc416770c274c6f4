/*
 * Exercises the list of paths and components that makes up a glyph's outline. The fixture tests
 * use a list without an outline and count its change notices while elements are added, moved and
 * deleted. The others build small fonts whose glyphs place one another, and check copying,
 * streams, name lookup, flattening, decomposing, boxes and repairs. Stream tests write, rewind and
 * read back, sometimes patching the bytes in between. Several tests space their squares 20 units
 * apart, so the x of the first point tells which path is which.
 */
#include "font/glyph/element_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;
using outline_test::TTestFont;

// A list without an outline that counts its change notices.
class ElementList : public ::testing::Test {
 protected:
  TOutlineElements fList{nullptr};
  int fNotices = 0;

  void SetUp() override {
    // The callback is set before a test adds its first element, so the count includes the
    // additions the test makes itself. A test that wants a fresh count sets fNotices back to 0.
    fList.SetOnChange([this](TOutlineElements*) { ++fNotices; });
  }
};

TEST_F(ElementList, NotifiesOncePerElementAddedOrRemovedButNotForMoves) {
  fList.AddPath(Square(0, 0, 10));
  fList.AddComponent();
  fList.InsertPath(0, bcCubicCFF);
  EXPECT_EQ(fNotices, 3);
  // Exchange alone reorders silently, so code that calls it directly gets no notice from the list.
  fList.Exchange(0, 1);
  EXPECT_EQ(fNotices, 3);
  fList.MoveEx(0, 2);  // the reordering operation notifies once itself
  EXPECT_EQ(fNotices, 4);
  // Extract takes the element out without destroying it. Ownership passes to the caller, hence the
  // delete.
  delete fList.Extract(0);
  EXPECT_EQ(fNotices, 5);
  fList.Clear();
  // Two elements were left, and Clear reports each one: 5 + 2 = 7.
  EXPECT_EQ(fNotices, 7);

  fList.AddPath(Square(0, 0, 10));
  fNotices = 0;
  fList.ClearComponents();  // nothing of that kind
  EXPECT_EQ(fNotices, 0);
}

TEST_F(ElementList, DerivedListsFollowTheOrderAtTheirNextRead) {
  TOutlinePath* first = fList.AddPath(Square(0, 0, 10));
  TOutlineComponent* component = fList.AddComponent();
  TOutlinePath* second = fList.AddPath(Square(20, 0, 10));
  // Reading the derived list here matters: it is built for the old order first, so the reads after
  // MoveEx show that the move makes it out of date.
  ASSERT_EQ(fList.OutlineContours().Count(), 2);
  // The entries point to the elements' own contours and members, not to copies.
  EXPECT_EQ(fList.OutlineContours()[0], &first->Contour());
  EXPECT_EQ(fList.OutlineComponents()[0], &component->Component());
  fList.MoveEx(2, 0);
  EXPECT_EQ(fList.OutlineContours()[0], &second->Contour());
  EXPECT_EQ(fList.OutlineContours()[1], &first->Contour());
}

TEST_F(ElementList, GetNodeNumbersThePointsOfThePathsOnly) {
  fList.AddComponent();
  fList.AddPath(MakeContour({{1, 1}, {2, 2}, {3, 3}}));
  TTrueTypePoint* node = nullptr;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fList.GetNode(i, node));
    EXPECT_EQ(node->Coordinate.X, i + 1);
  }
  // A number past the last point is an ordinary "no" that also sets node to null, while a negative
  // one counts as a misuse and throws.
  EXPECT_FALSE(fList.GetNode(3, node));
  EXPECT_EQ(node, nullptr);
  EXPECT_THROW(fList.GetNode(-1, node), EArgumentOutOfRangeException);

  // This form takes an element index and a point index within that element. Here element 0 is the
  // component, and the path's three points end at index 2.
  EXPECT_TRUE(fList.GetNode(1, 2, node));
  EXPECT_FALSE(fList.GetNode(0, 0, node));  // a component
  EXPECT_FALSE(fList.GetNode(1, 3, node));
  EXPECT_FALSE(fList.GetNode(TPointSelectionItem{5, 0}, node));

  // The numbering follows the contour's first point: A B C D from C on.
  TContour& ring = fList.AddPath(MakeContour({{10, 0}, {11, 0}, {12, 0}, {13, 0}}))->Contour();
  ring.SetFirstPoint(2);
  std::vector<double> xs;
  // The first path uses up the numbers 0 to 2, so the ring's points run from 3 to 6.
  for (int i = 3; i < 7; ++i) {
    ASSERT_TRUE(fList.GetNode(i, node));
    xs.push_back(node->Coordinate.X);
  }
  EXPECT_EQ(xs, (std::vector<double>{12, 13, 10, 11}));
}

TEST_F(ElementList, MarksSelectionsAndDeletions) {
  for (int i = 0; i < 4; ++i) fList.AddPath(Square(i * 20, 0, 10));
  fList.Element(1)->MarkSelected();
  fList.Element(3)->MarkSelected();
  TElementSelection selection;
  selection.Add(99);
  // UpdateSelection replaces what the selection held, so the stale 99 disappears and the indexes
  // of the marked elements remain.
  fList.UpdateSelection(selection);
  EXPECT_EQ(selection.Items(), (std::vector<int32_t>{1, 3}));
  selection.Add(42);  // an invalid index is not counted
  EXPECT_EQ(fList.SelectionInfo(selection).SelectedContours, 2);

  TElementSelection doomed;
  doomed.AddSelection(0);
  doomed.AddSelection(2);
  fList.DeleteElements(doomed);
  ASSERT_EQ(fList.Count(), 2);
  // Elements 0 and 2 are gone, so the square at x = 20 moves up to index 0. It had been marked as
  // selected before, which is what the next check relies on.
  EXPECT_EQ(fList.OutlineContours()[0]->Get(0)->Coordinate.X, 20);
  EXPECT_TRUE(fList.Element(0)->Selected() == false);  // the marks were cleared first
  doomed.Clear();
  doomed.Add(5);
  // Unlike SelectionInfo, which skips an invalid index, deleting refuses one: only elements 0 and
  // 1 exist.
  EXPECT_THROW(fList.DeleteElements(doomed), EArgumentOutOfRangeException);
}

TEST_F(ElementList, RevertIndexesRestoreAnEarlierOrder) {
  for (int i = 0; i < 3; ++i) fList.AddPath(Square(i * 20, 0, 10));
  // Stamps each element with its present position, 0, 1 and 2. The stamps then travel with the
  // elements when they are moved.
  fList.ForceValidIndexes();
  TMemoryStream indexes;
  fList.MoveEx(0, 2);
  fList.SaveIndexesToStream(indexes);  // the stamps of before the move: 1, 2, 0
  // Stamps the moved order afresh, so the earlier order is now known to the stream alone.
  // Restoring must take it from there and not from the elements.
  fList.ForceValidIndexes();
  indexes.SetPosition(0);
  fList.RestoreIndexesFromStream(indexes);
  std::vector<double> xs;
  for (const TContour* c : fList.OutlineContours()) xs.push_back(c->Get(0)->Coordinate.X);
  EXPECT_EQ(xs, (std::vector<double>{0, 20, 40}));
}

TEST(ElementListFont, AddElementNeverLetsAGlyphContainItself) {
  // g1 places g2, g2 places g3; g0 is independent.
  TTestFont font(4);
  font.AddComponent(1, 2);
  font.AddComponent(2, 3);
  TOutlineElements& target = font.Elements(3);

  TOutlineElements source(nullptr);
  // Builds the candidates in a list that belongs to no glyph, so the refusals below come from the
  // target's AddElement and not from setting up the component.
  auto refer = [&](int32_t aGlyph) -> TOutlineComponent& {
    TOutlineComponent* c = source.AddComponent();
    c->Component().ConnectGlyph(font.Glyph(aGlyph));
    return *c;
  };
  EXPECT_EQ(target.AddElement(refer(3)), nullptr);  // its own glyph
  EXPECT_EQ(target.AddElement(refer(1)), nullptr);  // contains g3 two levels down
  EXPECT_EQ(target.AddElement(refer(2)), nullptr);
  TOutlineComponent& fine = refer(0);
  fine.MarkSelected();
  fine.Component().offsetX = 12;
  // AddElement stores a copy and returns it, or null when it refuses. The refused calls before
  // this one added nothing.
  TOutlineElement* added = target.AddElement(fine);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->Selected());  // AddElement keeps the flags
  EXPECT_EQ(added->AsComponent()->Component().GetGlyph(), font.Glyph(0));
  EXPECT_EQ(added->AsComponent()->Component().offsetX, 12);

  // A glyph name the target font lacks adds nothing either.
  TTestFont other(1);
  other.Glyph(0)->SetName("zz");
  TOutlineComponent* foreign = source.AddComponent();
  foreign->Component().ConnectGlyph(other.Glyph(0));
  EXPECT_EQ(target.AddElement(*foreign), nullptr);

  // Names are compared exactly.
  font.Glyph(0)->SetName("a");
  // The search goes by the name of the glyph a component places and returns the element's index,
  // or -1 if there is none. The target holds one component, so first and last agree.
  EXPECT_EQ(target.FindFirst("a"), 0);
  EXPECT_EQ(target.FindFirst("A"), -1);
  EXPECT_EQ(target.FindLast("a"), 0);
}

TEST(ElementListFont, AssignKeepsReferencesButNotFlags) {
  TTestFont font(2);
  TOutlineElements& source = font.Elements(1);
  source.AddPath(Square(0, 0, 10))->MarkSelected();
  font.AddComponent(1, 0, 5, 6).OppositeDirection = true;
  TOutlineElements copy(nullptr);
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_FALSE(copy.Element(0)->Selected());
  const TCompositeMember& member = copy.Element(1)->AsComponent()->Component();
  // The copy has no outline of its own, yet its component still refers to the glyph of the
  // source's font.
  EXPECT_EQ(member.GetGlyph(), font.Glyph(0));
  EXPECT_TRUE(member.OppositeDirection);
  const int before = copy.Count();
  // Adding a list to itself must do nothing; otherwise it would grow while it is being read.
  copy.AddElements(copy);
  EXPECT_EQ(copy.Count(), before);
}

TEST(ElementListFont, ElementStreamCopiesAnOutlineAndDropsUnknownGlyphs) {
  TTestFont font(3);
  TOutlineElements& source = font.Elements(2);
  source.AddPath(MakeContour({{0, 0}, {50, 100, false}, {100, 0}}));
  source.AddPath(MakeContour({{0, 0}, {10, 10, false}, {20, 10, false}, {30, 0}}, bcCubicCFF))
      ->Contour()
      .SetClosed(false);
  font.AddComponent(2, 1, 10, -20).xScale = 0.5;
  TMemoryStream stream;
  source.SaveToStreamEx(stream);
  // One more component record whose glyph index is past the glyph count.
  TCompositeMember stray;
  stray.GlyphIndexOrg = 7;
  stream.SetPosition(0);
  // The stream opens with the element count, followed by one kind byte and the data for each
  // element. The count is raised from 3 to 4 in place, and the extra record then goes at the end.
  WriteInt32(stream, 4);
  stream.Seek(0, soEnd);
  WriteUInt8(stream, etComponent);
  stray.SaveToStreamEx(stream);

  stream.SetPosition(0);
  TOutlineElements& target = font.Elements(0);
  target.LoadFromStreamEx(stream);
  // The record with glyph index 7 is read and dropped without an error, since the font has three
  // glyphs. The elements around it are unaffected.
  ASSERT_EQ(target.Count(), 3);
  EXPECT_EQ(PointsOf(target.Element(0)->AsPath()->Contour()), "(0,0) (50,100)' (100,0)");
  const TContour& cubic = target.Element(1)->AsPath()->Contour();
  EXPECT_EQ(cubic.BezierCurve(), bcCubicCFF);
  EXPECT_FALSE(cubic.Closed());
  const TCompositeMember& member = target.Element(2)->AsComponent()->Component();
  EXPECT_EQ(member.GetGlyph(), font.Glyph(1));
  EXPECT_EQ(member.xScale, 0.5);
  EXPECT_EQ(member.offsetY, -20);

  TMemoryStream empty;
  WriteInt32(empty, 0);
  empty.SetPosition(0);
  target.LoadFromStreamEx(empty);
  // An empty stream empties the list, so loading replaces the old elements instead of adding to
  // them.
  EXPECT_EQ(target.Count(), 0);
}

TEST(ElementListFont, StreamsRefuseBadKindsAndCounts) {
  TTestFont font(1);
  TMemoryStream stream;
  WriteInt32(stream, 2);
  WriteUInt8(stream, etPath);
  Square(0, 0, 1)->SaveToProjectStream(stream);
  // The count promises two elements, but the second kind byte is neither etPath nor etComponent.
  // The valid path in front of it shows what happens to elements already read.
  WriteUInt8(stream, 7);
  stream.SetPosition(0);
  TOutlineElements& list = font.Elements(0);
  try {
    list.LoadFromStreamEx(stream);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Unexpected element type");
  }
  EXPECT_EQ(list.Count(), 1);  // what was read before stays

  TMemoryStream huge;
  WriteInt32(huge, 1000000);
  huge.SetPosition(0);
  // A count of a million with no data behind it has to fail with an exception.
  EXPECT_THROW(list.LoadFromStreamEx(huge), FontException);
}

TEST(ElementListFont, UniversalStreamMovesElementsBetweenFontsByName) {
  TTestFont from(3);
  from.Elements(2).AddPath(Square(0, 0, 10));
  from.AddComponent(2, 1, 3, 4);
  from.AddComponent(2, 0);
  TMemoryStream stream;
  from.Elements(2).SaveToStreamUniversal(stream);

  TTestFont to(2);
  to.Glyph(0)->SetName("g1");  // g0 of the source font is missing here
  to.Glyph(1)->SetName("other");
  stream.SetPosition(0);
  to.Elements(1).LoadFromStreamUniversal(stream);
  // The path and the component for "g1" arrive. The one for "g0" finds no glyph of that name and
  // is left out.
  ASSERT_EQ(to.Elements(1).Count(), 2);
  const TCompositeMember& member = to.Elements(1).Element(1)->AsComponent()->Component();
  // The name decides, not the index: "g1" was glyph 1 in the source font and is glyph 0 here, and
  // GlyphIndexOrg is rewritten to match.
  EXPECT_EQ(member.GetGlyph(), to.Glyph(0));
  EXPECT_EQ(member.GlyphIndexOrg, 0);
  EXPECT_EQ(member.offsetX, 3);

  // AssignUniversal across fonts goes by name as well.
  to.Elements(0).AssignUniversal(from.Elements(2));
  EXPECT_EQ(to.Elements(0).Count(), 1);  // the path; g1 would contain itself, g0 is missing
}

TEST(ElementListFont, UfoLinesUseRoundedPointsAndTheInvariantNumberFormat) {
  TTestFont font(2);
  font.Glyph(0)->SetName("a&b");
  TOutlineElements& list = font.Elements(1);
  TContour& open = list.AddPath(MakeContour({{0.5, 1.5}, {10, 10}, {20, 20, false}, {30, 10}}))->Contour();
  open.SetClosed(false);
  list.AddPath(MakeContour({{0, 0}, {5, 5, false}, {10, 0}, {10, -10}}, bcCubicCFF));
  TCompositeMember& identity = font.AddComponent(1, 0);
  TCompositeMember& scaled = font.AddComponent(1, 0, 10.5, -3);
  scaled.xScale = 0.5;
  scaled.scale01 = 0.25;
  TStringList lines;
  for (const TOutlineElement* e : list) e->ExportToUFO(lines);
  // Halves round to even, so 0.5 becomes 0, 1.5 becomes 2 and the offset 10.5 becomes 10, while
  // scales keep their fraction. An open contour begins with "move"; in a closed one the first
  // point takes the type of the segment that leads back to it. Control points have no type, the
  // ampersand in the name is escaped, and attributes with default values are left out.
  const std::vector<std::string> expected = {
      "    <contour>",
      "      <point x=\"0\" y=\"2\" type=\"move\"/>",
      "      <point x=\"10\" y=\"10\" type=\"line\"/>",
      "      <point x=\"20\" y=\"20\"/>",
      "      <point x=\"30\" y=\"10\" type=\"qcurve\"/>",
      "    </contour>",
      "    <contour>",
      "      <point x=\"0\" y=\"0\" type=\"line\"/>",
      "      <point x=\"5\" y=\"5\"/>",
      "      <point x=\"10\" y=\"0\" type=\"curve\"/>",
      "      <point x=\"10\" y=\"-10\" type=\"line\"/>",
      "    </contour>",
      "  <component base=\"a&amp;b\"/>",
      "  <component base=\"a&amp;b\" xScale=\"0.5\" xyScale=\"0.25\" xOffset=\"10\" yOffset=\"-3\"/>",
  };
  // This has to stop the test when the counts differ, because the loop below indexes expected by
  // the number of lines produced.
  ASSERT_EQ(lines.Count(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < lines.Count(); ++i) EXPECT_EQ(lines[i], expected[static_cast<size_t>(i)]);
  (void)identity;
}

TEST(ElementListFont, ComponentElementsAskTheirGlyph) {
  TTestFont font(4);
  font.Elements(1).AddPath(Square(0, 0, 10));
  TCompositeMember& toEmpty = font.AddComponent(3, 0);
  TCompositeMember& toOutline = font.AddComponent(3, 1);
  TOutlineElements& list = font.Elements(3);
  // A component is empty when the glyph it places has no outline, but that doesn't make it
  // invalid. Without a glyph it is the other way round: invalid and not empty.
  EXPECT_TRUE(list.Element(0)->IsEmpty());
  EXPECT_FALSE(list.Element(1)->IsEmpty());
  EXPECT_FALSE(list.Element(0)->IsInvalid());
  TOutlineComponent* unbound = list.AddComponent();
  EXPECT_TRUE(unbound->IsInvalid());
  EXPECT_FALSE(unbound->IsEmpty());
  TOutlinePath* empty = list.AddPath(bcQuadraticTTF);
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->IsInvalid());
  // Elements of different kinds never match, whichever of the two is asked.
  EXPECT_FALSE(empty->CompatibleBasic(*list.Element(0)));
  EXPECT_FALSE(list.Element(0)->CompatibleBasic(*empty));
  EXPECT_TRUE(list.Element(1)->CompatibleBasic(*list.Element(1)));
  // Removes the component without a glyph and the path without points, which also ends the life of
  // unbound and empty. The component of the empty glyph is valid and stays.
  list.DeleteInvalidElements();
  EXPECT_EQ(list.Count(), 2);

  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  list.Element(0)->ChangeContourDirection();
  list.Element(0)->ChangeContourDirection();
  // Two turns cancel out, but each of them sends its own notice.
  EXPECT_FALSE(toEmpty.OppositeDirection);
  EXPECT_EQ(notices, 2);
  toOutline.offsetX = 100;
  EXPECT_EQ(list.Element(1)->VisualBoundingBox(), DoubleRect(100, 0, 110, 10));
}

TEST(ElementListFont, FlatteningResolvesChainsIntoOneLevel) {
  // g0 places g1 (moved by 100), g1 places g2 (scaled by 2), g2 holds a path.
  TTestFont font(3);
  font.Elements(2).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 2).xScale = 2;
  font.AddComponent(0, 1, 100, 0);
  TOutlineElements flat(nullptr);
  font.Elements(0).AddFlattened(flat, IdentityMatrix());
  ASSERT_EQ(flat.Count(), 1);
  // Both steps are folded into one member that places g2 directly. The scale of 2 is the inner
  // one, so the outer offset stays 100 and isn't doubled.
  const TCompositeMember& member = flat.Element(0)->AsComponent()->Component();
  EXPECT_EQ(member.GetGlyph(), font.Glyph(2));
  EXPECT_EQ(member.xScale, 2);
  EXPECT_EQ(member.offsetX, 100);
  EXPECT_FALSE(member.OppositeDirection);

  // A path of the middle glyph comes along, moved by the outer member.
  font.Elements(1).AddPath(Square(1, 1, 1));
  TOutlineElements flat2(nullptr);
  font.Elements(0).AddFlattened(flat2, IdentityMatrix());
  ASSERT_EQ(flat2.Count(), 2);
  // The middle glyph's path is only shifted, (1,1) to (101,1): the scale of 2 belongs to the
  // component beside it and not to g1 itself.
  EXPECT_EQ(PointsOf(flat2.Element(1)->AsPath()->Contour()), "(101,1) (101,2) (102,2) (102,1)");
}

TEST(ElementListFont, DecomposingReplacesComponentsByTheirGlyphsContours) {
  TTestFont font(3);
  font.Elements(1).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0);  // g1: a path and a component (of an empty glyph)
  TOutlineElements& list = font.Elements(2);
  list.AddPath(Square(50, 50, 5));
  font.AddComponent(2, 1, 100, 0);
  list.AddPath(Square(70, 70, 5));

  TOutlineElements decomposed(nullptr);
  list.Decompose(decomposed);
  // Decompose goes all the way down and keeps the order, so g1's contour stands where its
  // component was. The component of the empty glyph contributes nothing.
  ASSERT_EQ(decomposed.Count(), 3);
  EXPECT_EQ(PointsOf(decomposed.Element(1)->AsPath()->Contour()), "(100,0) (100,10) (110,10) (110,0)");

  TElementSelection selection;
  selection.AddSelection(1);
  // This form resolves one level only and appends the result, so g1's own component survives as a
  // component and takes over the offset of 100.
  list.DecomposeSelectedComponents(selection);
  ASSERT_EQ(list.Count(), 4);  // two paths, then g1's path and component, selected
  EXPECT_NE(list.Element(2)->AsPath(), nullptr);
  EXPECT_NE(list.Element(3)->AsComponent(), nullptr);
  EXPECT_TRUE(list.Element(2)->Selected() && list.Element(3)->Selected());
  EXPECT_EQ(list.Element(3)->AsComponent()->Component().offsetX, 100);

  list.DecomposeElement(0);  // the first path moves behind the others
  EXPECT_EQ(PointsOf(list.Element(3)->AsPath()->Contour()), "(50,50) (50,55) (55,55) (55,50)");
}

TEST(ElementListFont, BoxesUseTheReferencedContours) {
  TTestFont font(2);
  font.Elements(0).AddPath(MakeContour({{0, 0}, {50, 100, false}, {100, 0}}));
  TOutlineElements& list = font.Elements(1);
  TBoundingRects plain = font.Elements(0).CalcBoundings(0);
  EXPECT_EQ(plain.BoundingBoxPoint, DoubleRect(0, 0, 100, 100));
  // The point box includes the control point at y = 100, while the curve itself reaches half that
  // height: 0.5 * 100 = 50. The on-curve box is flat because both end points lie at y = 0.
  EXPECT_EQ(plain.BoundingBoxInk, DoubleRect(0, 0, 100, 50));  // the curve's top is at t = 0.5
  EXPECT_EQ(plain.BoundingBoxOn, DoubleRect(0, 0, 100, 0));
  EXPECT_EQ(plain.BoundingBoxRevSlanted, plain.BoundingBoxInk);

  TCompositeMember& member = font.AddComponent(1, 0, 10, 0);
  member.yScale = 2;
  const TBoundingRects boxes = list.CalcBoundings(0);
  // The member's scale and offset apply to each box: y doubles, from 100 to 200 for the points and
  // from 50 to 100 for the ink, and x moves by 10.
  EXPECT_EQ(boxes.BoundingBoxPoint, DoubleRect(10, 0, 110, 200));
  EXPECT_EQ(boxes.BoundingBoxInk, DoubleRect(10, 0, 110, 100));
}

TEST(ElementListFont, PointMatchedComponentsBecomeOffsetComponents) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(5, 5, 10));  // the placed glyph: (5,5) is its point 0
  TOutlineElements& list = font.Elements(2);
  list.AddPath(MakeContour({{0, 0}, {0, 300}, {400, 300}}));
  TCompositeMember& matched = font.AddComponent(2, 0);
  matched.AreXYValues = false;
  matched.Match1 = 2;  // (400, 300)
  matched.Match2 = 0;
  TCompositeMember& beyond = font.AddComponent(2, 0, 7, 8);
  beyond.AreXYValues = false;
  beyond.Match1 = 200;  // no such point: the offset stays
  // For the first member the offsets become 400 - 5 = 395 and 300 - 5 = 295. Either way
  // AreXYValues is true afterwards, so no member is left placed by points, even if its point
  // doesn't exist.
  list.FixAllNotAreXYValues();
  EXPECT_TRUE(matched.AreXYValues);
  EXPECT_EQ(matched.offsetX, 395);
  EXPECT_EQ(matched.offsetY, 295);
  EXPECT_TRUE(beyond.AreXYValues);
  EXPECT_EQ(beyond.offsetX, 7);
  EXPECT_EQ(beyond.offsetY, 8);
}

TEST(ElementListFont, ComponentRepairs) {
  TTestFont font(3);
  font.Elements(1).AddPath(Square(0, 0, 10));
  TOutlineElements& list = font.Elements(2);
  font.AddComponent(2, 1, 5, 5);
  font.AddComponent(2, 0);             // an empty glyph
  font.AddComponent(2, 1, 5, 5);       // a duplicate of the first
  font.AddComponent(2, 1).scale10 = 2.5;  // not storable: decomposed
  TElementSelection selection;
  EXPECT_TRUE(list.CheckDuplicateComponents(selection));
  // Only the later copy is reported, so deleting the selected elements would keep the first
  // placement.
  EXPECT_EQ(selection.Items(), (std::vector<int32_t>{2}));
  // The selection is refilled, not added to. TrueType stores component scales from -2 to just
  // below 2, which leaves out the 2.5.
  EXPECT_TRUE(list.CheckScaledComponents(&selection));
  EXPECT_EQ(selection.Items(), (std::vector<int32_t>{3}));
  EXPECT_TRUE(list.RemoveDuplicateComponents());
  // Drops the component of the empty glyph and turns the scaled one into a path. Together with the
  // duplicate removed before, four elements become two.
  EXPECT_TRUE(list.ForceSupportedComponents());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_NE(list.Element(0)->AsComponent(), nullptr);
  EXPECT_NE(list.Element(1)->AsPath(), nullptr);
  // A second run finds nothing left to repair and says so, which lets a caller tell whether the
  // list was changed.
  EXPECT_FALSE(list.ForceSupportedComponents());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
