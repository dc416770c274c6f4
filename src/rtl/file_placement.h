// Putting files in place. Every file the program saves is written in full
// and synced under a hidden name of its own in its target's folder
// (".qln-" and six letters or digits, whatever the target is called, so
// that every name the file system takes can be saved), and only then
// renamed over the target in one rename(2): at every moment the target's
// name holds either its old bytes or its new ones. A copy of the old file
// that is to stay (the existing-file rule's "Name(1).ext", or the backup a
// save of several files puts back when one of them fails) is a hard link,
// or a copy with the old file's mode and times where the file system
// refuses the link; the old file never leaves its name. A replaced file
// keeps its permission bits and, where the process may give it, its group;
// a new file gets 0666 less the umask.
//
// A hidden file is held with an exclusive flock for as long as its writer
// lives; the next save into a folder removes what a crashed or killed save
// left there: regular files of the hidden pattern, of this user, that no
// living writer holds.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

// What a failed file operation tells its caller: the system's error
// number, the file the person meant, the cause in the person's words, and,
// where a save of several files could not put an old file back under its
// name, which file holds its bytes now.
struct TFileFailure {
  int Error = 0;
  std::string FileName;
  std::string Cause;
  std::string Undo;
};

// A file operation the system refused: EFCreateError (the file or its
// hidden sibling could not be made, or not be put in place) or EWriteError
// (its bytes could not be written or copied).
template <class TBase>
class TFileOperationError : public TBase {
 public:
  TFileOperationError(const std::string& aMessage, int aError) : TBase(aMessage), fFailure{aError, {}, {}, {}} {}
  TFileOperationError(const std::string& aMessage, TFileFailure aFailure)
      : TBase(aMessage), fFailure(std::move(aFailure)) {}
  int Error() const noexcept { return fFailure.Error; }
  const TFileFailure& Failure() const noexcept { return fFailure; }

 private:
  TFileFailure fFailure;
};
using EFileCreateError = TFileOperationError<EFCreateError>;
using EFileWriteError = TFileOperationError<EWriteError>;
// The file is saved under its name, but the system did not confirm that
// its folder reached the disk: a power cut now could still lose it.
class EFileNotConfirmed : public EFileWriteError {
 public:
  using TFileOperationError<EWriteError>::TFileOperationError;
};

// The system's error number an exception of a file operation carries, 0
// for any other exception.
int FileErrorOf(const std::exception& aError) noexcept;
// What a file operation's exception tells, or nullptr for another one.
const TFileFailure* FileFailureOf(const std::exception& aError) noexcept;

// The cause of a failed file operation in the words a person acts on ("No
// space left on device", "The folder is read-only", "Permission denied").
std::string FileErrorText(int aError);

// Writes all aSize bytes to the open descriptor; 0, or the errno of the
// write that failed (ENOSPC for a write that wrote nothing).
int WriteAllBytes(int aFd, const void* aData, size_t aSize);

// The file operations a test can make fail (or end the process at). The
// hook is asked before each operation with the file meant (for Rename and
// Link the new name, aFrom the existing one; for SyncFolder the folder,
// ending with "/") and answers 0, or the error number the operation is to
// fail with. It is copied for each question: a hook keeps its counts
// outside itself.
enum class TFileOp : uint8_t { Create, Write, Sync, Rename, Link, SyncFolder };
using TFileFaultHook = std::function<int(TFileOp aOp, const std::string& aPath, const std::string& aFrom)>;
void SetFileFaultHook(TFileFaultHook aHook);

// A name of the hidden pattern (the file name alone, no folder).
bool IsPlacementName(std::string_view aFileName);

// A new file in aTarget's folder under a hidden name, held by this object
// (and locked) until it is placed; removed when it is not. Every error
// names aTarget.
class TNewFile {
 public:
  explicit TNewFile(const std::string& aTarget);
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  const std::string& Name() const { return fName; }
  const std::string& Target() const { return fTarget; }
  void Write(const void* aData, size_t aSize);
  // Appends the whole of the regular file aFrom.
  void CopyFrom(const std::string& aFrom);
  // Takes aFrom's place: renamed onto this name where both share a file
  // system (renamed back when it is not placed), otherwise copied (aFrom
  // deleted once the copy has its place).
  void TakeFrom(const std::string& aFrom);

 private:
  friend class TPlacer;
  int fHandle = -1;
  std::string fTarget;
  std::string fName;
  std::string fCopiedFrom;
  std::string fTakenFrom;
};

// One file to put in place: the complete new file, the name it takes, and
// the name under which the old file there is to stay as well ("" for none).
struct TPlacement {
  TNewFile* File = nullptr;
  std::string Target;
  std::string KeepAs;
};

// Puts every file in place, all or none: each new file gets the mode (and
// group) of the file it replaces, or a new file's, and is synced; every
// kept copy and, for more than one file, a backup of every old file is
// made; then each new file is renamed over its target and the folders are
// synced. A failure before the last rename puts every old file back under
// its name (Undo names the file that holds its bytes where that failed)
// and raises EFileCreateError or EFileWriteError. Returns "" or, when a
// folder could not be synced, the words that the files are saved but not
// confirmed on the disk.
std::string PlaceFiles(const std::vector<TPlacement>& aPlacements);

// The bytes under aFileName, through a new file put in place: the name
// holds the old or the whole new content. Raises EFileCreateError or
// EFileWriteError: '"<name>" was not saved: <cause>.', and that the file the
// person had is kept where there was one; EFileNotConfirmed when the save
// is done but the disk did not confirm it.
void SaveToFileAtomically(const std::string& aFileName, const void* aData, size_t aSize);

// Copies aFrom over aTo through a new file put in place.
void CopyFileAtomically(const std::string& aFrom, const std::string& aTo);

// Moves aFrom over aTo through a new file put in place (across file
// systems a copy, aFrom deleted after). EFileWriteError when the bytes
// could not be copied, EFileCreateError when a file could not be made or
// put in place; aTo is as it was in both cases.
void MoveFileOver(const std::string& aFrom, const std::string& aTo);

}  // namespace quillane
