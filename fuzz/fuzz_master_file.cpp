// The translator's master file (XML) read into a repository, then written
// again as the translation tools do after a run.
#include "fuzz_support.h"
#include "translation/translator_repository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  const std::string file = fuzz::WriteInputFile("master.xml", aData, aSize);
  try {
    TTranslationRepository repository;
    repository.LoadFromMasterFile(file);
    repository.SaveToMasterFile(fuzz::ScratchFolder() / "saved.xml");
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
