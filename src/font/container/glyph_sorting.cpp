// The orders of a font's glyph list and of glyph lists, and the sort names
// of the recommended order.
//
// A sort name is a category key (script, case, base letter, number kind)
// followed by the glyph's name and index, compared ordinally in UTF-16
// units. Every index a key or a tie-break uses is the glyph's position
// before the sort: the font renumbers once, before it sorts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_lists.h"
#include "font/container/glyph_name.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

using Key = std::u16string;

Key U16(std::string_view aText) { return Utf8ToUtf16(aText); }

// Upper-case hexadecimal, at least six digits.
Key Hex6(int64_t aValue) { return U16(IntToHex(static_cast<uint64_t>(aValue), 6)); }

Key Decimal(int64_t aValue) { return U16(std::to_string(aValue)); }

// The single UTF-16 unit of the code point's low 16 bits.
Key CharacterOf(int32_t aCodepoint) { return Key(1, static_cast<char16_t>(aCodepoint & 0xFFFF)); }

// ---- the recommended order's keys

Key SpecialNameKey(const TGlyphContainer& aGlyph) {
  // The match is exact, case included, and group 10 puts these glyphs ahead of the Latin group 20.
  // An empty key means that the name is not special.
  const std::string& name = aGlyph.Name();
  if (name == ".notdef") return u"10-1";
  if (name == ".null" || name == "null" || name == "NULL") return u"10-2";
  if (name == "nonmarkingreturn" || name == "CR") return u"10-3";
  return Key();
}

// The leading number orders the scripts in a text comparison, so it keeps to two digits. Latin
// gives 20-latn; the marks (25), modifiers (28, 29) and numbers (30 to 38) of CodePointSortKey
// then fall between Latin and Cyrillic at 40. An unknown script gets 60, and known scripts without
// a number of their own share 70 and are ordered by tag.
Key ScriptPart(int32_t aCodepoint) {
  const uint32_t script = UnicodeScripts != nullptr ? UnicodeScripts->GetScript(aCodepoint) : 0;
  if (!IsKnownScriptTag(TOpenTypeScriptTag(script))) return u"60-dunno";
  const Key tag = U16(LayoutTagBytes(script));
  const char16_t* number = u"70";
  if (script == LayoutTagValue("latn")) number = u"20";
  if (script == LayoutTagValue("cyrl")) number = u"40";
  if (script == LayoutTagValue("grek")) number = u"42";
  if (script == LayoutTagValue("hebr")) number = u"44";
  if (script == LayoutTagValue("arab")) number = u"46";
  return Key(number) + u"-" + tag;
}

// Orders the categories inside one script, capitals (10) before small letters (11). A category not
// listed gets its enumeration value plus 30, which moves it behind the listed ones.
Key CategoryNumber(TGeneralCategory aCategory) {
  switch (aCategory) {
    case gcUppercaseLetter: return u"10";
    case gcLowercaseLetter: return u"11";
    case gcTitlecaseLetter: return u"12";
    case gcOtherLetter: return u"13";
    case gcModifierLetter: return u"15";
    case gcModifierSymbol: return u"16";
    case gcDecimalNumber: return u"20";
    case gcLetterNumber: return u"21";
    case gcOtherNumber: return u"22";
    default: return Decimal(static_cast<int32_t>(aCategory) + 30);
  }
}

// The value of a number character in its group of the recommended order.
Key NumberKey(int32_t cp, const Key& q) {
  // The suffix part stands before the value, so suffixed digits form a run of their own behind the
  // plain ones. The digit 5 without suffix (q is -0) gives 30--0-1-num-10-000035; the zero padding
  // makes text order agree with numeric order.
  const auto form = [&q](const char16_t* aGroup, const char16_t* aKind, int32_t aValue) {
    return Key(aGroup) + u"-" + q + u"-1-num-" + aKind + u"-" + Hex6(aValue);
  };
  const auto in = [cp](int32_t aFirst, int32_t aLast) { return cp >= aFirst && cp <= aLast; };
  if (in(0x30, 0x39)) return form(u"30", u"10", cp);
  if (cp == 0x2070) return form(u"31", u"20", 0);
  if (cp == 0xB9) return form(u"31", u"20", 1);
  if (cp == 0xB2) return form(u"31", u"20", 2);
  if (cp == 0xB3) return form(u"31", u"20", 3);
  if (in(0x2074, 0x2079)) return form(u"31", u"20", cp - 0x2070);
  if (in(0x2080, 0x2089)) return form(u"32", u"22", cp - 0x2080);
  struct TFraction {
    int32_t Codepoint;
    int32_t Value;
  };
  // The values rise by denominator first and numerator second: 0x2154 (two thirds) has 3002 and so
  // stays ahead of the quarters, which start at 4001. They serve the order alone.
  static constexpr TFraction kFractions[] = {{0x215F, 1000}, {0xBD, 2000},   {0x2189, 3000}, {0x2153, 3001},
                                             {0x2154, 3002}, {0xBC, 4001},   {0xBE, 4003},   {0x2159, 6001},
                                             {0x215A, 6005}, {0x2150, 7001}, {0x2151, 9001}, {0x2152, 10001}};
  for (const TFraction& fraction : kFractions)
    if (cp == fraction.Codepoint) return form(u"35", u"30", fraction.Value);
  // These two runs fill the gaps of the table: 0x2155 is 8533 and gives 5001, between 4003 and
  // 6001, while 0x215B is 8539 and gives 8001. The second run counts up by one per character, so
  // its last digits are a rank and not the numerator.
  if (in(0x2155, 0x2158)) return form(u"35", u"30", cp - 3532);
  if (in(0x215B, 0x215E)) return form(u"35", u"30", cp - 538);
  if (cp == 0x24EA) return form(u"38", u"40", 0);
  if (in(0x2460, 0x2473)) return form(u"38", u"40", cp - 0x2460 + 1);
  // Goes on from the 20 that 0x2473 gives: 0x3251 becomes 21 and 0x325F becomes 35, and the next
  // run starts at 36. Numbers of one style thus sort by value although their code points lie far
  // apart.
  if (in(0x3251, 0x325F)) return form(u"38", u"40", cp - 0x3251 + 21);
  if (in(0x32B1, 0x32BF)) return form(u"38", u"40", cp - 0x32B1 + 36);
  if (cp == 0x24FF) return form(u"38", u"42", 0);
  if (in(0x2776, 0x277F)) return form(u"38", u"42", cp - 0x2776 + 1);
  // Continues kind 42 after the 10 of 0x277F: 0x24EB gives 11 and 0x24F4 gives 20.
  if (in(0x24EB, 0x24F4)) return form(u"38", u"42", cp - 0x24EB + 11);
  if (cp == 0x1F10B) return form(u"38", u"44", 0);
  if (in(0x2780, 0x2789)) return form(u"38", u"44", cp - 0x2780 + 1);
  if (cp == 0x1F10C) return form(u"38", u"46", 0);
  if (in(0x278A, 0x2793)) return form(u"38", u"46", cp - 0x278A + 1);
  if (in(0x24F5, 0x24FE)) return form(u"38", u"48", cp - 0x24F5 + 1);
  if (in(0x2474, 0x2487)) return form(u"38", u"50", cp - 0x2474 + 1);
  if (in(0x2488, 0x249B)) return form(u"38", u"52", cp - 0x2488 + 1);
  // These characters count in tens: 0x3248 gives 10 and 0x324F gives 80.
  if (in(0x3248, 0x324F)) return form(u"38", u"54", (cp - 0x3247) * 10);
  // Number characters without a run above end up behind the other kinds of group 38, in code point
  // order.
  return form(u"38", u"90", cp);
}

// The key of one code point; aSuffixes are the name's suffixes joined, aMulti
// tells a ligature's component.
Key CodePointSortKey(int32_t cp, const TGlyphContainer& aGlyph, const Key& aSuffixes, bool aMulti) {
  // The hyphen that starts -0 sorts before a full stop, digits and letters, so glyphs without
  // suffix lead their group. With equal suffixes, a single glyph (-1) comes before a ligature
  // (-2).
  const Key q = aSuffixes.empty() ? Key(u"-0") : aSuffixes + (aMulti ? u"-2" : u"-1");
  Key key = SpecialNameKey(aGlyph);
  // The space code point replaces even a key found by name, whereas the mark test below applies
  // just when no key has been set yet.
  if (cp == 0x20) key = u"10-4-" + q;
  if (key.empty() && aGlyph.OTTypeUsed() == gotMark) key = u"25-mark-" + q + u"-" + Hex6(cp);
  if (!key.empty()) return key;

  key = ScriptPart(cp);
  const TUnicodeMapping* info = UnicodeCodePointInfo(cp);
  if (info == nullptr) return key + u"-85";
  // Modifiers and numbers return a key of their own below, so this script and category prefix
  // counts for letters and for the default case.
  key += u"-" + CategoryNumber(info->GeneralCategory) + u"-" + q;
  switch (info->GeneralCategory) {
    case gcModifierLetter:
      return u"28-mod-" + q + u"-" + Hex6(cp);
    case gcModifierSymbol:
      return u"29-mod-" + q + u"-" + Hex6(cp);
    case gcUppercaseLetter:
    case gcLowercaseLetter:
    case gcTitlecaseLetter:
    case gcOtherLetter:
      // An accented letter follows its plain base letter.
      if (info->DecompositionType == dtCanonical) {
        // Two levels of decomposition are followed: U+1EBE leads to U+00CA and that to E, so it is
        // filed under E. The glyph name appended below keeps it behind plain E, whose key is
        // followed by the -1- of SortNameOf, and a digit sorts before a letter.
        const int32_t d = info->DecompositionMapping1;
        if (d > 32) {
          const TUnicodeMapping* base = UnicodeCodePointInfo(d);
          const bool twice =
              base != nullptr && base->DecompositionType == dtCanonical && base->DecompositionMapping1 > 32;
          key += u"-" + CharacterOf(twice ? base->DecompositionMapping1 : d);
        }
        key += u"-" + U16(GlyphNameOfCodepoint(cp));
      } else if (cp < 0x10000) {
        // CharacterOf keeps 16 bits, so letters above that range get no character here; the name
        // and index in the sort name order them instead.
        key += u"-" + CharacterOf(cp);
      }
      return key;
    case gcDecimalNumber:
    case gcLetterNumber:
    case gcOtherNumber:
      return NumberKey(cp, q);
    default:
      return key + u"-2-cp-" + Hex6(cp);
  }
}

// The category key of a glyph: by its preferred code point, else by the
// code points of the glyphs its name's components name.
Key GlyphSortKey(TFontContainer& aFont, TGlyphContainer& aGlyph) {
  // The suffixes come from the glyph's own name even when the code points come from its
  // components, so a suffixed ligature is grouped by its own suffix.
  const TComplexGlyphName name(aGlyph.Name());
  const Key suffixes = U16(name.Suffixes());
  if (const int32_t p = aGlyph.PreferredCodePoint(); p >= 0) return CodePointSortKey(p, aGlyph, suffixes, false);
  Key key;
  const int32_t count = name.Ligatures().Count();
  const bool multi = count > 1;
  for (int32_t i = 0; i < count; ++i) {
    std::string component = name.LigatureWithoutSuffix(i);
    // A ligature with idotaccent is filed together with those of plain i.
    if (component == "idotaccent") component = "i";
    TGlyphContainer* glyph = nullptr;
    if (aFont.GlyphByName(component, glyph)) {
      int32_t cp = glyph->PreferredCodePoint();
      if (cp >= 0) {
        // With a cap suffix the capital's code point is used, so a component a is filed in the
        // group of A. The glyph passed on stays the one that was found by name.
        if (name.HasCapSuffix()) {
          const TUnicodeMapping* info = UnicodeCodePointInfo(cp);
          if (info != nullptr && info->UppercaseMapping > 0) cp = info->UppercaseMapping;
        }
        // The -2- ranks a ligature behind its first component alone: without suffixes, f continues
        // with -1- in its sort name and f_i with -2-.
        if (i > 0) key += u"-2-";
        key += CodePointSortKey(cp, *glyph, suffixes, multi);
      }
    }
    // When the first component yields no code point, the ligature falls into the last group by its
    // position, and keys of later components are appended to that. The check sits inside the loop
    // so that the result starts with a group number.
    if (key.empty()) key = u"90-" + Hex6(aGlyph.GlyphIndex());
  }
  // The loop leaves a non-empty key after its first pass, so the fallbacks below serve names
  // without any component.
  if (!key.empty()) return key;
  if (aGlyph.OTTypeUsed() == gotMark) return u"26-mark-" + Hex6(aGlyph.GlyphIndex());
  key = SpecialNameKey(aGlyph);
  return key.empty() ? u"90-" + Hex6(aGlyph.GlyphIndex()) : key;
}

// A key 20-latn-10--0-A, pass -1-, name A and index 34 give 20-latn-10--0-A-1-A-34_. The index
// separates glyphs of equal key and name; it is not padded, so it compares as text and 10 comes
// before 9.
Key SortNameOf(const Key& aCategoryKey, const char16_t* aPass, const TGlyphContainer& aGlyph) {
  return aCategoryKey + aPass + U16(aGlyph.Name()) + u"-" + Decimal(aGlyph.GlyphIndex()) + u"_";
}

// Pass 1: every glyph of the font loses its sort name, the listed ones get
// a new one.
template <class TGlyphs>
void BuildSortNames(TFontContainer& aFont, const TGlyphs& aGlyphs) {
  // Clearing the whole font first keeps names of an earlier sort from mixing with the new ones
  // when a partial list is given.
  for (TGlyphContainer* glyph : aFont.Glyphs()) glyph->SetSortName(Key());
  aFont.BeginFastGlyphNameSearch();
  // The fast search serves the component look-ups of GlyphSortKey and has to be ended on both ways
  // out, hence the catch that rethrows.
  try {
    for (TGlyphContainer* glyph : aGlyphs) glyph->SetSortName(SortNameOf(GlyphSortKey(aFont, *glyph), u"-1-", *glyph));
  } catch (...) {
    aFont.EndFastGlyphNameSearch();
    throw;
  }
  aFont.EndFastGlyphNameSearch();
}

// Pass 2: a colour layer glyph without code point follows its base glyph
// (the glyph named like the first component, else the colour glyph).
void BuildColorLayerSortNames(TFontContainer& aFont) {
  aFont.BeginFastGlyphNameSearch();
  try {
    for (TGlyphContainer* glyph : aFont.Glyphs()) {
      if (glyph->ColorGlyphs().Count() == 0) continue;
      const TComplexGlyphName name(glyph->Name());
      TGlyphContainer* base = nullptr;
      // A name without components, or one whose first component names no glyph, makes the colour
      // glyph its own base.
      if (name.Ligatures().Count() == 0 || !aFont.GlyphByName(name.LigatureWithoutSuffix(0), base)) base = glyph;
      // If the base found by name has no colour layers itself, the layers of this glyph keep their
      // names from pass 1.
      if (base->ColorGlyphs().Count() == 0) continue;
      const Key baseKey = GlyphSortKey(aFont, *base);
      for (int32_t i = 0; i < glyph->ColorGlyphs().Count(); ++i) {
        TGlyphContainer* layer = glyph->ColorGlyphs().GetItem(i).Glyph();
        // A layer with a code point keeps its own place, and a glyph that lists itself as a layer
        // must not be moved behind itself.
        if (layer == nullptr || layer == glyph || layer->PreferredCodePoint() >= 0) continue;
        // The base's sort name has -1- after the same key, so -3- puts the layer behind it. A
        // layer shared by several colour glyphs follows the last one visited, because each visit
        // replaces the name.
        layer->SetSortName(SortNameOf(baseKey, u"-3-", *layer));
      }
    }
  } catch (...) {
    aFont.EndFastGlyphNameSearch();
    throw;
  }
  aFont.EndFastGlyphNameSearch();
}

bool SortNameLess(const TGlyphContainer* a, const TGlyphContainer* b) { return a->SortName() < b->SortName(); }

// ---- the comparisons of the other orders (negative: a first)

int CompareInts(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// -1 for a glyph without special rank.
int32_t SpecialRank(const TGlyphContainer& aGlyph) {
  // Names are compared without regard to case and decide before the code points do. A glyph mapped
  // to the space character but named otherwise gets no rank from that mapping.
  const std::string name = LowerCase(aGlyph.Name());
  if (name == ".notdef") return 0;
  if (name == ".null" || name == "null") return 1;
  if (name == "nonmarkingreturn") return 2;
  if (name == "space") return 3;
  if (!aGlyph.IsMapped() && aGlyph.GlyphIndex() == 0) return 0;
  if (aGlyph.CodePoints().Contains(0)) return 1;
  if (aGlyph.CodePoints().Contains(0x0D)) return 2;
  return -1;
}

// The special step: decided (true) when a rank settles the order.
bool CompareSpecial(const TGlyphContainer& a, const TGlyphContainer& b, int& aResult) {
  aResult = 0;
  // A glyph compared with itself must come out equal, or the sort would lack a valid strict order.
  if (&a == &b) return true;
  const int32_t rankA = SpecialRank(a);
  const int32_t rankB = SpecialRank(b);
  if (rankA < 0 && rankB < 0) return false;
  if (rankA < 0 || rankB < 0) {
    // A ranked glyph goes ahead of an unranked one; equal ranks, such as two glyphs for U+0000,
    // fall back to the position.
    aResult = rankA < 0 ? 1 : -1;
    return true;
  }
  aResult = rankA != rankB ? CompareInts(rankA, rankB) : CompareInts(a.GlyphIndex(), b.GlyphIndex());
  return true;
}

int CompareByCodepoint(const TGlyphContainer& a, const TGlyphContainer& b) {
  // Mapped glyphs come first. Two unmapped ones skip the code point step and keep their former
  // order through the index.
  if (a.IsMapped() != b.IsMapped()) return a.IsMapped() ? -1 : 1;
  if (a.IsMapped()) {
    if (const int c = CompareInts(a.FirstCodePoint(), b.FirstCodePoint()); c != 0) return c;
  }
  return CompareInts(a.GlyphIndex(), b.GlyphIndex());
}

int CompareByName(const TGlyphContainer& a, const TGlyphContainer& b) {
  // Unnamed glyphs go to the end, where plain text order would have put them first.
  if (a.Name().empty() != b.Name().empty()) return a.Name().empty() ? 1 : -1;
  if (const int c = CompareOrdinalUtf16(a.Name(), b.Name()); c != 0) return c < 0 ? -1 : 1;
  return CompareInts(a.GlyphIndex(), b.GlyphIndex());
}

TGlyphType GlyphTypeOf(const TGlyphContainer& aGlyph) {
  // A glyph without a main outline sorts with the empty ones.
  const TOutlineBase* outline = aGlyph.MainOutline();
  return outline != nullptr ? outline->GlyphType() : gtEmpty;
}

int CompareByGlyphType(const TGlyphContainer& a, const TGlyphContainer& b) {
  if (const int c = CompareInts(GlyphTypeOf(a), GlyphTypeOf(b)); c != 0) return c;
  return CompareByName(a, b);
}

// The one-character text of the first code point, a to z as A to Z.
Key AlphanumericText(int32_t aCodepoint) {
  // Above U+FFFF the text is a surrogate pair, so the comparison by units puts such characters
  // before U+E000 to U+FFFF.
  Key text = U16(CodePointToUtf8(static_cast<uint32_t>(aCodepoint)));
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

int CompareAlphanumeric(const TGlyphContainer& a, const TGlyphContainer& b) {
  const int32_t firstA = a.FirstCodePoint();
  const int32_t firstB = b.FirstCodePoint();
  const bool validA = IsValidScalarValue(firstA);
  const bool validB = IsValidScalarValue(firstB);
  if (validA != validB) return validA ? -1 : 1;
  if (!validA) return CompareInts(a.GlyphIndex(), b.GlyphIndex());
  const Key textA = AlphanumericText(firstA);
  const Key textB = AlphanumericText(firstB);
  // The letters a and A give the same text and compare equal. No index breaks that tie, so their
  // relative order is left to Sort.
  return textA < textB ? -1 : (textB < textA ? 1 : 0);
}

// Turns a three-way comparison into the less-than predicate that Sort takes. The special glyphs
// are settled first, so aCompare sees just pairs in which neither glyph has a rank.
template <class Compare>
auto WithSpecialStep(Compare aCompare) {
  return [aCompare](const TGlyphContainer* a, const TGlyphContainer* b) {
    int result = 0;
    if (!CompareSpecial(*a, *b, result)) result = aCompare(*a, *b);
    return result < 0;
  };
}

// ---- metrics of the default master layer for the list sorts

const TOutlineMetrics* MainMetrics(const TGlyphContainer& aGlyph) {
  const TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
  return layer != nullptr ? &layer->Metrics() : nullptr;
}

template <class Value>
void SortByMetric(TGlyphContainerList& aList, Value aValue) {
  aList.Sort([&aValue](const TGlyphContainer& a, const TGlyphContainer& b) {
    const TOutlineMetrics* metricsA = MainMetrics(a);
    const TOutlineMetrics* metricsB = MainMetrics(b);
    // A glyph without a default master layer counts as 0 and sorts among the glyphs whose metric
    // is 0; equal values keep index order.
    const int32_t valueA = metricsA != nullptr ? aValue(*metricsA) : 0;
    const int32_t valueB = metricsB != nullptr ? aValue(*metricsB) : 0;
    if (valueA != valueB) return valueA < valueB;
    return a.GlyphIndex() < b.GlyphIndex();
  });
}

}  // namespace

void TFontContainer::SortGlyphs(TGlyphSortBy aSortBy) {
  BeginUpdate();
  try {
    // Has to run before any key or comparison is made, since both read GlyphIndex.
    UpdateIndexes();
    switch (aSortBy) {
      case gsbRecommended:
        // The first sort fixes the order in which pass 2 visits the colour glyphs, and so which of
        // them a shared layer follows. The second sort then moves the renamed layers; other glyphs
        // keep their names and places.
        BuildSortNames(*this, *fGlyphs);
        fGlyphs->Sort(SortNameLess);
        BuildColorLayerSortNames(*this);
        fGlyphs->Sort(SortNameLess);
        break;
      case gsbCodepoint:
        fGlyphs->Sort(WithSpecialStep(CompareByCodepoint));
        break;
      case gsbName:
        fGlyphs->Sort(WithSpecialStep(CompareByName));
        break;
      case gsbGlyphType:
        fGlyphs->Sort(WithSpecialStep(CompareByGlyphType));
        break;
      case gsbAlphanumeric:
        fGlyphs->Sort(WithSpecialStep(CompareAlphanumeric));
        break;
      case gsbGlyphReorderIndex:
        // Neither the special step nor a tie-break applies here: the reorder index alone decides,
        // even for .notdef.
        fGlyphs->Sort([](const TGlyphContainer* a, const TGlyphContainer* b) {
          return a->GlyphReorderIndex() < b->GlyphReorderIndex();
        });
        break;
    }
    // Comes after the last sort, because the indexes had to keep the old positions while the
    // comparisons ran.
    GlyphIndexesChanged();
  } catch (...) {
    // Balances BeginUpdate when a sort throws, before the exception is passed on.
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// ---- TGlyphContainerList sorts

void TGlyphContainerList::SortByAdvanceWidth() {
  SortByMetric(*this, [](const TOutlineMetrics& aMetrics) { return aMetrics.IntValueAW(); });
}

void TGlyphContainerList::SortByLSB() {
  SortByMetric(*this, [](const TOutlineMetrics& aMetrics) { return aMetrics.IntValueLSB(); });
}

void TGlyphContainerList::SortByRSB() {
  SortByMetric(*this, [](const TOutlineMetrics& aMetrics) { return aMetrics.IntValueRSB(); });
}

// Unlike the font's code point order, this one has no special step and does not set unmapped
// glyphs apart; they land where FirstCodePoint puts them.
void TGlyphContainerList::SortByCodePoint() {
  Sort([](const TGlyphContainer& a, const TGlyphContainer& b) {
    if (a.FirstCodePoint() != b.FirstCodePoint()) return a.FirstCodePoint() < b.FirstCodePoint();
    return a.GlyphIndex() < b.GlyphIndex();
  });
}

void TGlyphContainerList::SortByGlyphId() {
  Sort([](const TGlyphContainer& a, const TGlyphContainer& b) { return a.GlyphIndex() < b.GlyphIndex(); });
}

// Uses the keys of the recommended order and not the bare names. Just pass 1 is run, so colour
// layers are not moved behind their base, and the sort names of all other glyphs in aFontContainer
// are cleared.
void TGlyphContainerList::SortByGlyphName(TFontContainer& aFontContainer) {
  std::vector<TGlyphContainer*> glyphs;
  for (int32_t i = 0; i < Count(); ++i) glyphs.push_back(Items(i));
  BuildSortNames(aFontContainer, glyphs);
  Sort([](const TGlyphContainer& a, const TGlyphContainer& b) { return a.SortName() < b.SortName(); });
}

}  // namespace quillane
