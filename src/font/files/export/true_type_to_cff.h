// Fills the 'CFF ' table of an export: one font entry with the Top and
// Private DICT values, the names and the charset of the working font. The
// charstrings are made from the glyphs' outlines at the exported master
// when the table is written.
#pragma once

#include <memory>

#include "font/primitives/font_records.h"

namespace quillane {

class TBaseLayer;
class TFontContainer;
class TMetricsInstance;
class TTableCFF;

class TTrueTypeToCFFConverter {
 public:
  TTrueTypeToCFFConverter(TFontContainer& aFontContainer, TBaseLayer* aLayer,
                          const TCalculatedProperties& aCalculatedProperties, TTableCFF& aCFFTable);
  ~TTrueTypeToCFFConverter();
  TTrueTypeToCFFConverter(const TTrueTypeToCFFConverter&) = delete;
  TTrueTypeToCFFConverter& operator=(const TTrueTypeToCFFConverter&) = delete;

  void Convert();

 private:
  TFontContainer& fFontContainer;
  TCalculatedProperties fCalculatedProperties;
  TTableCFF& fCFFTable;
  std::unique_ptr<TMetricsInstance> fMetricsInstance;
};

}  // namespace quillane
