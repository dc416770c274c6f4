// Compact Font Format data as an object tree: read from the bytes of a
// 'CFF ' table (the first font only, name-keyed or CID-keyed, with local and
// global subroutines) and written anew as one name-keyed font with a format
// 0 charset, no Encoding, no subroutines and no hints.
//
// Structural errors of the data raise Exception (the general class); errors
// of DICT bytes, charstrings and counts that do not fit raise FontException.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/files/cff/cff_numbers.h"
#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "rtl/streams.h"

namespace quillane {

class TBaseGlyphLayer;
class TBaseLayer;
class TContour;
class TFontContainer;
class TTableCmap;
class TCFFFont;
class TCFFFontEntry;

// The operators of Type 2 charstrings; tt2Reserved stands for the reserved
// codes.
enum TType2Operator : uint8_t {
  tt2hstem, tt2vstem, tt2vmoveto, tt2rlineto, tt2hlineto, tt2vlineto, tt2rrcurveto, tt2callsubr, tt2return,
  tt2endchar, tt2hstemhm, tt2hintmask, tt2cntrmask, tt2rmoveto, tt2hmoveto, tt2vstemhm, tt2rcurveline,
  tt2rlinecurve, tt2vvcurveto, tt2hhcurveto, tt2callgsubr, tt2vhcurveto, tt2hvcurveto, tt2dotsection, tt2and,
  tt2or, tt2not, tt2abs, tt2add, tt2sub, tt2div, tt2neg, tt2eq, tt2drop, tt2put, tt2get, tt2ifelse, tt2random,
  tt2mul, tt2sqrt, tt2dup, tt2exch, tt2index, tt2roll, tt2hflex, tt2flex, tt2hflex1, tt2flex1, tt2NoOperator,
  tt2Reserved
};

// The operators whose first use in a charstring may carry the advance
// width as an extra first operand.
bool Type2OperatorTakesWidth(TType2Operator aOperator);

// The operand stack of charstrings and DICTs, reset for every glyph.
struct TType2Stack {
  static constexpr int32_t kMaxOperands = 48;
  std::array<double, kMaxOperands> Operands{};
  int32_t Count = 0;
  int32_t Bottom = 0;  // operands taken from the bottom so far
  int32_t StemCount = 0;
  int32_t HintMaskBytes = 0;
  int32_t Depth = 0;
  int32_t OperatorCount = 0;

  int32_t Waiting() const { return Count - Bottom; }
  // FontException "Stack overflow" at the 49th operand.
  void Push(double aValue);
  // The top; FontException "Stack underflow" when nothing waits.
  double Pop();
  // The bottom (written first); "Stack underflow" when nothing waits.
  double Shift();
  void Clear() { Count = Bottom = 0; }
  // FontException "Expected empty stack but still %d items left".
  void ExpectEmpty() const;
};

// An INDEX of byte strings (charstrings, subroutines, Top DICTs).
class TCFFStreamIndex {
 public:
  virtual ~TCFFStreamIndex() = default;
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EListError "List index out of bounds (%d)".
  TMemoryStream& GetItem(int32_t aIndex) const;
  TMemoryStream& AddItem();
  virtual void Clear() { fItems.clear(); }
  // Reads an INDEX at the reader's position, every item copied.
  void LoadFromReader(TCFFReader& aReader);
  void SaveToStream(TStream& aStream) const;

 private:
  std::vector<std::unique_ptr<TMemoryStream>> fItems;
};

class TCFFSubroutines : public TCFFStreamIndex {
 public:
  int32_t Bias() const { return fBias; }
  // 0 for charstring type 1; else 107 below 1240 items, 32768 above 33899,
  // otherwise 1131.
  void CalculateBias(int32_t aCharStringType);
  void Clear() override {
    TCFFStreamIndex::Clear();
    fBias = 0;
  }

 private:
  int32_t fBias = 0;
};

// The strings of the String INDEX. AddUnique gives the same text the same
// number; loaded strings keep their file order.
class TCFFStringIndex {
 public:
  void Clear();
  void InitForLoading() { Clear(); }
  // The text passes SanitizePostScriptName; the insertion number of the new
  // string or of the equal one already present.
  int32_t AddUnique(const std::string& aText);
  int32_t Count() const { return static_cast<int32_t>(fStrings.size()); }
  // Empty outside 0 .. Count - 1.
  std::string GetString(int32_t aIndex) const;
  void LoadFromReader(TCFFReader& aReader);
  // In insertion order.
  void SaveToStream(TStream& aStream) const;

 private:
  std::vector<std::string> fStrings;
  std::map<std::string, int32_t> fLookup;
};

class TCFFCharset {
 public:
  void Add(const std::string& aName) { fGlyphNames.push_back(aName); }
  int32_t Count() const { return static_cast<int32_t>(fGlyphNames.size()); }
  // Empty outside the list.
  std::string GetGlyphName(int32_t aIndex) const;
  void SetGlyphName(int32_t aIndex, const std::string& aName);
  void Clear() { fGlyphNames.clear(); }
  // Formats 0 to 2 for aGlyphCount glyphs; another format leaves ".notdef".
  void LoadFromReader(TCFFReader& aReader, int32_t aGlyphCount, const TCFFFontEntry& aEntry);
  // Format 0: the SID of every name from glyph 1 on; a SID above 65535
  // raises FontException "Too many items to store".
  void SaveToStream(TStream& aStream, TCFFFont& aFont) const;

 private:
  std::vector<std::string> fGlyphNames;
};

class TCFFFDSelect {
 public:
  int32_t Count() const { return static_cast<int32_t>(fEntries.size()); }
  // EListError for a glyph outside the list.
  int32_t GetItem(int32_t aGlyphIndex) const;
  // Formats 0 and 3; another raises Exception "Unsupported FDSelect format!".
  void LoadFromReader(TCFFReader& aReader, int32_t aGlyphCount);
  void Clear() { fEntries.clear(); }

 private:
  std::vector<int32_t> fEntries;
};

// The state of the charstring interpreter, kept with the CharStrings.
class TCFFCharStrings : public TCFFStreamIndex {
 public:
  explicit TCFFCharStrings(TCFFFontEntry& aEntry) : fEntry(aEntry) {}
  void Clear() override;

  // Interprets one glyph's charstring into aLayer.
  void LoadGlyphFromStream(TMemoryStream& aCharString, const TCFFSubroutines& aLocal, TBaseGlyphLayer& aLayer);
  bool IsComposite() const { return fIsComposite; }
  int32_t CompositeAccentCode() const { return fCompositeCharacterCodeA; }
  int32_t CompositeBaseCode() const { return fCompositeCharacterCodeB; }
  double CompositeAccentOffsetX() const { return fCompositeCharacterCodeAOffsetX; }
  double CompositeAccentOffsetY() const { return fCompositeCharacterCodeAOffsetY; }
  // Closes the open contour (the last point repeating the first removed,
  // the font matrix applied).
  void CloseContour();

  // Generates the charstring of every glyph of the entry's font container
  // at the font's layer, then writes the INDEX.
  void SaveToStream(TStream& aStream);

 private:
  void ExecuteCharString(const uint8_t* aData, int64_t aSize, const TCFFSubroutines& aLocal, TType2Stack& aStack);
  void EnsureContour();
  void AppendPoint();
  void AppendBezierCurve();

  TCFFFontEntry& fEntry;
  std::array<double, 32> fTransientArray{};
  TBaseGlyphLayer* fLayer = nullptr;
  TContour* fCurrentContour = nullptr;
  TCoordinatePoint CurrentCoordinate;
  TCoordinatePoint fCoordinateA;
  TCoordinatePoint fCoordinateB;
  TCoordinatePoint fCoordinateC;
  bool fIsComposite = false;
  int32_t fCompositeCharacterCodeA = 0;
  int32_t fCompositeCharacterCodeB = 0;
  int32_t fCompositeCharacterCodeAOffsetX = 0;
  int32_t fCompositeCharacterCodeAOffsetY = 0;
};

// One font of the CFF data (or one Font DICT of a CID-keyed font).
class TCFFFontEntry {
 public:
  explicit TCFFFontEntry(TCFFFont& aParent);
  ~TCFFFontEntry();
  TCFFFontEntry(const TCFFFontEntry&) = delete;
  TCFFFontEntry& operator=(const TCFFFontEntry&) = delete;

  TCFFFont& Parent() const { return fParent; }
  TCFFCharset& CharSet() { return fCharSet; }
  const TCFFCharset& CharSet() const { return fCharSet; }
  TCFFCharStrings& CharStrings() { return *fCharStrings; }
  TCFFSubroutines& SubRoutines() { return fSubr; }
  TCFFFDSelect& FDSelect() { return fFDSelect; }
  int32_t FDArrayCount() const { return static_cast<int32_t>(fFDArray.size()); }
  // EListError for an index outside the FDArray.
  TCFFFontEntry& FDArrayItem(int32_t aIndex) const;
  int32_t GlyphCount() const { return fCharStrings->Count(); }

  // The local subroutines a glyph uses: those of its Font DICT in a
  // CID-keyed font, else the entry's own.
  const TCFFSubroutines& GetSubroutinesForGlyph(int32_t aGlyphIndex) const;
  // Interprets the glyph's charstring into the empty aLayer; an accented
  // character built by endchar becomes two components found through aCmap.
  void GetGlyphOutline(int32_t aGlyphIndex, const TTableCmap* aCmap, TBaseGlyphLayer& aLayer);

  // Reads a Top DICT (or, with aFontDict, a Font DICT of the FDArray, which
  // ignores ROS, FDArray and FDSelect) and the parts it points at.
  void LoadFromReader(TCFFReader& aFontData, int64_t aDictOffset, int64_t aDictSize, bool aFontDict);

  // Writing (see cff_writer.cpp).
  void PrepareForSave();
  void SaveDictToStream(TStream& aStream, int64_t aAssumedOffset);
  void SavePrivateDict(TStream& aStream);
  void SaveToStream(TStream& aStream);

  double BlueScale = 0.039625;
  double BlueShift = 7;
  double BlueFuzz = 1;
  int32_t CharStringType = 2;
  std::string Copyright;
  int32_t DefaultWidthX = 0;
  bool IsCIDFont = false;
  double ExpansionFactor = 0.06;
  std::string FamilyName;
  std::string Name;
  TRect FontBBox{};  // xMin, yMin, xMax, yMax in Left, Top, Right, Bottom
  bool ForceBold = false;
  std::string FullFontName;
  int32_t NominalWidthX = 0;
  TFontContainer* FontContainer = nullptr;
  std::string Version;
  bool IsFixedPitch = false;
  double ItalicAngle = 0;
  int32_t UnderlinePosition = -100;
  int32_t UnderlineThickness = 50;
  std::string Weight;
  TCM Matrix2 = IdentityMatrix();

  // Offsets read from the Top DICT, and those chosen while writing.
  int64_t fOffsetCharSet = 0;
  int64_t fOffsetCharStrings = 0;
  int64_t fOffsetFDArray = 0;
  int64_t fOffsetFDSelect = 0;
  int64_t fOffsetCharsetOut = 0;
  int64_t fOffsetCharStringsOut = 0;
  int64_t fOffsetPrivateOut = 0;

 private:
  friend class TCFFFont;
  void ReadTopDict(TCFFReader& aFontData, int64_t aOffset, int64_t aSize, bool aFontDict);
  void ReadPrivateDict(TCFFReader& aFontData, int64_t aOffset, int64_t aSize);
  void WriteTopDict(TStream& aStream, int64_t aAssumedOffset);

  TCFFFont& fParent;
  TCFFCharset fCharSet;
  std::unique_ptr<TCFFCharStrings> fCharStrings;
  TCFFSubroutines fSubr;
  TCFFFDSelect fFDSelect;
  std::vector<std::unique_ptr<TCFFFontEntry>> fFDArray;
  // Filled by PrepareForSave.
  TMemoryStream fCharSetStream;
  TMemoryStream fCharStringStream;
  TMemoryStream fPrivateDictStream;
};

class TCFFFont {
 public:
  TCFFFont();
  ~TCFFFont();
  TCFFFont(const TCFFFont&) = delete;
  TCFFFont& operator=(const TCFFFont&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fFonts.size()); }
  TCFFFontEntry& GetItem(int32_t aIndex) const;
  TCFFFontEntry& AddEntry();
  void Clear();

  // Empty for a negative SID or one beyond the String INDEX.
  std::string GetStringBySID(int32_t aSID) const;
  // The standard string's SID, else 391 + AddUnique of the custom strings.
  int32_t SetStringBySID(const std::string& aText);
  TCFFStringIndex& NonStdStrings() { return fNonStdStrings; }
  TCFFSubroutines& SubrsGlobal() { return fSubrsGlobal; }

  int32_t UnitsPerEm() const { return fUnitsPerEm; }
  void SetUnitsPerEm(int32_t aValue) { fUnitsPerEm = aValue; }
  // The master or instance whose outlines are written (not owned).
  TBaseLayer* LayerInstance() const { return fLayerInstance; }
  void SetLayerInstance(TBaseLayer* aLayer) { fLayerInstance = aLayer; }

  // Reads CFF data from the stream's position to its end.
  void LoadFromStream(TStream& aStream);
  void LoadFromBytes(const std::vector<uint8_t>& aBytes);
  // Writes the single entry; "OpenType fonts with CFF based outlines
  // require exactly one font!" otherwise, before anything is written.
  void SaveToStream(TStream& aStream);

 private:
  std::vector<std::unique_ptr<TCFFFontEntry>> fFonts;
  TCFFStringIndex fNonStdStrings;
  TCFFSubroutines fSubrsGlobal;
  int32_t fUnitsPerEm = 1000;
  TBaseLayer* fLayerInstance = nullptr;
  // Sizes of the String and Global Subr INDEXes while writing.
  friend class TCFFFontEntry;
  int64_t fSaveStringsSize = 0;
  int64_t fSaveGlobalSubrsSize = 0;
};

class TGlyphLayerNew;

// The writer of one glyph's Type 2 charstring: the shortest moveto and
// lineto operators, runs of equal operators joined (at most 48 operands),
// rrcurveto for curves, the width against the entry's defaultWidthX and
// nominalWidthX, and endchar. No hints, subroutines or flex.
class TCFFCharString {
 public:
  TCFFCharString(TCFFFontEntry& aEntry, const TGlyphLayerNew& aLayer) : fEntry(aEntry), fLayer(aLayer) {}
  // FontException "Type 2 charstrings need cubic contours" for a contour
  // that is not cubic or whose off-curve points do not come in pairs.
  static void CheckContours(const TGlyphLayerNew& aLayer);
  void SaveToStream(TStream& aStream);

 private:
  void BeginSaveOperator(TType2Operator aOperator, int32_t aCount);
  void SaveArgument(int32_t aValue);
  void EndSaveOperator();
  void SaveOperator(TType2Operator aOperator);
  void WriteOperator(TType2Operator aOperator);
  void SaveWidth();
  void SaveMoveTo(int32_t aDx, int32_t aDy);
  void SaveLineTo(int32_t aDx, int32_t aDy);
  void SaveCurveTo(const std::array<int32_t, 6>& aDeltas);
  void SaveEndChar();
  void SaveOutline();

  TCFFFontEntry& fEntry;
  const TGlyphLayerNew& fLayer;
  TStream* fStream = nullptr;
  TType2Operator fCurrentOperator = tt2NoOperator;
  int32_t fArgumentCount = 0;
  int32_t fActualArgumentCount = 0;
  int32_t fSaveCount = 0;
  int32_t fNumberOfProcessedOperators = 0;
  bool fNeedToStoreWidth = true;
};

// A sink: nothing written is kept. Used for a writing pass whose only
// lasting effect is the strings it registers.
class TDevNullStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t aCount) override { return aCount; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

}  // namespace quillane
