// The process-wide registry of the system's threads. Entries are never
// removed while the program runs, so a crash report lists finished threads too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/datetime.h"

namespace quillane {

class TThreadEx;

enum class TThreadExWaitState : uint8_t {
  wsInitializing,
  wsTerminating,
  wsTerminated,
  wsBlocked,
  wsRunning,
  wsSleeping,
  wsFinished
};

const char* ThreadExWaitStateText(TThreadExWaitState aState);

struct TThreadObject {
  const TThreadEx* Thread = nullptr;  // absent for the main thread; not owned
  uint32_t ThreadId = 0;
  std::string ThreadName;
  TDateTime LastStateChange = 0;
  TDateTime LastBlockedChange = 0;
  TThreadExWaitState ThreadState = TThreadExWaitState::wsInitializing;
  std::string ThreadStateInfo;
  bool ThreadBlocked = false;
  std::string ThreadBlockedInfo;
};

// The operating-system id of the calling thread.
uint32_t CurrentThreadId();
// The id of the main thread, recorded when the program's modules start.
uint32_t MainThreadId();

class TThreadList {
 public:
  static void AddThread(const TThreadEx* aThread, uint32_t aThreadId, const std::string& aThreadName);
  static void SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState, const std::string& aInfo);
  static void SetThreadWaitState(bool aBlocked, const std::string& aInfo);
  // The entry stays owned by the registry and lives until the registry ends.
  static const TThreadObject* GetCurrentThreadObject();
  // Appends one report line per entry, in the order the entries were added.
  static void Output(std::vector<std::string>& aLines);
  // One report line of an entry.
  static std::string FormatLine(const TThreadObject& aEntry);
  static bool Exists();
};

}  // namespace quillane
