/*
 * Fills a CFF table with one font entry built from the default instance's names, the font-wide
 * metrics and the metrics at one layer. The constructor ties the CFF font to that layer and
 * fetches its metrics instance; Convert then discards earlier entries and writes the new one, so
 * it needs nothing but a constructed object. Names and weight come from the default instance,
 * while italic angle and underline come from the layer's metrics.
 */
#include "font/files/export/true_type_to_cff.h"

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/tables/cff_table.h"
#include "font/files/tables/post_table.h"
#include "font/glyph/global_metrics.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "rtl/utf.h"

namespace quillane {

TTrueTypeToCFFConverter::TTrueTypeToCFFConverter(TFontContainer& aFontContainer, TBaseLayer* aLayer,
                                                 const TCalculatedProperties& aCalculatedProperties,
                                                 TTableCFF& aCFFTable)
    : fFontContainer(aFontContainer), fCalculatedProperties(aCalculatedProperties), fCFFTable(aCFFTable) {
  fCFFTable.CFFFont().SetLayerInstance(aLayer);
  fMetricsInstance = aFontContainer.FontMasters().MetricsNeeded(*aLayer);
}

// Defined here because the header only forward-declares TMetricsInstance, and unique_ptr needs the
// complete type to delete it.
TTrueTypeToCFFConverter::~TTrueTypeToCFFConverter() = default;

void TTrueTypeToCFFConverter::Convert() {
  fCFFTable.Clear();
  TCFFFontEntry& entry = fCFFTable.CFFFont().AddEntry();
  entry.FontContainer = &fFontContainer;
  const TVarInstance& instance = *fFontContainer.GetDefaultVarInstance();
  const TGlobalMetrics& global = fFontContainer.GlobalMetrics();
  entry.Name = instance.fNamePostScript.DefaultName();
  entry.Copyright = global.NameCopyright.DefaultName();
  // At most 26 characters (counted in UTF-16 units).
  std::u16string fullName = Utf8ToUtf16(instance.fNameFullFontName.DefaultName());
  if (fullName.size() > 26) fullName.resize(26);
  entry.FullFontName = Utf16ToUtf8(fullName);
  entry.FamilyName = instance.fNameFontFamily.DefaultName();
  entry.Version = FixedVersionText(global.FontRevision);
  // CFF matches names to charstrings by position, so the names go in by glyph id.
  for (int32_t i = 0; i < fFontContainer.GlyphCount(); ++i) entry.CharSet().Add(fFontContainer.Glyph(i)->Name());

  entry.DefaultWidthX = 200;
  entry.NominalWidthX = fCalculatedProperties.AvgCharWidth;
  entry.Weight = instance.fNameFontSubfamily.DefaultName();
  // Either sign of boldness is enough: weight 700 sets it, and so does weight 400 with selection
  // bit 5 on.
  entry.ForceBold = instance.fWeightClass >= 600 || (instance.fSelection & (1 << 5)) != 0;
  entry.IsFixedPitch = DeclaredFixedPitch(global, instance.fPanose, true) != 0;
  const TVariationMetrics& metrics = fMetricsInstance->Metrics();
  entry.ItalicAngle = fMetricsInstance->MetricsEx().ItalicAngle();
  // CFF places the underline by its centre, not its top edge, hence half the thickness: -100 with
  // thickness 50 gives -125.
  entry.UnderlinePosition = metrics.UnderlinePosition() - metrics.UnderlineThickness() / 2;
  entry.UnderlineThickness = metrics.UnderlineThickness();
  entry.FontBBox = RoundDoubleRect(fCalculatedProperties.BoundingBoxInfo.BoundingBox);
  TCM matrix = IdentityMatrix();
  // The fallback keeps the scale below from dividing by zero; 2048 units per em give a scale of
  // 1/2048.
  const int32_t unitsPerEm = global.UnitsPerEm > 0 ? global.UnitsPerEm : 1000;
  MatrixScale(matrix, 1.0 / unitsPerEm, 1.0 / unitsPerEm);
  entry.Matrix2 = matrix;
}

}  // namespace quillane
