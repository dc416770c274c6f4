// A language file read into a translation, then its entries listed and
// written out in the file's line form, as the translation tools do.
#include "fuzz_support.h"
#include "translation/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  const std::string file = fuzz::WriteInputFile("lang.fuzz", aData, aSize);
  try {
    TTranslation translation;
    translation.LoadFromFile(file);
    translation.Description();
    for (int32_t count : {0, 1, 2, 5, 11, 21, 101}) translation.GetPluralFormIndex(count);
    translation.FindTranslation("Forms.MainForm", "Caption");
    TLanguageFileHeader header;
    header.Locale = translation.Lang();
    header.Description = translation.RawDescription();
    header.PluralForms = translation.PluralForms();
    LanguageFileLines(header, TranslationEntries(translation));
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
