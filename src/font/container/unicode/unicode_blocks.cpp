/*
 * Builds the block list from text, counts the database characters in each block, groups blocks
 * into planes and decides from the blocks whether a code point is assigned. The order matters:
 * blocks are parsed first, then CalculateBlockSizes walks the character names and sets
 * HasKnownUnicodeNames and LastChar, which IsUnassignedCodepoint reads. Before that step every
 * code point inside a parsed block passes as assigned. Planes need just the block ranges, so
 * FromBlocks can run any time after parsing.
 */
#include "font/container/unicode/unicode_blocks.h"

#include "font/container/unicode/unicode_data_text.h"
#include "font/container/unicode/unicode_names.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

std::unique_ptr<TUnicodeBlocks> UnicodeBlocks;
std::unique_ptr<TUnicodePlanes> UnicodePlanes;

// ---- TUnicodeBlock

void TUnicodeBlock::MarkKnownChar(const TUnicodeMapping& aUnicodeMapping) {
  ++Size;
  // Takes the latest record, so it is the highest code point only if the records arrive in
  // ascending order.
  LastChar = aUnicodeMapping.UnicodeValue;
  if (Size == 1) {
    CharNameFirst = aUnicodeMapping.UnicodeName;
  } else {
    CharNameLast = aUnicodeMapping.UnicodeName;
  }
}

void TUnicodeBlock::CalcSizeAndKnown() {
  // Two range markers at 0x4E00 and 0x9FFF give Size 2, so CharCount becomes 0x9FFF + 1 - 0x4E00 =
  // 20992. With no character at all LastChar is 0 and the range up to EndCode counts.
  if (Size < 3 || StartCode == 0xE000 || StartCode == 0xF0000 || StartCode == 0x100000) {
    HasKnownUnicodeNames = false;
    CharCount = (LastChar > 0 ? LastChar : EndCode) + 1 - StartCode;
  } else {
    CharCount = Size;
  }
}

// ---- TUnicodeBlocks

TUnicodeBlocks::TUnicodeBlocks() = default;

void TUnicodeBlocks::LoadFromFile(const std::string& aFileName) {
  Clear();
  TStringList lines;
  if (ReadDataLinesIfFileExists(aFileName, lines)) ParseLines(lines);
}

void TUnicodeBlocks::LoadFromStream(TStream& aData) {
  TStringList lines;
  ReadDataLines(aData, lines);
  ParseLines(lines);
}

// Appends without clearing; LoadFromFile empties the list first, LoadFromStream does not.
void TUnicodeBlocks::ParseLines(const TStringList& aLines) {
  for (const std::string& line : aLines) {
    try {
      const size_t dots = line.find("..");
      const std::string_view start = std::string_view(line).substr(0, dots);
      // A missing ".." must be caught before dots + 2 is used, since npos + 2 would wrap to 1.
      if (start.empty() || start.front() == '#' || dots == std::string::npos) continue;
      std::string_view rest = std::string_view(line).substr(dots + 2);
      const std::string_view end = NextField(rest, ';');
      fItems.push_back(std::make_unique<TUnicodeBlock>(HexFieldToInt(start, 0), HexFieldToInt(TrimLeft(end), 0),
                                                       Trim(rest)));
    } catch (const Exception&) {
      // A line that cannot be read is dropped.
    }
  }
}

void TUnicodeBlocks::CalculateBlockSizes(const TUnicodeNames& aUnicodeNames) {
  // The reset lets the count be repeated. CalcSizeAndKnown can only turn HasKnownUnicodeNames off,
  // so it has to start as true.
  for (const auto& block : fItems) {
    block->HasKnownUnicodeNames = true;
    block->Size = 0;
    block->LastChar = 0;
    block->CharNameFirst.clear();
    block->CharNameLast.clear();
  }
  TUnicodeBlock* block = nullptr;
  for (int32_t i = 0; i < aUnicodeNames.Count(); ++i) {
    const TUnicodeMapping& mapping = aUnicodeNames[i];
    if (mapping.IsControl()) continue;
    // The last block found is passed back in, so a run of characters in one block needs a single
    // linear search.
    block = GetUnicodeBlockByValue(mapping.UnicodeValue, block, false);
    if (block != nullptr) block->MarkKnownChar(mapping);
  }
  for (const auto& each : fItems) each->CalcSizeAndKnown();
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlock(int64_t aValue) const {
  for (const auto& block : fItems) {
    if (block->Contains(aValue)) return block.get();
  }
  return nullptr;
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrentBlock,
                                                      bool aIsSymbol) const {
  if (aIsSymbol) {
    if (aValue <= 0 || aValue > 0xFFFF) return nullptr;
    if (aValue < 0xF000) return &fSymbolUnicodeBlockBefore;
    if (aValue <= 0xF0FF) return &fSymbolUnicodeBlock;
    return &fSymbolUnicodeBlockAfter;
  }
  if (aCurrentBlock != nullptr && aCurrentBlock->Contains(aValue)) return aCurrentBlock;
  return GetUnicodeBlock(aValue);
}

void TUnicodeBlocks::Extend(const TUnicodeBlocks& aBlocksSource) {
  // The source must be another list, as clearing would empty it too, and its blocks must ascend.
  // After a block ending at 0x2FDF, a next start of 0x2FF0 adds a "Reserved" block 0x2FE0..0x2FEF
  // of Size 16.
  Clear();
  int32_t next = 0;
  for (const auto& source : aBlocksSource.fItems) {
    if (source->StartCode > next) {
      fItems.push_back(
          std::make_unique<TUnicodeBlock>(next, source->StartCode - 1, "Reserved", source->StartCode - next));
    }
    fItems.push_back(
        std::make_unique<TUnicodeBlock>(source->StartCode, source->EndCode, source->BlockName, source->Size));
    next = source->EndCode + 1;
  }
}

// ---- TUnicodePlanes

void TUnicodePlanes::FromBlocks(const TUnicodeBlocks& aBlocks) {
  fItems.clear();
  // Start values that the first block's plane replaces; with no blocks they stay, leaving MinPlane
  // above MaxPlane.
  fMaxPlane = -1;
  fMinPlane = 65535;
  for (int32_t i = 0; i < aBlocks.Count(); ++i) {
    const TUnicodeBlock& block = aBlocks[i];
    const int32_t plane = block.StartCode / 65536;
    const int32_t index = GetPlaneIndex(plane);
    if (index < 0) {
      if (plane < fMinPlane) fMinPlane = plane;
      if (plane > fMaxPlane) fMaxPlane = plane;
      fItems.push_back({plane, block.StartCode, block.EndCode, GetPlaneName(int64_t{plane} * 65536)});
    } else {
      TUnicodePlane& entry = fItems[static_cast<size_t>(index)];
      if (block.StartCode < entry.StartCode) entry.StartCode = block.StartCode;
      if (block.EndCode > entry.EndCode) entry.EndCode = block.EndCode;
    }
  }
}

int32_t TUnicodePlanes::GetPlaneIndex(int32_t aPlane) const {
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].Plane == aPlane) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string TUnicodePlanes::GetPlaneName(int64_t aCodePoint) {
  const int64_t plane = aCodePoint / 65536;
  switch (plane) {
    case 0:
      return "Basic Multilingual Plane";
    case 1:
      return "Supplementary Multilingual Plane";
    case 2:
      return "Supplementary Ideographic Plane";
    case 14:
      return "Supplementary Special-purpose Plane";
    case 15:
      return "Supplementary Private Use Area-A Plane";
    case 16:
      return "Supplementary Private Use Area-B Plane";
    default:
      return "Plane " + std::to_string(plane);
  }
}

// ---- assigned code points

bool IsUnassignedCodepoint(int64_t aCodePoint) {
  if (!UnicodeBlocks) return false;
  const TUnicodeBlock* block = UnicodeBlocks->GetUnicodeBlock(aCodePoint);
  if (block == nullptr) return true;
  if (block->HasKnownUnicodeNames) {
    const TUnicodeMapping* mapping = UnicodeCodePointInfo(aCodePoint);
    return mapping == nullptr || mapping->IsControl();
  }
  // With a last database character of 0xD7A3, 0xD7A4 is unassigned while earlier code points of
  // the block count as assigned. LastChar 0 means nothing was counted, and the answer is false.
  return aCodePoint > block->LastChar && block->LastChar > 0;
}

}  // namespace quillane
