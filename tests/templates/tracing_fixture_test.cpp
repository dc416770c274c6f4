// The contours the tracer gives the letter cells of the tracing tests and
// benchmark, against those recorded from the straightforward fitting: a
// cheaper fitting must give every point bit for bit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "templates/support/result_fixture.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TracedContoursFixture, FidelityCellsTraceAsRecorded) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) FAIL() << "fonts-dejavu-core is needed";
  const std::vector<tracing_test::TGlyphCell> cells = tracing_test::MakeFidelityCells(tracing_test::DejaVuSansPath());
  ASSERT_GE(cells.size(), 50u);
  std::vector<std::string> lines;
  // The template thread traces with a multiplier of its own; two of them
  // give the scaled coordinates too.
  for (const double multiplier : {1.0, 2.37}) {
    for (const tracing_test::TGlyphCell& cell : cells) {
      const tracing_test::TTraceResult traced = tracing_test::TraceLikeTemplates(cell.Picture, multiplier);
      test_support::TContourDigest digest;
      digest.Add(*traced.Contours);
      lines.push_back(cell.Name + " x" + std::to_string(multiplier) + " " + digest.Text());
    }
  }
  test_support::ExpectMatchesResultFixture("traced_fidelity_cells.txt", lines);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
