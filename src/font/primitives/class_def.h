// TOTClassDef: an OpenType ClassDef table in memory, one glyph id list per
// class; the index of a class is its class id. Class 0 always exists (it may
// hold glyphs explicitly, as a read table stores them) and class ids have no
// gaps: forcing class n creates every missing class up to n, empty.
//
// Reading takes both table formats and never raises: an unknown format
// leaves the table with the empty class 0, and values missing from a table
// cut short read as 0. A format 2 table stops receiving glyphs once the
// table holds 65,536 glyph ids (a valid table lists each glyph once); its
// later records still create their classes. Writing picks the shorter
// format (format 2 on equal size) and never writes class 0.
#pragma once

#include <cstdint>
#include <memory>

#include "font/primitives/opentype_common.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphClass;

// The glyph ids of one class, in insertion order until sorted.
class TOTGlyphClass : public TGlyphIdList {
 public:
  void Assign(const TGlyphIdList& aSource) { static_cast<TGlyphIdList&>(*this) = aSource; }
  void SortClass() {
    Sort([](GlyphID a, GlyphID b) { return a < b; });
  }
};

class TOTGlyphClassList : public TOwningObjectList<TOTGlyphClass> {
 public:
  // Deep copies of the source's classes replace the classes.
  void Assign(const TOTGlyphClassList& aSource);
  void SortClasses();
};

class TOTClassDef : public TObjectEx {
  QUILLANE_CLASS(TOTClassDef, TObjectExClass)
 public:
  // Holds the empty class 0.
  TOTClassDef();
  TOTClassDef(const TOTClassDef&) = delete;
  TOTClassDef& operator=(const TOTClassDef&) = delete;

  // Class 0 included.
  int32_t ClassCount() const { return fClasses.Count(); }
  // The lowest class id whose list holds the glyph; -1 when none does.
  int32_t ClassOf(int32_t aGlyphId) const;
  // EArgumentOutOfRangeException outside 0 .. ClassCount - 1.
  TGlyphIdList& GetClass(int32_t aIndex) const { return fClasses.Items(aIndex); }

  // Forces the class and appends the glyph id (no duplicate check).
  void AddSingle(int32_t aClassId, GlyphID aGlyphId);
  void ForceValue(int32_t aClassId, GlyphID aValue) { AddSingle(aClassId, aValue); }
  // Forces the class and appends aStart .. aEnd (nothing when aEnd < aStart).
  void AddRange(int32_t aClassId, GlyphID aStart, GlyphID aEnd);
  // Appends empty classes until the id exists; a negative id raises
  // EArgumentOutOfRangeException.
  void ForceClass(int32_t aClassId);
  // Moves the first occurrence of the glyph from the old class to the end of
  // the new one. The old class must exist and hold the glyph
  // (EArgumentOutOfRangeException; the new class is forced by then).
  void MoveToClass(GlyphID aGlyphId, int32_t aOldClass, int32_t aNewClass);
  // Appends a class (id: the previous ClassCount) with the glyph index of
  // each glyph of the layout model's class, in its order.
  void AddFromGlyphClass(const TGlyphClass& aClass);

  void Assign(const TOTClassDef& aClassDef) { fClasses.Assign(aClassDef.fClasses); }
  // Only the empty class 0 remains.
  void Clear();
  // No class at all, class 0 included; the caller builds classes from 0 up.
  void ClearFull() { fClasses.Clear(); }

  // The ClassDef table at the stream position.
  void LoadFromStream(TStream& aStream);
  // Writes the shorter encoding; sorts every class in place. FontException
  // "TOTClassDef.SaveToStream failed." when neither format can hold the
  // classes.
  void SaveToStream(TStream& aStream);

 private:
  void ReadFormat1(TStream& aStream);
  void ReadFormat2(TStream& aStream);
  // False when the format cannot hold the classes.
  bool BuildFormat1(TStream& aStream) const;
  bool BuildFormat2(TStream& aStream);
  int64_t GlyphIdCount() const;

  TOTGlyphClassList fClasses;
};

}  // namespace quillane
