/*
 * Numbers log tags, runs the log client's background thread and packs messages into pipe records.
 * A tag name passes through the facade to the client, which looks it up in a list guarded by
 * fCriticalSection. The client thread sleeps until signalled, takes the whole message queue in one
 * step and hands each message to the pipe client, provided a log signature is set. Fatal texts
 * bypass the client and go to the exception handler. Shutting down needs a fixed order: stop flag,
 * signal, join.
 */
#include "runtime/diagnostics/log_collector.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

#include "rtl/datetime.h"
#include "rtl/format.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

constexpr const char* cLogServerPipe = "OV_LogServer_1";

struct TFixedTag {
  const char* name;
  uint32_t tag;
};
// Execute turns each row into a text such as "Tag=600:Console" and passes it to LogCommand.
constexpr TFixedTag cFixedTags[] = {
    {"Info", cLogTagInfo},           {"Console", cLogTagConsole},
    {"FontIssue", cLogTagFontIssue}, {"Warning", cLogTagWarning},
    {"Error", cLogTagError},         {"Fatal", cLogTagFatal},
    {"Performance", cLogTagPerformance}, {"Garbage", cLogTagGarbage},
    {"Thread", cLogTagThread},       {"SQLite", cLogTagSQLite},
    {"Progress", cLogTagProgress},   {"Object", cLogTagObject},
    {"Order", cLogTagOrder},         {"Communication", cLogTagCommunication},
    {"Important", cLogTagImportant}, {"RTLObject", cLogTagRtlObject},
};

void LogClientStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&LogClientStep, 0);
      // The client's destructor formats text during static destruction; the
      // format settings it reads must be made before the client (and so
      // outlive it).
      DefaultFormatSettings();
      break;
    case TInitializerEvent::ieInitialize:
      break;
    case TInitializerEvent::ieFinalize:
      TLogCollector::FreeInstance();
      break;
  }
}
const TUnitRegistration gLogClientRegistration(&LogClientStep);

// Writes the lowest byte first, so 0x1234 in two bytes becomes 34 12. Bits above aBytes are
// dropped.
void PutLE(std::vector<uint8_t>& aOut, uint64_t aValue, int aBytes) {
  for (int i = 0; i < aBytes; ++i) aOut.push_back(static_cast<uint8_t>(aValue >> (8 * i)));
}

uint64_t GetLE(const uint8_t* aData, int aBytes) {
  uint64_t v = 0;
  // The cast must come before the shift: a uint8_t would otherwise be promoted to int, which is
  // too narrow for the upper half of the 8-byte time.
  for (int i = 0; i < aBytes; ++i) v |= static_cast<uint64_t>(aData[i]) << (8 * i);
  return v;
}

std::string ProgramFileName() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. A failed
  // call gives -1 and thus an empty name.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ApplicationName(const std::string& aFileName) {
  const size_t slash = aFileName.find_last_of('/');
  std::string name = slash == std::string::npos ? aFileName : aFileName.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is part of the name: ".tool" stays whole, while "/opt/tool.v2.bin"
  // becomes "tool.v2".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Folds only a to z, so bytes of non-ASCII UTF-8 characters must match exactly. The length test
// comes first and keeps b[i] in range.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// --- TPipeClient --------------------------------------------------------------

TPipeClient::TPipeClient(const std::string& aServer, const std::string& aPipe)
    : fPipeName(Format("\\\\%s\\pipe\\%s", {aServer.empty() ? std::string(".") : aServer, aPipe})) {}

std::vector<uint8_t> TPipeClient::BuildRecord(const TNamedPipeObject& aObject) {
  const size_t length = aObject.LogMessage.size() < cPipeMaxTextUnits ? aObject.LogMessage.size() : cPipeMaxTextUnits;
  std::vector<uint8_t> record;
  record.reserve(cPipeRecordHeaderSize + 2 * length);
  // The size field counts the header too: a text of 2 units gives 2 * 2 + 30 = 34. At the limit of
  // 8096 units the record has 16222 bytes, which is cPipeReplyBufferSize. The order of the writes
  // below is the layout that ParseRecord reads at fixed offsets.
  PutLE(record, 2 * length + cPipeRecordHeaderSize, 4);
  PutLE(record, aObject.ConnectID, 4);
  PutLE(record, aObject.ThreadID, 4);
  PutLE(record, static_cast<uint64_t>(aObject.Time), 8);
  PutLE(record, static_cast<uint16_t>(aObject.MessageType), 2);
  PutLE(record, aObject.Tag, 4);
  PutLE(record, length, 4);
  for (size_t i = 0; i < length; ++i) PutLE(record, aObject.LogMessage[i], 2);
  return record;
}

// All checks come before the first write to aObject, so a rejected record leaves it as it was.
// Bytes after the announced text are tolerated.
bool TPipeClient::ParseRecord(const uint8_t* aData, size_t aSize, TNamedPipeObject& aObject) {
  if (aData == nullptr || aSize < cPipeRecordHeaderSize) return false;
  const uint64_t size = GetLE(aData, 4);
  const uint64_t length = GetLE(aData + 26, 4);
  // The division keeps an announced length from being trusted beyond the data at hand, and the
  // header check above keeps the subtraction from wrapping. With aSize 34 and length 2 the size
  // field must be 34; a length of 3 is refused.
  if (length > (aSize - cPipeRecordHeaderSize) / 2 || size != 2 * length + cPipeRecordHeaderSize) return false;
  const uint64_t type = GetLE(aData + 20, 2);
  // Keeps values outside TMessageType from being cast to it; mtAlert must therefore stay the last
  // enumerator.
  if (type > static_cast<uint64_t>(TMessageType::mtAlert)) return false;
  aObject.ConnectID = static_cast<uint32_t>(GetLE(aData + 4, 4));
  aObject.ThreadID = static_cast<uint32_t>(GetLE(aData + 8, 4));
  aObject.Time = static_cast<int64_t>(GetLE(aData + 12, 8));
  aObject.MessageType = static_cast<TMessageType>(type);
  aObject.Tag = static_cast<uint32_t>(GetLE(aData + 22, 4));
  aObject.LogMessage.resize(static_cast<size_t>(length));
  for (size_t i = 0; i < length; ++i)
    aObject.LogMessage[i] = static_cast<char16_t>(GetLE(aData + cPipeRecordHeaderSize + 2 * i, 2));
  return true;
}

bool TPipeClient::CallNamedPipe(const std::vector<uint8_t>&, std::vector<uint8_t>& aReply) {
  aReply.clear();
  return false;
}

std::string TPipeClient::SendMessage(TNamedPipeObject& aObject) {
  // The caller's object is shortened itself, not a copy.
  if (aObject.LogMessage.size() > cPipeMaxTextUnits) aObject.LogMessage.resize(cPipeMaxTextUnits);
  const std::vector<uint8_t> request = BuildRecord(aObject);
  std::vector<uint8_t> reply;
  reply.reserve(cPipeReplyBufferSize);
  // A failed exchange and an unreadable reply both give an empty string, the same result as a
  // reply with empty text.
  if (!CallNamedPipe(request, reply)) return {};
  TNamedPipeObject answer;
  if (!ParseRecord(reply.data(), reply.size(), answer)) return {};
  return Utf16ToUtf8(answer.LogMessage);
}

// --- TLogClient ---------------------------------------------------------------

TLogClient::TLogClient()
    : fPipeClient(std::make_unique<TPipeClient>(".", cLogServerPipe)),
      fLogMessages(std::make_unique<TNamedPipeObjectList>()) {
  // The steady clock counts nanoseconds.
  fFrequency = 1000000000;
  fIsHighResolution = true;
  fStart = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count();
  // Started in the body, when all members are constructed, because Execute uses the mutex, the
  // event and the queue at once.
  fThread = std::thread([this] { Execute(); });
  SetActive(true);
  LogString("TLogClient Created", cLogTagInfo);
}

TLogClient::~TLogClient() {
  LogString("TLogClient Gotta go now...", cLogTagInfo);
  std::vector<std::string> lines;
  TThreadList::Output(lines);
  for (const std::string& line : lines) LogString(line, cLogTagThread);
  // The flag must be set before the signal. In the reverse order the thread could wake, still read
  // false and wait again, and the join below would not return.
  fTerminated = true;
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    fEventSignaled = true;
    fEventChanged.notify_one();
  }
  // Execute uses the members of this object, so it has to end before they are destroyed.
  if (fThread.joinable()) fThread.join();
  SetActive(false);
}

void TLogClient::Execute() {
  // Linux limits a thread name to 15 characters; a longer one is refused and the name stays
  // unchanged.
  pthread_setname_np(pthread_self(), "TLogClient");
  try {
    for (const TFixedTag& t : cFixedTags) LogCommand(Format("Tag=%d:", {t.tag}) + t.name, t.tag);
    const std::string file = ProgramFileName();
    const std::string title = ApplicationName(file);
    LogString(Format("Started %s at %s", {title, FormatDateTime("dddd, mmmm d, yyyy \"at\" h:nn AM/PM", Now())}),
              cLogTagInfo);
    LogString(file, cLogTagInfo);
    LogString(title, cLogTagInfo);
    // The program's file version is not read yet; the line keeps its place.
    LogString(Format("Version %s", {""}), cLogTagInfo);
    // Handles what was queued so far without waiting for a signal.
    Flush();
    while (!fTerminated) {
      {
        std::unique_lock<std::mutex> guard(fCriticalSection);
        // The flag remembers a signal given before the wait begins, and the predicate filters out
        // spurious wake-ups. Several signals before one wake-up merge into one round.
        fEventChanged.wait(guard, [this] { return fEventSignaled; });
        // Reset before Flush, so that a signal arriving during Flush stays set and leads to
        // another round.
        fEventSignaled = false;
      }
      Flush();
    }
    // Takes in messages queued after the last round, or when the stop flag was set before the loop
    // began.
    Flush();
    Disconnect();
  } catch (...) {
    // An exception ends the loop, never the process.
  }
}

// Swaps the queue for an empty one under the lock and works through the old one without it, so
// threads that need the lock do not wait for the pipe. Putting a new list in place lets SetActive
// clear it without a null check.
void TLogClient::Flush() {
  std::unique_ptr<TNamedPipeObjectList> taken;
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    taken = std::move(fLogMessages);
    fLogMessages = std::make_unique<TNamedPipeObjectList>();
  }
  for (const auto& message : *taken) {
    // Connecting is tried again for each message while the signature is 0. A message met without a
    // signature is dropped when the taken list goes out of scope.
    if (fLogSignature == 0) Connect();
    if (fLogSignature != 0) {
      message->ConnectID = fLogSignature;
      fPipeClient->SendMessage(*message);
    }
  }
}

// Search and append share one lock, so two threads registering the same new name get the same tag.
// Names are not removed, which keeps their tags stable: "Net" gives 1000, "Disk" 1001, and "NET"
// gives 1000 again.
uint32_t TLogClient::LogRegTag(const std::string& aName) {
  uint32_t tag = 0;
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    size_t index = 0;
    while (index < fRegLogTags.size() && !SameTextAscii(fRegLogTags[index], aName)) ++index;
    if (index == fRegLogTags.size()) {
      fRegLogTags.push_back(aName);
      added = true;
    }
    tag = static_cast<uint32_t>(cLogTagFirstRegistered + index);
  }
  // Called after the lock is released, since fCriticalSection is not recursive and the
  // announcement should not run under it.
  if (added) LogCommand(Format("Tag=%d:%s", {tag, aName}), tag);
  return tag;
}

void TLogClient::SetActive(bool aValue) {
  fActive = aValue;
  // Switching off discards the messages still waiting in the queue.
  if (!aValue) {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    fLogMessages->clear();
  }
  LogString(std::string("Set TLogClient.Active to ") + (aValue ? "True" : "False"), cLogTagInfo);
}

// --- TLogCollector ------------------------------------------------------------

uint32_t TLogCollector::RegLogTag(const std::string& aName) { return Instance()->LogRegTag(aName); }

// Does not touch the client, so a fatal report works without creating the client thread.
void TLogCollector::LogFatal(const std::string& aString) { TExceptionHandler::StoreException(aString); }

void TLogCollector::LogFatal(const std::string& aFormat, const TConstArray& aArgs) {
  LogFatal(SafeFormat(aFormat, aArgs));
}

// These overrides forward virtual calls made through a class object to the static facade. Of them,
// only RegLogTag and LogFatal have an effect there.
uint32_t TLogCollectorClass::RegLogTag(const std::string& aName) const { return TLogCollector::RegLogTag(aName); }
void TLogCollectorClass::LogError(const std::string& aString) const { TLogCollector::LogError(aString); }
void TLogCollectorClass::LogError(const std::string& aFormat, const TConstArray& aArgs) const {
  TLogCollector::LogError(aFormat, aArgs);
}
void TLogCollectorClass::LogFatal(const std::string& aString) const { TLogCollector::LogFatal(aString); }
void TLogCollectorClass::LogFatal(const std::string& aFormat, const TConstArray& aArgs) const {
  TLogCollector::LogFatal(aFormat, aArgs);
}
void TLogCollectorClass::LogWarning(const std::string& aString) const { TLogCollector::LogWarning(aString); }
void TLogCollectorClass::LogWarning(const std::string& aFormat, const TConstArray& aArgs) const {
  TLogCollector::LogWarning(aFormat, aArgs);
}
void TLogCollectorClass::LogCommand(const std::string& aString, uint32_t aTag) const {
  TLogCollector::LogCommand(aString, aTag);
}

}  // namespace quillane
