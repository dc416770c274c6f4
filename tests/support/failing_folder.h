// A folder that the test makes full or read-only through the file layer's
// fault hook, as if it were on a file system of its own: the program's
// temporary files live on another one, so a file built there reaches the
// folder by a copy. On a full disk (ENOSPC) every write into the folder
// fails; with another error (EROFS, EACCES) nothing can be made, linked or
// renamed in the folder. Optionally only the Nth write fails.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>

#include "rtl/streams.h"

namespace quillane::testing {

class TFailingFolder {
 public:
  TFailingFolder(const std::filesystem::path& aFolder, int aError, int aFailingWrite = 0)
      : fFolder(aFolder.string() + "/"), fError(aError), fFailingWrite(aFailingWrite) {
    SetFileFaultHook([this](TFileOp aOp, const std::string& aPath, const std::string& aFrom) {
      if (!In(aPath)) return 0;
      if (aOp == TFileOp::Rename && !In(aFrom)) return EXDEV;
      if (fError != ENOSPC)
        return aOp == TFileOp::Create || aOp == TFileOp::Rename || aOp == TFileOp::Link ? fError : 0;
      if (aOp != TFileOp::Write) return 0;
      ++fWrites;
      return fFailingWrite == 0 || fWrites == fFailingWrite ? ENOSPC : 0;
    });
  }
  ~TFailingFolder() { SetFileFaultHook({}); }
  TFailingFolder(const TFailingFolder&) = delete;
  TFailingFolder& operator=(const TFailingFolder&) = delete;

  // The writes into the folder asked for so far.
  int Writes() const { return fWrites; }

 private:
  bool In(const std::string& aPath) const { return aPath.compare(0, fFolder.size(), fFolder) == 0; }
  std::string fFolder;
  int fError;
  int fFailingWrite;
  int fWrites = 0;
};

}  // namespace quillane::testing
