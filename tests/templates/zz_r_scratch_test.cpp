/*
 * Traces three chosen glyph cells as the templates do and dumps the contours to one text file per
 * cell: a header line with the point count and a closed flag, then a line per point with its
 * coordinates and on-curve flag.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "templates/tracing_support.h"
namespace quillane {
using namespace tracing_test;
TEST(ZZRScratch, Dump) {
  for (const TGlyphCell& cell : MakeFidelityCells(DejaVuSansPath())) {
    if (cell.Name != "g@80" && cell.Name != "a@52" && cell.Name != "&@52") continue;
    const TTraceResult traced = TraceLikeTemplates(cell.Picture, 10.0);
    std::string file = "/tmp/rscratch/" + cell.Name + ".txt";
    FILE* f = std::fopen(file.c_str(), "w");
    for (const TContour* c : *traced.Contours) {
      std::fprintf(f, "contour %d %d\n", c->Count(), c->Closed() ? 1 : 0);
      for (const TTrueTypePoint* p : *c) std::fprintf(f, "%.3f %.3f %d\n", p->Coordinate.X, p->Coordinate.Y, p->OnCurve ? 1 : 0);
    }
    std::fclose(f);
    std::printf("%s: %d contours\n", cell.Name.c_str(), traced.Contours->Count());
  }
}
}
