/*
 * Collects the sub-structures of font layout subtables as pieces, lays their bytes out behind the
 * subtables and then goes back to fill the offset fields that point to them. Each store call
 * records where a field stands and the subtable start in force at that moment, so SetSubOffset has
 * to come before the store calls of a subtable. fItems owns the pieces, while fRecursiveRefs and
 * the parents' lists hold plain pointers into it. In ProcessAll the recursive pieces are written
 * first, because writing them is what gives their sub-pieces a field position; the plain bytes
 * follow, and the offsets come last, once every target has its place.
 */
#include "font/lookups/io/table_optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font/container/font_container.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/context_base.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/lookups/io/feature_set_writer.h"
#include "font/variation/variation_axis.h"
#include "font/lookups/gsub/gsub_simple.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "font/variation/interpolators.h"
#include "font/variation/item_variation_store.h"
#include "runtime/settings/application_settings.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

bool PackingOn() { return AppSettings().FontExportCompressOTLF; }

// The field's width has to be the one OffsetFits checked; a format other than ofuint16 takes four
// bytes.
void WriteOffsetField(TStream& aStream, TOffsetFormat aFormat, int64_t aValue) {
  if (aFormat == ofuint16)
    WriteUInt16BE(aStream, aValue);
  else
    WriteUInt32BE(aStream, aValue);
}

// aCount bytes of the stream from aPosition; the stream's position moves.
std::vector<uint8_t> ReadBytesAt(TStream& aStream, int64_t aPosition, int64_t aCount) {
  std::vector<uint8_t> bytes(static_cast<size_t>(aCount));
  aStream.SetPosition(aPosition);
  // A count of 0 is normal in the first packing round: the result is then empty and nothing is
  // read.
  if (aCount > 0) aStream.ReadBuffer(bytes.data(), aCount);
  return bytes;
}

}  // namespace

// 65,535 still fits a 16-bit field and 65,536 needs the 32-bit one. A negative offset fits
// neither, since a table can only point forward from its base.
bool OffsetFits(TOffsetFormat aOffsetFormat, int64_t aOffset) {
  return aOffset >= 0 && aOffset <= (aOffsetFormat == ofuint16 ? 0xFFFFLL : 0xFFFFFFFFLL);
}

void RaiseOffsetOutOfBounds(const char* aClassName, TOffsetFormat aOffsetFormat, int64_t aOffset) {
  std::string message = Format(aOffsetFormat == ofuint16 ? "%s Offset out of ofuint16 bounds (%d)!"
                                                          : "%s Offset out of ofuint32 bounds (%d)!",
                               {std::string(aClassName), aOffset});
  if (!PackingOn())
    message += " Do consider enabling Optimize storage of OpenType layout features from the Options dialog, and "
               "then try again.";
  throw TableOptimizerOffsetException(message);
}

// --- TTableOptimizerBase --------------------------------------------------

bool TTableOptimizerBase::Matches(const TTableOptimizerBase& aOther) const {
  // The charge comes before the size test, so a comparison that ends at once on different sizes is
  // counted as well.
  TWorkMeter::Charge(wkCompare, 1, TWorkStep::TableComparisons);
  const int64_t size = const_cast<TMemoryStream&>(fStream).Size();
  if (size != const_cast<TMemoryStream&>(aOther.fStream).Size()) return false;
  // Two empty pieces are equal without a call to memcmp, which must not be given null pointers
  // even for a length of 0.
  return size == 0 || std::memcmp(fStream.Memory(), aOther.fStream.Memory(), static_cast<size_t>(size)) == 0;
}

// Computes the offset as target minus base. A piece placed at 300 for a subtable that starts at
// 100 gets 200; with no subtable start and aBase at 40 it gets 260.
void TTableOptimizerBase::StoreOffset(TStream& aDest, int64_t aBase, bool aDummyMode) const {
  // A piece that uses another one was never placed, so its own fOffset means nothing and the used
  // piece's counts. The field and the base remain its own, so two fields can reach the same bytes
  // with different offsets.
  const int64_t target = fUse != nullptr ? fUse->fOffset : fOffset;
  const int64_t offset = target - (fSubOffset != 0 ? fSubOffset : aBase);
  aDest.SetPosition(fPosition);
  if (aDummyMode) return;
  // The check comes before the write, so an offset that does not fit is never stored cut short.
  if (!OffsetFits(fOffsetFormat, offset)) RaiseOffsetOutOfBounds(ClassName(), fOffsetFormat, offset);
  WriteOffsetField(aDest, fOffsetFormat, offset);
}

// --- TTableOptimizerRecursive ---------------------------------------------

void TTableOptimizerRecursive::SaveToStream(TStream& aStream) {
  // The offset must be set before WriteBody: WriteSubPieceField hands it to the sub-pieces as the
  // start they count from.
  SetOffset(aStream.Position());
  WriteBody(aStream);
  // Without this the placing pass that follows would lay the piece out again from its own stream,
  // which recursive pieces leave unused.
  SetRegularCandidate(false);
}

// The position is taken before the placeholder moves it, so it names the field's first byte. The
// zero only reserves the width; StoreOffset overwrites it later.
void TTableOptimizerRecursive::WriteSubPieceField(TStream& aStream, TTableOptimizerBase* aSubPiece) const {
  aSubPiece->SetPosition(aStream.Position());
  aSubPiece->SetSubOffset(Offset());
  WriteOffsetField(aStream, aSubPiece->OffsetFormat(), 0);
}

// --- TTableOptimizerRefs --------------------------------------------------

void TTableOptimizerRefs::WriteBody(TStream& aStream) {
  WriteUInt16BE(aStream, static_cast<int64_t>(BaseRefs().size()));
  for (TTableOptimizerBase* sub : BaseRefs()) WriteSubPieceField(aStream, sub);
}

bool TTableOptimizerRefs::SameEx(const TTableOptimizerRecursive& aOther) const {
  // The class must be the very same one: a rule set and a ligature set are kept apart even when
  // their sub-pieces hold equal bytes.
  if (&aOther.ClassType() != &ClassType()) return false;
  const TBaseRefs& mine = BaseRefs();
  const TBaseRefs& theirs = aOther.BaseRefs();
  if (mine.size() != theirs.size()) return false;
  // Sub-pieces are compared position by position, so the same rules in another order make a
  // different table. This needs their bytes to be complete before the piece is handed to
  // StoreRecursive.
  for (size_t i = 0; i < mine.size(); ++i)
    if (!mine[i]->Matches(*theirs[i])) return false;
  return true;
}

// --- TTableOptimizerLigatureGlyph ----------------------------------------

void TTableOptimizerLigatureGlyph::WriteBody(TStream& aStream) {
  WriteUInt16BE(aStream, static_cast<int64_t>(BaseRefs().size()));
  for (TTableOptimizerBase* sub : BaseRefs()) WriteSubPieceField(aStream, sub);
}

// Compares the anchors in the model rather than bytes, because the caret values do not exist yet
// when StoreRecursive asks. The anchor sets must therefore outlive the pieces that point to them.
bool TTableOptimizerLigatureGlyph::SameEx(const TTableOptimizerRecursive& aOther) const {
  const auto* other = dynamic_cast<const TTableOptimizerLigatureGlyph*>(&aOther);
  return other != nullptr && fVarAnchorSet->AnchorsLayers().SameEx(other->fVarAnchorSet->AnchorsLayers());
}

// --- TRecursiveRefs -------------------------------------------------------

TTableOptimizerRecursive* TRecursiveRefs::FindSame(const TTableOptimizerRecursive& aPiece) const {
  // A linear search in creation order, so each new recursive piece may be compared with all the
  // earlier ones.
  for (TTableOptimizerRecursive* piece : fItems)
    if (piece != &aPiece && aPiece.SameEx(*piece)) return piece;
  return nullptr;
}

// --- TTableOptimizer ------------------------------------------------------

TTableOptimizer::TTableOptimizer(TStream& aStreamDest, int64_t aOffset) : fOffset(aOffset), fStreamDest(&aStreamDest) {}

TTableOptimizer::TTableOptimizer() = default;

TTableOptimizer::~TTableOptimizer() = default;

// The plain pointers are dropped before the pieces they point to are freed. The destination, the
// base and the subtable start stay as they are.
void TTableOptimizer::ClearFull() {
  fRecursiveRefs.Clear();
  fItems.clear();
}

// A piece's position only makes sense in the stream that is later filled, so a field reserved in
// another stream is refused. While there is no destination, every stream passes.
void TTableOptimizer::CheckStream(const TStream& aStream) const {
  if (fStreamDest != nullptr && fStreamDest != &aStream) RaiseError("TTableOptimizer.CheckStream Mismatch!");
}

TTableOptimizerBase& TTableOptimizer::NewPiece(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat) {
  CheckStream(aStream);
  // Each piece is its own heap object, so the returned reference stays valid while fItems grows.
  // The current subtable start is copied into the piece here; a later SetSubOffset does not reach
  // it.
  fItems.push_back(std::make_unique<TTableOptimizerBase>(aOffsetFormat, aPosition, fSubOffset));
  return *fItems.back();
}

// The position and start are 0 until the parent's WriteBody sets them through WriteSubPieceField.
// The order of the calls is the order of the offsets in the parent's table.
TTableOptimizerBase& TTableOptimizer::NewSubPiece(TTableOptimizerRecursive& aParent, TOffsetFormat aOffsetFormat) {
  fItems.push_back(std::make_unique<TTableOptimizerBase>(aOffsetFormat, 0, 0));
  aParent.BaseRefs().push_back(fItems.back().get());
  return *fItems.back();
}

TTableOptimizerRecursive& TTableOptimizer::StoreRecursive(TStream& aStream,
                                                          std::unique_ptr<TTableOptimizerRecursive> aPiece) {
  CheckStream(aStream);
  // Replaces the start given to the constructor, so the piece counts from the subtable being
  // written at the time of the handover.
  aPiece->SetSubOffset(fSubOffset);
  if (TTableOptimizerRecursive* same = fRecursiveRefs.FindSame(*aPiece)) {
    // The match may itself be using an earlier piece and so have no place of its own. Taking over
    // its target keeps the chain one step long, which is all that StoreOffset follows.
    aPiece->SetUse(same->Use() != nullptr ? same->Use() : same);
    // These sub-pieces will never get a field, because this piece's table is not written. Left in
    // fItems they would still be placed, and their offsets stored at position 0.
    FreePieces(aPiece->BaseRefs());
    aPiece->BaseRefs().clear();
  }
  // The reference is taken before the move empties aPiece. Callers can test Use() on it to learn
  // whether an equal piece was found.
  TTableOptimizerRecursive& piece = *aPiece;
  fRecursiveRefs.Add(aPiece.get());
  fItems.push_back(std::move(aPiece));
  return piece;
}

void TTableOptimizer::FreePieces(const TBaseRefs& aPieces) {
  std::erase_if(fItems, [&aPieces](const std::unique_ptr<TTableOptimizerBase>& item) {
    return std::find(aPieces.begin(), aPieces.end(), item.get()) != aPieces.end();
  });
}

// Placing ends a piece's candidacy and nothing here restores it, so a later ProcessAll on the same
// pieces would place none of them again.
int64_t TTableOptimizer::StreamSize() {
  TMemoryStream scratch;
  ProcessAllMeasuring(scratch, 0);
  return scratch.Size();
}

void TTableOptimizer::ProcessAllMeasuring(TStream& aStream, int64_t aOffset) {
  // The scratch stream does not outlive the call: the destination stays.
  TStream* const dest = fStreamDest;
  fDummyMode = true;
  try {
    ProcessAll(aStream, aOffset);
  } catch (...) {
    // ProcessAll has made the scratch stream the destination by now. Both members are put back
    // before the exception goes on, or the optimizer would stay in measuring mode with a pointer
    // to a stream that is gone.
    fDummyMode = false;
    fStreamDest = dest;
    throw;
  }
  fDummyMode = false;
  fStreamDest = dest;
}

void TTableOptimizer::ProcessAll(TStream& aStreamDest, int64_t aOffset) {
  // From here on CheckStream compares against this stream, whichever one the constructor was
  // given.
  fStreamDest = &aStreamDest;
  fOffset = aOffset;
  // Without pieces the stream is left untouched, its position included.
  if (fItems.empty()) return;
  // Complex pieces first, then the other recursive ones, each written in
  // place at the destination's position.
  for (const bool complex : {true, false})
    for (TTableOptimizerRecursive* piece : fRecursiveRefs)
      if (piece->RegularCandidate() && piece->Complex() == complex) piece->SaveToStream(aStreamDest);
  // By now the recursive tables are written, so what is still a candidate are the plain pieces and
  // sub-pieces.
  if (PackingOn())
    PlacePacked(aStreamDest);
  else
    PlaceAppended(aStreamDest);
  // A separate pass, because a field may belong to a piece whose bytes are placed after those of
  // many others. Pieces that use another one are visited too: each has its own field to fill.
  for (const std::unique_ptr<TTableOptimizerBase>& piece : fItems) piece->StoreOffset(aStreamDest, aOffset, fDummyMode);
  // StoreOffset moves the position back to each field, so the end has to be sought again for
  // whoever writes next.
  aStreamDest.Seek(0, soEnd);
}

// Writes the pieces in creation order with no search for equal bytes: two equal coverages take
// their space twice. Only equal recursive pieces, found in StoreRecursive, are shared in this
// mode.
void TTableOptimizer::PlaceAppended(TStream& aDest) {
  for (const std::unique_ptr<TTableOptimizerBase>& piece : fItems) {
    if (!piece->RegularCandidate()) continue;
    const int64_t at = aDest.Seek(0, soEnd);
    piece->SetOffset(at);
    aDest.WriteBuffer(piece->Stream().Memory(), piece->Stream().Size());
    piece->SetRegularCandidate(false);
  }
}

void TTableOptimizer::PlacePacked(TStream& aDest) {
  // Greedy: each round, every piece still to be placed is laid against the
  // tail of what was written last. One found inside that tail takes no
  // space; otherwise the largest overlap wins (then the larger piece, then
  // the earlier one).
  int64_t last = 0;
  // Each round places its winner or returns when no candidate is left, so the loop ends. In the
  // first round the tail is empty, nothing can overlap, and the largest piece wins.
  for (;;) {
    const int64_t destSize = aDest.Size();
    const std::vector<uint8_t> tail = ReadBytesAt(aDest, destSize - last, last);
    TTableOptimizerBase* winner = nullptr;
    int64_t winnerOverlap = -1;
    for (const std::unique_ptr<TTableOptimizerBase>& item : fItems) {
      TTableOptimizerBase& piece = *item;
      if (!piece.RegularCandidate()) continue;
      const int64_t size = piece.Stream().Size();
      const uint8_t* bytes = piece.Stream().Memory();
      int64_t overlap = 0;
      bool inside = false;
      // Here i is the distance from the end of the destination. It runs downwards, so the first
      // match is the longest. With the tail 00 01 00 05 and the piece 00 05 00 07, distances 4 and
      // 3 fail and 2 matches: the overlap is 2 and only two bytes are added.
      for (int64_t i = last; i >= 1; --i) {
        const uint8_t* at = tail.data() + (last - i);
        // The piece is no longer than the rest of the tail, so it can lie wholly inside it. In the
        // tail 00 01 00 05 the piece 01 00 is found at distance 3. A plain piece equal to the last
        // winner is found at distance i == size, which is how equal plain pieces come to share one
        // copy.
        if (i >= size) {
          if (size == 0 || std::memcmp(bytes, at, static_cast<size_t>(size)) == 0) {
            inside = true;
            piece.SetOffset(destSize - i);
            piece.SetRegularCandidate(false);
            break;
          }
        } else if (std::memcmp(bytes, at, static_cast<size_t>(i)) == 0) {
          overlap = i;
          break;
        }
      }
      if (inside) continue;
      if (winner == nullptr || overlap > winnerOverlap ||
          (overlap == winnerOverlap && size > winner->Stream().Size())) {
        winner = &piece;
        winnerOverlap = overlap;
      }
    }
    if (winner == nullptr) return;
    const int64_t size = winner->Stream().Size();
    winner->SetOffset(destSize - winnerOverlap);
    // Writing starts inside the old tail. The overlapping bytes are replaced by equal ones, so the
    // pieces already placed there keep their content.
    aDest.SetPosition(destSize - winnerOverlap);
    aDest.WriteBuffer(winner->Stream().Memory(), size);
    winner->SetRegularCandidate(false);
    // The whole winner counts, not just the bytes it added, so the next tail is exactly this
    // piece.
    last = size;
  }
}

// --- store operations -----------------------------------------------------

int64_t TTableOptimizer::OptStoreCoverage(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                          const TOpenTypeCoverageTable& aCoverage) {
  aCoverage.SaveToStream(NewPiece(aStream, aPosition, aOffsetFormat).Stream());
  return 0;
}

int64_t TTableOptimizer::OptStoreClassDefinition(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                 TOTClassDef& aClassDef) {
  TTableOptimizerBase& piece = NewPiece(aStream, aPosition, aOffsetFormat);
  aClassDef.SaveToStream(piece.Stream());
  return 0;
}

int64_t TTableOptimizer::OptStoreVariationIndex(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                uint16_t aOuterIndex, uint16_t aInnerIndex) {
  TMemoryStream& bytes = NewPiece(aStream, aPosition, aOffsetFormat).Stream();
  WriteUInt16BE(bytes, aOuterIndex);
  WriteUInt16BE(bytes, aInnerIndex);
  // In OpenType the third word of a device table is its format, and 0x8000 marks it as a
  // VariationIndex.
  WriteUInt16BE(bytes, 0x8000);
  return 0;
}

int64_t TTableOptimizer::OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                               const TFontContainer& aFont, const TVarAnchorSet& aVarAnchorSet) {
  auto created = std::make_unique<TTableOptimizerLigatureGlyph>(aOffsetFormat, aPosition, fSubOffset, aVarAnchorSet);
  // The piece is handed over before its caret values are made, unlike the other sets here. For an
  // equal table the return below then skips building them and adds nothing to the item variation
  // store.
  TTableOptimizerRecursive& piece = StoreRecursive(aStream, std::move(created));
  if (piece.Use() != nullptr) return 0;
  const TVarAnchorLayerPrimary* layer = aVarAnchorSet.AnchorsLayers().DefaultMaster();
  // Without a default master the table is still stored, with a caret count of 0.
  const int32_t count = layer == nullptr ? 0 : layer->Anchors().Count();
  // In a variable font a caret that moves across masters is a format 3
  // caret value whose device table is a VariationIndex into the font's item
  // variation store, placed right behind the caret value.
  std::unique_ptr<TAnchorLayerInterpolator> interpolator;
  if (aFont.IsVariable() && count > 0) {
    interpolator = std::make_unique<TAnchorLayerInterpolator>(&aFont.VariationAxes(), aVarAnchorSet.AnchorsLayers());
    interpolator->DoPrepare();
  }
  for (int32_t i = 0; i < count; ++i) {
    TOTGPOSAnchor* anchor = nullptr;
    const bool present = layer->Anchors().ValidAnchor(i, anchor);
    std::unique_ptr<TVarValueRecord> variation;
    if (present && interpolator != nullptr)
      variation = aFont.ItemVariationStore().StoreAnchorVar(*interpolator, i, true);
    // Adding sub-pieces to a piece already stored is fine, because its table is not written before
    // ProcessAll.
    TMemoryStream& bytes = NewSubPiece(piece, ofuint16).Stream();
    WriteUInt16BE(bytes, variation != nullptr ? 3 : 1);
    // A missing anchor still gets a caret value at 0, so the caret count and the order of the
    // others do not change.
    WriteInt16BE(bytes, present ? anchor->XCoord() : 0);
    if (variation == nullptr) continue;
    // The device offset counts from the start of the caret value: format, coordinate and this
    // offset take two bytes each, so the VariationIndex begins at byte 6.
    WriteUInt16BE(bytes, 6);
    WriteUInt16BE(bytes, variation->deltaSetOuterIndex);
    WriteUInt16BE(bytes, variation->deltaSetInnerIndex);
    WriteUInt16BE(bytes, 0x8000);
  }
  return 0;
}

int64_t TTableOptimizer::OptStoreSequence(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                          const TGSUBSimpleItem& aItem, int32_t aIndex) {
  TMemoryStream& bytes = NewPiece(aStream, aPosition, aOffsetFormat).Stream();
  const TGlyphClassReferenceList& output = aItem.Output();
  WriteUInt16BE(bytes, output.Count());
  for (int32_t i = 0; i < output.Count(); ++i) {
    const TGlyphContainerList& glyphs = output.Items(i)->Glyphs();
    // The index picks the glyph that stands at the same place as the input glyph. With aIndex 2,
    // an output class of three glyphs gives its third and a class of one glyph gives that glyph
    // again.
    WriteUInt16BE(bytes, glyphs.Items(aIndex < glyphs.Count() ? aIndex : 0)->GlyphIndex());
  }
  return 0;
}

int64_t TTableOptimizer::OptStoreAlternateSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                              const TGSUBSimpleItem& aItem) {
  TMemoryStream& bytes = NewPiece(aStream, aPosition, aOffsetFormat).Stream();
  const TGlyphClassReferenceList& output = aItem.Output();
  // The count is written ahead of the glyphs, so it has to equal what the loops below write:
  // output classes of 2 and 3 glyphs give 5 and then five glyph ids.
  WriteUInt16BE(bytes, output.GetTotalGlyphCount());
  for (int32_t i = 0; i < output.Count(); ++i) {
    const TGlyphContainerList& glyphs = output.Items(i)->Glyphs();
    for (int32_t g = 0; g < glyphs.Count(); ++g) WriteUInt16BE(bytes, glyphs.Items(g)->GlyphIndex());
  }
  return 0;
}

int64_t TTableOptimizer::OptStoreLigatureSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                             const TGSUBSimpleReferenceList& aItems) {
  auto created = std::make_unique<TTableOptimizerLigatureSet>(aOffsetFormat, aPosition, fSubOffset);
  for (int32_t i = 0; i < aItems.Count(); ++i) {
    const TGSUBSimpleItem& rule = *aItems.Items(i);
    TMemoryStream& bytes = NewSubPiece(*created, ofuint16).Stream();
    WriteUInt16BE(bytes, rule.Output().Items(0)->PrimaryGlyph()->GlyphIndex());
    // The count includes the first component although its glyph is not written, since the coverage
    // already names it. For f f i to ffi this writes the ffi glyph, 3, and the glyphs of the
    // second f and the i.
    WriteUInt16BE(bytes, rule.Input().Count());
    for (int32_t c = 1; c < rule.Input().Count(); ++c)
      WriteUInt16BE(bytes, rule.Input().Items(c)->PrimaryGlyph()->GlyphIndex());
  }
  StoreRecursive(aStream, std::move(created));
  return 0;
}

void TTableOptimizer::OptStoreInstantCoverage(TStream& aStream, const TOpenTypeCoverageTable& aCoverage) {
  // The store call is an argument, so it runs first and records the position while it still points
  // at the field; only then does the placeholder move it on.
  WriteUInt16BE(aStream, OptStoreCoverage(aStream, aStream.Position(), ofuint16, aCoverage));
}

void TTableOptimizer::OptStoreInstantClassDefinition(TStream& aStream, TOTClassDef& aClassDef) {
  WriteUInt16BE(aStream, OptStoreClassDefinition(aStream, aStream.Position(), ofuint16, aClassDef));
}

// --- context rule sets ------------------------------------------------------

namespace {

// A rule's body after its sequences: the records.
void WriteRuleRecords(TStream& aStream, const TContextRule& aRule) {
  TAbstractContextBaseLookupSub::WriteSubstLookupRecords(aStream, aRule);
}

// One sequence: the count (with aSkipFirst, including the unwritten first
// entry), then each entry's value.
template <class Value>
void WriteRuleSequence(TStream& aStream, const TGlyphClassReferenceList& aList, bool aSkipFirst, Value aValue) {
  WriteUInt16BE(aStream, aList.Count());
  for (int32_t i = aSkipFirst ? 1 : 0; i < aList.Count(); ++i) WriteUInt16BE(aStream, aValue(*aList.Items(i)));
}

// Each rule's bytes from aWrite, as the sub-pieces of one rule set.
template <class Write>
int64_t StoreRuleSet(TTableOptimizer& aOptimizer, TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                     const TRuleList& aRules, Write aWrite) {
  // The rules' bytes are written before the handover, because the search for an equal set compares
  // them. An empty rule list gives a table with a count of 0.
  auto created = std::make_unique<TTableOptimizerRuleSet>(aOffsetFormat, aPosition, aOptimizer.SubOffset());
  for (int32_t i = 0; i < aRules.Count(); ++i) aWrite(aOptimizer.NewSubPiece(*created, ofuint16).Stream(), *aRules.Items(i));
  aOptimizer.StoreRecursive(aStream, std::move(created));
  return 0;
}

}  // namespace

int64_t TTableOptimizer::OptStoreChainedSequenceRuleSet(TStream& aStream, int64_t aPosition,
                                                        TOffsetFormat aOffsetFormat, const TRuleList& aRules) {
  const auto glyph = [](const TGlyphClass& aClass) { return aClass.PrimaryGlyph()->GlyphIndex(); };
  // The order of the three sequences and the records is fixed by the table format. Each list is
  // written in the order it is held; the backtrack sequence is not reversed here.
  return StoreRuleSet(*this, aStream, aPosition, aOffsetFormat, aRules, [&glyph](TStream& aBytes, const TContextRule& aRule) {
    WriteRuleSequence(aBytes, aRule.BackTrack(), false, glyph);
    WriteRuleSequence(aBytes, aRule.Input(), true, glyph);
    WriteRuleSequence(aBytes, aRule.LookAhead(), false, glyph);
    WriteRuleRecords(aBytes, aRule);
  });
}

int64_t TTableOptimizer::OptStoreFormat2ClassSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                 const TChainedContextFormat2Helper& aHelper, const TRuleList& aRules) {
  // Gives a function that looks a class up in one of the helper's lists. Backtrack, input and
  // lookahead each have their own list, so the same glyphs can get a different value in each.
  const auto valueIn = [](const TGlyphClassReferenceList& aClasses) {
    return [&aClasses](const TGlyphClass& aClass) { return aClasses.FindEqualClass(aClass); };
  };
  return StoreRuleSet(*this, aStream, aPosition, aOffsetFormat, aRules,
                      [&aHelper, &valueIn](TStream& aBytes, const TContextRule& aRule) {
                        WriteRuleSequence(aBytes, aRule.BackTrack(), false, valueIn(aHelper.BackTrack()));
                        WriteRuleSequence(aBytes, aRule.Input(), true, valueIn(aHelper.Input()));
                        WriteRuleSequence(aBytes, aRule.LookAhead(), false, valueIn(aHelper.Lookahead()));
                        WriteRuleRecords(aBytes, aRule);
                      });
}

void TTableOptimizer::OptStoreInstantFormat2ClassSet(TStream& aStream, const TChainedContextFormat2Helper& aHelper,
                                                     const TRuleList& aRules) {
  WriteUInt16BE(aStream, OptStoreFormat2ClassSet(aStream, aStream.Position(), ofuint16, aHelper, aRules));
}

// --- feature variations -----------------------------------------------------

void TTableOptimizerFeatureSubsts::WriteBody(TStream& aStream) {
  // The two words are the major and minor version, 1 and 0.
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, static_cast<int64_t>(BaseRefs().size()));
  for (size_t i = 0; i < BaseRefs().size(); ++i) {
    // Index i belongs to sub-piece i, so both lists must be filled in step. Should the indexes be
    // fewer, at() throws instead of reading past the end.
    WriteUInt16BE(aStream, fFeatureIndexes.at(i));
    WriteSubPieceField(aStream, BaseRefs()[i]);
  }
}

bool TTableOptimizerFeatureSubsts::SameEx(const TTableOptimizerRecursive& aOther) const {
  const auto* other = dynamic_cast<const TTableOptimizerFeatureSubsts*>(&aOther);
  if (other == nullptr || other->fFeatureIndexes != fFeatureIndexes) return false;
  for (size_t i = 0; i < BaseRefs().size(); ++i)
    if (!BaseRefs()[i]->Matches(*other->BaseRefs()[i])) return false;
  return true;
}

int64_t TTableOptimizer::OptStoreFeatVarConditionSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                     const TVarConditions& aConditions) {
  auto created = std::make_unique<TTableOptimizerConditionSet>(aOffsetFormat, aPosition, fSubOffset);
  // Converts to the signed fixed-point format with 14 fraction bits: 1.0 becomes 16384 and -0.5
  // becomes -8192. The value is rounded to the nearest step rather than cut off.
  const auto f2dot14 = [](double aValue) { return static_cast<int64_t>(std::nearbyint(aValue * 16384.0)); };
  for (const TVarCondition* condition : aConditions) {
    TMemoryStream& bytes = NewSubPiece(*created, ofuint32).Stream();
    WriteUInt16BE(bytes, 1);
    WriteUInt16BE(bytes, condition->Axis()->LocationIndex());
    WriteInt16BE(bytes, f2dot14(condition->NormalizedMinValue()));
    WriteInt16BE(bytes, f2dot14(condition->NormalizedMaxValue()));
  }
  StoreRecursive(aStream, std::move(created));
  return 0;
}

int64_t TTableOptimizer::OptStoreFeatVarFeatureSubst(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                                     TVarFeatureSubstitutions& aSubstitutions) {
  // This changes the caller's list. It has to come before the pieces are built, because the order
  // here becomes the order of the records in the table.
  aSubstitutions.SortAndRemoveDupes();
  auto created = std::make_unique<TTableOptimizerFeatureSubsts>(aOffsetFormat, aPosition, fSubOffset);
  for (const TVarFeatureSubstitution* substitution : aSubstitutions) {
    // The index and its alternate table are added in the same turn, which keeps them paired for
    // WriteBody.
    created->FeatureIndexes().push_back(static_cast<uint16_t>(substitution->FeatureFrom()->Id234()));
    TOpenTypeFeatureSetWriter::WriteFeatureTable(NewSubPiece(*created, ofuint32).Stream(), *substitution->FeatureTo());
  }
  StoreRecursive(aStream, std::move(created));
  return 0;
}

}  // namespace quillane
