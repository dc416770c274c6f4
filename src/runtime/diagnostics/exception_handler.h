// TExceptionHandler: the last line of defence and the diagnostic memory of the
// program. Its module start installs the process-wide crash hooks (fatal
// signals, std::terminate, the application's exception event); each of them
// ends in a crash-report file. Between crashes any code may record named
// diagnostic items, which every later report lists.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "rtl/datetime.h"

namespace quillane {

// A diagnostic item: a name with its latest value, when it was first and last
// stored, and how often.
class TInfoObject {
 public:
  TInfoObject(std::string aName, std::string aValue);
  const std::string& Name() const { return fName; }
  const std::string& Value() const { return fValue; }
  void SetValue(const std::string& aValue);
  TDateTime Created() const { return fCreated; }
  TDateTime Modified() const { return fModified; }
  uint32_t Counter() const { return fCounter; }

 private:
  std::string fName;
  std::string fValue;
  TDateTime fCreated = 0;
  TDateTime fModified = 0;
  uint32_t fCounter = 0;
};

// A tracked operation of a thread.
class TTrackItem {
 public:
  explicit TTrackItem(std::string aName);
  void AddLockInfo(const std::string& aInfo);
  void InLock();
  void MarkFailed();
  void MarkForDeletion();
  bool CanBeDeleted() const;
  std::string CreatedToString() const;
  std::string TouchedToString() const;

  const std::string& Name() const { return fName; }
  uint32_t ThreadId() const { return fThreadId; }
  bool MarkedForDeletion() const { return fMarkedForDeletion; }
  bool MarkedForFailed() const { return fMarkedForFailed; }
  bool IsInLock() const { return fIsInLock; }

 private:
  std::string fName;
  uint32_t fThreadId = 0;
  TDateTime fCreated = 0;
  TDateTime fTouched = 0;
  bool fMarkedForDeletion = false;
  bool fMarkedForFailed = false;
  TDateTime fDeleteAfter = 0;
  bool fIsInLock = false;
};

// A database lock held by a thread.
class TDBLockItem {
 public:
  TDBLockItem(std::string aName, bool aFullAccess);
  void MarkForDeletion();
  bool CanBeDeleted() const;
  std::string CreatedToString() const;
  std::string DeletedToString() const;

  const std::string& Name() const { return fName; }
  uint32_t ThreadId() const { return fThreadId; }
  bool MarkedForDeletion() const { return fMarkedForDeletion; }
  bool FullAccess() const { return fFullAccess; }

 private:
  std::string fName;
  uint32_t fThreadId = 0;
  TDateTime fCreated = 0;
  TDateTime fDeleted = 0;
  bool fMarkedForDeletion = false;
  TDateTime fDeleteAfter = 0;
  bool fFullAccess = false;
};

// What the crash report says of the application object ("-" while there is none).
enum class TApplicationState : uint8_t { asNone, asRunning, asTerminating };

class TExceptionHandler {
 public:
  TExceptionHandler() = delete;

  // Report sources.
  static constexpr int32_t kSourceStoreException = 1;
  static constexpr int32_t kSourceUnhandled = 3;
  static constexpr int32_t kSourceApplicationEvent = 4;
  static constexpr int32_t kSourceSevere = 5;
  static constexpr int32_t kSourceFrozen = 6;

  // The first item of that exact (case-sensitive) name gets the new value;
  // without one a new item is appended. Items are never removed.
  static void StoreInfo(const std::string& aName, const std::string& aValue);
  // Always appends a new item.
  static void StoreInfoAlways(const std::string& aName, const std::string& aValue);
  // Write a crash report with source 1 or 6.
  static void StoreException(const std::string& aMessage);
  static void StoreFrozenException(const std::string& aMessage);
  // A caught exception that its catcher hands on (and shows itself): the
  // report is written through StoreException, nothing is shown.
  static void HandleException(const std::exception& aException);
  // Shows aMessage through the display hook when error boxes are not
  // suppressed and aThreadID is the main thread.
  static void ShowError(const std::string& aMessage, uint32_t aThreadID);
  // Shows aMessage from a thread of its own, which hands it to the main
  // thread; while one such box is open, further messages are dropped. Each
  // call overwrites the text a box still waiting to open will show.
  static void ShowMessageInThread(const std::string& aMessage);

  static void BeginDBLock(const std::string& aName, bool aWrite);
  static bool EndDBLock(const std::string& aName);

  // Installs the hooks again.
  static void ReInit();
  static void CheckCorrectExceptionHandlers();

  // Writes one crash-report file; never raises.
  static void WriteCrashReport(int32_t aSource, const std::string& aMessage);

  // --- The application's exception event ---
  // The user interface calls the event in this slot for every exception its
  // event loop catches; module start puts ApplicationException there.
  using TExceptionEvent = void (*)(const std::exception& aException);
  static TExceptionEvent ApplicationOnException();
  static void SetApplicationOnException(TExceptionEvent aEvent);
  // Writes a report with source 4, then shows the exception's message.
  static void ApplicationException(const std::exception& aException);
  static void SetApplicationState(TApplicationState aState);
  static TApplicationState ApplicationState();

  // --- Hooks of the user interface and of tests ---
  // Shows an error message to the user; without a hook nothing is shown.
  using TDisplayHook = std::function<void(const std::string& aMessage)>;
  static void SetDisplayHook(TDisplayHook aHook);
  // Gives the call-stack text of the current moment; without one the stack of
  // the calling thread is taken.
  using TCallStackProvider = std::function<std::string()>;
  static void SetCallStackProvider(TCallStackProvider aProvider);

  // --- State ---
  static TDateTime StartTime();
  // The build time in local time, whole seconds.
  static TDateTime BuildDate();
  static void SetBuildDate(TDateTime aBuildDate);
  static uint32_t ReportCounter();
  static bool ErrorBoxesSuppressed();
  // Copies of the items, in the order they were first stored.
  static std::vector<TInfoObject> InfoItems();
  static std::vector<TDBLockItem> DBLockItems();
};

}  // namespace quillane
