// Tables a font carries that the engine does not model, kept as the bytes
// they were read as: tables the importer does not understand and the
// TrueType hinting tables. The font owns one list of each.
#pragma once

#include <memory>

#include "font/glyph/font_table.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TTableUnknown : public TStreamTable {
 public:
  explicit TTableUnknown(const TTag& aTableTag) : TStreamTable(aTableTag) {}
};

class TTableHinting : public TStreamTable {
 public:
  explicit TTableHinting(const TTag& aTableTag) : TStreamTable(aTableTag) {}
};

// An owning list of raw tables of one class, with its project section:
// Int32 version (2), Int32 count, then per table the tag (four bytes,
// padded with blanks), an Int32 length and the bytes; little-endian.
template <class T>
class TRawTableList : public TOwningObjectList<T> {
 public:
  // Empties the list, then appends a copy of each source table.
  void Assign(const TRawTableList& aSource) {
    this->Clear();
    for (int32_t i = 0; i < aSource.Count(); ++i) {
      T& source = aSource.Items(i);
      this->Add(std::make_unique<T>(source.TableTag())).Assign(source);
    }
  }
  // Appends the section's tables (the list is not emptied first); a
  // section of version 1 holds nothing more. A section the stream cannot
  // hold raises EReadError; the tables read before the fault stay.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
};

class TUnknownTables : public TRawTableList<TTableUnknown> {
 public:
  // The first table with exactly that tag (of at most four characters), or
  // nullptr.
  TTableUnknown* TableByTag(const TTag& aTag) const;
  // Frees every table with that tag, the last first.
  void RemoveTable(const TTag& aTag);
};

class THintingTables : public TRawTableList<TTableHinting> {};

extern template class TRawTableList<TTableUnknown>;
extern template class TRawTableList<TTableHinting>;

}  // namespace quillane
