// Tables a font carries that the engine does not model, kept as the bytes
// they were read as: tables the importer does not understand and the
// TrueType hinting tables. The font owns one list of each.
#pragma once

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

class TUnknownTables : public TOwningObjectList<TTableUnknown> {};
class THintingTables : public TOwningObjectList<TTableHinting> {};

}  // namespace quillane
