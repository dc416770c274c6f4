#include "templates/recognition/mp_pages.h"

#include <filesystem>
#include <system_error>

#include "platform/image_codecs.h"
#include "platform/temp_files.h"

namespace quillane {

namespace {

constexpr const char* kTemplateImageComment = "Quillane Template";
constexpr int kJpegQuality = 85;

}  // namespace

// ---- TMPPage ----

void TMPPage::Clear() {
  if (!FValid) return;
  FValid = false;
  std::error_code ignored;
  std::filesystem::remove(FTmpFilename, ignored);
}

void TMPPage::SaveTemp(const TBitmap32& aImage) { SaveTempPng(EncodePng(aImage), aImage.Width(), aImage.Height()); }

void TMPPage::SaveTempPng(const std::vector<uint8_t>& aPng, int32_t aWidth, int32_t aHeight) {
  // Written into a file that is the user's alone from its making: the page
  // shows the person's handwriting.
  const std::string name = CreateTempFile("QV", ".png", aPng);
  // The copy this one replaces is not needed any more.
  if (FValid && FTmpFilename != name) {
    std::error_code ignored;
    std::filesystem::remove(FTmpFilename, ignored);
  }
  FTmpFilename = name;
  FChanged = false;
  FValid = true;
  FWidth = aWidth;
  FHeight = aHeight;
}

// ---- TMPPages ----

void TMPPages::Clear() {
  ThePages.clear();
  ItemIndex = -1;
}

void TMPPages::SetCount(int32_t aCount) {
  Clear();
  for (int32_t i = 0; i < aCount; ++i) ThePages.push_back(std::make_unique<TMPPage>());
  ItemIndex = ThePages.empty() ? -1 : 0;
}

TMPPage& TMPPages::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  return *ThePages[static_cast<size_t>(aIndex)];
}

bool TMPPages::Valid() const { return !ThePages.empty() && ThePages.front()->Valid(); }

bool TMPPages::AllValid() const {
  if (ThePages.empty()) return false;
  for (const auto& page : ThePages) {
    if (!page->Valid()) return false;
  }
  return true;
}

// ---- saving ----

void SaveBitmapAs(const TBitmap32& aBitmap, const std::string& aFileName, int32_t aFormat, int32_t aDpi) {
  std::vector<uint8_t> bytes;
  switch (aFormat) {
    case kSaveFormatBmp: bytes = EncodeBmp(aBitmap, aDpi); break;
    case kSaveFormatGif: bytes = EncodeGif(aBitmap, kTemplateImageComment); break;
    case kSaveFormatJpeg: bytes = EncodeJpeg(aBitmap, kJpegQuality, aDpi); break;
    case kSaveFormatPng: bytes = EncodePng(aBitmap, aDpi); break;
    default: return;
  }
  WriteFileBytes(aFileName, bytes);
}

void SaveBitmap32As(const TBitmap32& aBitmap, const std::string& aFileName, int32_t aFormat, int32_t aDpi) {
  // The encoders write 24-bit colour and never read the alpha byte, which is
  // how the alpha channel is dropped.
  SaveBitmapAs(aBitmap, aFileName, aFormat, aDpi);
}

}  // namespace quillane
