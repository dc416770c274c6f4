// A font of named glyphs for the context lookup tests, with helpers that
// build context rules from glyph names, write a whole GSUB or GPOS table
// and shape it from outside.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "../gpos/gpos_test_support.h"
#include "font/layout/context/context_lookup.h"
#include "font/lookups/chained_context.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/primitives/big_endian_stream.h"
#include "support/layout_check.h"

namespace quillane::context_test {

using gpos_test::TBytesVector;

// Builds a small font whose glyph ids follow the order of this list, so hand-written table bytes
// can name glyphs by number: a is 1, x is 5, a.alt is 7. Tests either build rules from glyph names
// or feed big-endian words to a subtable reader. The lookups gather in the fixture's one feature
// set, which is then saved as table bytes, put into a matching font for the layout check, and
// shaped. The text that comes back is reduced to glyph names for comparison.
inline const std::vector<std::string> kGlyphNames = {".notdef", "a",     "b",     "c",     "d", "x", "y",
                                                     "a.alt",   "b.alt", "c.alt", "x.alt", "T", "o", "space"};

// Big-endian words.
inline TBytesVector Words(std::initializer_list<int32_t> aWords) {
  TBytesVector out;
  for (int32_t w : aWords) {
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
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

// The glyph names of an hb-shape line ("shape 0: a=500 b=500").
inline std::string ShapedNames(const std::string& aOutput, int32_t aShape, bool aAdvances = false) {
  const std::string prefix = "shape " + std::to_string(aShape) + ": ";
  const size_t at = aOutput.find(prefix);
  if (at == std::string::npos) return "missing";
  // If no newline follows, the computed length is huge and substr clamps it to the end of the
  // text.
  std::istringstream line(aOutput.substr(at + prefix.size(), aOutput.find('\n', at) - at - prefix.size()));
  std::string out, item;
  while (line >> item) out += (out.empty() ? "" : " ") + (aAdvances ? item : item.substr(0, item.find('=')));
  return out;
}

class ContextTest : public gpos_test::GposTest {
 public:
  using gpos_test::GposTest::Set;

  ContextTest() : GposTest(0) {
    // Adding in list order is what ties each id to its name; reordering the list would change the
    // meaning of the byte tests.
    for (const std::string& name : kGlyphNames) fFont.AddGlyph()->SetName(name);
  }

  TGlyphContainer* G(const std::string& aName) {
    TGlyphContainer* glyph = nullptr;
    // Records a failure without stopping the test, so the caller carries on with whatever pointer
    // the search left.
    if (!fFont.GlyphByName(aName, glyph)) ADD_FAILURE() << "no glyph " << aName;
    return glyph;
  }
  TGlyphClass* S(const std::string& aName) { return Set().GlyphClasses().ForceByGlyph(G(aName)); }
  TGlyphClass* Class0() { return Set().GlyphClasses().Class0(); }
  // A user class of the glyphs.
  TGlyphClass* C(const std::vector<const char*>& aNames) {
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    std::string name;
    for (const char* glyph : aNames) {
      created->Glyphs().Add(G(glyph));
      // {"b", "c"} gives the name "b_c".
      name += name.empty() ? glyph : std::string("_") + glyph;
    }
    created->SetName(name);
    TGlyphClassList& classes = Set().GlyphClasses();
    // The list takes ownership, so the pointer handed out is fetched back from it by index.
    return classes.GetItem(classes.Add(std::move(created)));
  }
  // A single substitution lookup in no feature.
  TGSUBSingleLookup* Single(const char* aFrom, const char* aTo) {
    // Byte tests call lookups by index, so those called as 0 and 1 must be created before the
    // subtable is read.
    auto* lookup = static_cast<TGSUBSingleLookup*>(Set().AddLookup(11));
    auto* sub = static_cast<TGSUBSingleLookupSub*>(lookup->AddSubTable());
    TGSUBSimpleItem& rule = sub->Items().AddItem();
    rule.Input().Add(S(aFrom));
    rule.Output().Add(S(aTo));
    return lookup;
  }
  // The cast is unchecked: Sub must be the type that the chosen lookup's AddSubTable creates. A
  // null aFeature leaves the lookup outside every feature, to be reached through another rule's
  // call.
  template <class Sub = TGSUBChainedContextLookupSub>
  Sub& NewContextSub(int32_t aKind = 15, const char* aFeature = "calt") {
    // Context subtables (types 5 and 7) need their own lookup classes.
    TAbstractFeatureSetLookup* lookup =
        !std::is_base_of_v<TAbstractContextLookupSub, Sub> ? Set().AddLookup(aKind)
        : aKind == 5                                      ? Set().AddLookup(TGPOSContextLookup::Class())
                                                          : Set().AddLookup(TGSUBContextLookup::Class());
    if (aFeature != nullptr) Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag(aFeature), lookup, false);
    return *static_cast<Sub*>(lookup->AddSubTable());
  }
  static TContextRule& AddRule(TAbstractContextBaseLookupSub& aSub, std::initializer_list<TGlyphClass*> aBackTrack,
                               std::initializer_list<TGlyphClass*> aInput, std::initializer_list<TGlyphClass*> aLookAhead,
                               TAbstractFeatureSetLookup* aCalled = nullptr, int32_t aSequence = 0) {
    TContextRule& rule = aSub.Rules().AddRule();
    // Backtrack order is the reverse of reading order: {x, a} is displayed as "a x".
    for (TGlyphClass* c : aBackTrack) rule.BackTrack().Add(c);
    for (TGlyphClass* c : aInput) rule.Input().Add(c);
    for (TGlyphClass* c : aLookAhead) rule.LookAhead().Add(c);
    if (aCalled != nullptr) rule.SubstTables().Add(aCalled, aSequence);
    return rule;
  }

  TBytesVector WriteTable() {
    TOpenTypeFeatureFontStream stream;
    Set().SaveToFontStream(stream);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
  // The table in the box font of kGlyphNames (letters mapped), shaped.
  std::string Check(const std::string& aTag, const TBytesVector& aTable,
                    const std::vector<std::pair<std::string, std::string>>& aShapes) {
    testing_support::TLayoutCheckRequest request;
    request.fGlyphs = kGlyphNames;
    request.fAdvances.assign(kGlyphNames.size(), 500);
    request.fAdvances[0] = 0;
    // The .alt glyphs get no character, so they can appear in shaped output only through a
    // substitution.
    for (const char* name : {"a", "b", "c", "d", "x", "y", "T", "o"}) request.fCmap[static_cast<uint32_t>(name[0])] = name;
    request.fCmap[32] = "space";
    request.fTables[aTag] = aTable;
    request.fShapes = aShapes;
    return testing_support::RunLayoutCheck(request);
  }
};

}  // namespace quillane::context_test
