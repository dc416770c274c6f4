// The CFF2 reader: header, top DICT, INDEXes, FDSelect, Font and Private
// DICTs, the item variation store, and a charstring interpreter that
// evaluates blends at one master at a time. Every offset counts from the
// table's first byte and is checked against the table's bytes.
#include "font/files/cff/cff2_importer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/warning_collector.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_region.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// One glyph may execute at most this many operators, subroutines included.
constexpr int32_t kMaxCff2OperatorsPerGlyph = 100000;
// Ten calls may be nested below the glyph's own charstring, and the eleventh raises. Each level is
// a C++ recursion of Execute, so this also bounds the native stack that a subroutine calling
// itself can use.
constexpr int32_t kMaxCff2SubroutineDepth = 10;
// A glyph record holds at most this many points (its end points are 16-bit),
// in whatever format the font is saved.
constexpr int64_t kMostCff2PointsPerGlyph = 65535;

// The number in the message is the operand count at the moment of failure: 513 for a push onto a
// full stack, 0 for a pop from an empty one.
[[noreturn]] void RaiseStackBounds(int32_t aCount) {
  throw Exception(Format("Stack index out of bounds (%d)", {aCount}));
}

// from_chars ignores the locale and stops at the first character it cannot use, so the end pointer
// is compared as well: "1.5x" raises instead of giving 1.5. It also accepts "inf" and "nan", which
// isfinite turns away. Empty text and exponents out of range come back as an error code.
double ParseReal(const std::string& aText) {
  double value = 0;
  const char* first = aText.data();
  const char* last = first + aText.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) RaiseFontException("Invalid CFFReal " + aText);
  return value;
}

// The index is 64-bit because an operand near the int32 limit plus the bias no longer fits 32
// bits.
[[noreturn]] void RaiseCff2ListIndex(int64_t aIndex) {
  throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

// Calls store the subroutine's index less this bias, which lets the short operand encodings reach
// more of them. With 100 subroutines the bias is 107, so operand -102 calls index 5. The steps lie
// at 1240 and 33900 entries.
int32_t SubroutineBias(int64_t aCount) {
  if (aCount < 1240) return 107;
  if (aCount < 33900) return 1131;
  return 32768;
}

// Pops the top aCount operands (all when negative) in the order in which
// they were written.
std::vector<double> MoveToNumbers(TDictStack& aStack, int32_t aCount) {
  if (aCount < 0) aCount = aStack.NumberOfItems();
  std::vector<double> numbers(static_cast<size_t>(aCount));
  // Filling from the back undoes the reversal of popping: with 1 2 3 on the stack and aCount 2,
  // the result is {2, 3} and 1 stays. Asking for more than the stack holds raises in PopItem.
  for (int32_t i = aCount - 1; i >= 0; --i) numbers[static_cast<size_t>(i)] = aStack.PopFloat();
  return numbers;
}

// Parses the DICT in aReader's bytes [aStart, aStart + aSize); aOperator
// handles each operator and returns false to have the stack cleared.
template <typename TOperator>
void ParseDict(const TCFFReader& aTable, int64_t aStart, int64_t aSize, TDictStack& aStack, TOperator aOperator) {
  // The size is compared with what is left after aStart instead of adding the two, so no sum can
  // overflow. The earlier tests make sure that the difference is not negative.
  if (aStart < 0 || aSize < 0 || aStart > aTable.Size() || aSize > aTable.Size() - aStart) RaiseCFFEndOfData();
  TCFFReader reader(aTable.Data() + aStart, aSize);
  // Callers pass the same stack for several DICTs, so operands that an earlier one left behind
  // must not reach the first operator of this one.
  aStack.Clear();
  while (!reader.AtEnd()) {
    const uint8_t b0 = reader.Byte();
    int32_t op;
    if (b0 == 12) {
      // A two-byte operator becomes 12 * 256 plus its second byte, so 12 36 is 3108 and cannot
      // collide with a one-byte operator. The handlers and Execute write the same sum as 3072 +
      // 36.
      op = 3072 + reader.Byte();
    } else if (b0 == 28 || b0 == 29 || (b0 >= 32 && b0 <= 254)) {
      aStack.Push(ReadDictInteger(b0, reader));
      continue;
    } else if (b0 == 30) {
      const std::string text = ReadDictRealText(reader);
      const double value = ParseReal(text);
      aStack.Push(value);
      continue;
    } else {
      op = b0;
    }
    // A handler that returns true has popped what it wanted, and anything below that stays on the
    // stack. Handlers pop from the top, so the next operator still finds its own operands first.
    if (!aOperator(op)) aStack.Clear();
  }
}

}  // namespace

// ---- TDictStack

TDictStack::TItem& TDictStack::PushItem() {
  // The slot still holds whatever was there before. Both Push overloads therefore set all three
  // fields.
  if (fNumberOfItems >= kMaxItems) RaiseStackBounds(fNumberOfItems);
  return fItems[fNumberOfItems++];
}

TDictStack::TItem TDictStack::PopItem() {
  if (fNumberOfItems <= 0) RaiseStackBounds(fNumberOfItems);
  return fItems[--fNumberOfItems];
}

void TDictStack::Push(int32_t aValue) {
  TItem& item = PushItem();
  item.IsInteger = true;
  item.Integer = aValue;
  item.Real = aValue;
}

// The kind follows the overload and not the value: 2.0 pushed here is a real, and PopInteger
// refuses it.
void TDictStack::Push(double aValue) {
  TItem& item = PushItem();
  item.IsInteger = false;
  item.Integer = 0;
  item.Real = aValue;
}

double TDictStack::PopFloat() {
  const TItem item = PopItem();
  return item.IsInteger ? item.Integer : item.Real;
}

// The entry is gone from the stack even when its type makes this raise.
int32_t TDictStack::PopInteger() {
  const TItem item = PopItem();
  if (!item.IsInteger) throw Exception("Stack contains float, expect Integer");
  return item.Integer;
}

// ---- INDEX and FDSelect

TCFF2Index ReadCFF2Index(TCFFReader& aReader) {
  // The count and the offset size are read ahead so that an empty INDEX and a bad offset size get
  // their own treatment. The reader then goes back to the start, because ReadCFFIndex reads the
  // header itself.
  const int64_t start = aReader.Position();
  const uint32_t count = aReader.Offset(4);
  TCFF2Index index;
  // An empty INDEX is just its four count bytes, with no offset size after them. The reader is
  // left right behind the count and the bias keeps its default of 107.
  if (count == 0) return index;
  const uint8_t offSize = aReader.Byte();
  if (offSize == 0 || offSize > 4) throw Exception("Invalid INDEX OffsetSize");
  aReader.Seek(start);
  try {
    index.Items = ReadCFFIndex(aReader, true);
  } catch (const EWorkBudgetSpent&) {
    // A spent work budget must pass through unchanged. This handler stands before the general one,
    // which would otherwise report it as a damaged INDEX.
    throw;
  } catch (const Exception&) {
    throw Exception("Invalid CFF2 INDEX");
  }
  index.Bias = SubroutineBias(index.Count());
  return index;
}

// Format 0 stores one byte per glyph. Formats 3 and 4 share a layout of ranges closed by a
// sentinel and differ in width: 16-bit glyphs with 8-bit DICT numbers, or 32-bit glyphs with
// 16-bit DICT numbers. The format is kept because the lookup depends on it.
void TFontDICTSelect::LoadFromReader(TCFFReader& aReader) {
  fFormat = aReader.Byte();
  switch (fFormat) {
    case 0:
      aReader.Require(fNumGlyphs);
      fMappings.resize(static_cast<size_t>(fNumGlyphs));
      for (uint8_t& mapping : fMappings) mapping = aReader.Byte();
      break;
    case 3:
    case 4: {
      const bool wide = fFormat == 4;
      const int64_t count = wide ? aReader.Offset(4) : aReader.UInt16();
      // The ranges must exist before anything is allocated for them.
      aReader.Require(count * (wide ? 6 : 3));
      fRanges.resize(static_cast<size_t>(count));
      for (TRange& range : fRanges) {
        range.First = wide ? aReader.Offset(4) : aReader.UInt16();
        range.FontDICT = wide ? aReader.UInt16() : aReader.Byte();
      }
      // The sentinel is the glyph index just past the last range. Ranges store no end of their
      // own, so this value alone bounds the last one.
      fSentinel = wide ? aReader.Offset(4) : aReader.UInt16();
      break;
    }
    default:
      throw Exception("Invalid FontDICTSelect Format");
  }
}

// The lookup relies on ranges in ascending order: the last one that starts at or before the glyph
// wins. With starts 0 and 10 mapped to DICTs 0 and 1 and a sentinel of 20, glyph 9 gives 0, glyph
// 12 gives 1 and glyph 20 raises. The result stays -1, and raises, when the first range starts
// above the glyph or there are no ranges.
int32_t TFontDICTSelect::GetFontDICTIndex(int32_t aGlyph) const {
  const int64_t limit = fFormat == 0 ? fNumGlyphs : fSentinel;
  if (aGlyph < 0 || aGlyph >= limit) throw Exception(Format("Glyph index %d out of bounds", {aGlyph}));
  if (fFormat == 0) return fMappings[static_cast<size_t>(aGlyph)];
  int32_t result = -1;
  for (const TRange& range : fRanges) {
    if (range.First > aGlyph) break;
    result = range.FontDICT;
  }
  if (result < 0) throw Exception("TFontDICTSelect.GetFontDICTIndex failed");
  return result;
}

// ---- the charstring interpreter

namespace {

// Runs one charstring at a time into a glyph layer, evaluating blends at
// one master's tuple.
class TCharString {
 public:
  // The table and the global INDEX are held by reference and the store by pointer, so they must
  // outlive the interpreter.
  TCharString(const TCFFReader& aTable, const TCFF2Index& aGlobal, TItemVariationStore* aStore)
      : fTable(aTable), fGlobal(aGlobal), fStore(aStore) {}

  void Run(const TGlyphContainer& aGlyph, const TCFFIndexItem& aItem, const TCFF2Index* aLocal,
           int32_t aVariationStoreIndex, TOutlineBase& aOutline, const TVarTuple& aTuple) {
    fGlyph = &aGlyph;
    fClosedPoints = 0;
    fLocal = aLocal;
    // This is the Private DICT's default. A vsindex operator may replace it for the rest of this
    // run, and the next run starts from the default again.
    fVariationStoreIndex = aVariationStoreIndex;
    fOutline = &aOutline;
    fTuple = &aTuple;
    fContour = nullptr;
    fCurrent = {};
    fNumStems = 0;
    fDepth = 0;
    fOperatorCount = 0;
    fStack.Clear();
    RunChargedCharString(fOperatorCount, [&] { Execute(aItem); });
    // CFF2 charstrings have no end operator, so the last contour is still open when the bytes run
    // out.
    CloseContour();
    // CloseContour adds the pending end point without calling CheckPoints, so the total is tested
    // once more here.
    if (fClosedPoints > kMostCff2PointsPerGlyph) RaiseTooManyPoints();
  }

 private:
  void EnsureContour() {
    if (fContour == nullptr) fContour = &fOutline->Elements().AddPath(bcCubicCFF)->Contour();
  }
  // A segment stores its start, not its end: a line from (0,0) to (10,0) adds (0,0) and leaves
  // (10,0) in fCurrent. The next segment or CloseContour adds that point, so joints between
  // segments are not doubled.
  void AddCurrentPoint() {
    EnsureContour();
    fContour->AddNewCoordinatePoint(fCurrent, true);
    CheckPoints();
  }
  // The three pairs are steps, each from the point before it. With the pen at (10,0), the
  // arguments 0 5 5 5 5 0 give the control points (10,5) and (15,10) and move the pen to (20,10).
  // The start and both control points are stored, and the end stays pending in fCurrent.
  void AddCurve(double a1, double a2, double b1, double b2, double c1, double c2) {
    EnsureContour();
    const TCoordinatePoint a{fCurrent.X + a1, fCurrent.Y + a2};
    const TCoordinatePoint b{a.X + b1, a.Y + b2};
    fContour->AddNewCoordinatePoint(fCurrent, true);
    fContour->AddNewCoordinatePoint(a, false);
    fContour->AddNewCoordinatePoint(b, false);
    CheckPoints();
    fCurrent = {b.X + c1, b.Y + c2};
  }
  // A charstring's subroutines can draw far more points than any glyph
  // record holds (a tree of calls a few hundred bytes long, a million
  // points): no save could write such a glyph, so the font is refused as
  // the glyph passes the limit, before the rest of it is made.
  void CheckPoints() {
    if (fClosedPoints + fContour->Count() > kMostCff2PointsPerGlyph) [[unlikely]]
      RaiseTooManyPoints();
  }
  [[noreturn, gnu::cold]] void RaiseTooManyPoints() const {
    const std::string& name = fGlyph->Name();
    RaiseFontExceptionFmt(
        "Glyph %d%s draws more than 65,535 points through its charstring, more than a glyph can hold: the font "
        "cannot be read",
        {fGlyph->GlyphIndex(), name.empty() ? std::string() : " (" + name + ")"});
  }
  void Line(double dx, double dy) {
    AddCurrentPoint();
    fCurrent = {fCurrent.X + dx, fCurrent.Y + dy};
  }

 public:
  // Adds the pending end point and drops it again when it falls on the first one: four lines drawn
  // back to their start give five points, then four. Clearing fContour makes a second call
  // harmless, which BuildOutlines relies on after an exception.
  void CloseContour() {
    if (fContour == nullptr) return;
    fContour->AddNewCoordinatePoint(fCurrent, true);
    fContour->DeleteLastPointIfEqualToFirst();
    fClosedPoints += fContour->Count();
    fContour = nullptr;
  }

 private:
  void Execute(const TCFFIndexItem& aItem);
  void Blend();
  void CallSubroutine(const TCFF2Index& aIndex, int32_t aNumber);

  const TCFFReader& fTable;
  const TCFF2Index& fGlobal;
  TItemVariationStore* fStore;
  // Null when the glyph's Private DICT has no local subroutines. A callsubr then raises.
  const TCFF2Index* fLocal = nullptr;
  int32_t fVariationStoreIndex = 0;
  TOutlineBase* fOutline = nullptr;
  const TVarTuple* fTuple = nullptr;
  TContour* fContour = nullptr;
  TCoordinatePoint fCurrent;
  const TGlyphContainer* fGlyph = nullptr;
  int64_t fClosedPoints = 0;  // of the glyph's contours closed so far
  // Counted across subroutines as well, because the length of a hint mask depends on the stems
  // declared before it anywhere in the glyph.
  int32_t fNumStems = 0;
  int32_t fDepth = 0;
  int32_t fOperatorCount = 0;
  TDictStack fStack;
};

// The charge is rounded up: 3 values over 5 regions are 15 deltas, charged as (15 + 3) / 4 = 4
// units.
constexpr int64_t kRegionsPerMaster = 4;

// The stack holds n defaults, then k deltas for each of them, then n itself. With k = 2, the
// operands 100 200 10 20 30 40 2 blend 100 with {10, 20} and 200 with {30, 40}, and leave two
// results for the next operator. A missing store or an index outside it raises.
void TCharString::Blend() {
  if (fStore == nullptr) RaiseCff2ListIndex(fVariationStoreIndex);
  TItemVariationDataSubtables& subtables = fStore->ItemVariationDataSubtables();
  if (!subtables.ValidIndex(fVariationStoreIndex)) RaiseCff2ListIndex(fVariationStoreIndex);
  const int32_t k = subtables.Items(fVariationStoreIndex).RegionIndexes.Count();
  const int32_t n = fStack.PopInteger();
  // The product is formed in 64 bits since n comes straight from the font. Once the test below
  // passes, the total is at most the stack's size, so the cast to int32 loses nothing and pushing
  // the n results cannot overflow the stack.
  const int64_t total = int64_t{n} * (k + 1);
  if (n < 0 || total > fStack.NumberOfItems()) RaiseStackBounds(fStack.NumberOfItems());
  const std::vector<double> numbers = MoveToNumbers(fStack, static_cast<int32_t>(total));
  // Each value is interpolated over the k regions at the master: a blend
  // in a subroutine every glyph calls runs once per glyph and master. A
  // region's delta costs a quarter of what preparing an interpolation over
  // a master does.
  TWorkMeter::Charge(wkInterpolation, (int64_t{n} * k + kRegionsPerMaster - 1) / kRegionsPerMaster,
                     TWorkStep::CharstringBlends);
  for (int32_t i = 0; i < n; ++i) {
    // The deltas of value i start behind the n defaults and i groups of k: with n = 2 and k = 3,
    // those of value 1 begin at number 5.
    const double* deltas = numbers.data() + n + static_cast<size_t>(i) * k;
    // Results are pushed as reals, even when they are whole. A blended value therefore cannot
    // serve as a subroutine number, a vsindex or the count of another blend, which are read with
    // PopInteger.
    fStack.Push(numbers[static_cast<size_t>(i)] + fStore->GetCFF2DeltaExact(*fTuple, fVariationStoreIndex, deltas, k));
  }
}

void TCharString::CallSubroutine(const TCFF2Index& aIndex, int32_t aNumber) {
  const int64_t index = int64_t{aNumber} + aIndex.Bias;
  if (index < 0 || index >= aIndex.Count()) RaiseCff2ListIndex(index);
  const TCFFIndexItem& item = aIndex.Items[static_cast<size_t>(index)];
  // An empty subroutine does nothing and returns before the depth test, so it is allowed even at
  // the deepest level.
  if (item.Size == 0) return;
  if (fDepth >= kMaxCff2SubroutineDepth) throw Exception(Format("Subroutine stack limit exceeded %d", {fDepth}));
  ++fDepth;
  try {
    Execute(item);
  } catch (...) {
    --fDepth;
    throw;
  }
  --fDepth;
}

// Runs one charstring or subroutine to the end of its bytes, which also serves as the return.
// Operands, pen, contour, stem count and operator count are members that a subroutine shares with
// its caller. The reader is local, so the caller goes on at its own next byte.
void TCharString::Execute(const TCFFIndexItem& aItem) {
  TCFFReader reader(fTable.Data() + aItem.Offset, aItem.Size);
  while (!reader.AtEnd()) {
    const uint8_t b0 = reader.Byte();
    int32_t op;
    if (b0 == 28) {
      fStack.Push(static_cast<int32_t>(reader.Int16()));
      continue;
    } else if (b0 >= 32 && b0 <= 254) {
      fStack.Push(ReadDictInteger(b0, reader));
      continue;
    } else if (b0 == 255) {
      // A 16.16 fixed number: the stored integer 98304 is 1.5. It counts as a real even when its
      // fraction is zero.
      fStack.Push(reader.Int32() / 65536.0);
      continue;
    } else if (b0 == 12) {
      op = 3072 + reader.Byte();
    } else {
      op = b0;
    }
    // Operators are counted over the glyph's whole run, subroutines included, while operands are
    // not. The depth limit alone would not stop a tree of calls that fans out widely at each
    // level.
    if (++fOperatorCount > kMaxCff2OperatorsPerGlyph) RaiseFontException("Charstring too complex");

    std::vector<double> d;
    size_t p = 0;
    // A negative count takes the whole stack. A fixed count takes the topmost operands: surplus
    // ones below are cleared after the operator, and too few raise.
    auto take = [&](int32_t aCount) {
      d = MoveToNumbers(fStack, aCount);
      p = 0;
    };
    auto left = [&] { return d.size() - p; };
    // There is no bounds test here. Callers check left() first or have taken a fixed number of
    // operands.
    auto next = [&] { return d[p++]; };
    auto rrcurve = [&] {
      // Declarators are evaluated from left to right, while the order of function arguments is
      // unspecified. Calling next() inside the argument list of AddCurve could mix up the
      // operands. Line gets its dx from a statement of its own for the same reason.
      const double a1 = next(), a2 = next(), b1 = next(), b2 = next(), c1 = next(), c2 = next();
      AddCurve(a1, a2, b1, b2, c1, c2);
    };
    // Operators consume the stack, except for calls, whose subroutine shares operands with the
    // caller, and blend, whose results are the next operator's operands.
    bool clear = true;
    switch (op) {
      case 21: case 22: case 4: {  // rmoveto, hmoveto, vmoveto
        // The old contour must be closed before the pen moves, because CloseContour writes
        // fCurrent as its last point.
        CloseContour();
        EnsureContour();
        take(op == 21 ? 2 : 1);
        if (op == 21) fCurrent = {fCurrent.X + d[0], fCurrent.Y + d[1]};
        else if (op == 22) fCurrent.X += d[0];
        else fCurrent.Y += d[0];
        break;
      }
      case 5:  // rlineto
        take(-1);
        while (left() >= 2) {
          const double dx = next();
          Line(dx, next());
        }
        break;
      case 6: case 7: {  // hlineto, vlineto
        take(-1);
        // Directions alternate with each operand: hlineto 10 20 -10 goes right by 10, up by 20 and
        // left by 10.
        bool horizontal = op == 6;
        while (left() >= 1) {
          const double v = next();
          if (horizontal) Line(v, 0); else Line(0, v);
          horizontal = !horizontal;
        }
        break;
      }
      case 8:  // rrcurveto
        take(-1);
        while (left() >= 6) rrcurve();
        break;
      case 24:  // rcurveline
        // The loop asks for eight operands, not six, to keep two for the closing line: 14 operands
        // give two curves and a line.
        take(-1);
        while (left() >= 8) rrcurve();
        if (left() >= 2) {
          const double dx = next();
          Line(dx, next());
        }
        break;
      case 25:  // rlinecurve
        take(-1);
        // Here the last six operands are kept for the curve: 10 operands give two lines and a
        // curve.
        while (left() >= 8) {
          const double dx = next();
          Line(dx, next());
        }
        if (left() >= 6) rrcurve();
        break;
      case 26: case 27: {  // vvcurveto, hhcurveto
        take(-1);
        const bool vertical = op == 26;
        while (left() >= 4) {
          // One operand beyond a multiple of four is the cross-direction step of the first curve.
          // With 9 operands it is taken at once, the remaining 8 make two curves, and the test
          // fails for the second.
          const double first = left() % 4 == 1 ? next() : 0;
          const double d1 = next(), d2 = next(), d3 = next(), d4 = next();
          if (vertical) AddCurve(first, d1, d2, d3, 0, d4);
          else AddCurve(d1, first, d2, d3, d4, 0);
        }
        break;
      }
      case 30: case 31: {  // vhcurveto, hvcurveto
        take(-1);
        bool vertical = op == 30;
        while (left() >= 4) {
          const double d1 = next(), d2 = next(), d3 = next(), d4 = next();
          // The curves start alternately along one axis and end along the other. One operand left
          // after a curve is that final curve's step on the other axis, so it need not end
          // straight. With 9 operands, the first curve leaves 5 and the second leaves 1, which it
          // takes.
          const double last = left() == 1 ? next() : 0;
          if (vertical) AddCurve(0, d1, d2, d3, d4, last);
          else AddCurve(d1, 0, d2, d3, last, d4);
          vertical = !vertical;
        }
        break;
      }
      case 3072 + 35:  // flex
        // Two curves use twelve operands. The thirteenth, the flex depth, is a rendering hint: it
        // is popped and not used.
        take(13);
        rrcurve();
        rrcurve();
        break;
      case 3072 + 34: {  // hflex
        take(7);
        const double startY = fCurrent.Y;
        AddCurve(d[0], 0, d[1], d[2], d[3], 0);
        // The second curve returns to the starting height. After the first one the pen is d[2]
        // above startY, so with d[2] = 5 the step here is -5.
        AddCurve(d[4], 0, d[5], startY - fCurrent.Y, d[6], 0);
        break;
      }
      case 3072 + 36: {  // hflex1
        take(9);
        const double startY = fCurrent.Y;
        AddCurve(d[0], d[1], d[2], d[3], d[4], 0);
        // The last step cancels the height gathered so far: with d[1] = 2, d[3] = 3 and d[7] = -1
        // the second control point is 4 above the start, so the curve ends with -4.
        AddCurve(d[5], 0, d[6], d[7], d[8], startY - (fCurrent.Y + d[7]));
        break;
      }
      case 3072 + 37: {  // flex1
        take(11);
        const TCoordinatePoint start = fCurrent;
        AddCurve(d[0], d[1], d[2], d[3], d[4], d[5]);
        const double dx = d[0] + d[2] + d[4] + d[6] + d[8];
        const double dy = d[1] + d[3] + d[5] + d[7] + d[9];
        const double bx = fCurrent.X + d[6] + d[8];
        const double by = fCurrent.Y + d[7] + d[9];
        // The last operand runs along the axis on which the first five steps moved further, and
        // the other coordinate returns to the start. With dx = 50 and dy = 3, d[10] is horizontal
        // and Y goes back to start.Y. A tie takes the vertical branch.
        if (std::fabs(dx) > std::fabs(dy)) AddCurve(d[6], d[7], d[8], d[9], d[10], start.Y - by);
        else AddCurve(d[6], d[7], d[8], d[9], start.X - bx, d[10]);
        break;
      }
      case 1: case 3: case 18: case 23:  // hstem, vstem, hstemhm, vstemhm
        fNumStems += fStack.NumberOfItems() / 2;
        break;
      case 19: case 20: {  // hintmask, cntrmask
        // Stem operands may stand directly before a mask without a stem operator, so they are
        // counted first.
        fNumStems += fStack.NumberOfItems() / 2;
        // The mask has one bit per stem, rounded up to bytes: 8 stems need one byte, 9 need two.
        // These bytes must be skipped, or they would run as operators.
        const int32_t bytes = fNumStems > 0 ? (fNumStems - 1) / 8 + 1 : 1;
        reader.Require(bytes);
        reader.Seek(reader.Position() + bytes);
        break;
      }
      case 10: case 29: {  // callsubr, callgsubr
        const int32_t number = fStack.PopInteger();
        if (op == 10 && fLocal == nullptr) throw Exception("No subroutine for callsubr");
        CallSubroutine(op == 10 ? *fLocal : fGlobal, number);
        clear = false;
        break;
      }
      case 15:  // vsindex
        // The index is not tested here. Blend checks it against the store when it is used.
        fVariationStoreIndex = fStack.PopInteger();
        break;
      case 16:  // blend
        Blend();
        clear = false;
        break;
      default:
        break;
    }
    if (clear) fStack.Clear();
  }
}

}  // namespace

// ---- TCFF2Importer

TCFF2Importer::TCFF2Importer(TFontContainer& aFontContainer) : fFontContainer(aFontContainer) {}

// Defined here because the header only forward-declares TItemVariationStore, and destroying the
// unique_ptr needs the complete type.
TCFF2Importer::~TCFF2Importer() = default;

int64_t TCFF2Importer::CharStringCount(const uint8_t* aData, int64_t aSize) {
  try {
    TCFFReader table(aData, aSize);
    const uint8_t major = table.Byte();
    table.Byte();
    const uint8_t headerSize = table.Byte();
    const uint16_t topDictLength = table.UInt16();
    if (major != 2 || headerSize != 5) return -1;
    TDictStack stack;
    int64_t charStringsOffset = 0;
    ParseDict(table, 5, topDictLength, stack, [&](int32_t aOp) {
      if (aOp != 17) return false;
      charStringsOffset = stack.PopInteger();
      return true;
    });
    // An offset into the header or the Top DICT is refused. So is the 0 that remains when the
    // operator is absent.
    if (charStringsOffset < int64_t{headerSize} + topDictLength) return -1;
    table.Seek(charStringsOffset);
    // The count is believed only as far as its offsets back it: a count
    // the INDEX has no room for would make a glyph for every entry before
    // the outlines are read and the INDEX refused.
    return ReadCFF2Index(table).Count();
  } catch (const EWorkBudgetSpent&) {
    throw;
  } catch (const Exception&) {
    // A probe: -1 tells the caller the count cannot be read.
    return -1;
  }
}

// The steps depend on one another: the CharStrings count sizes the FDSelect, and the Private DICTs
// and the store must be loaded before BuildOutlines runs. The container must already have its
// glyphs and variation axes.
void TCFF2Importer::LoadFromCFF2Table(const uint8_t* aData, int64_t aSize) {
  TCFFReader table(aData, aSize);
  const uint8_t major = table.Byte();
  table.Byte();
  const uint8_t headerSize = table.Byte();
  const uint16_t topDictLength = table.UInt16();
  if (major != 2 || headerSize != 5) throw Exception("Invalid CFF2 header");
  const int64_t dataStart = int64_t{headerSize} + topDictLength;

  // Top DICT.
  TDictStack stack;
  // Zero means that the operator was absent. The variation store and the FDSelect are optional and
  // skipped then, while the CharStrings and Font DICT offsets fail the test against dataStart.
  int64_t charStringsOffset = 0;
  int64_t variationStoreOffset = 0;
  int64_t fontDICTIndexOffset = 0;
  int64_t fontDICTSelectOffset = 0;
  ParseDict(table, 5, topDictLength, stack, [&](int32_t aOp) {
    switch (aOp) {
      case 17: charStringsOffset = stack.PopInteger(); return true;
      case 24: variationStoreOffset = stack.PopInteger(); return true;
      case 3072 + 36: fontDICTIndexOffset = stack.PopInteger(); return true;
      case 3072 + 37: fontDICTSelectOffset = stack.PopInteger(); return true;
      case 3072 + 7: {
        // Accepts just a uniform positive scale without skew or shift, such as 0.001 0 0 0.001 0
        // 0.
        const std::vector<double> m = MoveToNumbers(stack, 6);
        if (!(m[0] > 0 && m[1] == 0 && m[2] == 0 && m[3] == m[0] && m[4] == 0 && m[5] == 0))
          throw Exception("Invalid matrix");
        return true;
      }
      default: return false;
    }
  });

  // No operator gives the position of the global subroutines: their INDEX follows the Top DICT
  // directly.
  table.Seek(dataStart);
  fGlobalSubrs = ReadCFF2Index(table);

  if (charStringsOffset < dataStart) throw Exception("Invalid CharStringINDEXOffset");
  table.Seek(charStringsOffset);
  fCharStrings = ReadCFF2Index(table);
  // Charstring i draws glyph i of the container, so the two counts must agree.
  if (fCharStrings.Count() != fFontContainer.GlyphCount()) throw Exception("Glyph count mismatch");

  if (fontDICTSelectOffset > 0) {
    table.Seek(fontDICTSelectOffset);
    fFontDICTSelect = std::make_unique<TFontDICTSelect>(fCharStrings.Count());
    fFontDICTSelect->LoadFromReader(table);
  }

  if (fontDICTIndexOffset < dataStart) throw Exception("Invalid FontDICTINDEXOffset");
  table.Seek(fontDICTIndexOffset);
  const TCFF2Index fontDICTs = ReadCFF2Index(table);
  for (const TCFFIndexItem& fontDICT : fontDICTs.Items) {
    if (fontDICT.Size == 0) continue;
    int64_t privateSize = 0;
    int64_t privateOffset = 0;
    ParseDict(table, fontDICT.Offset, fontDICT.Size, stack, [&](int32_t aOp) {
      if (aOp != 18) return false;
      // The operands are written as size, then offset, so the offset comes off the stack first.
      privateOffset = stack.PopInteger();
      privateSize = stack.PopInteger();
      return true;
    });
    TPrivate& priv = fPrivateDICTs.emplace_back();
    if (privateOffset <= 0 || privateSize <= 0) continue;
    int64_t subrsOffset = 0;
    ParseDict(table, privateOffset, privateSize, stack, [&](int32_t aOp) {
      if (aOp == 19) subrsOffset = stack.PopInteger();
      else if (aOp == 22) priv.VariationStoreIndex = stack.PopInteger();
      return true;
    });
    if (subrsOffset > 0) {
      // The Subrs offset counts from the start of the Private DICT: with the DICT at 500 and an
      // operand of 40, the INDEX lies at 540.
      table.Seek(privateOffset + subrsOffset);
      priv.LocalSubrs = ReadCFF2Index(table);
      priv.HasLocalSubrs = true;
    }
  }

  // Created even when the font has no store, because BuildOutlines uses it without a null test.
  fItemVariationStore = std::make_unique<TItemVariationStore>();
  if (variationStoreOffset > 0) {
    table.Seek(variationStoreOffset);
    // Steps over the 16-bit length in front of the store. Offsets inside the store count from the
    // byte after it, so the copy starts there.
    table.UInt16();
    TMemoryStream store;
    store.Write(aData + table.Position(), aSize - table.Position());
    store.SetPosition(0);
    const int32_t axisCount = fFontContainer.VariationAxes().Used();
    // A store that cannot be read is named. Regions of more axes than fvar
    // has are not read: their subtables stay, for the blends' operand
    // counts, and the outlines keep their defaults.
    const std::string reason = TItemVariationStore::UnreadableReason(store, axisCount);
    if (!reason.empty())
      TWarningCollector::AddFmt("The item variation store of the CFF2 table cannot be read (%s): the variations of "
                                "the outlines are left out",
                                {reason});
    fItemVariationStore->LoadFromStream(store, axisCount);
  }
  BuildOutlines(table);
}

// Turns the store's region tuples into masters first, then runs each charstring once per master
// into that master's layer. One interpreter serves the whole loop, because Run resets its state.
void TCFF2Importer::BuildOutlines(TCFFReader& aReader) {
  TFontMasters& masters = fFontContainer.FontMasters();
  TVarTupleRefs tuples;
  fItemVariationStore->AllTuples(tuples);
  masters.ForceMasters(tuples, true);
  TCharString charString(aReader, fGlobalSubrs, fItemVariationStore.get());
  // The layers each glyph had before, the first of each master, sorted by
  // master: every master is visited once per glyph, so a master not among
  // them gets a new layer, and no glyph's layers are searched once per master
  // (a search that grew with the square of the masters).
  using TLayerOfMaster = std::pair<const TFontMaster*, TGlyphLayerMaster*>;
  std::vector<std::vector<TLayerOfMaster>> before(static_cast<size_t>(fCharStrings.Count()));
  for (int32_t i = 0; i < fCharStrings.Count(); ++i) {
    std::vector<TLayerOfMaster>& layers = before[static_cast<size_t>(i)];
    for (TGlyphLayerMaster* layer : fFontContainer.Glyph(i)->Layers()) layers.emplace_back(layer->Master(), layer);
    const auto byMaster = [](const TLayerOfMaster& a, const TLayerOfMaster& b) {
      // std::less orders unrelated pointers consistently, which the plain < operator does not
      // promise. The search below must use the same order.
      return std::less<const TFontMaster*>()(a.first, b.first);
    };
    // The stable sort keeps layers of one master in their old order, so unique leaves the first of
    // each.
    std::stable_sort(layers.begin(), layers.end(), byMaster);
    layers.erase(std::unique(layers.begin(), layers.end(),
                             [](const TLayerOfMaster& a, const TLayerOfMaster& b) { return a.first == b.first; }),
                 layers.end());
  }
  for (int32_t m = 0; m < masters.Count(); ++m) {
    TFontMaster& master = masters.Items(m);
    for (int32_t i = 0; i < fCharStrings.Count(); ++i) {
      const std::vector<TLayerOfMaster>& layers = before[static_cast<size_t>(i)];
      const auto found = std::lower_bound(
          layers.begin(), layers.end(), static_cast<const TFontMaster*>(&master),
          [](const TLayerOfMaster& a, const TFontMaster* b) { return std::less<const TFontMaster*>()(a.first, b); });
      TGlyphLayerMaster* layer = found != layers.end() && found->first == &master
                                     ? found->second
                                     : fFontContainer.Glyph(i)->Layers().AddMaster(&master);
      const TCFFIndexItem& item = fCharStrings.Items[static_cast<size_t>(i)];
      // An empty charstring draws nothing, but the glyph still has its layer for this master by
      // now.
      if (item.Size == 0) continue;
      // Without an FDSelect, glyphs use Font DICT 0. The number is tested because an FDSelect can
      // name a DICT that does not exist.
      const int32_t fd = fFontDICTSelect ? fFontDICTSelect->GetFontDICTIndex(i) : 0;
      if (fd < 0 || fd >= static_cast<int32_t>(fPrivateDICTs.size())) RaiseCff2ListIndex(fd);
      const TPrivate& priv = fPrivateDICTs[static_cast<size_t>(fd)];
      TOutlineBase& outline = layer->Outline();
      try {
        charString.Run(*fFontContainer.Glyph(i), item, priv.HasLocalSubrs ? &priv.LocalSubrs : nullptr,
                       priv.VariationStoreIndex, outline, master.Tuple());
      } catch (...) {
        // The part drawn so far stays in the layer, so its open contour is finished and the change
        // reported before the error goes on.
        charString.CloseContour();
        outline.Elements().Changed();
        throw;
      }
      outline.Elements().Changed();
    }
  }
}

}  // namespace quillane
