// The completed pages of the current template (one TMPPage per page, each
// with the file it came from and a temporary PNG copy that the template-to-
// font worker reads), and the writing of template images as BMP, GIF, JPEG or
// PNG with the print resolution where the format records one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap32.h"

namespace quillane {

// SaveBitmapAs format indexes.
inline constexpr int32_t kSaveFormatBmp = 0;
inline constexpr int32_t kSaveFormatGif = 1;
inline constexpr int32_t kSaveFormatJpeg = 2;
inline constexpr int32_t kSaveFormatPng = 3;

class TMPPage {
 public:
  // An invalid, unchanged page.
  TMPPage() = default;
  TMPPage(const TMPPage&) = delete;
  TMPPage& operator=(const TMPPage&) = delete;
  ~TMPPage() { Clear(); }

  const std::string& OrgFilename() const { return FOrgFilename; }
  void SetOrgFilename(const std::string& aFileName) { FOrgFilename = aFileName; }
  const std::string& TmpFilename() const { return FTmpFilename; }
  bool Changed() const { return FChanged; }
  bool Valid() const { return FValid; }
  int32_t Height() const { return FHeight; }
  int32_t Width() const { return FWidth; }

  // A valid page becomes invalid and its temporary file is deleted (a file
  // that cannot be deleted is left behind).
  void Clear();
  void Modified() { FChanged = true; }
  // Writes the image to a new temporary PNG "QV<10000..89999>.png" (mode
  // 0600, in the process's temporary folder, CreateTempFile) and records it;
  // the page's earlier copy is deleted. File errors raise the stream
  // exceptions and leave the page as it was.
  void SaveTemp(const TBitmap32& aImage);
  // The same with the image of aWidth x aHeight pixels already encoded as
  // PNG: a large page takes long to encode, which may then run elsewhere.
  void SaveTempPng(const std::vector<uint8_t>& aPng, int32_t aWidth, int32_t aHeight);

 private:
  std::string FOrgFilename;
  std::string FTmpFilename;
  bool FChanged = false;
  bool FValid = false;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
};

class TMPPages {
 public:
  TMPPages() = default;
  TMPPages(const TMPPages&) = delete;
  TMPPages& operator=(const TMPPages&) = delete;

  // Frees every page (deleting their temporary files); ItemIndex -1.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(ThePages.size()); }
  // Clear, then aCount new pages; ItemIndex 0 when there is a page, else -1.
  void SetCount(int32_t aCount);
  // Raises EListError for an index out of range.
  TMPPage& GetItem(int32_t aIndex) const;
  TMPPage& Pages(int32_t aIndex) const { return GetItem(aIndex); }
  // The first page is valid (false without pages).
  bool Valid() const;
  // There is a page and every page is valid.
  bool AllValid() const;

  // The selected page, -1 when none.
  int32_t ItemIndex = -1;

 private:
  std::vector<std::unique_ptr<TMPPage>> ThePages;
};

// Writes aBitmap (its alpha ignored) as format aFormat (kSaveFormatBmp ..
// kSaveFormatPng) to aFileName, replacing any file there; any other format
// writes nothing. A dpi of 0 or more is recorded in BMP and PNG (pixels per
// metre) and JPEG (JFIF density) files; a negative dpi records none. GIF files carry the
// comment "Quillane Template"; JPEG files quality 85.
void SaveBitmapAs(const TBitmap32& aBitmap, const std::string& aFileName, int32_t aFormat, int32_t aDpi);
// The same for a 32-bit bitmap: its alpha is dropped and 24-bit colour written.
void SaveBitmap32As(const TBitmap32& aBitmap, const std::string& aFileName, int32_t aFormat, int32_t aDpi);

}  // namespace quillane
