/*
 * Edits a row of owned entries around a caret, with fSelStart and fSelEnd as the only position
 * state. New entries go through Insert, which removes a selection first; SetCurrentCharEx appends
 * on its own. Both ends are written only by SetSelection, which clamps them and refreshes the flag
 * held in each entry. AddText parses the escape syntax that TextOf writes, so a change to one
 * needs the matching change in the other. Insert, the delete helpers and SetSelection do not call
 * OnChange; their callers call Notify once the edit is done.
 */
#include "font/container/smart_text.h"

#include <algorithm>

#include "font/container/glyph_container.h"
#include "font/layout/shaping/glyph_run.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr int32_t kLineFeed = 0x0A;
constexpr int32_t kCarriageReturn = 0x0D;
constexpr int32_t kSlash = '/';
// Follows the last code point of a text: ends a pending name.
constexpr int32_t kEndMarker = 0x110000;

// Blank, slash, backslash, controls and everything beyond ASCII end a glyph name; so does
// kEndMarker, which lies above the range.
bool IsNameCharacter(int32_t aCodePoint) {
  return aCodePoint > 0x20 && aCodePoint <= 0x7E && aCodePoint != '\\' && aCodePoint != kSlash;
}

// The code points of a text, surrogate pairs joined.
std::vector<int32_t> CodePointsOf(const std::string& aText) {
  const std::u16string units = Utf8ToUtf16(aText);
  std::vector<int32_t> result;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // The length test comes before the look at the next unit. D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600; a surrogate without its partner is passed on as it is.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      result.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      result.push_back(unit);
    }
  }
  return result;
}

}  // namespace

// ---- TSmartChar

int32_t TSmartChar::AsUCS4() const {
  // Clear changes only the type and leaves the old code point behind, so the type has to decide
  // here.
  if (fCharType == ctChar) return fCodePoint;
  if (fCharType == ctNewline) return kCarriageReturn;
  return '?';
}

void TSmartChar::Update(int32_t aCodePoint, const std::string& aGlyphName) {
  // 0 counts as a character here, while AddCharacter turns it into a glyph. The name is stored in
  // both cases, but TextOf writes it only for a glyph.
  fCharType = aCodePoint < 0 ? ctGlyph : ctChar;
  fCodePoint = aCodePoint;
  fGlyphName = aGlyphName;
}

// ---- entries

TSmartChar* TSmartText::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) return nullptr;
  return fItems[static_cast<size_t>(aIndex)].get();
}

int32_t TSmartText::IndexOf(const TSmartChar* aEntry) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[static_cast<size_t>(i)].get() == aEntry) return i;
  return -1;
}

int32_t TSmartText::Clamp(int32_t aValue) const { return std::clamp(aValue, 0, Count()); }

void TSmartText::Notify() {
  if (fOnChange) fOnChange(this);
}

// The flags sit in the entries and move with them, so they are recomputed after insertions as well
// as after caret moves. With low equal to high no entry is marked.
void TSmartText::UpdateSelection() {
  const int32_t low = std::min(fSelStart, fSelEnd);
  const int32_t high = std::max(fSelStart, fSelEnd);
  for (int32_t i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->fInSelection = i >= low && i < high;
}

// DeleteSelection and Insert use both ends for iterator arithmetic without a check of their own,
// so no unclamped value may reach the fields.
void TSmartText::SetSelection(int32_t aStart, int32_t aEnd) {
  fSelStart = Clamp(aStart);
  fSelEnd = Clamp(aEnd);
  UpdateSelection();
}

void TSmartText::SetCurrent(int32_t aValue) { SetSelection(aValue, aValue); }

void TSmartText::SetCurrentChar(TSmartChar* aEntry) { SetCurrent(std::max(IndexOf(aEntry), 0)); }

void TSmartText::SetSelStart(int32_t aValue) { SetSelection(aValue, aValue); }

void TSmartText::SetSelEnd(int32_t aValue) { SetSelection(fSelStart, aValue); }

void TSmartText::SetSelCount(int32_t aValue) {
  // The sum is made in 64 bits so that a huge count cannot overflow. A negative count selects
  // backwards: start 3 and count -5 give -2, which SetSelection clamps to 0.
  SetSelection(fSelStart, static_cast<int32_t>(std::min<int64_t>(Count(), int64_t{fSelStart} + aValue)));
}

// The range must lie inside the entries. They are destroyed, so pointers to them become invalid,
// and both selection ends keep their old values until the caller sets the caret again.
void TSmartText::DeleteRange(int32_t aFrom, int32_t aCount) {
  fItems.erase(fItems.begin() + aFrom, fItems.begin() + aFrom + aCount);
}

void TSmartText::DeleteSelection() {
  // The lower end is taken before anything changes: with SelStart 7 and SelEnd 3, entries 3 to 6
  // go and the caret lands on 3.
  const int32_t low = std::min(fSelStart, fSelEnd);
  DeleteRange(low, SelCount());
  SetCurrent(low);
}

TSmartChar* TSmartText::Insert(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName,
                               bool aMakeCurrent) {
  // This comes before the limit test, so a full text still accepts an entry that replaces a
  // selection.
  if (HasSelection()) DeleteSelection();
  if (Count() >= kMaxEntries) return nullptr;
  auto entry = std::make_unique<TSmartChar>();
  entry->fCharType = aCharType;
  entry->fCodePoint = aCodePoint;
  entry->fGlyphName = aGlyphName;
  TSmartChar* result = entry.get();
  // Both ends are equal by now, so the caret alone gives the place.
  const int32_t at = fSelEnd;
  fItems.insert(fItems.begin() + at, std::move(entry));
  if (aMakeCurrent) {
    SetCurrent(at + 1);
  } else {
    // The caret stays in front of the new entry, which thereby becomes CurrentChar; a further
    // insertion would land before it.
    UpdateSelection();
  }
  return result;
}

TSmartChar* TSmartText::AddChar(int32_t aCodePoint, bool aMakeCurrent) {
  TSmartChar* result = Insert(ctChar, aCodePoint, {}, aMakeCurrent);
  Notify();
  return result;
}

TSmartChar* TSmartText::AddGlyph(const std::string& aGlyphName, bool aMakeCurrent) {
  TSmartChar* result = Insert(ctGlyph, -1, aGlyphName, aMakeCurrent);
  Notify();
  return result;
}

TSmartChar* TSmartText::AddCharacter(int32_t aCodePoint, const std::string& aGlyphName, bool aMakeCurrent) {
  TSmartChar* result = aCodePoint <= 0 ? AddGlyph(aGlyphName, aMakeCurrent) : AddChar(aCodePoint, aMakeCurrent);
  Notify();
  return result;
}

TSmartChar* TSmartText::AddNewline() {
  TSmartChar* result = Insert(ctNewline, -1, {}, true);
  Notify();
  return result;
}

TSmartChar* TSmartText::AddPlaceholder() {
  TSmartChar* result = Insert(ctPlaceholder, -1, {}, true);
  Notify();
  return result;
}

// The outer loop handles plain characters, the inner one collects a name after a slash. "/one two"
// gives the glyph "one" and the characters t, w, o, the blank being used up; "/a/b" gives two
// glyphs.
void TSmartText::AddText(const std::string& aText) {
  std::vector<int32_t> codepoints = CodePointsOf(aText);
  // The inner loop reads without a bounds test. The marker is no name character and is never
  // stepped over, so it stops every pending name before the end of the vector.
  codepoints.push_back(kEndMarker);
  auto insertName = [this](const std::string& aName) {
    // A slash with no name behind it stands for itself.
    if (aName.empty()) {
      Insert(ctChar, kSlash, {}, true);
    } else {
      Insert(ctGlyph, -1, aName, true);
    }
  };
  size_t i = 0;
  while (i < codepoints.size()) {
    const int32_t c = codepoints[i];
    if (c == kEndMarker) break;
    if (c == kLineFeed) {
      AddNewline();
      ++i;
    } else if (c == kSlash) {
      ++i;
      std::string name;
      while (true) {
        const int32_t d = codepoints[i];
        if (d == kLineFeed) {
          insertName(name);
          AddNewline();
          ++i;
          break;
        }
        if (d == kSlash) {
          // "//" is a slash; after a name the "/" starts the next escape.
          if (name.empty()) {
            Insert(ctChar, kSlash, {}, true);
            ++i;
          } else {
            insertName(name);
          }
          break;
        }
        // Only directly after the slash; later in a name the question mark is part of it, as in
        // "/a?".
        if (d == '?' && name.empty()) {
          AddPlaceholder();
          ++i;
          break;
        }
        if (!IsNameCharacter(d) && d != '?') {
          insertName(name);
          // A blank or backslash is the name's end; anything else is text.
          if (d == ' ' || d == '\\') ++i;
          break;
        }
        name += static_cast<char>(d);
        ++i;
      }
    } else {
      // Control characters are dropped, among them the carriage return of a CR LF pair, so such a
      // pair gives one line break.
      if (c >= 0x20) Insert(ctChar, c, {}, true);
      ++i;
    }
  }
  Notify();
}

// ---- the entry at the caret

void TSmartText::ClearCurrentChar() {
  // The entry stays in its place as an empty one: Count and caret do not change, and TextOf writes
  // nothing for it.
  if (TSmartChar* entry = CurrentChar(); entry != nullptr) entry->Clear();
  Notify();
}

void TSmartText::SetCurrentCharEx(int32_t aCodePoint, const std::string& aGlyphName) {
  if (TSmartChar* entry = CurrentChar(); entry != nullptr) {
    entry->Update(aCodePoint, aGlyphName);
  } else if (Count() < kMaxEntries) {
    // Appended directly, since Insert would delete a selection first. The caret now stands on the
    // new entry, so the next call updates it instead of appending another.
    auto appended = std::make_unique<TSmartChar>();
    appended->Update(aCodePoint, aGlyphName);
    fItems.push_back(std::move(appended));
    UpdateSelection();
  }
  Notify();
}

// The caret is put on the source entry, so the replacements are inserted before it in segment
// order; only then is the source removed. The caret ends on the replacement made for aPositioning,
// which must not be null.
void TSmartText::ForceCharacter(TGlyphPositioning* aPositioning) {
  TSmartChar* source = aPositioning->SmartChar();
  SetCurrentChar(source);
  TSmartChar* remembered = nullptr;
  if (TScriptSegment* segment = aPositioning->ScriptSegment(); segment != nullptr) {
    for (int32_t i = 0; i < segment->Count(); ++i) {
      TGlyphPositioning& positioning = segment->Items(i);
      if (positioning.SmartChar() != source) continue;
      TGlyphContainer* glyph = positioning.Glyph();
      const int32_t codepoint = glyph->PreferredCodePoint();
      // A glyph without a positive preferred code point can only be kept by its name.
      TSmartChar* entry = codepoint > 0 ? Insert(ctChar, codepoint, {}, true) : Insert(ctGlyph, -1, glyph->Name(), true);
      if (&positioning == aPositioning) remembered = entry;
    }
  }
  // Runs downwards, because a deletion shifts the entries above it.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TSmartChar* entry = fItems[static_cast<size_t>(i)].get();
    if (entry->fDestination == aPositioning || (source != nullptr && entry == source)) DeleteRange(i, 1);
  }
  SetCurrentChar(remembered);
  Notify();
}

// ---- caret actions

bool TSmartText::ChangeCurrent(TCursorAction aAction, bool aSelection) {
  int32_t s = fSelStart;
  int32_t e = fSelEnd;
  bool moving = false;
  switch (aAction) {
    case caCut:
      if (!HasSelection()) return false;
      // The text is taken before the entries are destroyed. The ends are ordered because TextOf
      // gives nothing when from is above to.
      if (fClipboard != nullptr) fClipboard->SetText(TextOf(std::min(s, e), std::max(s, e)));
      DeleteSelection();
      Notify();
      return true;
    case caCopy:
      if (!HasSelection()) return false;
      if (fClipboard != nullptr) fClipboard->SetText(TextOf(std::min(s, e), std::max(s, e)));
      Notify();
      return true;
    case caPaste: {
      const std::string text = fClipboard != nullptr ? fClipboard->GetText() : std::string();
      if (text.empty()) return false;
      // AddText drops the selection only with its first inserted entry, and a text of nothing but
      // control characters inserts none.
      if (HasSelection()) DeleteSelection();
      AddText(text);
      return true;
    }
    case caSelectAll:
      s = 0;
      e = Count();
      break;
    case caSelectNone:
      s = 0;
      e = 0;
      break;
    case caLeftChar:
    case caRightChar:
      moving = true;
      if (e >= Count()) {
        e = 0;
        break;
      }
      if (aAction == caLeftChar) {
        // Empty entries, line breaks and placeholders are passed over; if no character or glyph is
        // found, e stays.
        for (int32_t j = e - 1; j >= 0; --j)
          if (Items(j)->IsCharacter()) {
            e = j;
            break;
          }
      } else {
        for (int32_t j = e + 1; j < Count(); ++j)
          if (Items(j)->IsCharacter()) {
            e = j;
            break;
          }
      }
      break;
    case caUp:
    case caHome:
      moving = true;
      e = 0;
      break;
    case caDown:
    case caEnd:
      moving = true;
      e = Count();
      break;
    case caLeft:
      moving = true;
      e = std::max(e - 1, 0);
      break;
    case caRight:
      moving = true;
      e = std::min(e + 1, Count());
      break;
    case caBOL: {
      moving = true;
      // Starts before the caret and stops behind the previous break: with a, break, b, c and the
      // caret at 4, j stops at 1 and e becomes 2. Without a break j reaches -1 and e becomes 0.
      int32_t j = e - 1;
      while (j >= 0 && Items(j)->CharType() != ctNewline) --j;
      e = j + 1;
      break;
    }
    case caEOL: {
      moving = true;
      // Stops on the break itself, so the caret ends in front of it, or at Count on the last line.
      int32_t j = e;
      while (j < Count() && Items(j)->CharType() != ctNewline) ++j;
      e = j;
      break;
    }
    case caBack:
      if (HasSelection()) {
        DeleteSelection();
      } else if (e > 0) {
        DeleteRange(e - 1, 1);
        // DeleteRange does not move the ends, so the caret is set from the local copy.
        SetCurrent(e - 1);
      } else {
        return false;
      }
      Notify();
      return true;
    case caDelete:
      if (HasSelection()) {
        DeleteSelection();
      } else if (e < Count()) {
        DeleteRange(e, 1);
        SetCurrent(e);
      } else {
        return false;
      }
      Notify();
      return true;
  }
  // With aSelection the start stays as the anchor: from 2 and 2, caRight gives 2 and 3.
  if (moving && !aSelection) s = e;
  // Compared before SetSelection overwrites the fields.
  const bool changed = s != fSelStart || e != fSelEnd;
  SetSelection(s, e);
  if (changed) Notify();
  return changed;
}

// ---- text form

std::string TSmartText::TextOf(int32_t aFrom, int32_t aTo) const {
  aFrom = Clamp(aFrom);
  aTo = Clamp(aTo);
  std::string text;
  for (int32_t i = aFrom; i < aTo; ++i) {
    const TSmartChar& entry = *fItems[static_cast<size_t>(i)];
    switch (entry.fCharType) {
      case ctChar:
        if (entry.fCodePoint == kSlash) {
          text += "//";
        } else if (entry.fCodePoint >= 0) {
          AppendUtf8(text, static_cast<uint32_t>(entry.fCodePoint));
        }
        break;
      case ctGlyph: {
        text += "/" + entry.fGlyphName;
        // A printable ASCII character right after the name would join it
        // (or end it and be eaten): a blank keeps them apart.
        int32_t next = i + 1;
        while (next < aTo && fItems[static_cast<size_t>(next)]->fCharType == ctEmpty) ++next;
        // Entries from aTo on are not written, so they call for no blank. The glyph "a" before the
        // character b gives "/a b"; before é no blank is needed, as the reader ends the name there
        // without consuming it.
        if (next < aTo) {
          const TSmartChar& following = *fItems[static_cast<size_t>(next)];
          if (following.fCharType == ctChar && following.fCodePoint >= 0x20 && following.fCodePoint <= 0x7E &&
              following.fCodePoint != kSlash)
            text += ' ';
        }
        break;
      }
      case ctNewline:
        text += "\r\n";
        break;
      case ctPlaceholder:
        text += "/?";
        break;
      case ctEmpty:
        break;
    }
  }
  return text;
}

}  // namespace quillane
