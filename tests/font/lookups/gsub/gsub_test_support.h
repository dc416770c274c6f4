// A font of named glyphs for the substitution tests, with helpers that build
// rules from glyph names and print them as "a b -> x", one rule after the
// other separated by " | ".
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../gpos/gpos_test_support.h"
#include "font/lookups/gsub/gsub_alternate.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/lookups/gsub/gsub_multiple.h"
#include "font/lookups/gsub/gsub_single.h"

namespace quillane::gsub_test {

using gpos_test::TBytesVector;

// The glyph order of the box font the outside checks use comes first.
inline const std::vector<std::string> kGlyphNames = {
    ".notdef", "space", "a",  "b",  "c",  "e",  "f",  "i",  "l",  "o",  "a.sc", "b.sc", "c.sc",
    "a.alt1",  "a.alt2", "f_i", "f_l", "f_f", "f_f_i", "idotless", "dotaccent",
    "A", "B", "C", "X", "x", "y", "x1", "x2", "y1", "y2", "j", "fj", "V"};

// The rules of a subtable: "a b -> x | ...".
inline std::string Rules(const TAbstractGSUBSimpleLookupSub& aSub) {
  std::string out;
  for (int32_t i = 0; i < aSub.Items().Count(); ++i) {
    const TGSUBSimpleItem& rule = aSub.Items().Items(i);
    out += (i ? " | " : "") + rule.Input().Description() + " -> " + rule.Output().Description();
  }
  return out;
}
// "00 01 ...".
inline std::string Hex(const TBytesVector& aBytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : aBytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

class GsubTest : public gpos_test::GposTest {
 protected:
  GsubTest() : GposTest(0) {
    for (const std::string& name : kGlyphNames) fFont.AddGlyph()->SetName(name);
  }

  TGlyphContainer* G(const std::string& aName) {
    TGlyphContainer* glyph = nullptr;
    if (!fFont.GlyphByName(aName, glyph)) ADD_FAILURE() << "no glyph " << aName;
    return glyph;
  }
  int32_t Id(const std::string& aName) { return G(aName)->GlyphIndex(); }
  // The single-glyph class of a glyph.
  TGlyphClass* S(const std::string& aName) { return Set().GlyphClasses().ForceByGlyph(G(aName)); }
  // A user class of the glyphs; one name gives the single-glyph class.
  TGlyphClass* C(const std::vector<const char*>& aNames) {
    if (aNames.size() == 1) return S(aNames.front());
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    std::string name;
    for (const char* glyph : aNames) {
      created->Glyphs().Add(G(glyph));
      name += name.empty() ? glyph : std::string("_") + glyph;
    }
    created->SetName(name);
    TGlyphClassList& classes = Set().GlyphClasses();
    return classes.GetItem(classes.Add(std::move(created)));
  }
  template <class Sub>
  Sub& NewSub(int32_t aKind) {
    return *static_cast<Sub*>(Set().AddLookup(aKind)->AddSubTable());
  }
  static TGSUBSimpleItem& AddRule(TAbstractGSUBSimpleLookupSub& aSub, std::initializer_list<TGlyphClass*> aInput,
                                  std::initializer_list<TGlyphClass*> aOutput) {
    TGSUBSimpleItem& rule = aSub.Items().AddItem();
    for (TGlyphClass* c : aInput) rule.Input().Add(c);
    for (TGlyphClass* c : aOutput) rule.Output().Add(c);
    return rule;
  }
  // The bytes read back into a new subtable of the same kind.
  template <class Sub>
  Sub& ReadBack(const TBytesVector& aBytes, int32_t aKind) {
    Sub& sub = NewSub<Sub>(aKind);
    Read(sub, aBytes);
    return sub;
  }
};

}  // namespace quillane::gsub_test
