// Keep-awake requests. A thread asks that the system stay awake while it works
// (continuous and system-required) and drops the request later, or when it
// ends. Linux desktops share no common call for this, so the layer keeps the
// state that callers set, per thread, and reads it back; a logind inhibitor
// lock could be taken here where one is wanted.
#pragma once

#include <cstdint>

namespace quillane {

using TExecutionState = uint32_t;

constexpr TExecutionState esSystemRequired = 0x00000001;
constexpr TExecutionState esDisplayRequired = 0x00000002;
constexpr TExecutionState esUserPresent = 0x00000004;
constexpr TExecutionState esAwayModeRequired = 0x00000040;
constexpr TExecutionState esContinuous = 0x80000000;

class TKeepAwake {
 public:
  // Records the calling thread's request and returns its previous state. A
  // request with esContinuous replaces the thread's lasting state; one without
  // it only asks once and leaves the lasting state as it was. A thread's
  // request ends with the thread.
  static TExecutionState SetThreadExecutionState(TExecutionState aFlags);
  // The lasting state of the thread with that id (0 when it asked nothing or
  // has ended).
  static TExecutionState ThreadExecutionState(uint32_t aThreadId);
  // True while any living thread asks the system to stay awake.
  static bool SystemRequired();
};

}  // namespace quillane
