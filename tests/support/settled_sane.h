// The installed libsane, with a cancel that never interrupts the backend's
// reader thread.
//
// SANE's test backend (like most backends) feeds a scan from a reader thread
// that sane_cancel kills with an asynchronous pthread_cancel. A cancel that
// lands while that thread holds a lock inside the C library (malloc's arena,
// the locale lock) leaves the lock taken for ever, and the test hangs now
// and then on a busy machine: at the thread's exit, or at the process's.
// This wrapper switches the backend's select fd on when a device opens;
// before cancelling, it reads the rest of the image from that fd, so the
// reader finishes its work, and waits until the thread has ended.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/sane_scanner.h"

namespace quillane::testing {

class TSettledSane : public ISaneApi {
 public:
  TSettledSane() : fApi(SystemSaneApi()) {}

  SANE_Status Init() override { return fApi->Init(); }
  void Exit() override { fApi->Exit(); }
  SANE_Status GetDevices(const SANE_Device*** aList) override { return fApi->GetDevices(aList); }
  SANE_Status Open(const std::string& aName, SANE_Handle* aHandle) override {
    const SANE_Status status = fApi->Open(aName, aHandle);
    if (status != SANE_STATUS_GOOD) return status;
    for (SANE_Int i = 1; const SANE_Option_Descriptor* option = fApi->GetOptionDescriptor(*aHandle, i); ++i) {
      if (option->name == nullptr || std::string(option->name) != "select-fd") continue;
      SANE_Bool on = SANE_TRUE;
      fApi->ControlOption(*aHandle, i, SANE_ACTION_SET_VALUE, &on, nullptr);
    }
    return status;
  }
  void Close(SANE_Handle aHandle) override { fApi->Close(aHandle); }
  const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle aHandle, SANE_Int aOption) override {
    return fApi->GetOptionDescriptor(aHandle, aOption);
  }
  SANE_Status ControlOption(SANE_Handle aHandle, SANE_Int aOption, SANE_Action aAction, void* aValue,
                            SANE_Int* aInfo) override {
    return fApi->ControlOption(aHandle, aOption, aAction, aValue, aInfo);
  }
  SANE_Status Start(SANE_Handle aHandle) override {
    fBefore = Threads();
    return fApi->Start(aHandle);
  }
  SANE_Status GetParameters(SANE_Handle aHandle, SANE_Parameters* aParameters) override {
    return fApi->GetParameters(aHandle, aParameters);
  }
  SANE_Status Read(SANE_Handle aHandle, SANE_Byte* aData, SANE_Int aMaxLength, SANE_Int* aLength) override {
    return fApi->Read(aHandle, aData, aMaxLength, aLength);
  }
  void Cancel(SANE_Handle aHandle) override {
    // The backend keeps the pipe's writing end open after its reader has
    // ended, so the reading does not wait for the end of the data.
    SANE_Int fd = -1;
    const bool drain = sane_get_select_fd(aHandle, &fd) == SANE_STATUS_GOOD && fd >= 0;
    const int flags = drain ? ::fcntl(fd, F_GETFL) : 0;
    if (drain) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char rest[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      if (drain && ::read(fd, rest, sizeof rest) > 0) continue;
      if (!StartedThreadRuns()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (drain) ::fcntl(fd, F_SETFL, flags);
    fApi->Cancel(aHandle);
  }
  std::string StatusText(SANE_Status aStatus) override { return fApi->StatusText(aStatus); }

 private:
  static std::set<std::string> Threads() {
    std::set<std::string> threads;
    if (DIR* dir = ::opendir("/proc/self/task")) {
      while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') threads.insert(entry->d_name);
      ::closedir(dir);
    }
    return threads;
  }
  bool StartedThreadRuns() const {
    for (const std::string& thread : Threads())
      if (fBefore.count(thread) == 0) return true;
    return false;
  }

  std::shared_ptr<ISaneApi> fApi;
  std::set<std::string> fBefore;
};

}  // namespace quillane::testing
