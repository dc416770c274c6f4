// The Type 2 charstring interpreter: paths only. Hints are counted and
// skipped, the advance width is dropped, and endchar with four operands
// makes the glyph a composite of two standard-encoding characters.
#include <cmath>

#include "font/files/cff/cff_font.h"
#include "font/files/tables/cmap_table.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// One glyph may execute at most this many operators, subroutines included.
constexpr int32_t kMaxOperatorsPerGlyph = 100000;
constexpr int32_t kMaxSubroutineDepth = 10;

// The negated range test also catches NaN, so NaN and values beyond 32 bits give 0 instead of an
// undefined conversion.
int32_t RoundToInt32(double aValue) {
  const double r = std::nearbyint(aValue);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) return 0;
  return static_cast<int32_t>(r);
}

// Number bytes and the escape byte 12 are handled by the caller before this. Byte 29 is an
// operator here, although it starts a 32-bit integer in a DICT. Unassigned bytes give tt2Reserved,
// which the interpreter steps over.
TType2Operator OneByteOperator(uint8_t b) {
  switch (b) {
    case 1: return tt2hstem;
    case 3: return tt2vstem;
    case 4: return tt2vmoveto;
    case 5: return tt2rlineto;
    case 6: return tt2hlineto;
    case 7: return tt2vlineto;
    case 8: return tt2rrcurveto;
    case 10: return tt2callsubr;
    case 11: return tt2return;
    case 14: return tt2endchar;
    case 18: return tt2hstemhm;
    case 19: return tt2hintmask;
    case 20: return tt2cntrmask;
    case 21: return tt2rmoveto;
    case 22: return tt2hmoveto;
    case 23: return tt2vstemhm;
    case 24: return tt2rcurveline;
    case 25: return tt2rlinecurve;
    case 26: return tt2vvcurveto;
    case 27: return tt2hhcurveto;
    case 29: return tt2callgsubr;
    case 30: return tt2vhcurveto;
    case 31: return tt2hvcurveto;
    default: return tt2Reserved;
  }
}

// The table is indexed by the byte after 12, so 12 34 gives tt2hflex. Gaps inside the table are
// tolerated as reserved, but a byte from 38 up raises.
TType2Operator EscapeOperator(uint8_t x) {
  static constexpr TType2Operator kEscapes[38] = {
      tt2dotsection, tt2Reserved, tt2Reserved, tt2and,      tt2or,       tt2not,      tt2Reserved, tt2Reserved,
      tt2Reserved,   tt2abs,      tt2add,      tt2sub,      tt2div,      tt2Reserved, tt2neg,      tt2eq,
      tt2Reserved,   tt2Reserved, tt2drop,     tt2Reserved, tt2put,      tt2get,      tt2ifelse,   tt2random,
      tt2mul,        tt2Reserved, tt2sqrt,     tt2dup,      tt2exch,     tt2index,    tt2roll,     tt2Reserved,
      tt2Reserved,   tt2Reserved, tt2hflex,    tt2flex,     tt2hflex1,   tt2flex1};
  if (x >= 38) RaiseFontExceptionFmt("Wrong Type 2 Operator bytes %d %d", {12, static_cast<int32_t>(x)});
  return kEscapes[x];
}

// The operand arrives as a double and is rounded before the check, so 31.4 selects slot 31 and 32
// raises.
int32_t TransientIndex(double aValue) {
  const int32_t index = RoundToInt32(aValue);
  if (index < 0 || index >= 32) throw EListError(Format("List index out of bounds (%d)", {index}));
  return index;
}

}  // namespace

// The advance width may stand only before the first of these operators. The interpreter uses the
// answer to drop the width, the writer to decide where to put it.
bool Type2OperatorTakesWidth(TType2Operator aOperator) {
  switch (aOperator) {
    case tt2hstem: case tt2vstem: case tt2vmoveto: case tt2endchar: case tt2hstemhm: case tt2hintmask:
    case tt2cntrmask: case tt2rmoveto: case tt2hmoveto: case tt2vstemhm:
      return true;
    default:
      return false;
  }
}

void TCFFCharStrings::Clear() {
  TCFFStreamIndex::Clear();
  fTransientArray.fill(0);
  fLayer = nullptr;
  fCurrentContour = nullptr;
  CurrentCoordinate = {};
  fIsComposite = false;
}

// Paths are created on the first point, so a charstring that draws nothing adds no empty path to
// the layer.
void TCFFCharStrings::EnsureContour() {
  if (fCurrentContour != nullptr) return;
  fCurrentContour = &fLayer->Outline().Elements().AddPath(bcCubicCFF)->Contour();
}

void TCFFCharStrings::AppendPoint() {
  EnsureContour();
  fCurrentContour->AddNewCoordinatePoint(CurrentCoordinate, true);
}

// Adds two off-curve control points and the on-curve end, then moves the current point to that
// end, from which the next deltas count.
void TCFFCharStrings::AppendBezierCurve() {
  EnsureContour();
  fCurrentContour->AddNewCoordinatePoint(fCoordinateA, false);
  fCurrentContour->AddNewCoordinatePoint(fCoordinateB, false);
  fCurrentContour->AddNewCoordinatePoint(fCoordinateC, true);
  CurrentCoordinate = fCoordinateC;
}

// Does nothing when no contour is open, so it can be called again after endchar has closed the
// last one.
void TCFFCharStrings::CloseContour() {
  if (fCurrentContour == nullptr) return;
  // Contours close by themselves, so an end point that repeats the start would only be a
  // duplicate.
  fCurrentContour->DeleteLastPointIfEqualToFirst();
  // The matrix changes the finished contour but not CurrentCoordinate. The next moveto is relative
  // to the untransformed position, so transforming points as they arrive would mix two coordinate
  // systems.
  if (!IsIdentityMatrix(fEntry.Matrix2)) fCurrentContour->TransMatrix(fEntry.Matrix2);
  fCurrentContour = nullptr;
}

// Starts each glyph at the origin with a new operand stack. That stack also carries the stem
// count, the call depth and the operator count, which all subroutines of the glyph share.
void TCFFCharStrings::LoadGlyphFromStream(TMemoryStream& aCharString, const TCFFSubroutines& aLocal,
                                          TBaseGlyphLayer& aLayer) {
  fLayer = &aLayer;
  fCurrentContour = nullptr;
  CurrentCoordinate = {};
  fIsComposite = false;
  TType2Stack stack;
  RunChargedCharString(stack.OperatorCount,
                       [&] { ExecuteCharString(aCharString.Memory(), aCharString.Size(), aLocal, stack); });
}

// Runs one charstring or subroutine, calling itself for each subroutine call. The operands stay on
// the shared stack across calls, so a subroutine can use numbers its caller pushed and leave
// numbers behind for it.
void TCFFCharStrings::ExecuteCharString(const uint8_t* aData, int64_t aSize, const TCFFSubroutines& aLocal,
                                        TType2Stack& s) {
  TCFFReader reader(aData, aSize);
  bool widthChecked = false;
  while (!reader.AtEnd()) {
    // Operands up to the next operator.
    const uint8_t b0 = reader.Byte();
    TType2Operator op;
    if (b0 == 28) {
      s.Push(reader.Int16());
      continue;
    } else if (b0 >= 32 && b0 <= 254) {
      s.Push(ReadDictInteger(b0, reader));
      continue;
    } else if (b0 == 255) {
      // A 16.16 fixed-point number: the 32-bit value 98304 gives 1.5.
      s.Push(reader.Int32() / 65536.0);
      continue;
    } else if (b0 == 12) {
      op = EscapeOperator(reader.Byte());
    } else {
      op = OneByteOperator(b0);
    }
    // Subroutine operators count too, which bounds the work of a short charstring whose
    // subroutines call each other many times.
    if (++s.OperatorCount > kMaxOperatorsPerGlyph) RaiseFontException("Charstring too complex");

    // The width shows only as one operand too many at the bottom of the stack. A single-axis
    // moveto takes one operand, so two mean a width; the others take an even number, so an odd
    // count means one. An hstem with 5 operands has a width and two stems.
    if (!widthChecked && Type2OperatorTakesWidth(op)) {
      widthChecked = true;
      if (op == tt2hmoveto || op == tt2vmoveto) {
        if (s.Waiting() > 2) RaiseFontException("Problem!");
        if (s.Waiting() == 2) s.Shift();
      } else if (s.Waiting() % 2 == 1) {
        s.Shift();
      }
    }

    // Path operators take operands from the bottom, in the order they were pushed, while Pop takes
    // the newest from the top.
    auto shift = [&s] { return s.Shift(); };
    // Each pair is relative to the point before it, not to the start of the curve. From (10, 20)
    // the deltas 5 0, 5 5, 0 5 give the points (15, 20), (20, 25) and (20, 30).
    auto curve = [&](double a1, double a2, double b1, double b2, double c1, double c2) {
      fCoordinateA = {CurrentCoordinate.X + a1, CurrentCoordinate.Y + a2};
      fCoordinateB = {fCoordinateA.X + b1, fCoordinateA.Y + b2};
      fCoordinateC = {fCoordinateB.X + c1, fCoordinateB.Y + c2};
      AppendBezierCurve();
    };
    auto rrcurve = [&] {
      // Separate declarations are evaluated from left to right. Shifting directly in the argument
      // list of curve would leave the order of the operands unspecified.
      const double a1 = shift(), a2 = shift(), b1 = shift(), b2 = shift(), c1 = shift(), c2 = shift();
      curve(a1, a2, b1, b2, c1, c2);
    };
    auto line = [&](double dx, double dy) {
      CurrentCoordinate = {CurrentCoordinate.X + dx, CurrentCoordinate.Y + dy};
      AppendPoint();
    };

    switch (op) {
      case tt2hstem: case tt2vstem: case tt2hstemhm: case tt2vstemhm:
        // Each stem is a pair of operands, an edge and an extent. Only the number of stems
        // matters, since it sets the length of the hint masks.
        s.StemCount += (s.Waiting() + 1) / 2;
        s.Clear();
        break;
      case tt2hintmask: case tt2cntrmask: {
        // Operands still waiting before a mask are vertical stems whose operator was left out, so
        // they must be counted before the mask length is fixed.
        s.StemCount += (s.Waiting() + 1) / 2;
        // One bit for each stem, rounded up to whole bytes: 10 stems need 2 bytes. The length is
        // kept for later masks.
        if (s.HintMaskBytes == 0) s.HintMaskBytes = (s.StemCount + 7) / 8;
        reader.Require(s.HintMaskBytes);
        // The mask bytes follow the operator directly and would be run as operators or numbers if
        // they were not skipped.
        reader.Seek(reader.Position() + s.HintMaskBytes);
        s.Clear();
        break;
      }
      case tt2rmoveto: case tt2hmoveto: case tt2vmoveto: {
        // A moveto ends the contour before it, as Type 2 has no closepath. The previous contour
        // must be closed before line opens the next one with the new start point.
        CloseContour();
        double dx = 0;
        double dy = 0;
        if (op == tt2rmoveto) {
          dx = shift();
          dy = shift();
        } else if (op == tt2hmoveto) {
          dx = shift();
        } else {
          dy = shift();
        }
        line(dx, dy);
        break;
      }
      case tt2rlineto:
        while (s.Waiting() > 1) {
          const double dx = shift();
          line(dx, shift());
        }
        break;
      // The lines alternate between the axes, starting with the one the operator names: 10 20 30
      // hlineto goes 10 across, 20 up and 30 across.
      case tt2hlineto: case tt2vlineto: {
        bool horizontal = op == tt2hlineto;
        auto step = [&] {
          const double d = shift();
          if (horizontal) line(d, 0); else line(0, d);
          horizontal = !horizontal;
        };
        // An odd count takes one step ahead of the pairs; the alternation simply carries on into
        // the loop.
        if (s.Waiting() % 2 == 1) step();
        while (s.Waiting() > 1) {
          step();
          step();
        }
        break;
      }
      case tt2rrcurveto:
        while (s.Waiting() > 5) rrcurve();
        break;
      // The curve loop stops while two operands remain for the closing line, so 8 operands make
      // one curve and one line.
      case tt2rcurveline: {
        while (s.Waiting() > 7) rrcurve();
        const double dx = shift();
        line(dx, shift());
        break;
      }
      case tt2rlinecurve: {
        // Six operands are held back for the closing curve: 10 operands make two lines and one
        // curve.
        while (s.Waiting() > 7) {
          const double dx = shift();
          line(dx, shift());
        }
        rrcurve();
        break;
      }
      case tt2vvcurveto: case tt2hhcurveto: {
        const bool vertical = op == tt2vvcurveto;
        double first = 0;
        // A count of 4n + 1 carries one extra leading delta, the sideways start of the first
        // curve. With 9 operands the first curve uses five and the second four.
        if (s.Waiting() % 4 == 1) first = shift();
        while (s.Waiting() > 3) {
          const double d1 = shift(), d2 = shift(), d3 = shift(), d4 = shift();
          if (vertical)
            curve(first, d1, d2, d3, 0, d4);
          else
            curve(d1, first, d2, d3, d4, 0);
          // Later curves start straight along the main axis again.
          first = 0;
        }
        break;
      }
      case tt2vhcurveto: case tt2hvcurveto: {
        bool vertical = op == tt2vhcurveto;
        while (s.Waiting() > 3) {
          const double d1 = shift(), d2 = shift(), d3 = shift(), d4 = shift();
          // Only the last curve can end off its axis: when exactly one operand is left after its
          // four, that is the missing delta of the end point. With 9 operands the first curve
          // takes four and the second five.
          const double last = s.Waiting() == 1 ? shift() : 0;
          if (vertical)
            curve(0, d1, d2, d3, d4, last);
          else
            curve(d1, 0, d2, d3, last, d4);
          // Each curve ends along the axis on which the next one starts, so the roles swap.
          vertical = !vertical;
        }
        break;
      }
      case tt2flex:
        if (s.Waiting() > 12) {
          rrcurve();
          rrcurve();
          // The thirteenth operand is the flex depth, a rendering hint. The flex is kept as two
          // curves whatever its value, but the operand must leave the stack.
          shift();
        }
        break;
      case tt2hflex:
        if (s.Waiting() > 6) {
          // Both ends of an hflex lie at the same height. The second curve takes that height
          // directly instead of summing deltas back to it.
          const double startY = CurrentCoordinate.Y;
          const double d1 = shift(), d2 = shift(), d3 = shift(), d4 = shift(), d5 = shift(), d6 = shift(),
                       d7 = shift();
          curve(d1, 0, d2, d3, d4, 0);
          fCoordinateA = {CurrentCoordinate.X + d5, CurrentCoordinate.Y};
          fCoordinateB = {fCoordinateA.X + d6, startY};
          fCoordinateC = {fCoordinateB.X + d7, startY};
          AppendBezierCurve();
        }
        break;
      case tt2hflex1:
        if (s.Waiting() > 8) {
          const double startY = CurrentCoordinate.Y;
          const double d1 = shift(), d2 = shift(), d3 = shift(), d4 = shift(), d5 = shift(), d6 = shift(),
                       d7 = shift(), d8 = shift(), d9 = shift();
          curve(d1, d2, d3, d4, d5, 0);
          fCoordinateA = {CurrentCoordinate.X + d6, CurrentCoordinate.Y};
          // Unlike hflex, the second control point has its own vertical delta; only the end
          // returns to the starting height.
          fCoordinateB = {fCoordinateA.X + d7, fCoordinateA.Y + d8};
          fCoordinateC = {fCoordinateB.X + d9, startY};
          AppendBezierCurve();
        }
        break;
      case tt2flex1:
        while (s.Waiting() > 10) {
          const TCoordinatePoint start = CurrentCoordinate;
          double d[11];
          for (double& v : d) v = shift();
          curve(d[0], d[1], d[2], d[3], d[4], d[5]);
          fCoordinateA = {CurrentCoordinate.X + d[6], CurrentCoordinate.Y + d[7]};
          fCoordinateB = {fCoordinateA.X + d[8], fCoordinateA.Y + d[9]};
          const double dx = d[0] + d[2] + d[4] + d[6] + d[8];
          const double dy = d[1] + d[3] + d[5] + d[7] + d[9];
          // The eleventh operand runs along the axis with the larger total movement, and the other
          // coordinate returns to the start. With dx 50 and dy 3 it is a horizontal delta and y
          // goes back to start.Y; equal totals count as vertical.
          if (std::fabs(dx) > std::fabs(dy))
            fCoordinateC = {fCoordinateB.X + d[10], start.Y};
          else
            fCoordinateC = {start.X, fCoordinateB.Y + d[10]};
          AppendBezierCurve();
        }
        break;
      case tt2callsubr: case tt2callgsubr: {
        const TCFFSubroutines& subrs = op == tt2callsubr ? aLocal : fEntry.Parent().SubrsGlobal();
        // Subroutine numbers are stored less a bias so that more of them fit short operands. With
        // a bias of 107 the operand -100 selects item 7.
        const int32_t index = RoundToInt32(s.Pop()) + subrs.Bias();
        if (s.Depth >= kMaxSubroutineDepth) RaiseFontExceptionFmt("Subroutine stack limit exceeded %d", {s.Depth});
        TMemoryStream& subr = subrs.GetItem(index);
        ++s.Depth;
        // The glyph's local subroutines are passed on even into a global one, so a callsubr there
        // still resolves against this glyph's set.
        ExecuteCharString(subr.Memory(), subr.Size(), aLocal, s);
        break;
      }
      case tt2return:
        // At depth 0 the return stands in the glyph's own charstring, and the depth must not fall
        // below zero.
        if (s.Depth > 0) --s.Depth;
        return;
      case tt2endchar:
        // Any width has been removed by now, so exactly four operands mean a composite: the
        // accent's x and y offset, then the base character and the accent character.
        if (s.Waiting() == 4) {
          fIsComposite = true;
          fCompositeCharacterCodeAOffsetX = RoundToInt32(shift());
          fCompositeCharacterCodeAOffsetY = RoundToInt32(shift());
          fCompositeCharacterCodeB = RoundToInt32(shift());
          fCompositeCharacterCodeA = RoundToInt32(shift());
        }
        s.ExpectEmpty();
        CloseContour();
        break;
      case tt2dotsection: case tt2Reserved: case tt2NoOperator:
        break;
      case tt2abs:
        s.Push(std::fabs(s.Pop()));
        break;
      case tt2put: {
        // The index lies on top of the stack with the value under it, so the order of the two pops
        // matters.
        const int32_t index = TransientIndex(s.Pop());
        fTransientArray[static_cast<size_t>(index)] = s.Pop();
        break;
      }
      case tt2get: {
        const int32_t index = TransientIndex(s.Pop());
        s.Push(fTransientArray[static_cast<size_t>(index)]);
        break;
      }
      case tt2and: case tt2or: case tt2not: case tt2eq: case tt2ifelse:
        RaiseFontException("Conditional Operators not implemented yet!");
      default:
        RaiseFontException("Arithmetic Operators not implemented yet!");
    }
  }
}

// Loads one glyph into aLayer, either as contours or as two component references. The character
// codes of a composite need aCmap to become glyph indexes; without it a composite raises, while
// plain outlines load.
void TCFFFontEntry::GetGlyphOutline(int32_t aGlyphIndex, const TTableCmap* aCmap, TBaseGlyphLayer& aLayer) {
  TMemoryStream& charString = fCharStrings->GetItem(aGlyphIndex);
  const TCFFSubroutines& local = GetSubroutinesForGlyph(aGlyphIndex);
  try {
    fCharStrings->LoadGlyphFromStream(charString, local, aLayer);
  } catch (...) {
    // A failed glyph must not leave fCurrentContour pointing into this layer, which may be gone
    // when the next glyph is loaded.
    fCharStrings->CloseContour();
    throw;
  }
  // Covers a charstring that stops without endchar: its last contour still needs the duplicate
  // check and the matrix.
  fCharStrings->CloseContour();
  TOutlineElements& elements = aLayer.Outline().Elements();
  if (fCharStrings->IsComposite()) {
    const int32_t accent = fCharStrings->CompositeAccentCode();
    const int32_t base = fCharStrings->CompositeBaseCode();
    const int32_t accentGlyph = aCmap ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(accent) : -1;
    const int32_t baseGlyph = aCmap ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(base) : -1;
    if (accentGlyph < 0 || baseGlyph < 0)
      RaiseFontExceptionFmt("CFF - Can't create composite for encodings %d and %d.", {accent, base});
    // The base comes first and stays where it is; only the accent gets an offset.
    TCompositeMember& baseMember = elements.AddComponent()->Component();
    baseMember.GlyphIndexOrg = static_cast<uint16_t>(baseGlyph);
    TCompositeMember& accentMember = elements.AddComponent()->Component();
    accentMember.GlyphIndexOrg = static_cast<uint16_t>(accentGlyph);
    accentMember.offsetX = fCharStrings->CompositeAccentOffsetX();
    accentMember.offsetY = fCharStrings->CompositeAccentOffsetY();
  }
  elements.Changed();
}

}  // namespace quillane
