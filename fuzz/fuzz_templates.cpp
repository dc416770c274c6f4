// Templates: the first byte picks a template document (XML) or the templates
// file (templates.dat, after the built-in templates); what was read is
// written again.
#include "fuzz_support.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  TBytesStream stream = fuzz::InputStream(aData + 1, aSize - 1);
  try {
    if ((aData[0] & 1) == 0) {
      TFontTemplate fontTemplate;
      fontTemplate.LoadFromStream(stream);
      TMemoryStream saved;
      fontTemplate.SaveToStream(saved);
    } else {
      TFontTemplates templates;
      templates.LoadFromStream(stream);
      TMemoryStream saved;
      templates.SaveToStream(saved);
    }
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
