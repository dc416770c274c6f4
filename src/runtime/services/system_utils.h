// TSystemUtils: where the program lives and what it is (name, version, file,
// folders, data-file lookup, the maker's sibling applications), launching
// files and programs, and file operations that survive files held by others.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "rtl/datetime.h"
#include "rtl/exception.h"

namespace quillane {

QUILLANE_EXCEPTION(EInOutError, Exception);
QUILLANE_EXCEPTION(EOSError, Exception);

class EFileNotFoundException : public Exception {
 public:
  EFileNotFoundException(std::string aMessage, std::string aFileName)
      : Exception(std::move(aMessage)), fFileName(std::move(aFileName)) {}
  const std::string& FileName() const { return fFileName; }
  const char* ClassName() const noexcept override { return "EFileNotFoundException"; }
  static constexpr const char* StaticClassName() { return "EFileNotFoundException"; }

 private:
  std::string fFileName;
};

// Keyboard and mouse modifier state of an input event.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = std::bitset<7>;

class TSystemUtils {
 public:
  TSystemUtils() = delete;

  // --- Program identity ---
  static std::string AppName();
  static std::string AppFileName();
  static std::string ModuleFileName();
  // The program's folder, ending with "/".
  static std::string AppPath();
  // "major.minor.release.build" of the build.
  static std::string AppVersion();
  static void AppVersion(int32_t& aMajor, int32_t& aMinor, int32_t& aBuild);
  // "Quillane 9" when the minor number is 0, else "Quillane 9.1".
  static std::string AppNameVersion();
  // The fixed file version of a Windows executable's version resource; false
  // (outputs untouched) when the file has none.
  static bool GetFileVersionEx(const std::string& aFileName, int32_t& aMajor, int32_t& aMinor, int32_t& aRelease,
                               int32_t& aBuild);
  // MD5 of the program file, 32 lower-case hexadecimal digits; "" when missing.
  static std::string ModuleHash();
  // When the program was built, in UTC.
  static TDateTime LinkerTimestamp();

  // --- Folders (no trailing "/" unless said) ---
  static std::string GetUserAppDataFolder();
  static std::string GetProductDataFolder();
  static std::string GetSettingsFolder();
  static std::string GetPublicPath();
  static std::string PersonalFontsFolder();
  // The user's fonts folder, where installed fonts go.
  static std::string FontsFolderEx();
  static std::string FontsFolderPath(const std::string& aFileName);
  static bool IsFontsFolder(const std::string& aFolder);
  static std::string IncludeFontsFolder(const std::string& aValue);
  static std::string ExcludeFontsFolder(const std::string& aFileName);
  static std::string GetWindowsDirectory();
  static std::string GetSystemDirectory();
  static bool GetAppResourceFolder(const std::string& aFolder, std::string& aPath);

  // --- Data-file lookup: settings folder, program folder, the font editor's folder ---
  static bool GetBestDataPath(const std::string& aFolder, const std::string& aFileName, std::string& aPath);
  static bool GetBestSourceDataPath(const std::string& aFolder, const std::string& aFileName, std::string& aPath);
  static bool GetDataPath(const std::string& aFolder, const std::string& aFileName, std::string& aPath,
                          bool aCheck);

  // --- Sibling applications ---
  static std::string GetLetterloomExeFileName();
  static std::string GetWardroveExeFileName();
  static void LaunchWardrove();
  static void LaunchCharMap();
  static void LaunchWindowsFontsFolder();

  // --- Launching (detached; true when the opener was started) ---
  static bool LaunchFile(const std::string& aFilePath);
  static bool ExecuteApplication(const std::string& aFilePath, const std::string& aParams);
  static void LaunchExternal(const std::string& aFileName, const std::string& aTitle);
  static void OpenUserManualPDF();
  static bool IncludesCtrlCommand(const TShiftState& aShift);
  // Shows the errors of LaunchExternal to the user; the user interface sets
  // it, without it they are dropped.
  using TErrorDialogHook = std::function<void(const std::string& aMessage)>;
  static void SetErrorDialogHook(TErrorDialogHook aHook);

  // --- Registry values (binary) ---
  static bool GetRegValue(TRegRoot aRootKey, const std::string& aBaseRegKey, const std::string& aRegName,
                          std::vector<uint8_t>& aRegValue);
  static void SetRegValue(TRegRoot aRootKey, const std::string& aBaseRegKey, const std::string& aRegName,
                          const std::vector<uint8_t>& aRegValue);

  // --- Files ---
  static std::string GetValidFileName(const std::string& aFileName);
  static int64_t GetFileSize(const std::string& aFileName);
  static std::string ForceUniqueFileName(const std::string& aFileName);
  static std::string ExtractFileNameFromURL(const std::string& aURL);
  // Creates an empty file of its own, mode 0600, in the process's temporary
  // folder (CreateTempFile); false and "" when none can be made.
  static bool TryGetTempFileName(std::string& aFileName);
  static void DeleteFile(const std::string& aPath);
  static bool TryDeleteFile(const std::string& aPath);
  static void DeleteFileEx(const std::string& aPath);
  // Moves aFrom over aTo through the file-placement layer: aTo holds its
  // old or its whole new content, whatever fails. EInOutError when the
  // bytes could not be copied across file systems, EOSError (naming both
  // files) when the move was refused; aFrom stays in both cases.
  static void ReplaceFileEx(const std::string& aFrom, const std::string& aTo);
};

}  // namespace quillane
