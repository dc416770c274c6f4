// Which font files the system has installed (the files a fresh fontconfig
// configuration lists, the user's folders included) and the fonts in them:
// TActiveFontFiles lists the files, TRegistryFontFileItem reads the fonts of
// one file with the light readers, and TInstalledFonts keeps a list of the
// installed fonts up to date through a background collector.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "runtime/threads/progress_thread.h"

namespace quillane {

class TBaseFontItem {
 public:
  virtual ~TBaseFontItem() = default;
  void Assign(const TBaseFontItem& aSource);
  std::string FontTypeToString() const;
  std::string FontTypeToSortString() const;

  std::string FontFamilyName;
  std::string Style;
  TFontDataType FVFontType = fdtUnknown;
  int32_t Weight = 0;
  bool Regular = false;
  bool Italic = false;
};

class TRegistryFontInfoItem : public TBaseFontItem {
 public:
  std::string FullFontNameKnownByWindows;
  std::string FontNameForRegistry;
  // -1 for a file of one font, else the member's index in its collection.
  int32_t CollectionIndex = -1;
};

class TRegistryFontFileItem {
 public:
  explicit TRegistryFontFileItem(std::string aFileName) : fFileName(std::move(aFileName)) {}

  // The fonts of the file: one item for a single font (of kind fdtError when
  // it cannot be read), one per member of a collection (those read before a
  // failure), none for other files.
  void ProcessFiles();

  const std::string& FileName() const { return fFileName; }
  int64_t FileSize() const { return fFileSize; }
  const std::vector<std::unique_ptr<TRegistryFontInfoItem>>& Items() const { return fItems; }

 private:
  std::string fFileName;
  int64_t fFileSize = 0;
  std::vector<std::unique_ptr<TRegistryFontInfoItem>> fItems;
};

using TRegistryFontFileItems = std::vector<std::unique_ptr<TRegistryFontFileItem>>;

class TActiveFontFiles {
 public:
  // The files of a fresh fontconfig configuration, links and ".." resolved,
  // sorted and each once (case counted). Empty when fontconfig cannot be
  // asked.
  void ReadAll();
  bool Contains(const std::string& aFileName) const;
  const std::vector<std::string>& Files() const { return fFiles; }
  int32_t Count() const { return static_cast<int32_t>(fFiles.size()); }

 private:
  std::vector<std::string> fFiles;
};

class TFontItem : public TBaseFontItem {
 public:
  std::string FileName;
  uint32_t FileSize = 0;
  int32_t CollectionIndex = -1;
  // 1 when the last update saw the font.
  int32_t TouchCount = 0;
  bool Selected = false;
};

using TNotifyFontProcessedEvent = std::function<void(TObjectEx* aSender, TRegistryFontFileItems& aFontFileItems)>;
using TNotifyFontFilesRetrievedEvent = std::function<void(TObjectEx* aSender, const TActiveFontFiles& aFileNames)>;

// Reads the installed files and their fonts, handing batches to the main
// thread at most every 250 ms and once at the end; it waits at each
// hand-over until the main thread has taken the batch.
class TInstalledFontsThread : public TProgressThreadEx {
  QUILLANE_CLASS(TInstalledFontsThread, TThreadExClass)

 public:
  TNotifyFontProcessedEvent fOnFontProcessed;
  TNotifyFontFilesRetrievedEvent fOnFontFilesRetrieved;

 protected:
  void DoExecute() override;

 private:
  void HandOver(bool aForce);

  TRegistryFontFileItems fFontFileItems;
  TActiveFontFiles fFileNames;
  std::chrono::steady_clock::time_point fLastHandOver{};
};

class TInstalledFonts : public TObjectEx {
  QUILLANE_CLASS(TInstalledFonts, TObjectExClass)

 public:
  TInstalledFonts() = default;
  ~TInstalledFonts() override;

  // Starts a collection in the background: OnProgress as files come in,
  // OnUpdated at the end (both on the main thread).
  void Update();
  // Detaches both events and ends a running collector.
  void Stop();
  // The first item with the same weight, regular and italic values, that
  // collection index, that family name and that file (case counted in
  // both); nil when none.
  TFontItem* FindSimilar(const std::string& aFileName, int32_t aCollectionIndex, const TBaseFontItem& aFontItem) const;
  TFontItem* GetSafeItem(int32_t aIndex) const;
  void ClearSelection();
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool Updating() const { return fUpdating; }
  int32_t NumberOfFilesFound() const { return fNumberOfFilesFound; }
  int32_t NumberOfFilesProcessed() const { return fNumberOfFilesProcessed; }

  std::function<void(TObjectEx* aSender)> fOnUpdated;
  std::function<void(TObjectEx* aSender)> fOnProgress;

  // Whether the system lists aFileName as an installed font file, asked
  // afresh on every call (paths compared after resolving links and "..",
  // case counted). False when fontconfig cannot be asked.
  static bool InFontsRegistry(const std::string& aFileName);

 private:
  void FilesRetrieved(const TActiveFontFiles& aFileNames);
  void FontsProcessed(TRegistryFontFileItems& aFontFileItems);
  void Finished();
  void FreeCollector();

  std::vector<std::unique_ptr<TFontItem>> fItems;
  TThreadExPtr<TInstalledFontsThread> fInstalledFontsThread;
  int32_t fNumberOfFilesProcessed = 0;
  int32_t fNumberOfFilesFound = 0;
  bool fUpdating = false;
};

// The privilege message raised when the installed fonts cannot be read.
constexpr const char* kInstalledFontsPrivilegeMessage =
    "You have not enough privileges to read font related data from the registry. Contact your system "
    "administrator.";

// Whether a TrueType or CFF face whose full name is aFullFontName (compared
// without regard to ASCII case) is installed, the user's fonts included;
// aFileName is then its file, as fontconfig gives it, else empty. Asked
// afresh on every call. Raises the privilege message when fontconfig cannot
// be started.
bool GetInstalledFontFileName(const std::string& aFullFontName, std::string& aFileName);

}  // namespace quillane
