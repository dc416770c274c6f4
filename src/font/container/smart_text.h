// The editable sample text of a shaping preview: a sequence of entries
// (characters, glyphs named directly, empty slots, line breaks and
// placeholders) with a caret and a selection. Its plain-text form uses a
// small escape syntax: "/" starts a glyph name, "/?" is a placeholder and
// "//" a slash. After a glyph name the text form writes one blank when the
// next entry that writes anything is a printable ASCII character other
// than "/" (it would join the name or end it), and the reader consumes that
// blank, so copying and pasting give the same entries.
//
// The caret is SelEnd; a selection covers the positions from the lower to
// the higher of SelStart and SelEnd, the higher excluded. The text holds at
// most 1,024 entries; further insertions are ignored (nullptr).
//
// The clipboard is reached through ISmartTextClipboard: the application
// backs it with the system clipboard, tests with a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphPositioning;

enum TCharType : uint8_t { ctChar, ctGlyph, ctEmpty, ctNewline, ctPlaceholder };

enum TCursorAction : uint8_t {
  caCut,
  caCopy,
  caPaste,
  caSelectAll,
  caSelectNone,
  caLeftChar,
  caRightChar,
  caUp,
  caDown,
  caLeft,
  caRight,
  caBOL,
  caEOL,
  caHome,
  caEnd,
  caBack,
  caDelete
};

// Text get and set; an empty text counts as no text.
class ISmartTextClipboard {
 public:
  virtual ~ISmartTextClipboard() = default;
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& aText) = 0;
};

class TSmartChar : public TObjectEx {
  QUILLANE_CLASS(TSmartChar, TObjectExClass)
 public:
  TCharType CharType() const { return fCharType; }
  // The character of a ctChar entry; -1 for glyph, line-break and
  // placeholder entries.
  int32_t CodePoint() const { return fCodePoint; }
  const std::string& GlyphName() const { return fGlyphName; }
  bool InSelection() const { return fInSelection; }
  void SetInSelection(bool aValue) { fInSelection = aValue; }
  // The shaped glyph this entry stands for, set by the shaping engine.
  TGlyphPositioning* Destination() const { return fDestination; }
  void SetDestination(TGlyphPositioning* aValue) { fDestination = aValue; }

  // The code point of a character, 13 for a line break, 63 ("?") else.
  int32_t AsUCS4() const;
  bool IsCharacter() const { return fCharType == ctChar || fCharType == ctGlyph; }
  // The entry becomes empty.
  void Clear() { fCharType = ctEmpty; }
  // A glyph for a code point below 0, else a character.
  void Update(int32_t aCodePoint, const std::string& aGlyphName);

 private:
  friend class TSmartText;
  TCharType fCharType = ctEmpty;
  int32_t fCodePoint = -1;
  std::string fGlyphName;
  bool fInSelection = false;
  TGlyphPositioning* fDestination = nullptr;
};

class TSmartText : public TObjectEx {
  QUILLANE_CLASS(TSmartText, TObjectExClass)
 public:
  static constexpr int32_t kMaxEntries = 1024;
  using TOnChange = std::function<void(TSmartText* aSender)>;

  // The clipboard is not owned; nullptr: cut, copy and paste do nothing.
  explicit TSmartText(ISmartTextClipboard* aClipboard = nullptr) : fClipboard(aClipboard) {}
  TSmartText(const TSmartText&) = delete;
  TSmartText& operator=(const TSmartText&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // nullptr outside the entries.
  TSmartChar* Items(int32_t aIndex) const;
  int32_t IndexOf(const TSmartChar* aEntry) const;
  const TOnChange& OnChange() const { return fOnChange; }
  void SetOnChange(TOnChange aValue) { fOnChange = std::move(aValue); }

  // ---- insertion: the selection goes first, then the entry goes in at
  // the caret; nullptr when the text is full

  TSmartChar* AddChar(int32_t aCodePoint, bool aMakeCurrent);
  TSmartChar* AddGlyph(const std::string& aGlyphName, bool aMakeCurrent);
  // AddGlyph for a code point of 0 or less, else AddChar.
  TSmartChar* AddCharacter(int32_t aCodePoint, const std::string& aGlyphName, bool aMakeCurrent);
  TSmartChar* AddNewline();
  TSmartChar* AddPlaceholder();
  // The entries of a text in the escape syntax, each moving the caret.
  void AddText(const std::string& aText);

  // ---- the entry at the caret

  void ClearCurrentChar();
  // The entry at the caret takes these values; at the end of the text a
  // new entry is appended without moving the caret.
  void SetCurrentCharEx(int32_t aCodePoint, const std::string& aGlyphName);
  // Replaces the entry behind a shaped glyph by explicit entries, one per
  // shaped glyph of its segment that came from that entry.
  void ForceCharacter(TGlyphPositioning* aPositioning);

  // ---- caret and selection

  // True when anything changed; then OnChange.
  bool ChangeCurrent(TCursorAction aAction, bool aSelection);
  bool HasSelection() const { return fSelStart != fSelEnd; }
  int32_t Current() const { return fSelEnd; }
  // Collapses the selection at the position (clamped).
  void SetCurrent(int32_t aValue);
  // The entry at the caret; nullptr at the end.
  TSmartChar* CurrentChar() const { return Items(fSelEnd); }
  // The caret goes to the entry (0 when it is not in the text).
  void SetCurrentChar(TSmartChar* aEntry);
  int32_t SelStart() const { return fSelStart; }
  // Clamped; collapses the selection.
  void SetSelStart(int32_t aValue);
  int32_t SelEnd() const { return fSelEnd; }
  // Clamped; moves only the end.
  void SetSelEnd(int32_t aValue);
  int32_t SelCount() const { return fSelEnd > fSelStart ? fSelEnd - fSelStart : fSelStart - fSelEnd; }
  // SelEnd := the smaller of Count and SelStart + aValue.
  void SetSelCount(int32_t aValue);

  // ---- text form

  std::string Text() const { return TextOf(0, Count()); }
  // The entries from aFrom up to aTo (excluded).
  std::string TextOf(int32_t aFrom, int32_t aTo) const;

 private:
  TSmartChar* Insert(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName, bool aMakeCurrent);
  void DeleteSelection();
  void DeleteRange(int32_t aFrom, int32_t aCount);
  void SetSelection(int32_t aStart, int32_t aEnd);
  void UpdateSelection();
  void Notify();
  int32_t Clamp(int32_t aValue) const;

  std::vector<std::unique_ptr<TSmartChar>> fItems;
  int32_t fSelStart = 0;
  int32_t fSelEnd = 0;
  TOnChange fOnChange;
  ISmartTextClipboard* fClipboard = nullptr;
};

}  // namespace quillane
