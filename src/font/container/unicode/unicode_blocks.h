// The named Unicode blocks of a file in the Blocks.txt format, with the
// number of characters the character database assigns in each, and the
// Unicode planes they make up. Together they tell which block a code point
// is in, how many characters a block really holds and whether a code point
// is assigned at all. Eight fixed pseudo-blocks describe the code ranges of
// symbol fonts, of single-byte fonts and of the double-byte character sets.
//
// The process-wide UnicodeBlocks and UnicodePlanes are created and filled
// at start-up on the main thread and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

class TUnicodeMapping;
class TUnicodeNames;

class TUnicodeBlock {
 public:
  TUnicodeBlock() = default;
  TUnicodeBlock(int32_t aStartCode, int32_t aEndCode, std::string aBlockName, int32_t aSize = 0)
      : StartCode(aStartCode), EndCode(aEndCode), BlockName(std::move(aBlockName)), Size(aSize) {}

  int32_t StartCode = 0;
  int32_t EndCode = 0;
  std::string BlockName;
  // The number of database characters in the block (for a pseudo-block a
  // fixed count).
  int32_t Size = 0;
  // The number of characters shown for the block.
  int32_t CharCount = 0;
  // The highest database code point in the block.
  int32_t LastChar = 0;
  // The names of the first and of the last database character.
  std::string CharNameFirst;
  std::string CharNameLast;
  // Whether the block's characters are listed one by one in the database.
  bool HasKnownUnicodeNames = false;

  // EndCode - StartCode + 1; 1 when the end lies before the start.
  int32_t BlockSize() const { return EndCode < StartCode ? 1 : EndCode - StartCode + 1; }
  bool Contains(int64_t aValue) const { return aValue >= StartCode && aValue <= EndCode; }
  // Counts one more database character.
  void MarkKnownChar(const TUnicodeMapping& aUnicodeMapping);
  // A block with fewer than three database characters (only range markers,
  // as for ideographs and syllables) or a private-use block counts its whole
  // range up to its last database character and has no known names.
  void CalcSizeAndKnown();
};

class TUnicodeBlocks {
 public:
  TUnicodeBlocks();
  TUnicodeBlocks(const TUnicodeBlocks&) = delete;
  TUnicodeBlocks& operator=(const TUnicodeBlocks&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TUnicodeBlock& operator[](int32_t aIndex) { return *fItems[static_cast<size_t>(aIndex)]; }
  const TUnicodeBlock& operator[](int32_t aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
  void Clear() { fItems.clear(); }

  // Clears the list, then reads the file when it exists.
  void LoadFromFile(const std::string& aFileName);
  // Appends the blocks of the stream's lines (from its position).
  void LoadFromStream(TStream& aData);
  void ParseLines(const TStringList& aLines);

  // Counts the database's characters (controls excepted) per block.
  void CalculateBlockSizes(const TUnicodeNames& aUnicodeNames);
  // The first block whose range holds the value (linear search), nullptr
  // when none.
  TUnicodeBlock* GetUnicodeBlock(int64_t aValue) const;
  // In a symbol font the symbol pseudo-block of the value (nullptr for 0 and
  // above U+FFFF); otherwise aCurrentBlock when it holds the value (a cache
  // for walks in code-point order), else GetUnicodeBlock.
  TUnicodeBlock* GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrentBlock, bool aIsSymbol) const;
  // Rebuilds this list as a gap-free copy of the source: every gap becomes a
  // block named "Reserved" whose Size is the gap's length.
  void Extend(const TUnicodeBlocks& aBlocksSource);

  // The pseudo-blocks.
  TUnicodeBlock& SymbolUnicodeBlockBefore() { return fSymbolUnicodeBlockBefore; }
  TUnicodeBlock& SymbolUnicodeBlock() { return fSymbolUnicodeBlock; }
  TUnicodeBlock& SymbolUnicodeBlockAfter() { return fSymbolUnicodeBlockAfter; }
  TUnicodeBlock& NonUnicodeBlock() { return fNonUnicodeBlock; }
  TUnicodeBlock& PRCBlock() { return fPRCBlock; }
  TUnicodeBlock& Big5Block() { return fBig5Block; }
  TUnicodeBlock& WansungBlock() { return fWansungBlock; }
  TUnicodeBlock& AdobeWestern2UnicodeBlock() { return fAdobeWestern2UnicodeBlock; }

 private:
  std::vector<std::unique_ptr<TUnicodeBlock>> fItems;
  // mutable: GetUnicodeBlockByValue hands them out for changing.
  mutable TUnicodeBlock fSymbolUnicodeBlockBefore{0x0000, 0xEFFF, "Reserved", 0};
  mutable TUnicodeBlock fSymbolUnicodeBlock{0xF000, 0xF0FF, "Symbol", 224};
  mutable TUnicodeBlock fSymbolUnicodeBlockAfter{0xF100, 0xFFFF, "Reserved", 0};
  TUnicodeBlock fNonUnicodeBlock{0, 0xFF, "ANSI character set", 256};
  TUnicodeBlock fPRCBlock{0, 0xFFFF, "Simplified Chinese", 24068};
  TUnicodeBlock fBig5Block{0, 0xFFFF, "Traditional Chinese", 19849};
  TUnicodeBlock fWansungBlock{0, 0xFFFF, "Korean", 17364};
  TUnicodeBlock fAdobeWestern2UnicodeBlock{0, 0xF4, "Adobe Western 2", 245};
};

class TUnicodePlane {
 public:
  int32_t Plane = 0;
  int32_t StartCode = 0;
  int32_t EndCode = 0;
  std::string PlaneName;
};

class TUnicodePlanes {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TUnicodePlane& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
  int32_t MinPlane() const { return fMinPlane; }
  int32_t MaxPlane() const { return fMaxPlane; }

  // Rebuilds the list: one entry per plane in order of first appearance,
  // spanning the plane's blocks.
  void FromBlocks(const TUnicodeBlocks& aBlocks);
  // The index of the plane's entry, -1 when absent.
  int32_t GetPlaneIndex(int32_t aPlane) const;
  bool PlaneExists(int32_t aPlane) const { return GetPlaneIndex(aPlane) >= 0; }
  // The name of the plane holding the code point ("Basic Multilingual
  // Plane" ..., "Plane 3" for a plane without a name).
  static std::string GetPlaneName(int64_t aCodePoint);

 private:
  std::vector<TUnicodePlane> fItems;
  int32_t fMinPlane = 0;
  int32_t fMaxPlane = 0;
};

// The process-wide instances, null while absent. Created and filled at
// start-up, only read afterwards.
extern std::unique_ptr<TUnicodeBlocks> UnicodeBlocks;
extern std::unique_ptr<TUnicodePlanes> UnicodePlanes;

// Whether the code point counts as undefined: false without a block list;
// true outside every block; in a block with known names, true when the
// database (UnicodeNames) has no record for it or lists it as a control
// character; in a block without known names, true only beyond the block's
// last database character. With an empty block list every code point is
// undefined.
bool IsUnassignedCodepoint(int64_t aCodePoint);

}  // namespace quillane
