/*
 * Pairs a load that treats UTF-8 as the default encoding with a save that names UTF-8 explicitly.
 */
#include "translation/text_files.h"

namespace quillane {

void LoadUTF8(TStringList& aList, const std::string& aFileName) {
  aList.SetDefaultEncoding(TTextEncoding::Utf8);
  aList.LoadFromFile(aFileName);
}

void SaveUTF8(TStringList& aList, const std::string& aFileName) {
  aList.SetOptions({});
  aList.SaveToFile(aFileName, TTextEncoding::Utf8);
}

}  // namespace quillane
