/*
 * Builds a GDEF table in a memory stream and hands it to the caller's stream in one write. The
 * header is first reserved as zero bytes, the parts are placed behind it in the order glyph
 * classes, ligature carets, mark glyph sets and variation store, and the header is then filled in
 * with the offsets noted on the way. The minor version fixes the header's size, so it is settled
 * from the model before the first part is placed.
 */
#include "font/lookups/io/gdef_writer.h"

#include <vector>

#include "font/container/font_container.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "font/variation/item_variation_store.h"
#include "rtl/format.h"

namespace quillane {

namespace {

TFontContainer& FontOf(const TOpenTypeFeatureSet& aSet) {
  if (aSet.FontContainer() == nullptr) RaiseFontException("The layout model has no font");
  return *aSet.FontContainer();
}

// A header offset field; a part placed past 16-bit reach is refused rather
// than written wrapped.
uint16_t HeaderOffset(const char* aPart, int64_t aOffset) {
  // An offset of exactly 65,535 still fits; only the start of a part is limited, so the last one
  // may run past that point.
  if (aOffset > 0xFFFF)
    RaiseFontException(Format("The GDEF table is too large: its %s begins at byte %d, past 65535",
                              {std::string(aPart), aOffset}));
  return static_cast<uint16_t>(aOffset);
}

}  // namespace

void TGDEFOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
  TFontContainer& font = FontOf(*fFeatureSet);
  TMemoryStream table;
  fStartPos = 0;
  // The list's offsets count from its own first byte, so it is built apart with base 0 and its
  // bytes can be copied unchanged to wherever it lands. An empty stream means there is no list.
  TMemoryStream caretList;
  WriteLigCaretList(caretList);

  const bool hasStore = !font.ItemVariationStore().IsEmpty();
  // A store needs minor version 3, whose header also has the mark glyph sets field, so a font with
  // a store but no filter classes still gets that part, with a count of 0. The header is six
  // 16-bit fields (12 bytes), one more for the sets (14) and a 32-bit store offset (18).
  const uint16_t minorVersion = hasStore ? 3 : fFeatureSet->FilterClasses().Count() > 0 ? 2 : 0;
  const int64_t headerSize = minorVersion == 3 ? 18 : minorVersion == 2 ? 14 : 12;
  for (int64_t i = 0; i < headerSize; ++i) WriteUInt8(table, 0);

  uint16_t glyphClassDefOffset = 0;
  const int64_t classDefStart = table.Position();
  if (WriteGlyphClassDef(table)) glyphClassDefOffset = HeaderOffset("GlyphClassDef", classDefStart - fStartPos);

  uint16_t ligCaretListOffset = 0;
  if (caretList.Size() > 0) {
    ligCaretListOffset = HeaderOffset("LigCaretList", table.Position() - fStartPos);
    table.WriteBuffer(caretList.Memory(), caretList.Size());
  }

  uint16_t markGlyphSetsDefOffset = 0;
  if (minorVersion >= 2) {
    markGlyphSetsDefOffset = HeaderOffset("MarkGlyphSetsDef", table.Position() - fStartPos);
    WriteMarkGlyphSetsDef(table);
  }
  uint32_t itemVarStoreOffset = 0;
  if (hasStore) {
    // This field is 32 bits wide, so the store, placed last, may begin past 65,535.
    itemVarStoreOffset = static_cast<uint32_t>(table.Position() - fStartPos);
    font.ItemVariationStore().SaveToStream(table, font.VariationAxes());
  }

  // These writes must fill exactly the headerSize bytes reserved above, or they would run into the
  // first part.
  table.SetPosition(fStartPos);
  WriteUInt16BE(table, 1);
  WriteUInt16BE(table, minorVersion);
  WriteUInt16BE(table, glyphClassDefOffset);
  // The attachment list's field; 0 marks an absent part, as it does for the mark attachment
  // classes below.
  WriteUInt16BE(table, 0);
  WriteUInt16BE(table, ligCaretListOffset);
  WriteUInt16BE(table, 0);
  if (minorVersion >= 2) WriteUInt16BE(table, markGlyphSetsDefOffset);
  if (minorVersion >= 3) WriteUInt32BE(table, itemVarStoreOffset);
  aStream.WriteBuffer(table.Memory(), table.Size());
}

// Several glyph entries may carry the same glyph id, and their classes can differ. A class 3 entry
// then stands whatever follows, class 1 or 2 gives way to the later class, and class 4 followed by
// another class ends the writing. Ids seen as 1, 3, 1 therefore end in class 3.
bool TGDEFOpenTypeFeatureSetWriter::WriteGlyphClassDef(TStream& aStream) const {
  const TFontContainer& font = FontOf(*fFeatureSet);
  TOTClassDef classDef;
  // The class each glyph id holds, so entering stays linear in the glyphs.
  std::vector<int32_t> classOf(static_cast<size_t>(font.GlyphCount()), 0);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const TGlyphContainer* glyph = font.Glyphs().Items(i);
    const TGlyphOpenTypeType type = glyph->OTTypeUsed();
    if (type != gotBase && type != gotLigature && type != gotMark && type != gotComponent) continue;
    // The enum's value is written as the class number, so its order is part of the file format.
    const int32_t cls = static_cast<int32_t>(type);
    const int32_t id = glyph->GlyphIndex();
    // Also keeps the index into classOf within its bounds.
    if (id < 0 || id >= font.GlyphCount()) continue;
    int32_t& current = classOf[static_cast<size_t>(id)];
    if (current == 0) {
      classDef.AddSingle(cls, static_cast<GlyphID>(id));
      current = cls;
    } else if (current == cls || current == 3) {
      continue;
    } else if (current == 1 || current == 2) {
      classDef.MoveToClass(static_cast<GlyphID>(id), current, cls);
      current = cls;
    } else {
      RaiseError("Cannot add glyphid \"%d\" to class \"%d\" because it is already defined in class \"%d\"",
                 {id, cls, current});
    }
  }
  // Nothing has been written at this point, so the header offset stays 0.
  if (classDef.ClassCount() <= 1) return false;
  classDef.SaveToStream(aStream);
  return true;
}

void TGDEFOpenTypeFeatureSetWriter::WriteLigCaretList(TStream& aStream) const {
  TFontContainer& font = FontOf(*fFeatureSet);
  TAnchorClass* caretClass = fFeatureSet->AnchorClasses().FindClass("caret");
  if (caretClass == nullptr) return;
  TOpenTypeCoverageTable coverage(fFeatureSet);
  std::vector<const TVarAnchorSet*> sets;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const TGlyphContainer* glyph = font.Glyphs().Items(i);
    const TVarAnchorSet* set = fFeatureSet->Anchors().FindAnchorSet(glyph, caretClass, false);
    if (set == nullptr) continue;
    coverage.Add(static_cast<GlyphID>(glyph->GlyphIndex()));
    sets.push_back(set);
  }
  if (sets.empty()) return;
  TTableOptimizer optimizer(aStream, 0);
  // The optimizer is told the position of the field about to be written, so the call has to happen
  // before the write moves the stream.
  WriteUInt16BE(aStream, optimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
  WriteUInt16BE(aStream, static_cast<int64_t>(sets.size()));
  for (const TVarAnchorSet* set : sets)
    WriteUInt16BE(aStream, optimizer.OptStoreLigatureGlyph(aStream, aStream.Position(), ofuint16, font, *set));
  // Runs after the last offset field has been handed to the optimizer.
  optimizer.ProcessAll(aStream, 0);
}

void TGDEFOpenTypeFeatureSetWriter::WriteMarkGlyphSetsDef(TStream& aStream) const {
  const TGlyphClassReferenceList& filters = fFeatureSet->FilterClasses();
  const int64_t start = aStream.Position();
  const int32_t count = filters.Count();
  // Room for the format, the count and one 32-bit offset per set. With two filter classes that is
  // 12 bytes, so the first coverage table has offset 12.
  for (int64_t i = 0; i < 4 + 4 * static_cast<int64_t>(count); ++i) WriteUInt8(aStream, 0);
  std::vector<int64_t> offsets;
  for (int32_t i = 0; i < count; ++i) {
    offsets.push_back(aStream.Position() - start);
    TOpenTypeCoverageTable coverage(fFeatureSet);
    filters.Items(i)->BuildCoverageTable(coverage);
    coverage.SaveToStream(aStream);
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, count);
  for (int64_t offset : offsets) WriteUInt32BE(aStream, offset);
  // Back to the end, because the caller places the variation store at the current position.
  aStream.SetPosition(end);
}

// ---- the set's side

void TOpenTypeFeatureSet::SaveToFontGDEFStream(TStream& aStream) {
  TGDEFOpenTypeFeatureSetWriter writer(this);
  writer.SaveToStream(aStream);
}

}  // namespace quillane
