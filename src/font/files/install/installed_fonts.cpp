/*
 * Keeps a list of the installed fonts current without emptying it while it is being refreshed.
 * Update marks every item as unseen and starts a collector thread, which first hands over the
 * sorted file list, so items of vanished files go at once, and then batches of read fonts. Each
 * batch is merged into the existing items and marks them as seen; Finished removes those still
 * unmarked. The collector reaches the list through Synchronize, and the order of file list,
 * batches and finish is what makes the marking work.
 */
#include "font/files/install/installed_fonts.h"

#include <algorithm>
#include <filesystem>

#include "font/files/web/open_type_light.h"
#include "platform/fontconfig_fonts.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// In milliseconds. HandOver holds a batch back while the elapsed time is at most this value.
constexpr int32_t kHandOverInterval = 250;

// Paths are compared as text, so the stored names and the name asked for must both pass through
// here. On an error weakly_canonical gives an empty path, and the name is then used as it came.
std::string CanonicalPath(const std::string& aFileName) {
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::weakly_canonical(aFileName, ignored);
  return path.empty() ? aFileName : path.string();
}

void CopyInfo(const TGeneralFontInfoItem& aInfo, TRegistryFontInfoItem& aItem) {
  aItem.FullFontNameKnownByWindows = aInfo.FullFontNameKnownByWindows();
  aItem.FontNameForRegistry = aInfo.FontNameForRegistry();
  aItem.FontFamilyName = aInfo.FontFamilyName();
  aItem.Style = aInfo.FontStyle();
  aItem.Weight = aInfo.Weight;
  aItem.Italic = aInfo.Italic != 0;
  aItem.Regular = aInfo.IsRegular;
  aItem.FVFontType = aInfo.FVFontType;
}

}  // namespace

// ---- TBaseFontItem

void TBaseFontItem::Assign(const TBaseFontItem& aSource) {
  // Copies the shared base fields only, so a TFontItem that is refreshed from a newly read font
  // keeps its file name, collection index, touch count and selection.
  FontFamilyName = aSource.FontFamilyName;
  Style = aSource.Style;
  FVFontType = aSource.FVFontType;
  Weight = aSource.Weight;
  Regular = aSource.Regular;
  Italic = aSource.Italic;
}

// An unreadable file's fdtError has no case of its own and shows the default text.
std::string TBaseFontItem::FontTypeToString() const {
  switch (FVFontType) {
    case fdtRaster: return "Raster";
    case fdtVector: return "Vector";
    case fdtPostScript: return "PostScript Type 1";
    case fdtTrueTypeCollectionTT: return "OpenType Collection TT";
    case fdtTrueTypeCollectionCFF: return "OpenType Collection CFF";
    case fdtTrueType: return "TrueType";
    case fdtOpenTypeTT: return "OpenType TT";
    case fdtOpenTypeTTVar: return "OpenType TT (VAR)";
    case fdtOpenTypeCFF: return "OpenType CFF";
    case fdtOpenTypeCFFVar: return "OpenType CFF (VAR)";
    case fdtPostScriptMM: return "Multiple master";
    default: return "Unknown type";
  }
}

// The keys are made for plain text comparison: "A" sorts before "AV" and "AV" before "B", so a
// variable font follows the static fonts of its outline kind. Both collection kinds share "D", and
// kinds without a case come last with "H".
std::string TBaseFontItem::FontTypeToSortString() const {
  switch (FVFontType) {
    case fdtRaster: return "F";
    case fdtVector: return "G";
    case fdtPostScript: return "E";
    case fdtTrueTypeCollectionTT:
    case fdtTrueTypeCollectionCFF: return "D";
    case fdtTrueType: return "C";
    case fdtOpenTypeTT: return "A";
    case fdtOpenTypeTTVar: return "AV";
    case fdtOpenTypeCFF: return "B";
    case fdtOpenTypeCFFVar: return "BV";
    default: return "H";
  }
}

// ---- TRegistryFontFileItem

void TRegistryFontFileItem::ProcessFiles() {
  // Cleared before the file test, so a repeated call adds no duplicates and a file that has gone
  // leaves no fonts behind.
  fItems.clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(fFileName, error)) return;
  // With an error code file_size returns the largest unsigned value instead of raising, which the
  // cast would turn into -1; the next line makes it 0.
  fFileSize = static_cast<int64_t>(std::filesystem::file_size(fFileName, error));
  if (error) fFileSize = 0;
  int32_t members = 0;
  if (TOpenTypeLight::IsValidOpenTypeFont(fFileName)) {
    TOpenTypeLight light;
    try {
      light.ExtractFontInfoFromFile(fFileName);
    } catch (const std::exception&) {
      // Listed as a file in error: the list shows it, nothing is lost.
      light.GeneralFontInfoItem().FVFontType = fdtError;
    }
    // Made after a failed read as well, with whatever fields were filled by then and the kind
    // fdtError.
    auto item = std::make_unique<TRegistryFontInfoItem>();
    CopyInfo(light.GeneralFontInfoItem(), *item);
    // Keeps a single font apart from member 0 of a collection when FindSimilar compares indexes.
    item->CollectionIndex = -1;
    fItems.push_back(std::move(item));
  } else if (TTrueTypeCollection::IsValidTrueTypeCollection(fFileName, members)) {
    TTrueTypeCollection collection;
    try {
      collection.ExtractFontInfoFromFile(fFileName);
    } catch (const std::exception&) {
      // The members read before the failure stay.
    }
    for (int32_t i = 0; i < collection.TheGeneralFontInfoList.Count(); ++i) {
      auto item = std::make_unique<TRegistryFontInfoItem>();
      CopyInfo(collection.TheGeneralFontInfoList.GetGeneralFontInfo(i), *item);
      item->CollectionIndex = i;
      fItems.push_back(std::move(item));
    }
  }
}

// ---- TActiveFontFiles

void TActiveFontFiles::ReadAll() {
  fFiles.clear();
  for (const std::string& file : FontconfigFontFiles()) fFiles.push_back(CanonicalPath(file));
  // The order matters twice: unique drops only neighbouring duplicates, such as two links resolved
  // to one file, and the binary searches here and in FilesRetrieved need sorted names.
  std::sort(fFiles.begin(), fFiles.end());
  fFiles.erase(std::unique(fFiles.begin(), fFiles.end()), fFiles.end());
}

bool TActiveFontFiles::Contains(const std::string& aFileName) const {
  return std::binary_search(fFiles.begin(), fFiles.end(), CanonicalPath(aFileName));
}

// ---- TInstalledFontsThread

void TInstalledFontsThread::DoExecute() {
  // The list goes out before any font is read, so the receiver knows the total and can drop
  // vanished files before the first batch arrives.
  fFileNames.ReadAll();
  Synchronize(
      [this] {
        // Tested inside the synchronised call, so a termination that comes while the call is
        // waiting still suppresses the event.
        if (fOnFontFilesRetrieved && !Terminated()) fOnFontFilesRetrieved(this, fFileNames);
      },
      "FontFilesRetrieved");
  fLastHandOver = std::chrono::steady_clock::now();
  for (const std::string& file : fFileNames.Files()) {
    if (Terminated()) break;
    try {
      auto item = std::make_unique<TRegistryFontFileItem>(file);
      item->ProcessFiles();
      // Added only after ProcessFiles has returned, so a file that raises never enters a batch.
      fFontFileItems.push_back(std::move(item));
      HandOver(false);
    } catch (const std::exception&) {
      // One file that cannot be read costs only itself.
    }
  }
  // Delivers what gathered since the last timed hand-over; the batch may be empty.
  HandOver(true);
}

// The clock is looked at only after a file is done: with the last hand-over at 0 ms, a file
// finished at 250 ms waits and one finished at 251 ms takes the batch along. A slow file therefore
// stretches the interval.
void TInstalledFontsThread::HandOver(bool aForce) {
  if (!aForce && std::chrono::steady_clock::now() - fLastHandOver <= std::chrono::milliseconds(kHandOverInterval))
    return;
  Synchronize(
      [this] {
        if (fOnFontProcessed && !Terminated()) fOnFontProcessed(this, fFontFileItems);
      },
      "FontProcessed");
  // Destroys the batch's items once the receiver has returned, so a receiver must copy what it
  // wants to keep, as FontsProcessed does.
  fFontFileItems.clear();
  fLastHandOver = std::chrono::steady_clock::now();
}

// ---- TInstalledFonts

TInstalledFonts::~TInstalledFonts() { Stop(); }

void TInstalledFonts::FreeCollector() { fInstalledFontsThread.reset(); }

void TInstalledFonts::Stop() {
  // The events go first, so that nothing run while the collector is ending reaches the owner's
  // handlers. They stay detached: a later Update reports nothing until they are set again.
  fOnUpdated = nullptr;
  fOnProgress = nullptr;
  FreeCollector();
  fUpdating = false;
}

void TInstalledFonts::Update() {
  // The old collector must be gone before the counters and touch marks are reset, or a late batch
  // of its own would count towards the new run.
  FreeCollector();
  fUpdating = true;
  fNumberOfFilesProcessed = 0;
  fNumberOfFilesFound = 0;
  for (const auto& item : fItems) {
    item->TouchCount = 0;
    item->Selected = false;
  }
  fInstalledFontsThread = CreateThreadEx<TInstalledFontsThread>();
  fInstalledFontsThread->fOnFontFilesRetrieved = [this](TObjectEx*, const TActiveFontFiles& aFiles) {
    FilesRetrieved(aFiles);
  };
  fInstalledFontsThread->fOnFontProcessed = [this](TObjectEx*, TRegistryFontFileItems& aItems) {
    FontsProcessed(aItems);
  };
  fInstalledFontsThread->SetOnFinished(
      [this](TObjectEx*, TProgressThreadState, const std::string&) { Finished(); });
  fInstalledFontsThread->Start();
}

void TInstalledFonts::FilesRetrieved(const TActiveFontFiles& aFileNames) {
  fNumberOfFilesFound = aFileNames.Count();
  // Runs backwards because erasing moves the later items down, and those have been visited
  // already.
  for (size_t i = fItems.size(); i-- > 0;)
    if (!std::binary_search(aFileNames.Files().begin(), aFileNames.Files().end(), fItems[i]->FileName))
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
  if (fOnProgress) fOnProgress(this);
}

void TInstalledFonts::FontsProcessed(TRegistryFontFileItems& aFontFileItems) {
  // Counts files, not fonts: a collection adds 1 whatever its members, and a file without fonts
  // adds 1 too.
  fNumberOfFilesProcessed += static_cast<int32_t>(aFontFileItems.size());
  for (const auto& file : aFontFileItems) {
    for (const auto& info : file->Items()) {
      // A match keeps its object and has its values refreshed. A font whose weight changed from
      // 400 to 700 finds no match: it gets a new item, and the old one keeps touch count 0 and
      // goes in Finished.
      TFontItem* item = FindSimilar(file->FileName(), info->CollectionIndex, *info);
      if (item == nullptr) {
        fItems.push_back(std::make_unique<TFontItem>());
        item = fItems.back().get();
        item->FileName = file->FileName();
        item->CollectionIndex = info->CollectionIndex;
      }
      item->Assign(*info);
      item->FileSize = static_cast<uint32_t>(file->FileSize());
      item->TouchCount = 1;
    }
  }
  if (fOnProgress) fOnProgress(this);
}

void TInstalledFonts::Finished() {
  // Reset before the event, so a handler sees Updating as false and the list already pruned.
  fUpdating = false;
  for (size_t i = fItems.size(); i-- > 0;)
    if (fItems[i]->TouchCount == 0) fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
  if (fOnUpdated) fOnUpdated(this);
}

// A linear search that tests the cheap numbers before the texts. The item stays owned by the list,
// so the pointer holds only until a later update or prune erases it.
TFontItem* TInstalledFonts::FindSimilar(const std::string& aFileName, int32_t aCollectionIndex,
                                        const TBaseFontItem& aFontItem) const {
  for (const auto& item : fItems)
    if (item->Weight == aFontItem.Weight && item->Regular == aFontItem.Regular && item->Italic == aFontItem.Italic &&
        item->CollectionIndex == aCollectionIndex && item->FontFamilyName == aFontItem.FontFamilyName &&
        item->FileName == aFileName)
      return item.get();
  return nullptr;
}

TFontItem* TInstalledFonts::GetSafeItem(int32_t aIndex) const {
  // An index out of range, such as -1 for no choice, gives nullptr instead of raising.
  if (aIndex < 0 || aIndex >= Count()) return nullptr;
  return fItems[static_cast<size_t>(aIndex)].get();
}

void TInstalledFonts::ClearSelection() {
  for (const auto& item : fItems) item->Selected = false;
}

bool TInstalledFonts::InFontsRegistry(const std::string& aFileName) {
  if (aFileName.empty()) return false;
  TActiveFontFiles files;
  files.ReadAll();
  return files.Contains(aFileName);
}

bool GetInstalledFontFileName(const std::string& aFullFontName, std::string& aFileName) {
  aFileName.clear();
  std::vector<TFontconfigFace> faces;
  if (!FontconfigFaces(faces)) throw Exception(kInstalledFontsPrivilegeMessage);
  for (const TFontconfigFace& face : faces) {
    // Faces of other formats are passed over even when their full name matches; among the rest the
    // first match in fontconfig's order wins.
    if (face.Format != "TrueType" && face.Format != "CFF") continue;
    for (const std::string& name : face.FullNames) {
      if (SameText(name, aFullFontName)) {
        aFileName = face.File;
        return true;
      }
    }
  }
  return false;
}

}  // namespace quillane
