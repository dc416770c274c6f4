/*
 * Turns stored single-substitution data into editable rules, applies them to text, and writes them
 * back. The methods share the rule list fItems, in which a rule pairs an input class with an
 * output class and the position in the lists links the glyphs. Loading reads the format word and
 * passes to one reader per format; BuildAutoClasses can then fold runs of one-glyph rules into
 * class rules. Saving goes through GetFlatList, so how the pairs were grouped into rules does not
 * decide the format. The order of the rules matters, because the first one that can replace a
 * glyph is used.
 */
#include "font/lookups/gsub/gsub_single.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_name_sources.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// The 16-bit delta from one glyph to another.
uint16_t DeltaOf(const TFlatListItem& aPair) {
  // Adding 65536 keeps the dividend positive when the right glyph has the lower index. From 10 to
  // 5 gives (5 - 10 + 65536) % 65536 = 65531, and ReadFormat1 gets back (10 + 65531) % 65536 = 5.
  return static_cast<uint16_t>((aPair.Right->GlyphIndex() - aPair.Left->GlyphIndex() + 65536) % 65536);
}

}  // namespace

void TGSUBSingleLookupSub::GetFlatList(TFlatItemList& aList) const {
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    const TGlyphContainerList& input = rule.Input().Items(0)->Glyphs();
    const TGlyphContainerList& output = rule.Output().Items(0)->Glyphs();
    const int32_t n = input.Count();
    const int32_t m = output.Count();
    // A rule without output glyphs gives no pairs, and the loop below may rely on output 0 being
    // there.
    if (m == 0) continue;
    // Glyphs pair by position only when the counts match: three inputs with three outputs use
    // outputs 0, 1 and 2, while three inputs with two outputs all take output 0. Because the first
    // pair of an input is kept, rules must be walked in list order to agree with ApplyAt.
    for (int32_t i = 0; i < n; ++i) aList.AddUnique(input.Items(i), output.Items(n == m && m > 1 ? i : 0));
  }
  aList.SortByGlyphId();
}

bool TGSUBSingleLookupSub::IncludesGlyph(const TGlyphContainer* aGlyph) const {
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    if (rule.Input().Count() > 0 && rule.Input().Items(0)->Glyphs().Contains(aGlyph)) return true;
  }
  return false;
}

bool TGSUBSingleLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  TGlyphContainer* glyph = SubstitutableGlyphAt(aSegment, aRunIndex);
  if (glyph == nullptr) return false;
  // The first rule of a glyph wins, as in the written subtable.
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGSUBSimpleItem& rule = fItems.Items(i);
    const int32_t position = FirstInputPosition(rule, glyph);
    // A rule that holds the glyph but yields no output glyph is passed over like one that does not
    // match, so a later rule can still replace it.
    TGlyphContainer* output = position < 0 ? nullptr : FirstOutputGlyph(rule, 0);
    if (output == nullptr) continue;
    const TGlyphContainerList& outputs = rule.Output().Items(0)->Glyphs();
    // With three outputs, a glyph at input position 2 becomes output 2; with two outputs the test
    // fails and the first output found above stays.
    if (outputs.Count() > 1 && position < rule.Input().Items(0)->Glyphs().Count() && position < outputs.Count())
      output = outputs.Items(position);
    aSegment.StoreSubstitutionSingle(aRunIndex, &rule, glyph, output);
    return true;
  }
  return false;
}

// Sums the input glyphs rule by rule, so a glyph listed in two rules counts twice here although
// GetFlatList keeps one pair for it.
int32_t TGSUBSingleLookupSub::FullItemCount() const {
  int32_t count = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r)
    if (fItems.Items(r).Input().Count() > 0) count += fItems.Items(r).Input().Items(0)->Glyphs().Count();
  return count;
}

void TGSUBSingleLookupSub::LoadFromFontStream(TStream& aStream) {
  // Taken before the format word is read, because the coverage offset counts from the first byte
  // of the subtable.
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  if (format == 1)
    ReadFormat1(aStream, start);
  else if (format == 2)
    ReadFormat2(aStream, start);
  else
    RaiseError("Unknown Single Substitution Table format");
}

TGSUBSimpleItem& TGSUBSingleLookupSub::InsertClassRule(int32_t aIndex, std::unique_ptr<TGlyphClass> aInput,
                                                       std::unique_ptr<TGlyphClass> aOutput, const char* aPrefix) {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  TGSUBSimpleItem& rule = fItems.InsertItem(aIndex);
  for (std::unique_ptr<TGlyphClass>* created : {&aInput, &aOutput}) {
    // The class list gets a raw pointer, so ownership has to leave the unique_ptr first; otherwise
    // the class would be deleted on return while the rule still points to it.
    TGlyphClass* glyphClass = created->release();
    if (classes.ForceByClass(glyphClass)) classes.CreateUniqueAutoClassName(*glyphClass, aPrefix);
    (created == &aInput ? rule.Input() : rule.Output()).Add(glyphClass);
  }
  return rule;
}

void TGSUBSingleLookupSub::ReadFormat1(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t delta = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(FeatureSet());
  ReadCoverageAt(aStream, aStart + coverageOffset, coverage);
  // The delta wraps around the 16-bit glyph ids, as shaping applies it. A
  // pair naming a glyph the font does not have is left out: that glyph
  // never matches, and made glyph 0 it would give .notdef a rule for each.
  const auto outputOf = [delta](int32_t aGlyph) { return (aGlyph + delta) % 65536; };
  std::vector<GlyphID> known;
  known.reserve(static_cast<size_t>(coverage.Count()));
  for (const GlyphID glyph : coverage)
    if (ValidGlyphId(glyph) && ValidGlyphId(outputOf(glyph))) known.push_back(glyph);
  // With 10 coverage entries and 7 usable pairs this reports 3. ReadLookup collects the total
  // after the lookup's last subtable and gives one warning for it.
  TLayoutReadingLimit::DropUnknownGlyphIds(coverage.Count() - static_cast<int64_t>(known.size()));
  // The limit applies to the pairs left after dropping, so a coverage of four with two unknown
  // glyphs gives two one-glyph rules. BuildAutoClasses uses the same minimum of three for a class.
  if (known.size() < 3) {
    for (const GlyphID glyph : known) {
      TGSUBSimpleItem& rule = fItems.AddItem();
      rule.Input().Add(ReadGlyphClass(glyph));
      rule.Output().Add(ReadGlyphClass(outputOf(glyph)));
    }
    return;
  }
  const int64_t pairs = static_cast<int64_t>(known.size());
  // Counted before the classes are built, so that a refusal comes before their memory is used. For
  // 1,000 pairs the count is 2,000, one glyph in each of two classes.
  TLayoutReadingLimit::Take(2 * pairs);
  // Each pair becomes a glyph of two classes: a pointer stored in lists
  // that grow as they fill (fresh pages, copies), a few times what the
  // coverage entry read costs: an index entry. Subtables sharing large
  // coverages make hundreds of thousands from a few hundred bytes.
  constexpr int64_t kIndexEntriesPerClassGlyph = 1;
  TWorkMeter::Charge(wkIndexEntry, kIndexEntriesPerClassGlyph * 2 * pairs, TWorkStep::SingleSubstitutionClasses);
  auto input = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
  auto output = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
  // Both classes are filled in the same pass, since equal positions are what ties an input to its
  // output. Adding one delta modulo 65536 keeps distinct inputs distinct, so no two of them share
  // an output.
  for (const GlyphID glyph : known) {
    input->AddGlyphByID(glyph);
    output->AddGlyphByID(outputOf(glyph));
  }
  InsertClassRule(fItems.Count(), std::move(input), std::move(output), "SubstClass");
}

void TGSUBSingleLookupSub::ReadFormat2(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  // The substitutes directly follow the count in the stream, so they are read before
  // ReadCoverageAt goes to the coverage offset.
  const std::vector<uint16_t> substitutes = ReadWordArray(aStream, glyphCount);
  TOpenTypeCoverageTable coverage(FeatureSet());
  ReadCoverageAt(aStream, aStart + coverageOffset, coverage);
  // Coverage entries without a substitute are skipped; a pair naming a
  // glyph the font does not have is left out.
  const int32_t count = std::min<int32_t>(coverage.Count(), glyphCount);
  int64_t dropped = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ValidGlyphId(coverage[i]) || !ValidGlyphId(substitutes[static_cast<size_t>(i)])) {
      ++dropped;
      continue;
    }
    TGSUBSimpleItem& rule = fItems.AddItem();
    rule.Input().Add(ReadGlyphClass(coverage[i]));
    rule.Output().Add(ReadGlyphClass(substitutes[static_cast<size_t>(i)]));
  }
  TLayoutReadingLimit::DropUnknownGlyphIds(dropped);
}

void TGSUBSingleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  TFlatItemList pairs;
  GetFlatList(pairs);
  // Stays true for no pairs or a single pair, so both are written as format 1, the empty one with
  // delta 0. Pairs 5 to 105 and 6 to 106 share delta 100 and also give format 1; changing the
  // second to 6 to 110 forces format 2.
  bool sameDelta = true;
  for (int32_t i = 1; i < pairs.Count() && sameDelta; ++i) sameDelta = DeltaOf(pairs.Items(i)) == DeltaOf(pairs.Items(0));
  TOpenTypeCoverageTable coverage(FeatureSet());
  for (int32_t i = 0; i < pairs.Count(); ++i) coverage.Add(static_cast<GlyphID>(pairs.Items(i).Left->GlyphIndex()));
  if (sameDelta) {
    WriteUInt16BE(aStream, 1);
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    WriteUInt16BE(aStream, pairs.Count() == 0 ? 0 : DeltaOf(pairs.Items(0)));
    return;
  }
  WriteUInt16BE(aStream, 2);
  aOptimizer.OptStoreInstantCoverage(aStream, coverage);
  WriteUInt16BE(aStream, coverage.Count());
  // The coverage was filled from the same sorted list, so the word at place i belongs to coverage
  // entry i. Changing the order of one without the other would give glyphs the wrong substitutes.
  for (int32_t i = 0; i < pairs.Count(); ++i) WriteUInt16BE(aStream, pairs.Items(i).Right->GlyphIndex());
}

bool TGSUBSingleLookupSub::GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) {
  bool result = false;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    if (rule.Input().Count() == 0 || rule.Output().Count() == 0) continue;
    const int32_t k = rule.Output().Items(0)->Glyphs().IndexOf(aNameData.Glyph());
    // An output place past the end of the input has no glyph to take a name from. When many inputs
    // share one output glyph, the match is at place 0, so only the first input becomes a source.
    if (k < 0 || k >= rule.Input().Items(0)->Glyphs().Count()) continue;
    AddSingleGlyphNameSource(*this, aNameData, r, k);
    result = true;
  }
  return result;
}

// A glyph is listed at its first place in the output (the place
// GetSuggestedGlyphNameInfo finds), when the input has a glyph there.
void ListSingleGlyphNameSources(const TGSUBSingleLookupSub& aSub, const TGlyphNameSourceSink& aAdd) {
  std::unordered_set<const TGlyphContainer*> seen;
  const TGSUBSimpleList& rules = aSub.Items();
  for (int32_t r = 0; r < rules.Count(); ++r) {
    const TGSUBSimpleItem& rule = rules.Items(r);
    if (rule.Input().Count() == 0 || rule.Output().Count() == 0) continue;
    const TGlyphContainerList& output = rule.Output().Items(0)->Glyphs();
    const int32_t inputs = rule.Input().Items(0)->Glyphs().Count();
    // Repeats are tracked within one rule; a glyph that several rules produce is reported for each
    // of them.
    seen.clear();
    for (int32_t k = 0; k < output.Count(); ++k) {
      TGlyphContainer* glyph = output.Items(k);
      // For outputs A, B, A with three inputs, A is reported at 0 and B at 1, and the second A is
      // skipped.
      if (!seen.insert(glyph).second || k >= inputs) continue;
      aAdd(glyph, r, k);
    }
  }
}

// The caller must pass a rule that has an input class and a position inside it; both searches
// above check this before they hand out a pair.
void AddSingleGlyphNameSource(const TGSUBSingleLookupSub& aSub, TGlyphNameData& aNameData, int32_t aRule,
                              int32_t aPosition) {
  const TGlyphContainerList& input = aSub.Items().Items(aRule).Input().Items(0)->Glyphs();
  aNameData.AddFromSingle().Glyphs().Add(input.Items(aPosition));
}

int32_t TGSUBSingleLookupSub::MarkGlyphFlags() {
  int32_t result = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    TGlyphClass* input = rule.Input().Items(0);
    TGlyphClass* output = rule.Output().Items(0);
    if (input->Empty()) continue;
    // Only outputs with an input partner count: four inputs and six outputs give 4.
    int32_t count = std::min(input->Glyphs().Count(), output->Glyphs().Count());
    if (input->IsSingleClass() || output->IsSingleClass()) count = output->Empty() ? 0 : 1;
    // The primary input glyph stands for the whole rule: its accessibility decides whether the
    // outputs are flagged, and its type is what they inherit.
    const TGlyphContainer* in = input->PrimaryGlyph();
    if (in->IsAccessible()) result += output->MarkGlyphFlags(gfOTLFGSUB, count);
    if (output->Empty()) continue;
    if (output->PrimaryGlyph()->OTTypeUsed() != gotLigature && in->OTTypeCalc() == gotBase)
      output->SetOTTypeCalc(gotBase, 0);
    // Comes after the base case so that a ligature input has the last word; the output also takes
    // over its component count.
    if (in->OTTypeUsed() == gotLigature) output->SetOTTypeCalc(gotLigature, in->LigaCompCountUsed());
  }
  return result;
}

void TGSUBSingleLookupSub::MoveCodepoints() {
  TFontContainer* font = FeatureSet()->FontContainer();
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    const TGlyphContainerList& input = rule.Input().Items(0)->Glyphs();
    const TGlyphContainerList& output = rule.Output().Items(0)->Glyphs();
    for (int32_t i = 0; i < input.Count(); ++i) {
      TGlyphContainer* target = output.Items(i < output.Count() ? i : 0);
      TGlyphContainer* source = input.Items(i);
      // The code points are copied because clearing the source empties its own list. Clearing must
      // come before adding: if a glyph maps to itself, the other order would wipe what was just
      // added.
      TIntegerList codepoints;
      for (int32_t c = 0; c < source->CodePoints().Count(); ++c) codepoints.Add(source->CodePoints()[c]);
      source->ClearCodePoints();
      font->AddCharacters(codepoints, target->GlyphIndex());
    }
  }
}

void TGSUBSingleLookupSub::BuildAutoClasses() {
  const int32_t count = fItems.Count();
  if (count < 3) return;
  const auto inputOf = [this](int32_t aIndex) { return fItems.Items(aIndex).Input().FirstGlyphIndex(); };
  const auto outputOf = [this](int32_t aIndex) { return fItems.Items(aIndex).Output().FirstGlyphIndex(); };
  // A run s..e of rules stepping by one on both sides becomes one class
  // rule at s. Runs are found from the end, so merging one leaves the
  // positions of the rules before it as they were.
  const auto merge = [this](int32_t aStart, int32_t aEnd) {
    // Shorter runs stay as separate rules, and a call with aStart equal to aEnd changes nothing.
    if (aEnd - aStart + 1 < 3) return;
    auto input = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    auto output = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    // The loop variable only counts: each deletion moves the next rule of the run to aStart, so
    // that position is read every time, and its glyphs must be taken before the deletion.
    for (int32_t i = aStart; i <= aEnd; ++i) {
      input->Glyphs().Add(fItems.Items(aStart).Input().FirstGlyph());
      output->Glyphs().Add(fItems.Items(aStart).Output().FirstGlyph());
      fItems.Delete(aStart);
    }
    InsertClassRule(aStart, std::move(input), std::move(output), "SingleClass");
  };
  int32_t end = count - 1;
  int32_t expectedIn = inputOf(end);
  int32_t expectedOut = outputOf(end);
  for (int32_t i = count - 1; i >= 0; --i) {
    // For rules 10 to 50, 11 to 51, 12 to 52 and 20 to 60, the last one matches itself and 19 to
    // 59 is expected next. Rule 12 to 52 breaks that run and starts a new one, which 11 and 10
    // extend.
    if (inputOf(i) == expectedIn && outputOf(i) == expectedOut) {
      --expectedIn;
      --expectedOut;
      continue;
    }
    merge(i + 1, end);
    end = i;
    expectedIn = inputOf(i) - 1;
    expectedOut = outputOf(i) - 1;
  }
  // The run that reaches the first rule meets no mismatch to close it, so it is merged here; in
  // the example above this is rules 0 to 2.
  merge(0, end);
}

}  // namespace quillane
