#include "font/variation/object_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// An object that writes its name to a shared log when it is freed.
class TLoggedItem {
 public:
  TLoggedItem(std::string aName, std::string& aLog) : fName(std::move(aName)), fLog(aLog) {}
  ~TLoggedItem() { fLog += fName + " "; }
  TLoggedItem(const TLoggedItem&) = delete;
  TLoggedItem& operator=(const TLoggedItem&) = delete;
  const std::string& Name() const { return fName; }

 private:
  std::string fName;
  std::string& fLog;
};

class OwningObjectList : public ::testing::Test {
 protected:
  void Fill(const std::vector<std::string>& aNames) {
    for (const std::string& name : aNames) fList.Add(std::make_unique<TLoggedItem>(name, fFreed));
  }
  std::string Names() const {
    std::string result;
    for (int32_t i = 0; i < fList.Count(); ++i) result += fList.Items(i).Name() + " ";
    return result;
  }
  std::string fFreed;
  TOwningObjectList<TLoggedItem> fList;
};

TEST_F(OwningObjectList, ReplaceHandsTheOldObjectBackAndMovesNothingElse) {
  Fill({"a", "b", "c"});
  const TLoggedItem* c = &fList.Items(2);
  std::unique_ptr<TLoggedItem> old = fList.Replace(1, std::make_unique<TLoggedItem>("x", fFreed));
  EXPECT_EQ(Names(), "a x c ");
  EXPECT_EQ(old->Name(), "b");
  EXPECT_EQ(&fList.Items(2), c);
  EXPECT_EQ(fFreed, "");
  old.reset();
  EXPECT_EQ(fFreed, "b ");
  EXPECT_THROW(fList.Replace(3, std::make_unique<TLoggedItem>("y", fFreed)), EArgumentOutOfRangeException);
  EXPECT_EQ(Names(), "a x c ");
}

TEST_F(OwningObjectList, DeleteAscendingFreesFromTheLastAsDeletesOneByOneWould) {
  struct TCase {
    std::vector<int32_t> Indexes;
    const char* Left;
    const char* Freed;
  };
  const TCase cases[] = {{{}, "a b c d e ", ""},
                         {{0}, "b c d e ", "a "},
                         {{4}, "a b c d ", "e "},
                         {{1, 3}, "a c e ", "d b "},
                         {{0, 1, 2, 3, 4}, "", "e d c b a "},
                         {{0, 2, 4}, "b d ", "e c a "}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Indexes));
    fList.Clear();
    Fill({"a", "b", "c", "d", "e"});
    fFreed.clear();
    fList.DeleteAscending(c.Indexes);
    EXPECT_EQ(Names(), c.Left);
    EXPECT_EQ(fFreed, c.Freed);
  }
  // Indexes out of order, repeated or outside the list change nothing.
  for (const std::vector<int32_t>& bad : std::vector<std::vector<int32_t>>{{2, 1}, {1, 1}, {0, 5}, {-1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    fList.Clear();
    Fill({"a", "b", "c", "d", "e"});
    fFreed.clear();
    EXPECT_THROW(fList.DeleteAscending(bad), EArgumentOutOfRangeException);
    EXPECT_EQ(Names(), "a b c d e ");
    EXPECT_EQ(fFreed, "");
  }
}

// An object that counts its edits where its list tells it to.
struct TCountedItem {
  void AdoptEditGeneration(TEditGeneration* aGeneration) { Generation = aGeneration; }
  void Edit() const { CountEditIn(Generation); }
  TEditGeneration* Generation = nullptr;
};

// A list's edits move its generation, and the objects it holds count theirs
// there too: not before they are added, in the new list once moved, nowhere
// once handed out. A copy of a list of references counts nowhere.
TEST(EditGeneration, ListsAndTheirObjectsCountWhereTheyAreHeld) {
  TEditGeneration a;
  TEditGeneration b;
  const auto moves = [&](const std::function<void()>& aEdit) {
    const uint64_t beforeA = a.Value();
    const uint64_t beforeB = b.Value();
    aEdit();
    return std::to_string(a.Value() - beforeA) + std::to_string(b.Value() - beforeB);
  };
  auto listA = std::make_unique<TOwningObjectList<TCountedItem>>();
  TOwningObjectList<TCountedItem> listB;
  listA->CountEditsIn(&a);
  listB.CountEditsIn(&b);
  auto created = std::make_unique<TCountedItem>();
  TCountedItem* item = created.get();
  EXPECT_EQ(moves([&] { item->Edit(); }), "00");
  EXPECT_EQ(moves([&] { listA->Add(std::move(created)); }), "10");
  EXPECT_EQ(moves([&] { item->Edit(); }), "10");
  EXPECT_EQ(moves([&] { listB.Add(listA->Extract(0)); }), "11");
  EXPECT_EQ(moves([&] { item->Edit(); }), "01");
  std::unique_ptr<TCountedItem> old;
  EXPECT_EQ(moves([&] { old = listB.Replace(0, std::make_unique<TCountedItem>()); }), "01");
  EXPECT_EQ(moves([&] { old->Edit(); }), "00");
  EXPECT_EQ(moves([&] { listB.Items(0).Edit(); }), "01");
  // A list handed a generation later hands it to what it holds.
  const TCountedItem& handedOut = listA->Add(std::move(old));
  EXPECT_EQ(moves([&] { handedOut.Edit(); }), "10");
  EXPECT_EQ(moves([&] { listA->CountEditsIn(&b); }), "00");
  EXPECT_EQ(moves([&] { handedOut.Edit(); }), "01");
  // Destroying is no edit.
  EXPECT_EQ(moves([&] { listA.reset(); }), "00");

  TObjectRefList<TCountedItem> refs;
  refs.CountEditsIn(&a);
  EXPECT_EQ(moves([&] { refs.Add(&listB.Items(0)); }), "10");
  TObjectRefList<TCountedItem> copy(refs);
  EXPECT_EQ(moves([&] { copy.Add(&listB.Items(0)); }), "00");
  EXPECT_EQ(moves([&] { refs = copy; }), "10");
  EXPECT_EQ(moves([&] { copy = refs; }), "00");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
