// Two small lists of the Unicode data: the mirroring pairs (which character
// mirrors a given one in right-to-left text, the Bidi_Mirroring_Glyph data
// in the BidiMirroring.txt format) and the Arabic joining types of the
// ArabicShaping.txt format that the shaping engine uses to choose initial,
// medial, final and isolated forms.
//
// Both lists are sorted when they are loaded, so that their lookups never
// change them: readers on worker threads need no lock once the process-wide
// UnicodeOMPL and UnicodeArabicShapingEntries have been filled at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

struct TOMPLPair {
  uint32_t UnicodeValue = 0;
  uint32_t Mirror = 0;
};

class TUnicodeOMPL {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TOMPLPair& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }

  // Opens the file read-only (EFOpenError when it cannot) and loads it.
  void LoadFromFile(const std::string& aFileName);
  // Replaces the pairs by those of the stream's lines, from its position:
  // "code; mirror # comment", both hexadecimal. Malformed lines are dropped.
  void LoadFromStream(TStream& aData);
  // True, with the mirror, when the code point has a pair.
  bool Exists(int64_t aCharMapping, uint32_t& aMirror) const;

 private:
  std::vector<TOMPLPair> fItems;
};

struct TOVUnicodeArabicShapingEntry {
  uint32_t CodePoint = 0;
  TOpenTypeJoiningTypes JoiningType = OTJTUndefined;
};

class TUnicodeArabicShapingEntries {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TOVUnicodeArabicShapingEntry& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }

  // Clears the list, then reads the file when it exists.
  void LoadFromFile(const std::string& aFileName);
  // Replaces the entries by those of the stream's lines, from its position:
  // "code; name; joining type; joining group". Malformed lines are dropped.
  void LoadFromStream(TStream& aData);
  // The joining type of the code point; OTJTUndefined when it is not listed.
  TOpenTypeJoiningTypes GetArabicShapingEntry(int64_t aCharMapping) const;

 private:
  void ParseLines(const TStringList& aLines);

  std::vector<TOVUnicodeArabicShapingEntry> fItems;
};

// The process-wide lists, null while absent. Created at start-up, only read
// afterwards.
extern std::unique_ptr<TUnicodeOMPL> UnicodeOMPL;
extern std::unique_ptr<TUnicodeArabicShapingEntries> UnicodeArabicShapingEntries;

}  // namespace quillane
