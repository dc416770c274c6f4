/*
 * Keeps an OpenType ClassDef table as one glyph list per class id and converts it from and to the
 * two binary formats. The methods that add glyphs pass through ForceClass first, so a class id can
 * be used directly as an index into fClasses. Loading clears the table and feeds its records to
 * AddSingle or AddRange; saving encodes both formats in memory and copies out the better one that
 * succeeded. Saving also sorts the glyphs inside the classes, so insertion order is lost after it.
 * New classes and loaded glyphs are charged to the work meter.
 */
#include "font/primitives/class_def.h"

#include <algorithm>

#include "font/container/glyph_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "font/primitives/glyph_ranges.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// More glyph ids than a font can have glyphs: a table that asks for more
// lists glyphs more than once.
constexpr int64_t kMaxClassDefGlyphs = 65536;

}  // namespace

void TOTGlyphClassList::Assign(const TOTGlyphClassList& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    auto copy = std::make_unique<TOTGlyphClass>();
    copy->Assign(aSource.Items(i));
    Add(std::move(copy));
  }
}

void TOTGlyphClassList::SortClasses() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SortClass();
}

TOTClassDef::TOTClassDef() { Clear(); }

int32_t TOTClassDef::ClassOf(int32_t aGlyphId) const {
  // Checked before the cast, which would turn 65,536 into glyph 0.
  if (aGlyphId < 0 || aGlyphId > 0xFFFF) return -1;
  for (int32_t i = 0; i < ClassCount(); ++i)
    if (fClasses.Items(i).Contains(static_cast<GlyphID>(aGlyphId))) return i;
  // Differs from class 0, which is returned only for a glyph listed there. The format treats
  // unlisted glyphs as class 0, so a caller wanting that meaning has to map -1 itself.
  return -1;
}

void TOTClassDef::AddSingle(int32_t aClassId, GlyphID aGlyphId) {
  ForceClass(aClassId);
  fClasses.Items(aClassId).Add(aGlyphId);
}

void TOTClassDef::AddRange(int32_t aClassId, GlyphID aStart, GlyphID aEnd) {
  ForceClass(aClassId);
  TOTGlyphClass& glyphClass = fClasses.Items(aClassId);
  // The counter is wider than a glyph id so that it can pass an aEnd of 65,535 and end the loop.
  for (int32_t glyph = aStart; glyph <= aEnd; ++glyph) glyphClass.Add(static_cast<GlyphID>(glyph));
}

void TOTClassDef::ForceClass(int32_t aClassId) {
  if (aClassId < 0) RaiseListIndexError();
  // One class value of 65,535 in a range of six bytes makes as many
  // classes: they are paid for before they are made (class 0, which every
  // definition has, is not), at what one costs made and freed (about 100
  // ns in the optimised build, 60,000 classes made at once: a quarter of a
  // model object).
  constexpr int64_t kClassesPerObject = 4;
  // With only class 0 present, forcing class 5 makes 5 classes, charged as (5 + 3) / 4 = 2
  // objects. After ClearFull the count is 0, and max keeps the returning class 0 free of charge.
  const int32_t made = aClassId + 1 - std::max(ClassCount(), 1);
  if (made > 0) TWorkMeter::Charge(wkObject, (made + kClassesPerObject - 1) / kClassesPerObject, TWorkStep::ClassDefinitions);
  while (ClassCount() <= aClassId) fClasses.Add(std::make_unique<TOTGlyphClass>());
}

void TOTClassDef::MoveToClass(GlyphID aGlyphId, int32_t aOldClass, int32_t aNewClass) {
  if (aOldClass == aNewClass) return;
  // A missing old class raises here, before a new one is made. The reference outlives the growth
  // in ForceClass because the list owns its classes through pointers.
  TOTGlyphClass& oldClass = fClasses.Items(aOldClass);
  ForceClass(aNewClass);
  // Removed before the append, so a failure here cannot leave the glyph in both classes.
  oldClass.Delete(oldClass.IndexOf(aGlyphId));
  fClasses.Items(aNewClass).Add(aGlyphId);
}

void TOTClassDef::AddFromGlyphClass(const TGlyphClass& aClass) {
  // The current count is the next free id, so ForceClass makes exactly one class; after ClearFull
  // that is class 0.
  const int32_t classId = ClassCount();
  ForceClass(classId);
  TOTGlyphClass& target = fClasses.Items(classId);
  const TGlyphContainerList& glyphs = aClass.Glyphs();
  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    const TGlyphContainer& glyph = *glyphs.Items(i);
    target.Add(static_cast<GlyphID>(glyph.GlyphIndex()));
  }
}

void TOTClassDef::Clear() {
  fClasses.Clear();
  ForceClass(0);
}

int64_t TOTClassDef::GlyphIdCount() const {
  int64_t count = 0;
  for (int32_t i = 0; i < ClassCount(); ++i) count += fClasses.Items(i).Count();
  return count;
}

void TOTClassDef::LoadFromStream(TStream& aStream) {
  Clear();
  // An empty stream reads as 0 and so takes the default branch, leaving just the empty class 0.
  const uint16_t format = ReadUInt16BE(aStream);
  switch (format) {
    case 1:
      ReadFormat1(aStream);
      break;
    case 2:
      ReadFormat2(aStream);
      break;
    default:
      ClassType().LogFormat("Unsupported classtable version %u", {format});
  }
}

void TOTClassDef::ReadFormat1(TStream& aStream) {
  const uint16_t startGlyph = ReadUInt16BE(aStream);
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  // One class id is stored per glyph, in glyph order: a start of 10 with the values 2, 0, 1 puts
  // glyph 10 in class 2, 11 in class 0 and 12 in class 1.
  for (int32_t i = 0; i < glyphCount; ++i)
    AddSingle(ReadUInt16BE(aStream), static_cast<GlyphID>(startGlyph + i));
  // Each glyph listed is an entry of its class, as a coverage's glyphs are.
  TWorkMeter::Charge(wkIndexEntry, glyphCount, TWorkStep::ClassDefinitions);
}

void TOTClassDef::ReadFormat2(TStream& aStream) {
  const uint16_t rangeCount = ReadUInt16BE(aStream);
  int64_t glyphs = GlyphIdCount();
  // Lets the charge at the end cover only the glyphs that this call lists.
  const int64_t listedBefore = glyphs;
  for (int32_t i = 0; i < rangeCount; ++i) {
    const uint16_t start = ReadUInt16BE(aStream);
    const uint16_t end = ReadUInt16BE(aStream);
    const uint16_t classId = ReadUInt16BE(aStream);
    if (end < start) {
      // A reversed range lists nothing, but its class is still made so that ClassCount covers the
      // ids the table names.
      ForceClass(classId);
      ClassType().LogWarning("- TOTClassDef.ReadFormat2 -> vPivot^.Start > vPivot^.EndGlyph");
      continue;
    }
    const int64_t room = kMaxClassDefGlyphs - glyphs;
    const int64_t length = int64_t{end} - start + 1;
    if (length > room) {
      ClassType().LogWarning("- TOTClassDef.ReadFormat2 -> more glyph ids than a font can have");
      if (room <= 0) {
        ForceClass(classId);
        continue;
      }
      // With 65,530 glyphs listed room is 6, so a range 100 to 199 is cut to 100 to 105. The cut
      // end lies below the range's own end and therefore fits a glyph id.
      AddRange(classId, start, static_cast<GlyphID>(start + room - 1));
      glyphs += room;
      continue;
    }
    AddRange(classId, start, end);
    glyphs += length;
  }
  TWorkMeter::Charge(wkIndexEntry, glyphs - listedBefore, TWorkStep::ClassDefinitions);
}

void TOTClassDef::SaveToStream(TStream& aStream) {
  TMemoryStream format1;
  TMemoryStream format2;
  const bool has1 = BuildFormat1(format1);
  // A build that fails may already have written some bytes, so each format has its own stream and
  // nothing reaches aStream before one is complete.
  const bool has2 = BuildFormat2(format2);
  TMemoryStream* chosen = nullptr;
  // Format 1 takes 6 bytes plus 2 per glyph from first to last, format 2 takes 4 plus 6 per range.
  // Glyphs 10 to 14 as one range cost 16 against 10 bytes, so format 2 is chosen.
  if (has1 && has2)
    chosen = format1.Size() < format2.Size() ? &format1 : &format2;
  else if (has1)
    chosen = &format1;
  else if (has2)
    chosen = &format2;
  else
    RaiseFontException("TOTClassDef.SaveToStream failed.");
  aStream.CopyFrom(*chosen, 0);
}

bool TOTClassDef::BuildFormat1(TStream& aStream) const {
  glyph_ranges::TGlyphClassList pairs;
  for (int32_t i = 1; i < ClassCount(); ++i) pairs.AddGlyphList(fClasses.Items(i), i);
  // Without a glyph outside class 0 there is no first glyph to write; format 2 covers this case
  // with a range count of 0.
  if (pairs.Count() == 0) return false;
  pairs.SortByGlyphId();
  const int32_t first = pairs.Items(0).GlyphId;
  const int32_t last = pairs.Items(pairs.Count() - 1).GlyphId;
  // The glyph count is a 16-bit field: glyphs 0 to 65535 do not fit it.
  if (last - first + 1 > 0xFFFF) return false;
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, first);
  WriteUInt16BE(aStream, last - first + 1);
  // The pairs are sorted: walking them gives each glyph the class of its
  // first pair, 0 for a glyph in no class.
  int32_t pair = 0;
  // The pairs (10, class 2) and (12, class 1) write 2, 0, 1. The inner loop cannot run off the
  // end, because the final pair holds the glyph last.
  for (int32_t glyph = first; glyph <= last; ++glyph) {
    while (pairs.Items(pair).GlyphId < glyph) ++pair;
    WriteUInt16BE(aStream, pairs.Items(pair).GlyphId == glyph ? pairs.Items(pair).ClassId : 0);
  }
  return true;
}

bool TOTClassDef::BuildFormat2(TStream& aStream) {
  WriteUInt16BE(aStream, 2);
  fClasses.SortClasses();
  TClassRangeList ranges;
  for (int32_t i = 1; i < ClassCount(); ++i) {
    const TOTGlyphClass& glyphClass = fClasses.Items(i);
    if (glyphClass.Empty()) continue;
    // Set before Assign, so that the ranges made from this class carry its id in Data, which is
    // written out below.
    ranges.SetClassId(i);
    ranges.Assign(glyphClass);
  }
  ranges.SortByRange();
  if (ranges.Count() > 0xFFFF) return false;
  WriteUInt16BE(aStream, ranges.Count());
  int32_t previousEnd = -1;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TGlyphRangeEntry& range = ranges.Items(i);
    // Ranges must rise without touching the same glyph twice. A glyph listed in two classes fails
    // here, which leaves only format 1, where the first pair decides. Starting previousEnd at -1
    // lets glyph 0 through.
    if (range.StartGlyph <= previousEnd) return false;
    WriteUInt16BE(aStream, range.StartGlyph);
    WriteUInt16BE(aStream, range.EndGlyph);
    WriteUInt16BE(aStream, range.Data);
    previousEnd = range.EndGlyph;
  }
  return true;
}

}  // namespace quillane
