// Colour tags of glyphs and glyph layers: the font's tag table (a colour and
// a description per row) and the tag object that each glyph and layer owns,
// which points at a row of the table or carries a colour of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

using TNotifyEvent = std::function<void(TObjectEx* aSender)>;

// A row of the two built-in tag tables.
struct TTagRecord {
  TAlphaColor TagColor = 0;
  const char* TagDescription = "";
};

// A named colour, stored $00BBGGRR.
struct TColorEntry {
  uint32_t Color = 0;
  const char* Name = "";
};

class TTagEntry : public TObjectEx {
  QUILLANE_CLASS(TTagEntry, TObjectExClass)
 public:
  TAlphaColor TagColor() const { return fTagColor; }
  void SetTagColor(TAlphaColor aValue) { fTagColor = aValue; }
  const std::string& TagDescription() const { return fTagDescription; }
  void SetTagDescription(std::string aValue) { fTagDescription = std::move(aValue); }
  int32_t ItemIndex() const { return fItemIndex; }

  // The position (0 to 4) of the colour among the five default tags, -1
  // when it is none of them.
  int32_t DefaultIndex() const;

 private:
  friend class TTagSettings;
  TAlphaColor fTagColor = 0;
  std::string fTagDescription;
  int32_t fItemIndex = -1;
};

class TTagSettings;
using TOnTagSettingsChanged = std::function<void(TTagSettings& aTags)>;

// The font's tag table. Positions are the identity of tags: index tags refer
// to them.
class TTagSettings {
 public:
  // Holds the five default tags.
  TTagSettings();
  TTagSettings(const TTagSettings&) = delete;
  TTagSettings& operator=(const TTagSettings&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EArgumentOutOfRangeException for a position outside the table.
  TTagEntry& Items(int32_t aIndex) const;

  // The five default tags; no change notification.
  void Reset();
  // The twelve colours of the glyph palette; no change notification.
  void InitGlyphs();
  // Appends an entry without colour and description.
  TTagEntry& AddTag();
  // The first position holding exactly that colour (alpha included), else
  // a new entry with a generated description; no change notification.
  int32_t ForceColor(TAlphaColor aColor);
  // Copies of the source's colours and descriptions, then OnChange.
  void Assign(const TTagSettings& aSource);
  void RebuildIds();
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  // 0 for a position outside the table.
  TAlphaColor TagColor(int32_t aIndex) const;

  // Int32 version (1), Int32 count, then per entry the colour (32 bits) and
  // the description as Int32 count and UTF-16LE units; little-endian.
  // A stream of another version leaves the table empty. A damaged stream
  // raises EReadError and leaves the table as it was.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

  const TOnTagSettingsChanged& OnChange() const { return fOnChange; }
  void SetOnChange(TOnTagSettingsChanged aValue) { fOnChange = std::move(aValue); }

 private:
  void AppendRecords(const TTagRecord* aRecords, size_t aCount);

  std::vector<std::unique_ptr<TTagEntry>> fItems;
  TOnTagSettingsChanged fOnChange;
};

// The tag of one glyph or layer. The table must outlive it.
class TTagObject : public TObjectEx {
  QUILLANE_CLASS(TTagObject, TObjectExClass)
 public:
  explicit TTagObject(TTagSettings* aTags) : fTags(aTags) {}

  TTagType TagType() const { return fTagType; }
  // Notifies only when the type changes.
  void SetTagType(TTagType aValue);
  // The own colour, the table's colour of the index (0 when invalid), or 0.
  TAlphaColor TagColor() const;
  // Type ttCustom, then the colour; each step notifies when it changes
  // something.
  void SetTagColor(TAlphaColor aValue);
  // The index of an index tag, else -1.
  int32_t TagIndex() const;
  // A negative index makes the tag ttNone and keeps the data; otherwise
  // type ttIndex, then the index, each step notifying when it changes.
  void SetTagIndex(int32_t aValue);
  uint32_t TagData() const { return fTagData; }
  bool Available() const;

  // Nothing when type and data are already the source's; else copies both
  // and notifies once.
  void Assign(const TTagObject& aSource);
  // Both ttNone, or both ttIndex with the same index.
  bool EqualsEx(const TTagObject& aOther) const;

  // The type as UInt16, then the data as 32 bits, little-endian. Reading
  // goes through the notifying setters; an unknown type raises EReadError
  // and changes nothing.
  void SaveToStream(TStream& aStream) const;
  void LoadFromStream(TStream& aStream);

  const TNotifyEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TNotifyEvent aValue) { fOnChange = std::move(aValue); }

 private:
  void SetTagData(uint32_t aValue);
  void DoChange();

  TTagSettings* fTags = nullptr;
  TTagType fTagType = ttNone;
  uint32_t fTagData = 0;
  TNotifyEvent fOnChange;
};

}  // namespace quillane
