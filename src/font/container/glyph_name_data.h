// The work record of one glyph that the glyph-name generator names from the
// substitutions producing it: the layout model adds one entry per producing
// rule (the input glyph of a single substitution, or the components of a
// ligature) and gives each entry the feature tag that applies it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/glyph_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphContainer;
class TNewNames;
struct TGlyphNameInfo;

// Where a work record stands in a naming run: a proposal accepted
// (Found), applied (Done); after the fallback to the old name (Rebound) a
// record may take a proposal once more.
enum TReboundStatus : uint8_t { rsIdle, rsFound, rsDone, rsRebound, rsReboundFound, rsReboundDone };

// The feature tags in order of preference for name suffixes.
inline constexpr std::array<const char*, 24> PreferredFeatureSuffixes = {
    "liga", "dlig", "hlig", "rlig", "smcp", "pcap", "c2sc", "c2pc", "sups", "subs", "tnum", "onum",
    "numr", "case", "lnum", "pnum", "dnom", "frac", "salt", "init", "fina", "medi", "isol", "locl"};

// One substitution that produces the glyph.
class TGNDSubst : public TObjectEx {
  QUILLANE_CLASS(TGNDSubst, TObjectExClass)
 public:
  explicit TGNDSubst(bool aSingle) : fSingle(aSingle) {}

  // The single input glyph, or the components in order.
  TGlyphContainerList& Glyphs() { return fGlyphs; }
  const TGlyphContainerList& Glyphs() const { return fGlyphs; }
  bool Single() const { return fSingle; }
  const std::string& Suffix() const { return fSuffix; }
  void SetSuffix(std::string aValue) { fSuffix = std::move(aValue); }

  // A proposal from the current name of the one input glyph: its base
  // (with "-" and its script) and its own suffix, else this entry's.
  TGlyphNameInfo NameFromSingle() const;
  // A proposal from the components' current names joined with "_",
  // positional forms folded into one suffix (lam.init + alef.fina give
  // lam_alef.isol).
  TGlyphNameInfo NameFromLigature() const;

 private:
  TGlyphContainerList fGlyphs;
  bool fSingle = false;
  std::string fSuffix;
};

class TGlyphNameData : public TObjectEx {
  QUILLANE_CLASS(TGlyphNameData, TObjectExClass)
 public:
  TGlyphNameData() = default;
  explicit TGlyphNameData(TNewNames* aNewNames) : fNewNames(aNewNames) {}

  TGlyphContainer* Glyph() const { return fGlyph; }
  void SetGlyph(TGlyphContainer* aGlyph) { fGlyph = aGlyph; }
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  TGNDSubst& Items(int32_t aIndex) const;

  // A new entry for a single substitution or a ligature; the caller fills
  // its glyphs.
  TGNDSubst& AddFromSingle();
  TGNDSubst& AddFromLigature();
  // Gives the suffix to every entry added since the previous call.
  void SetSuffix(const std::string& aSuffix);
  // By the preference of each entry's suffix (PreferredFeatureSuffixes
  // position, 100 for other tags, 10000 for aalt), equal preferences by
  // the suffix texts.
  void SortByPreferredPrefix();

  // The record may take a proposal: after the fallback, or while its glyph
  // has no name and no proposal was accepted.
  bool AllowNameFrom() const;
  // Accepts the first valid proposal of the entries in order; true when
  // one was accepted.
  bool NameFromSubstitute();
  bool NameFromLigature();

  TNewNames* NewNames() const { return fNewNames; }
  bool GlyphNameGenerated = false;
  std::string GeneratedBase;
  std::string GeneratedSuffix;
  TReboundStatus ReboundStatus = rsIdle;

 private:
  template <class Propose>
  bool Accept(Propose aPropose);

  TNewNames* fNewNames = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  std::vector<std::unique_ptr<TGNDSubst>> fList;
  int32_t fLastSuffixIndex = -1;
};

}  // namespace quillane
