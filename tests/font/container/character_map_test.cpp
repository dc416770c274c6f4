// The character map: sorted entries that keep their glyphs' code points in
// step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;
using container_test::CodePointsOf;
using container_test::MapOf;
using container_test::TListening;
using container_test::TRecorder;

TEST(CharacterMap, FindGivesTheFirstOfRepeatedEntriesOrTheInsertionPoint) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TCharacterList& map = font.Characters();
  int32_t index = -1;
  EXPECT_FALSE(map.Find(0x41, index));
  EXPECT_EQ(index, 0);

  font.AddCharacter(0x20, 0);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x61, 0);
  font.AddCharacter(0x41, 2);  // a repeat goes before the entry there
  EXPECT_EQ(MapOf(map), (std::vector<int64_t>{0x20, 0x41, 0x41, 0x61}));
  EXPECT_EQ(map.GetItem(1).Glyph(), font.Glyph(2));
  EXPECT_TRUE(map.Find(0x41, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(map.Find(0x42, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(map.Find(0x10, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(map.Add(0x30, 0), 1);
  EXPECT_EQ(CodePointsOf(*font.Glyph(0)), (std::vector<int32_t>{0x20, 0x61, 0x30}));
  EXPECT_THROW(map.Add(0x31, 3), EArgumentOutOfRangeException);
  EXPECT_EQ(map.Count(), 5);

  // RemoveDuplicates keeps the first entry of each code point; the glyph of
  // the freed one loses that code point once.
  EXPECT_TRUE(map.RemoveDuplicates());
  EXPECT_EQ(MapOf(map), (std::vector<int64_t>{0x20, 0x30, 0x41, 0x61}));
  EXPECT_EQ(map.GetItem(2).Glyph(), font.Glyph(2));
  EXPECT_TRUE(CodePointsOf(*font.Glyph(1)).empty());
  EXPECT_FALSE(map.RemoveDuplicates());
}

TEST(CharacterMap, EntriesTakenOutAreParkedUntilTheUpdateEnds) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x42, 1);
  std::vector<std::string> log;
  TRecorder recorder(log);
  TListening listening(font, recorder);

  font.BeginUpdate();
  TCharacterContainer* entry = font.CharacterByCodepoint(0x41);
  ASSERT_NE(entry, nullptr);
  font.RemoveCharacter(entry);
  EXPECT_EQ(entry->Codepoint(), -1);  // parked, still alive
  EXPECT_EQ(CodePointsOf(*font.Glyph(1)), (std::vector<int32_t>{0x42}));
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsPropertyChanged));
  EXPECT_EQ(font.CharacterByCodepoint(0x41), nullptr);
  font.EndUpdate(true);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 1", "end"}));

  // Outside an update each removal runs in an update of its own.
  log.clear();
  font.RemoveCharacter(font.CharacterByCodepoint(0x42));
  EXPECT_TRUE(CodePointsOf(*font.Glyph(1)).empty());
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 1", "end"}));
  EXPECT_FALSE(font.IsUpdating());

  font.BeginUpdate();
  font.AddCharacter(0x43, 0);
  font.AddCharacter(0x44, 0);
  font.AddCharacter(0x45, 1);
  font.EndUpdate(false);
  log.clear();
  TIntegerList codepoints;
  codepoints.AddRange({0x44, 0x50, 0x43});
  font.DeleteCharactersByCodepoint(codepoints);
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x45}));
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 0", "end"}));
}

TEST(CharacterMap, DeletingTheEntriesOfAGlyphNeedsNoUpdate) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.BeginUpdate();
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0xC0, 1);
  font.AddCharacter(0x42, 0);
  font.EndUpdate(false);
  font.DeleteByGlyph(font.Glyph(1));
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x42}));
  EXPECT_EQ(font.Glyph(1)->MapCount(), 0);
  EXPECT_FALSE(font.Glyph(1)->States().Contains(gsPropertyChanged));
  font.Glyph(0)->ClearCodePoints();
  EXPECT_EQ(font.Characters().Count(), 0);

  // Entries of glyphs marked for deletion go with DeleteMarkedGlyphs.
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x42, 0);
  font.BeginUpdate();
  font.Glyph(1)->MarkForDeletion();
  font.DeleteMarkedGlyphs();
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x42}));
  font.EndUpdate(false);
  EXPECT_EQ(font.GlyphCount(), 1);
}

TEST(CharacterMap, CodePointsOfAGlyph) {
  TFontContainer font;
  AddNamedGlyphs(font, 1);
  TGlyphContainer& glyph = *font.Glyph(0);
  EXPECT_EQ(glyph.FirstCodePoint(), -1);
  EXPECT_EQ(glyph.PreferredCodePoint(), -1);
  struct TCase {
    std::vector<int32_t> CodePoints;
    int32_t Preferred;
  };
  const TCase cases[] = {{{0x0D, 0x41}, 0x41},   {{0x0D, 0x09}, 0x09},   {{0x05, 0x03}, 0x05},
                         {{0x09, 0xE001}, 0xE001}, {{0x62, 0x41}, 0x41}, {{0xE001, 0x62, 0x41}, 0x41}};
  for (const TCase& c : cases) {
    glyph.ClearCodePoints();
    TIntegerList list;
    for (const int32_t codepoint : c.CodePoints) list.Add(codepoint);
    font.AddCharacters(list, 0);
    EXPECT_EQ(glyph.FirstCodePoint(), *std::min_element(c.CodePoints.begin(), c.CodePoints.end()));
    EXPECT_EQ(glyph.PreferredCodePoint(), c.Preferred);
  }
  EXPECT_EQ(CodePointsOf(glyph), (std::vector<int32_t>{0x41, 0x62, 0xE001}));  // sorted in place
  EXPECT_TRUE(glyph.IsMapped());
  EXPECT_TRUE(glyph.MappedToUnicodeCodepoint());

  TCharacterRange range;
  font.AddCharacter(0x30, 0);
  glyph.AddCharactersToRange(range);
  ASSERT_EQ(range.Count(), 4);
  EXPECT_EQ(range.Items(0)->Codepoint(), 0x41);
  EXPECT_EQ(range.Items(3)->Codepoint(), 0x30);
}

// The preferred code point is found once after the code points change and
// kept until they change again: through a run of edits (code points added
// below and above it, controls and private-use ones, the preferred one
// taken off, the glyph cleared) it is always the one the rule gives the
// glyph's code points then, and asking it again visits none of them. (A
// glyph may be mapped from all of Unicode, and shaping asks it of every
// glyph a substitution outputs.)
TEST(CharacterMap, ThePreferredCodePointIsFoundOnceAfterEachChange) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  TGlyphContainer& glyph = *font.Glyph(1);
  // The rule on a sorted set: the lowest of 32 or more outside the private
  // use area; else the highest private-use one; else the lowest of NUL,
  // tab, line feed and carriage return; else the highest control.
  const auto rule = [](const std::set<int32_t>& aCodepoints) {
    const auto privateUse = [](int32_t c) { return c >= 0xE000 && c <= 0xF8FF; };
    for (const int32_t c : aCodepoints)
      if (c >= 32 && !privateUse(c)) return c;
    for (auto c = aCodepoints.rbegin(); c != aCodepoints.rend(); ++c)
      if (privateUse(*c)) return *c;
    for (const int32_t c : aCodepoints)
      if (c == 0 || c == 9 || c == 10 || c == 13) return c;
    return aCodepoints.empty() ? -1 : *aCodepoints.rbegin();
  };
  const auto remove = [&font](int32_t aCodepoint) {
    TIntegerList one;
    one.Add(aCodepoint);
    font.DeleteCharactersByCodepoint(one);
  };
  std::mt19937 random(141);
  std::set<int32_t> mapped;
  const int32_t pool[] = {0x00, 0x03, 0x09, 0x0D, 0x1F, 0x20, 0x41, 0x62, 0x3A9, 0xE000, 0xE001, 0xF8FF, 0xF900, 0x1F600};
  for (int step = 0; step < 400; ++step) {
    const int32_t codepoint = pool[random() % std::size(pool)];
    if (step % 97 == 96) {
      glyph.ClearCodePoints();
      mapped.clear();
    } else if (mapped.count(codepoint) != 0) {
      remove(codepoint);
      mapped.erase(codepoint);
    } else {
      font.AddCharacter(codepoint, 1);
      mapped.insert(codepoint);
    }
    ASSERT_EQ(glyph.PreferredCodePoint(), rule(mapped)) << step;
    TWorkMeter work(TWorkMeter::Unbounded());
    for (int again = 0; again < 8; ++again) ASSERT_EQ(glyph.PreferredCodePoint(), rule(mapped)) << step;
    EXPECT_EQ(work.CountOf(wkVisit, TWorkStep::ListSearches), 0) << step;
  }
  // Many code points: found once, visiting each once.
  TIntegerList many;
  for (int32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) many.Add(c);
  font.AddCharacters(many, 1);
  TWorkMeter work(TWorkMeter::Unbounded());
  for (int again = 0; again < 100; ++again) glyph.PreferredCodePoint();
  EXPECT_GE(work.CountOf(wkVisit, TWorkStep::ListSearches), glyph.MapCount());
  EXPECT_LE(work.CountOf(wkVisit, TWorkStep::ListSearches), glyph.MapCount());
}

// The map against a plain model, through a long run of random edits: after
// each, the same entries in the same order at the same addresses (an entry
// never moves however the map grows), and each glyph's code points in the
// same order. Entries taken out stay readable at their old address, and no
// entry made later takes it.
TEST(CharacterMap, RandomEditsKeepOrderAddressesAndTheGlyphsCodePoints) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TCharacterList& map = font.Characters();
  struct TEntry {
    int64_t Codepoint;
    int32_t Glyph;
    const TCharacterContainer* Address;
  };
  std::vector<TEntry> model;
  std::vector<std::vector<int32_t>> codepoints(3);
  bool sorted = true;
  const auto leaveGlyph = [&codepoints](int64_t aCodepoint, int32_t aGlyph) {
    std::vector<int32_t>& list = codepoints[static_cast<size_t>(aGlyph)];
    const auto found = std::find(list.begin(), list.end(), aCodepoint);
    if (aCodepoint >= 0 && found != list.end()) list.erase(found);
  };
  const auto sortModel = [&] {
    if (!sorted) std::stable_sort(model.begin(), model.end(), [](const TEntry& a, const TEntry& b) {
      return a.Codepoint < b.Codepoint;
    });
    sorted = true;
  };
  struct TTakenOut {
    std::unique_ptr<TCharacterContainer> Copy;
    const TCharacterContainer* Address;
    int64_t Codepoint;
    int32_t Glyph;
  };
  std::vector<TTakenOut> takenOut;
  std::set<const TCharacterContainer*> takenOutAddresses;

  constexpr int32_t kCodepoints = 20000;  // some repeats, not many
  std::mt19937 random(20261217);
  const auto below = [&random](int32_t aBound) { return static_cast<int32_t>(random() % static_cast<uint32_t>(aBound)); };
  for (int32_t step = 0; step < 6000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int32_t operation = below(100);
    const int32_t count = static_cast<int32_t>(model.size());
    if (step == 3000) {
      map.Clear();
      for (auto i = model.size(); i-- > 0;) leaveGlyph(model[i].Codepoint, model[i].Glyph);
      model.clear();
      sorted = true;
    } else if (operation < 62 || count == 0) {
      const int64_t codepoint = below(kCodepoints);
      const int32_t glyph = below(3);
      const int32_t index = map.Add(codepoint, glyph);
      int32_t expected = count;
      if (sorted && count > 0 && model.back().Codepoint >= codepoint)
        expected = static_cast<int32_t>(std::lower_bound(model.begin(), model.end(), codepoint,
                                                         [](const TEntry& e, int64_t v) { return e.Codepoint < v; }) -
                                        model.begin());
      ASSERT_EQ(index, expected);
      model.insert(model.begin() + expected, {codepoint, glyph, &map.GetItem(index)});
      ASSERT_EQ(takenOutAddresses.count(&map.GetItem(index)), 0U);
      codepoints[static_cast<size_t>(glyph)].push_back(static_cast<int32_t>(codepoint));
    } else if (operation < 70) {
      const int32_t index = below(count);
      map.Delete(index);
      leaveGlyph(model[static_cast<size_t>(index)].Codepoint, model[static_cast<size_t>(index)].Glyph);
      model.erase(model.begin() + index);
    } else if (operation < 76) {
      // A code point rewritten in place, as an encoding change does.
      const auto index = static_cast<size_t>(below(count));
      const int64_t codepoint = below(kCodepoints);
      map.GetItem(static_cast<int32_t>(index)).ChangeCodepoint(codepoint);
      map.MarkUnsorted();
      if (codepoint != model[index].Codepoint) {
        leaveGlyph(model[index].Codepoint, model[index].Glyph);
        codepoints[static_cast<size_t>(model[index].Glyph)].push_back(static_cast<int32_t>(codepoint));
        model[index].Codepoint = codepoint;
      }
      sorted = false;
    } else if (operation < 86) {
      const int64_t codepoint = below(kCodepoints);
      int32_t index = -1;
      const bool found = map.Find(codepoint, index);
      sortModel();
      const auto expected = std::lower_bound(model.begin(), model.end(), codepoint,
                                             [](const TEntry& e, int64_t v) { return e.Codepoint < v; });
      ASSERT_EQ(index, expected - model.begin());
      ASSERT_EQ(found, expected != model.end() && expected->Codepoint == codepoint);
    } else if (operation < 89) {
      std::vector<bool> marked;
      for (int32_t i = 0; i < count; ++i) {
        marked.push_back(below(100) == 0);
        if (marked.back()) map.GetItem(i).MarkForDeletion();
      }
      map.DeleteMarkedForDeletion();
      for (size_t i = model.size(); i-- > 0;)
        if (marked[i]) {
          leaveGlyph(model[i].Codepoint, model[i].Glyph);
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        }
    } else if (operation < 92) {
      ASSERT_EQ(map.RemoveDuplicates(), [&] {
        sortModel();
        bool removed = false;
        int64_t previous = -1;
        for (size_t i = 0; i < model.size();) {
          if (model[i].Codepoint == previous) {
            leaveGlyph(model[i].Codepoint, model[i].Glyph);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
          } else {
            previous = model[i].Codepoint;
            ++i;
          }
        }
        return removed;
      }());
    } else {
      // Taken out: the copy stands for the code point, the old object reads
      // as it did.
      const auto index = static_cast<size_t>(below(count));
      const TEntry entry = model[index];
      std::unique_ptr<TCharacterContainer> copy = map.Extract(entry.Address);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->Codepoint(), entry.Codepoint);
      EXPECT_EQ(copy->Glyph(), font.Glyph(entry.Glyph));
      EXPECT_EQ(map.Extract(entry.Address), nullptr);
      takenOut.push_back({std::move(copy), entry.Address, entry.Codepoint, entry.Glyph});
      takenOutAddresses.insert(entry.Address);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    }

    ASSERT_EQ(map.Count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < map.Count(); ++i) {
      const TEntry& entry = model[static_cast<size_t>(i)];
      ASSERT_EQ(&map.GetItem(i), entry.Address) << i;
      ASSERT_EQ(map.GetItem(i).Codepoint(), entry.Codepoint) << i;
      ASSERT_EQ(map.GetItem(i).Glyph(), font.Glyph(entry.Glyph)) << i;
    }
    for (int32_t g = 0; g < 3; ++g) ASSERT_EQ(CodePointsOf(*font.Glyph(g)), codepoints[static_cast<size_t>(g)]) << g;
    for (const TTakenOut& taken : takenOut) {
      ASSERT_EQ(taken.Address->Codepoint(), taken.Codepoint);
      ASSERT_EQ(taken.Address->Glyph(), font.Glyph(taken.Glyph));
    }
  }
  EXPECT_GT(map.Count(), 500);  // the map grew through several blocks
  // A copy freed takes its code point from the glyph.
  for (const TTakenOut& taken : takenOut) leaveGlyph(taken.Codepoint, taken.Glyph);
  takenOut.clear();
  for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(CodePointsOf(*font.Glyph(g)), codepoints[static_cast<size_t>(g)]) << g;

  // A copy into another font: the same code points to the same glyph
  // indexes, in the source's order (a sorted copy puts a repeat before its
  // equals: none here).
  TFontContainer other;
  AddNamedGlyphs(other, 3);
  map.RemoveDuplicates();
  other.Characters().Assign(map);
  ASSERT_EQ(MapOf(other.Characters()), MapOf(map));
  for (int32_t i = 0; i < map.Count(); ++i)
    ASSERT_EQ(other.Characters().GetItem(i).Glyph()->GlyphIndex(), map.GetItem(i).Glyph()->GlyphIndex());
}

// Emptying the font frees the whole map at once; each glyph keeps exactly
// the code points of its entries taken out, in its list's order, however
// its code points were added: in order, in runs in order (one for each
// subtable of a cmap), in reverse, at random, with repeats.
TEST(CharacterMap, EmptyingTheFontLeavesTheCodePointsOfEntriesTakenOut) {
  const auto runs = [](int32_t aRuns) {
    std::vector<int32_t> codepoints;
    for (int32_t run = 0; run < aRuns; ++run)
      for (int32_t c = run; c < 3000; c += aRuns) codepoints.push_back(c);
    return codepoints;
  };
  std::vector<int32_t> reversed = runs(1);
  std::reverse(reversed.begin(), reversed.end());
  std::vector<int32_t> shuffled = runs(1);
  shuffled.insert(shuffled.end(), shuffled.begin(), shuffled.begin() + 500);  // repeats
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261217));
  const struct {
    const char* name;
    std::vector<int32_t> codepoints;
  } cases[] = {{"in order", runs(1)}, {"three runs", runs(3)}, {"reversed", reversed}, {"shuffled", shuffled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddNamedGlyphs(font, 3);
    TCharacterList& map = font.Characters();
    for (size_t i = 0; i < c.codepoints.size(); ++i) map.Add(c.codepoints[i], static_cast<int32_t>(i % 5 == 0 ? 2 : 1));
    // Every seventh entry in map order taken out: its copy holds its code
    // point on its glyph.
    std::vector<std::unique_ptr<TCharacterContainer>> takenOut;
    std::vector<std::vector<int32_t>> expected(3);
    std::vector<const TCharacterContainer*> toTake;
    for (int32_t i = 0; i < map.Count(); i += 7) toTake.push_back(&map.GetItem(i));
    std::vector<std::vector<int32_t>> takenCodepoints(3);
    for (const TCharacterContainer* entry : toTake) {
      takenCodepoints[static_cast<size_t>(entry->Glyph()->GlyphIndex())].push_back(
          static_cast<int32_t>(entry->Codepoint()));
      takenOut.push_back(map.Extract(entry));
    }
    // What stays: of each code point, the last occurrences on the glyph's
    // list, as many as entries were taken out.
    for (int32_t g = 0; g < 3; ++g) {
      std::vector<int32_t> list = CodePointsOf(*font.Glyph(g));
      std::vector<int32_t> left = takenCodepoints[static_cast<size_t>(g)];
      std::vector<int32_t> stay;
      for (auto i = list.size(); i-- > 0;) {
        const auto found = std::find(left.begin(), left.end(), list[i]);
        if (found == left.end()) continue;
        left.erase(found);
        stay.push_back(list[i]);
      }
      std::reverse(stay.begin(), stay.end());
      expected[static_cast<size_t>(g)] = stay;
    }
    ASSERT_FALSE(expected[1].empty());
    font.Empty();
    EXPECT_EQ(map.Count(), 0);
    for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(CodePointsOf(*font.Glyph(g)), expected[static_cast<size_t>(g)]) << g;
    takenOut.clear();
    for (int32_t g = 0; g < 3; ++g) EXPECT_TRUE(CodePointsOf(*font.Glyph(g)).empty()) << g;
  }
}

// A heap entry handed to the map is the very object the map holds, and is
// the object handed back when taken out.
TEST(CharacterMap, AnEntryMadeApartIsHeldAsItIs) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  TCharacterList& map = font.Characters();
  map.Add(0x41, 0);
  auto entry = std::make_unique<TCharacterContainer>(0x42, font.Glyph(1));
  TCharacterContainer* address = entry.get();
  EXPECT_EQ(map.Add(std::move(entry)), 1);
  EXPECT_EQ(&map.GetItem(1), address);
  std::unique_ptr<TCharacterContainer> back = map.Extract(address);
  EXPECT_EQ(back.get(), address);
  EXPECT_EQ(CodePointsOf(*font.Glyph(1)), (std::vector<int32_t>{0x42}));
  back.reset();
  EXPECT_TRUE(CodePointsOf(*font.Glyph(1)).empty());
}

// The memory the map takes, as the work meter counts it in every build: a
// copy of a map of many characters (a fallback font maps all of Unicode)
// takes its entries' slots and the lists that point to them, no more, and
// entries freed leave slots that the entries made again take.
TEST(CharacterMap, ACopyTakesItsEntriesAndEntriesMadeAgainTakeFreedSlots) {
  constexpr int32_t kCharacters = 20000;
  constexpr int32_t kAgain = 1000;
  TFontContainer source;
  TFontContainer copy;
  testing_support::MakeManyCharacters(source, copy, kCharacters);
  TCharacterList& map = copy.Characters();
  {
    TWorkMeter work(TWorkMeter::Unbounded());
    map.Assign(source.Characters());
    // An entry's slot, the map's pointer to it and the glyph's code point
    // (its list grows by doubling); an entry made on the heap by itself, or
    // a node of a tree, takes more.
    constexpr int64_t kPerEntry = sizeof(TCharacterContainer) + 2 * sizeof(void*) + 2 * sizeof(int32_t);
    EXPECT_LE(work.Memory(), kCharacters * kPerEntry);
  }
  ASSERT_EQ(map.Count(), kCharacters);
  EXPECT_EQ(copy.Glyph(3)->MapCount(), kCharacters / 3);

  for (int32_t i = kCharacters - kAgain; i < kCharacters; ++i) map.GetItem(i).MarkForDeletion();
  TWorkMeter work(TWorkMeter::Unbounded());
  map.DeleteMarkedForDeletion();
  for (int32_t codepoint = kCharacters - kAgain; codepoint < kCharacters; ++codepoint)
    map.Add(codepoint, 1 + codepoint % 3);
  // The list of free slots, a pointer a slot; a new block would hold more
  // entries than were made again.
  EXPECT_LE(work.Memory(), kAgain * int64_t{sizeof(TCharacterContainer)} / 2);
  EXPECT_EQ(map.Count(), kCharacters);
  EXPECT_EQ(copy.Glyph(1)->MapCount() + copy.Glyph(2)->MapCount() + copy.Glyph(3)->MapCount(), kCharacters);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
