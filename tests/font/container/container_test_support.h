// Helpers shared by the container tests: a listener that writes what it is
// told into a log, and scopes that install the process-wide glyph-name
// lists and character records for one test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/glyph_names.h"
#include "support/character_map_fixture.h"
#include "support/font_data_fixture.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace quillane::container_test {

// Each notification becomes one line: the listener's tag, the
// notification and its glyphs (by index) or font change states.
class TRecorder : public IFontContainerEventListener {
 public:
  TRecorder(std::vector<std::string>& aLog, std::string aTag = "") : fLog(aLog), fTag(std::move(aTag)) {}

  // A notification that raises std::runtime_error after it is logged.
  std::string FailOn;

  void BeginDispatch(TFontContainerEventManager*) override { Note("begin"); }
  void EndDispatch(TFontContainerEventManager*) override { Note("end"); }
  void FontChanged(TFontContainerEventManager*, TFontChangeStates aStates) override {
    static const char* const kNames[] = {"settings", "indexes", "encoding", "features",
                                         "options",  "validation", "masters", "axes"};
    std::string text = "font";
    for (int i = 0; i < 8; ++i)
      if (aStates.Contains(static_cast<TFontChangeState>(i))) text += std::string(" ") + kNames[i];
    Note(text);
  }
  void GlyphsInserted(TFontContainerEventManager*, TGlyphListEx& aGlyphs) override { Note("inserted" + Of(aGlyphs)); }
  void GlyphsChanged(TFontContainerEventManager*, TGlyphListEx& aGlyphs) override { Note("changed" + Of(aGlyphs)); }
  void GlyphsDeleted(TFontContainerEventManager*, TGlyphListEx& aGlyphs) override { Note("deleted" + Of(aGlyphs)); }
  void GlyphPropertiesChanged(TFontContainerEventManager*, TGlyphListEx& aGlyphs) override {
    Note("properties" + Of(aGlyphs));
  }
  void GlyphOutlineSelectionChanged(TFontContainerEventManager*, TGlyphListEx& aGlyphs) override {
    Note("selection" + Of(aGlyphs));
  }
  void GlyphSyncSelection(TFontContainerEventManager*) override { Note("sync"); }

 private:
  static std::string Of(const TGlyphListEx& aGlyphs) {
    std::string text;
    for (const TGlyphContainer* glyph : aGlyphs) text += " " + std::to_string(glyph->GlyphIndex());
    return text;
  }
  void Note(const std::string& aText) {
    fLog.push_back(fTag + aText);
    if (!FailOn.empty() && aText.rfind(FailOn, 0) == 0) throw std::runtime_error("listener failed");
  }

  std::vector<std::string>& fLog;
  std::string fTag;
};

// Registers the listener for the scope.
class TListening {
 public:
  TListening(TFontContainer& aFont, IFontContainerEventListener& aListener) : fFont(aFont), fListener(aListener) {
    fFont.AddListener(&fListener);
  }
  TListening(const TListening&) = delete;
  TListening& operator=(const TListening&) = delete;
  ~TListening() { fFont.RemoveListener(&fListener); }

 private:
  TFontContainer& fFont;
  IFontContainerEventListener& fListener;
};

// A new font (Init) whose one listener, registered afterwards, records into
// Log.
struct TListenedFont {
  TListenedFont() {
    Font.Init(false, 0);
    Font.AddListener(&Recorder);
  }
  TListenedFont(const TListenedFont&) = delete;
  TListenedFont& operator=(const TListenedFont&) = delete;
  ~TListenedFont() { Font.RemoveListener(&Recorder); }

  TFontContainer Font;
  std::vector<std::string> Log;
  TRecorder Recorder{Log};
};

inline std::vector<int32_t> CodePointsOf(const TGlyphContainer& aGlyph) {
  return std::vector<int32_t>(aGlyph.CodePoints().begin(), aGlyph.CodePoints().end());
}

// The code points of the map's entries in map order.
inline std::vector<int64_t> MapOf(const TCharacterList& aMap) {
  std::vector<int64_t> result;
  for (int32_t i = 0; i < aMap.Count(); ++i) result.push_back(aMap.GetItem(i).Codepoint());
  return result;
}

// The three glyph-name lists created empty, as at start-up; the lists that
// were there before come back afterwards.
class TGlyphNameListsScope {
 public:
  TGlyphNameListsScope()
      : fGlyphList(std::move(GlyphList)), fLegacy(std::move(GlyphNamesLegacy)), fNew(std::move(GlyphNamesNew)) {
    testing_support::ResetGlyphNameLists();
  }
  TGlyphNameListsScope(const TGlyphNameListsScope&) = delete;
  TGlyphNameListsScope& operator=(const TGlyphNameListsScope&) = delete;
  ~TGlyphNameListsScope() {
    GlyphList = std::move(fGlyphList);
    GlyphNamesLegacy = std::move(fLegacy);
    GlyphNamesNew = std::move(fNew);
  }

 private:
  std::unique_ptr<TGlyphNames> fGlyphList;
  std::unique_ptr<TLegacyGlyphNameList> fLegacy;
  std::unique_ptr<TGlyphNames> fNew;
};

// One character record: code point, category and bidi class.
struct TCharacterRecord {
  int32_t CodePoint = 0;
  TGeneralCategory Category = gcUnassigned;
  TBidiClass Bidi = bcUnknown;
};

// A character database of only these records for one test; the database of
// before comes back afterwards.
class TCharacterDataScope {
 public:
  TCharacterDataScope(std::initializer_list<TCharacterRecord> aRecords) : fSaved(std::move(UnicodeNames)) {
    static const char* const kBidi[] = {"",   "L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",
                                        "CS", "NSM", "BN",  "B",   "S",   "WS",  "ON",  "LRE",
                                        "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
    std::string text;
    for (const TCharacterRecord& record : aRecords) {
      text += Format("%x;CHARACTER;%s;0;%s;;;;;N;;;;;\n", {record.CodePoint,
                                                          std::string(GeneralCategoryAbbreviation(record.Category)),
                                                          std::string(kBidi[record.Bidi])});
    }
    TBytesStream data(TBytes(text.begin(), text.end()));
    UnicodeNames = std::make_unique<TUnicodeNames>();
    UnicodeNames->LoadFromStream(data);
  }
  TCharacterDataScope(const TCharacterDataScope&) = delete;
  TCharacterDataScope& operator=(const TCharacterDataScope&) = delete;
  ~TCharacterDataScope() { UnicodeNames = std::move(fSaved); }

 private:
  std::unique_ptr<TUnicodeNames> fSaved;
};

// A font whose glyphs are named g0, g1, ... (made inside an update, so that
// nothing of the making is left to report).
using testing_support::AddNamedGlyphs;

// One closed box of four on-curve points in the glyph's main outline.
inline void AddBox(TGlyphContainer& aGlyph, double aLeft, double aBottom, double aRight, double aTop) {
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (const TCoordinatePoint& p : {TCoordinatePoint{aLeft, aBottom}, {aLeft, aTop}, {aRight, aTop}, {aRight, aBottom}})
    contour->AddCopy(TTrueTypePoint(p, true));
  aGlyph.MainOutline()->Elements().AddPath(std::move(contour));
}

}  // namespace quillane::container_test
