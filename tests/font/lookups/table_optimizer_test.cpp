#include "font/lookups/io/table_optimizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/layout/context/coverage_table.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "runtime/settings/application_settings.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Sets the packing setting for one test and restores it.
class PackingScope {
 public:
  explicit PackingScope(bool aOn) : fSaved(AppSettings().FontExportCompressOTLF) {
    AppSettings().FontExportCompressOTLF = aOn;
  }
  ~PackingScope() { AppSettings().FontExportCompressOTLF = fSaved; }

 private:
  bool fSaved;
};

TOpenTypeCoverageTable Coverage(std::initializer_list<GlyphID> aGlyphs) {
  TOpenTypeCoverageTable table(nullptr);
  for (GlyphID glyph : aGlyphs) table.Add(glyph);
  return table;
}

uint16_t WordAt(TMemoryStream& aStream, int64_t aPosition) {
  aStream.SetPosition(aPosition);
  return ReadUInt16BE(aStream);
}

// Two "subtables" of one offset field each, at 4 and 6, behind a 4-byte
// header; each points to a coverage.
void WriteTwoSubtables(TTableOptimizer& aOptimizer, TMemoryStream& aDest, const TOpenTypeCoverageTable& aFirst,
                       const TOpenTypeCoverageTable& aSecond) {
  WriteUInt32BE(aDest, 0xDEADBEEF);
  aOptimizer.SetSubOffset(4);
  aOptimizer.OptStoreInstantCoverage(aDest, aFirst);
  aOptimizer.SetSubOffset(6);
  WriteUInt16BE(aDest, aOptimizer.OptStoreCoverage(aDest, aDest.Position(), ofuint16, aSecond));
}

TEST(TableOptimizer, EqualCoveragesAreSharedOnlyWhilePacking) {
  for (const bool packing : {false, true}) {
    PackingScope scope(packing);
    TMemoryStream dest;
    TTableOptimizer optimizer(dest, 0);
    WriteTwoSubtables(optimizer, dest, Coverage({7}), Coverage({7}));
    optimizer.ProcessAll(dest, 0);
    EXPECT_EQ(dest.Position(), dest.Size());
    EXPECT_EQ(WordAt(dest, 4), 4);  // the first coverage at 8
    if (packing) {
      EXPECT_EQ(dest.Size(), 14);
      EXPECT_EQ(WordAt(dest, 6), 2);  // the same bytes at 8
    } else {
      EXPECT_EQ(dest.Size(), 20);
      EXPECT_EQ(WordAt(dest, 6), 8);
      EXPECT_EQ(WordAt(dest, 18), 7);
    }
    EXPECT_EQ(WordAt(dest, 12), 7);
  }
}

TEST(TableOptimizer, PackingOverlapsAPieceWithTheTailOfTheLastOne) {
  PackingScope scope(true);
  TMemoryStream dest;
  TTableOptimizer optimizer(dest, 0);
  // Format 1, 14 bytes ending 00 01 00 03; then format 1, 10 bytes starting
  // 00 01 00 03. The larger is placed first.
  WriteTwoSubtables(optimizer, dest, Coverage({50, 60, 70}), Coverage({100, 200, 300, 1, 3}));
  optimizer.ProcessAll(dest, 0);
  EXPECT_EQ(dest.Size(), 8 + 14 + 6);
  EXPECT_EQ(WordAt(dest, 6), 8 - 6);
  EXPECT_EQ(WordAt(dest, 4), 8 + 10 - 4);
  EXPECT_EQ(WordAt(dest, 18), 1);
  EXPECT_EQ(WordAt(dest, 20), 3);
  EXPECT_EQ(WordAt(dest, 22), 50);
}

TEST(TableOptimizer, PackingPrefersTheLargerPieceOnTies) {
  PackingScope scope(true);
  TMemoryStream dest;
  TTableOptimizer optimizer(dest, 0);
  TOTClassDef classes;
  classes.AddSingle(1, 3);
  optimizer.OptStoreVariationIndex(dest, 0, ofuint16, 1, 2);
  optimizer.OptStoreClassDefinition(dest, 2, ofuint16, classes);
  optimizer.OptStoreVariationIndex(dest, 4, ofuint16, 1, 2);
  dest.SetSize(6);
  dest.Seek(0, soEnd);
  optimizer.ProcessAll(dest, 0);
  // The 8-byte class definition (00 01 00 03 00 01 00 01) first; the first
  // variation index (00 01 00 02 80 00) overlaps its last two bytes, and the
  // second lies inside the first.
  EXPECT_EQ(WordAt(dest, 2), 6);
  EXPECT_EQ(WordAt(dest, 0), 12);
  EXPECT_EQ(WordAt(dest, 4), 12);
  EXPECT_EQ(dest.Size(), 18);
  EXPECT_EQ(WordAt(dest, 16), 0x8000);
}

TEST(TableOptimizer, OffsetsOutsideTheirFieldRaise) {
  for (const bool packing : {false, true}) {
    PackingScope scope(packing);
    TMemoryStream dest;
    dest.SetSize(65536);
    TTableOptimizer optimizer(dest, 0);
    optimizer.OptStoreCoverage(dest, 0, ofuint16, Coverage({1}));
    optimizer.OptStoreCoverage(dest, 2, ofuint32, Coverage({1}));
    std::string expected = "TTableOptimizerBase Offset out of ofuint16 bounds (65536)!";
    if (!packing)
      expected +=
          " Do consider enabling Optimize storage of OpenType layout features from the Options dialog, and then try "
          "again.";
    try {
      optimizer.ProcessAll(dest, 0);
      FAIL() << "no exception";
    } catch (const TableOptimizerOffsetException& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
  // A 32-bit field takes it; one measured from a start behind the piece
  // does not.
  TMemoryStream dest;
  dest.SetSize(65536);
  TTableOptimizer optimizer(dest, 0);
  optimizer.OptStoreCoverage(dest, 0, ofuint32, Coverage({1}));
  optimizer.SetSubOffset(70000);
  optimizer.OptStoreCoverage(dest, 4, ofuint32, Coverage({2}));
  EXPECT_THROW(optimizer.ProcessAll(dest, 0), TableOptimizerOffsetException);
  dest.SetPosition(0);
  EXPECT_EQ(ReadUInt32BE(dest), 65536u);
}

TEST(TableOptimizer, MeasuringNeverRaises) {
  PackingScope scope(false);
  TOpenTypeCoverageTable big(nullptr);
  for (int32_t glyph = 0; glyph < 80000; glyph += 2) big.Add(static_cast<GlyphID>(glyph));
  TMemoryStream caller;
  TTableOptimizer optimizer;
  optimizer.OptStoreCoverage(caller, 0, ofuint16, big);
  optimizer.OptStoreCoverage(caller, 2, ofuint16, Coverage({7}));
  int64_t size = 0;
  EXPECT_NO_THROW(size = optimizer.StreamSize());
  EXPECT_EQ(size, 4 + 2 * 40000 + 6);
  EXPECT_FALSE(optimizer.DummyMode());
  EXPECT_EQ(caller.Size(), 0);
}

TEST(TableOptimizer, StoreCallsCheckTheStream) {
  TMemoryStream dest;
  TMemoryStream other;
  TTableOptimizer optimizer(dest, 0);
  try {
    optimizer.OptStoreCoverage(other, 0, ofuint16, Coverage({1}));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TTableOptimizer.CheckStream Mismatch!");
  }
  EXPECT_EQ(optimizer.Count(), 0);
}

// Recursive test pieces: one plain, one complex.
class TTestRefs : public TTableOptimizerRefs {
  QUILLANE_CLASS(TTestRefs, TObjectExClass)
 public:
  TTestRefs(TOffsetFormat aFormat, int64_t aPosition) : TTableOptimizerRefs(aFormat, aPosition, 0) {}
};

class TTestComplexRefs : public TTableOptimizerRefs {
  QUILLANE_CLASS(TTestComplexRefs, TObjectExClass)
 public:
  TTestComplexRefs(TOffsetFormat aFormat, int64_t aPosition) : TTableOptimizerRefs(aFormat, aPosition, 0, true) {}
};

// A refs piece whose field is at the stream's position, with one sub-piece
// per word.
template <class R>
TTableOptimizerRecursive& StoreRefs(TTableOptimizer& aOptimizer, TMemoryStream& aDest,
                                    std::initializer_list<uint16_t> aWords) {
  auto piece = std::make_unique<R>(ofuint16, aDest.Position());
  for (uint16_t word : aWords) WriteUInt16BE(aOptimizer.NewSubPiece(*piece, ofuint16).Stream(), word);
  WriteUInt16BE(aDest, 0);
  return aOptimizer.StoreRecursive(aDest, std::move(piece));
}

TEST(TableOptimizer, RecursivePiecesArePlacedInGroupsAndShared) {
  PackingScope scope(false);
  TMemoryStream dest;
  TTableOptimizer optimizer(dest, 0);
  optimizer.OptStoreInstantCoverage(dest, Coverage({7}));                          // field 0
  TTableOptimizerRecursive& refs = StoreRefs<TTestRefs>(optimizer, dest, {0xAA});  // field 2
  TTableOptimizerRecursive& complex = StoreRefs<TTestComplexRefs>(optimizer, dest, {0xBB, 0xCC});  // field 4
  TTableOptimizerRecursive& same = StoreRefs<TTestRefs>(optimizer, dest, {0xAA});                  // field 6
  // Same sub-piece bytes but another class: not shared.
  TTableOptimizerRecursive& other = StoreRefs<TTestComplexRefs>(optimizer, dest, {0xAA});          // field 8
  EXPECT_EQ(same.Use(), &refs);
  EXPECT_TRUE(same.BaseRefs().empty());
  EXPECT_EQ(other.Use(), nullptr);
  EXPECT_EQ(optimizer.Count(), 1 + 2 + 3 + 1 + 2);
  optimizer.ProcessAll(dest, 0);

  // Complex pieces first (10: 2 offsets; 16: 1 offset), then the plain
  // recursive piece (20), then the plain pieces in creation order.
  EXPECT_EQ(WordAt(dest, 4), 10);
  EXPECT_EQ(WordAt(dest, 8), 16);
  EXPECT_EQ(WordAt(dest, 2), 20);
  EXPECT_EQ(WordAt(dest, 6), 20);
  EXPECT_EQ(complex.Offset(), 10);
  EXPECT_EQ(WordAt(dest, 10), 2);
  // Sub-pieces count from their piece: the coverage is at 24, then 0xAA
  // (refs) at 30, 0xBB, 0xCC at 32, 34, and 0xAA (other) at 36.
  EXPECT_EQ(WordAt(dest, 0), 24);
  EXPECT_EQ(WordAt(dest, 12), 32 - 10);
  EXPECT_EQ(WordAt(dest, 14), 34 - 10);
  EXPECT_EQ(WordAt(dest, 18), 36 - 16);
  EXPECT_EQ(WordAt(dest, 22), 30 - 20);
  EXPECT_EQ(WordAt(dest, 30), 0xAA);
  EXPECT_EQ(WordAt(dest, 34), 0xCC);
  EXPECT_EQ(dest.Size(), 38);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
