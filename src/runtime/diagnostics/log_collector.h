// The back end of the log operations of TObjectEx: the facade TLogCollector
// and the client thread TLogClient, which would queue log messages and send
// them over the named pipe "OV_LogServer_1" to a local log server. Every
// message entry point is empty, so nothing is queued or sent; what is live is
// the registration of log tags (which creates the client thread), the fatal
// entry that writes a crash report, and the shut-down step (priority 0 of the
// unit initializer). There is no log server on Linux: the pipe transport
// builds its records and reports that nothing answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/threads/singleton.h"

namespace quillane {

enum class TMessageType : uint16_t { mtCommand, mtInfo, mtWatch, mtCounterTouch, mtCounterRelease, mtSystem, mtAlert };

// The fixed tags that the client announces when it starts.
constexpr uint32_t cLogTagInfo = 0;
constexpr uint32_t cLogTagConsole = 600;
constexpr uint32_t cLogTagFontIssue = 100;
constexpr uint32_t cLogTagWarning = 6666;
constexpr uint32_t cLogTagError = 9999;
constexpr uint32_t cLogTagFatal = 8877;
constexpr uint32_t cLogTagPerformance = 200;
constexpr uint32_t cLogTagGarbage = 210;
constexpr uint32_t cLogTagThread = 300;
constexpr uint32_t cLogTagSQLite = 400;
constexpr uint32_t cLogTagProgress = 500;
constexpr uint32_t cLogTagObject = 700;
constexpr uint32_t cLogTagOrder = 800;
constexpr uint32_t cLogTagCommunication = 2500;
constexpr uint32_t cLogTagImportant = 2900;
constexpr uint32_t cLogTagRtlObject = 1234;
// Registered names get this number plus their position.
constexpr uint32_t cLogTagFirstRegistered = 1000;

struct TNamedPipeObject {
  uint32_t ConnectID = 0;
  uint32_t ThreadID = 0;
  int64_t Time = 0;
  TMessageType MessageType = TMessageType::mtCommand;
  uint32_t Tag = 0;
  std::u16string LogMessage;
};

using TNamedPipeObjectList = std::vector<std::unique_ptr<TNamedPipeObject>>;

// Record layout on the pipe (request and reply alike; little-endian, packed):
// size 4 (= 2 * length + 30), ConnectID 4, ThreadID 4, Time 8, MessageType 2,
// Tag 4, length 4, then the text as UTF-16 units.
constexpr size_t cPipeRecordHeaderSize = 30;
constexpr size_t cPipeMaxTextUnits = 8096;
constexpr size_t cPipeReplyBufferSize = 16222;
constexpr uint32_t cPipeWaitTimeout = 1000;
constexpr uint32_t cPipeCallTimeout = 500;

class TPipeClient : public TObjectEx {
  QUILLANE_CLASS(TPipeClient, TObjectExClass)

 public:
  // The pipe name is "\\<server>\pipe\<pipe>", with "." for an empty server.
  TPipeClient(const std::string& aServer, const std::string& aPipe);

  // Cuts the message to 8096 UTF-16 units, builds the record and makes one
  // call-and-reply exchange; returns the reply's text, or the empty string
  // when nothing answered (always, on Linux).
  std::string SendMessage(TNamedPipeObject& aNamedPipeObject);

  // The record of an object, its text cut to 8096 units.
  static std::vector<uint8_t> BuildRecord(const TNamedPipeObject& aNamedPipeObject);
  // Reads a record back; False when the bytes are too short for the header
  // or for the text the header announces, or the size field disagrees.
  static bool ParseRecord(const uint8_t* aData, size_t aSize, TNamedPipeObject& aNamedPipeObject);

  const std::string& PipeName() const { return fPipeName; }

 private:
  // The exchange itself. No log server exists on Linux, so nothing answers.
  bool CallNamedPipe(const std::vector<uint8_t>& aRequest, std::vector<uint8_t>& aReply);

  std::string fPipeName;
};

class TLogClient {
 public:
  TLogClient();
  ~TLogClient();
  TLogClient(const TLogClient&) = delete;
  TLogClient& operator=(const TLogClient&) = delete;

  // The tag of a name: cLogTagFirstRegistered + its position among the
  // registered names (compared without regard to ASCII case, as a string list
  // does); a new name is appended and announced first.
  uint32_t LogRegTag(const std::string& aName);

  void SetActive(bool aValue);
  bool Active() const { return fActive; }
  void SetInstant(bool aValue) { fInstant = aValue; }

  // The message entry points: empty, nothing is ever queued.
  void LogString(const std::string&, uint32_t) {}
  void LogString(const std::string&, const TConstArray&, uint32_t) {}
  void LogAlert(const std::string&, uint32_t) {}
  void LogAlert(const std::string&, const TConstArray&, uint32_t) {}
  void LogCommand(const std::string&, uint32_t) {}
  void WatchValue(const std::string&, const std::string&, uint32_t) {}
  void WatchValue(const std::string&, int32_t, uint32_t) {}
  void WatchValue(const std::string&, double, uint32_t) {}
  void TouchCounter(const std::string&, uint32_t) {}
  void TouchCounter(const std::string&, const TConstArray&, uint32_t) {}
  void ReleaseCounter(const std::string&, uint32_t) {}
  void ReleaseCounter(const std::string&, const TConstArray&, uint32_t) {}

  int64_t Frequency() const { return fFrequency; }
  bool IsHighResolution() const { return fIsHighResolution; }
  uint32_t LogSignature() const { return fLogSignature; }

 private:
  void Execute();
  void Flush();
  void Connect() {}
  void Disconnect() {}

  std::unique_ptr<TPipeClient> fPipeClient;
  std::mutex fCriticalSection;
  // The automatic-reset wake-up of the client thread.
  std::condition_variable fEventChanged;
  bool fEventSignaled = false;
  std::unique_ptr<TNamedPipeObjectList> fLogMessages;
  int64_t fStart = 0;
  int64_t fFrequency = 1000;
  bool fIsHighResolution = false;
  std::atomic<uint32_t> fLogSignature{0};
  std::atomic<bool> fActive{false};
  std::atomic<bool> fInstant{false};
  std::vector<std::string> fRegLogTags;
  std::atomic<bool> fTerminated{false};
  std::thread fThread;
};

class TLogCollectorClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  uint32_t RegLogTag(const std::string& aName) const override;
  void LogError(const std::string& aString) const override;
  void LogError(const std::string& aFormat, const TConstArray& aArgs) const override;
  void LogFatal(const std::string& aString) const override;
  void LogFatal(const std::string& aFormat, const TConstArray& aArgs) const override;
  void LogWarning(const std::string& aString) const override;
  void LogWarning(const std::string& aFormat, const TConstArray& aArgs) const override;
  void LogCommand(const std::string& aString, uint32_t aTag) const override;
};

// The class-level facade. Only RegLogTag creates the client (and its thread).
class TLogCollector : public TSingleton<TLogClient> {
  QUILLANE_CLASS(TLogCollector, TLogCollectorClass)

 public:
  static uint32_t RegLogTag(const std::string& aName);
  // Writes a crash report with the text.
  static void LogFatal(const std::string& aString);
  static void LogFatal(const std::string& aFormat, const TConstArray& aArgs);

  // Empty: nothing is logged.
  static void LogError(const std::string&) {}
  static void LogError(const std::string& aFormat, const TConstArray& aArgs) { LogString(aFormat, aArgs, cLogTagError); }
  static void LogWarning(const std::string&) {}
  static void LogWarning(const std::string& aFormat, const TConstArray& aArgs) {
    LogString(aFormat, aArgs, cLogTagWarning);
  }
  static void LogString(const std::string&, uint32_t = cLogTagInfo) {}
  static void LogString(const std::string&, const TConstArray&, uint32_t = cLogTagInfo) {}
  static void LogAlert(const std::string&, uint32_t = cLogTagInfo) {}
  static void LogAlert(const std::string&, const TConstArray&, uint32_t = cLogTagInfo) {}
  static void LogCommand(const std::string&, uint32_t = cLogTagInfo) {}
  static void WatchValue(const std::string&, const std::string&, uint32_t = cLogTagInfo) {}
  static void WatchValue(const std::string&, int32_t, uint32_t = cLogTagInfo) {}
  static void WatchValue(const std::string&, double, uint32_t = cLogTagInfo) {}
  static void TouchCounter(const std::string&, uint32_t = cLogTagInfo) {}
  static void TouchCounter(const std::string&, const TConstArray&, uint32_t = cLogTagInfo) {}
  static void ReleaseCounter(const std::string&, uint32_t = cLogTagInfo) {}
  static void ReleaseCounter(const std::string&, const TConstArray&, uint32_t = cLogTagInfo) {}
  static void CleanUp() { LogCommand("CleanUp"); }
};

}  // namespace quillane
