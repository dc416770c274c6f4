// The steps an operation's work is charged to: every step any code charges,
// checks or counts memory under, each with the name a refusal gives it ("The
// font needs more work than its size allows (glyph class names)"). A step is
// counted by its id; its name is for people (refusals, the measuring of the
// weights). A new step is added here, nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps one list of work steps and expands it three times: into the enumeration TWorkStep, into
// the number of steps, and into the table of their names. Each expansion passes its own small
// macro as X, which picks what it needs from an entry's id and name. As all three walk the same
// list in the same order, a step's numeric value is also the place of its name in the table, and
// the two lookup functions need nothing but a cast. The headings within the list are block
// comments because the backslashes join its lines into one, where a line comment would swallow
// every entry after it.
#define QUILLANE_WORK_STEPS(X)                                                \
  /* Reading and writing whole files. */                                     \
  X(FontRead, "the font read")                                                \
  X(FontWritten, "the font written")                                          \
  X(KeptTables, "kept tables")                                                \
  X(WorkingCopy, "the font's working copy")                                   \
  X(ProjectRead, "the project read")                                          \
  X(TemplatesFileRead, "the templates file read")                             \
  X(TemplateDocumentRead, "the template document read")                       \
  X(BytesInflated, "bytes inflated")                                          \
  X(HintingProgramOutput, "the hinting program's output")                     \
  X(BrotliCompression, "brotli compression")                                  \
  /* Characters and names. */                                                 \
  X(CmapMappings, "cmap mappings")                                            \
  X(CharacterRanges, "character ranges")                                      \
  X(GlyphNames, "glyph names")                                                \
  X(GlyphListShifts, "glyph list shifts")                                     \
  X(NameStrings, "name strings")                                              \
  /* Outlines. */                                                             \
  X(GlyphLayers, "glyph layers")                                              \
  X(GlyphLayersCompared, "glyph layers compared")                             \
  X(GlyphPoints, "glyph points")                                              \
  X(CompositePointCounts, "composite point counts")                           \
  X(ComponentWalks, "component walks")                                        \
  X(ComponentCycleChecks, "component cycle checks")                           \
  X(DecomposedComponents, "decomposed components")                            \
  X(DecomposedPoints, "decomposed points")                                    \
  X(FlattenedContours, "flattened contours")                                  \
  X(FlattenedComponents, "flattened components")                              \
  X(ContourPairs, "contour pairs")                                            \
  X(CharstringOperators, "charstring operators")                              \
  X(CharstringBlends, "charstring blends")                                    \
  X(FDSelectRanges, "FDSelect ranges")                                        \
  X(ColourLayers, "colour layers")                                            \
  X(PaletteColours, "palette colours")                                        \
  X(SvgDocuments, "SVG documents")                                            \
  /* Anchors. */                                                              \
  X(AnchorClasses, "anchor classes")                                          \
  X(AnchorClassNames, "anchor class names")                                   \
  X(AnchorClassComparisons, "anchor class comparisons")                       \
  X(AnchorLayers, "anchor layers")                                            \
  X(AnchorSets, "anchor sets")                                                \
  /* Layout. */                                                               \
  X(LayoutRecords, "layout records")                                          \
  X(LayoutObjects, "layout objects")                                          \
  X(LayoutClasses, "layout classes")                                          \
  X(LayoutPaths, "layout paths")                                              \
  X(ScriptListTables, "script list tables")                                   \
  X(TableComparisons, "table comparisons")                                    \
  X(Lookups, "lookups")                                                       \
  X(LookupComparisons, "lookup comparisons")                                  \
  X(FeatureComparisons, "feature comparisons")                                \
  X(ShapingPlans, "shaping plans")                                            \
  X(GlyphClasses, "glyph classes")                                            \
  X(GlyphClassNames, "glyph class names")                                     \
  X(GlyphClassComparisons, "glyph class comparisons")                         \
  X(ClassDefinitions, "class definitions")                                    \
  X(CoverageTables, "coverage tables")                                        \
  X(ContextLookupRecords, "context lookup records")                           \
  X(ContextRuleComparisons, "context rule comparisons")                       \
  X(SubstitutionRules, "substitution rules")                                  \
  X(SingleSubstitutionClasses, "single substitution classes")                 \
  X(PositioningRules, "positioning rules")                                    \
  X(PairClasses, "pair classes")                                              \
  X(DeviceRegions, "device regions")                                          \
  X(LigatureCarets, "ligature carets")                                        \
  X(MarkAttachmentClasses, "mark attachment classes")                         \
  /* Variations. */                                                           \
  X(FontMasters, "font masters")                                              \
  X(SearchesOfPlaces, "searches of places")                                   \
  X(VariationRegions, "variation regions")                                    \
  X(VariationDeltaSets, "variation delta sets")                               \
  X(VariationDeltas, "variation deltas")                                      \
  X(VariationDeltasApplied, "variation deltas applied")                       \
  X(VariationHeadersCombined, "variation headers combined")                   \
  X(Interpolation, "interpolation")                                           \
  X(InterpolationRegions, "interpolation regions")                            \
  /* Every list search of the model (ChargedSearch). */                       \
  X(ListSearches, "list searches")

namespace quillane {

// The values follow from the order of the list, counting from 0: FontRead is 0, FontWritten is 1
// and CmapMappings, after the ten steps of whole files, is 10. Inserting or moving an entry
// therefore renumbers the ones behind it, so a value holds only within one build of the list. The
// underlying type is one byte, which leaves room for 256 steps; an entry beyond that would not
// compile.
enum class TWorkStep : uint8_t {
// Keeps the id and drops the name, so X(FontRead, "the font read") becomes the enumerator FontRead
// followed by a comma. The comma left after the last entry is allowed in an enumeration. The
// helper macro is undefined straight after its use, as are the other two, so none of them reaches
// the files that include this header.
#define QUILLANE_WORK_STEP_ID(aId, aName) aId,
  QUILLANE_WORK_STEPS(QUILLANE_WORK_STEP_ID)
#undef QUILLANE_WORK_STEP_ID
};

// Each entry adds "+1" to the leading 0, so a list of three entries would read 0 +1 +1 +1 and give
// 3. The sum is known at compile time and can size arrays, as it does for the names below. It
// stands on its own instead of being a last enumerator, so TWorkStep holds real steps only and a
// count can't be passed where a step is wanted.
inline constexpr size_t kWorkStepCount = 0
#define QUILLANE_WORK_STEP_ONE(aId, aName) +1
    QUILLANE_WORK_STEPS(QUILLANE_WORK_STEP_ONE)
#undef QUILLANE_WORK_STEP_ONE
    ;

// The table has one name per step in the order of the enumerators, so entry 10 is "cmap mappings",
// the name of CmapMappings. Its size comes from the same list as its entries, which leaves no slot
// without a name. The pointers are to string literals: they last as long as the program and must
// not be freed.
inline constexpr const char* kWorkStepNames[kWorkStepCount] = {
#define QUILLANE_WORK_STEP_NAME(aId, aName) aName,
    QUILLANE_WORK_STEPS(QUILLANE_WORK_STEP_NAME)
#undef QUILLANE_WORK_STEP_NAME
};

// The name a refusal gives aStep.
constexpr const char* WorkStepName(TWorkStep aStep) { return kWorkStepNames[static_cast<size_t>(aStep)]; }
// A scoped enumeration doesn't turn into a number by itself, hence the cast. For any enumerator
// the result lies from 0 to kWorkStepCount - 1, so it can index an array of kWorkStepCount
// elements, one for each step. Neither this function nor WorkStepName checks the range: a value
// made by casting some other number to TWorkStep must be below the count.
constexpr size_t WorkStepIndex(TWorkStep aStep) { return static_cast<size_t>(aStep); }

}  // namespace quillane
