/*
 * Turns fatal signals, uncaught exceptions and errors reported by other code into crash-report
 * files. A static object installs the hooks when the module is loaded, and every route then ends
 * in WriteCrashReport, which counts the report, takes the call stack and hands the recorded items
 * to the report builder. The signal route marks its thread first, so that locks are tried for a
 * limited time instead of awaited, and afterwards passes the signal to the handler that was there
 * before. Named items and database locks are recorded between crashes under the same lock that the
 * report writer takes.
 */
#include "runtime/diagnostics/exception_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/crash_report.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/threads/main_thread_queue.h"
#include "runtime/threads/thread_list.h"

namespace quillane {

namespace {

// TDateTime counts days, so a span in milliseconds is multiplied by this before it is added to a
// time.
constexpr double kMSecPerDay = 1.0 / 86400000.0;
constexpr const char* kItemTimeFormat = "yyyy-mm-dd hh:nn:ss:zzz";
// SIGABRT is in the list, so a plain abort() also leaves a report; OnTerminate has to avoid
// abort() for that reason.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};
constexpr size_t kSignalCount = std::size(kFatalSignals);
// A crash report that cannot be finished in this time (a lock that will never
// come free, say) must not keep a dying process alive.
constexpr unsigned kWatchdogSeconds = 10;
// The main thread's signal handler builds the whole report on this stack, with its string
// formatting and backtrace, so it needs far more than the usual minimum.
constexpr size_t kAltStackSize = 256 * 1024;

// The class-level state. It is created at module start and never destroyed,
// so hooks that fire while static objects are torn down still find it.
struct THandlerState {
  // Recursive, because a thread that crashes while it stores an item enters the report writer with
  // the lock already held; timed, so that the signal route can give up.
  std::recursive_timed_mutex Lock;  // the items and the report writer
  TDateTime StartTime = 0;
  std::atomic<double> BuildDate{0};
  // Counts attempts, including those dropped after the tenth; a report refused because of the
  // build's age is not counted.
  std::atomic<uint32_t> Counter{0};
  std::vector<std::unique_ptr<TInfoObject>> Infos;
  std::vector<std::unique_ptr<TTrackItem>> Tracks;
  std::vector<std::unique_ptr<TDBLockItem>> DBLocks;
  std::terminate_handler PreviousTerminate = nullptr;
  struct sigaction Previous[kSignalCount] = {};
  // True once the earlier action for the signal at the same index has been read; PassOn uses the
  // system default where it is false.
  bool PreviousSaved[kSignalCount] = {};
  std::atomic<TExceptionHandler::TExceptionEvent> AppEvent{nullptr};
  std::atomic<TApplicationState> AppState{TApplicationState::asNone};
  std::atomic<bool> SuppressBoxes{false};
  // Kept apart from Lock: a hook is copied under it and called after its release, so a hook may
  // itself replace the hooks.
  std::mutex HookLock;  // the two hooks below
  TExceptionHandler::TDisplayHook Display;
  TExceptionHandler::TCallStackProvider CallStack;
};

// The first call creates the state, so static initializers of other modules may use the handler
// before gModuleStart has been constructed.
THandlerState& State() {
  static THandlerState* const kState = new THandlerState;
  return *kState;
}

// Set while the calling thread reports a fatal signal.
thread_local bool tInSignal = false;
// The program counter at the crash, 0 outside a signal report; WriteCrashReport copies it into the
// report.
thread_local uint64_t tFaultAddress = 0;
// The thread that entered OnFatalSignal first, or 0. It is not reset, so a second fatal signal on
// that thread goes straight to PassOn.
std::atomic<uint32_t> gSignalThread{0};

// The library's own exceptions name themselves. Others go through RTTI, where a std::runtime_error
// arrives as "St13runtime_error" and is demangled to "std::runtime_error"; if that fails, the
// mangled name is returned.
std::string ClassNameOf(const std::exception& aException) {
  if (const auto* own = dynamic_cast<const Exception*>(&aException)) return own->ClassName();
  const char* mangled = typeid(aException).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string CallStackOfThisThread() {
  void* frames[64];
  const int count = ::backtrace(frames, static_cast<int>(std::size(frames)));
  // backtrace_symbols returns one malloc block for all strings, so a single free releases it. If
  // it returns null, the loop prints the raw addresses instead.
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += "\r\n";
    text += symbols ? std::string(symbols.get()[i])
                    : Format("[%.16X]", {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frames[i]))});
  }
  return text;
}

std::string CallStackText() {
  TExceptionHandler::TCallStackProvider provider;
  {
    THandlerState& s = State();
    std::unique_lock<std::mutex> guard(s.HookLock, std::defer_lock);
    // Inside a signal report the holder of the lock may never release it, so it is only tried; on
    // failure the provider stays empty and the plain backtrace is used. Otherwise the comma
    // expression locks and yields true.
    if (tInSignal ? guard.try_lock() : (guard.lock(), true)) provider = s.CallStack;
  }
  return provider ? provider() : CallStackOfThisThread();
}

void Display(const std::string& aMessage) {
  TExceptionHandler::TDisplayHook hook;
  {
    // The hook is copied and then called without the lock, since an open message box could
    // otherwise block every change of the hooks.
    std::lock_guard<std::mutex> guard(State().HookLock);
    hook = State().Display;
  }
  if (hook) hook(aMessage);
}

// --- std::terminate: an exception that nothing caught ---

std::string UnhandledExceptionText() {
  const std::exception_ptr current = std::current_exception();
  // Null when std::terminate was called with no exception active; the empty text becomes "Error
  // without message." in OnTerminate.
  if (!current) return std::string();
  std::string text;
  try {
    // Rethrowing is the way to get at the type of an exception_ptr; the clauses below sort it.
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    const std::string module = TSystemUtils::ModuleFileName();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string name = module.substr(module.rfind('/') + 1);
    text = "Exception " + ClassNameOf(e) + " in module " + name + ".\r\n" + e.what();
  } catch (...) {
    text = "Exception of an unknown class";
  }
  return Utf16Left(text, 1024);
}

[[noreturn]] void OnTerminate() {
  THandlerState& s = State();
  // Done first, so that a second std::terminate during the report goes to the earlier handler and
  // does not enter this one again.
  std::set_terminate(s.PreviousTerminate);
  int32_t source = TExceptionHandler::kSourceUnhandled;
  std::string text;
  try {
    text = UnhandledExceptionText();
    if (text.empty()) text = "Error without message.";
  } catch (const std::exception& e) {
    source = TExceptionHandler::kSourceSevere;
    text = std::string("Severe error: ") + e.what();
  } catch (...) {
    source = TExceptionHandler::kSourceSevere;
    text = "Severe error: ";
  }
  TExceptionHandler::WriteCrashReport(source, text);
  // At once: abort() would raise SIGABRT and write a second report.
  ::_exit(1);
}

// --- Fatal signals ---

const char* SignalName(int aSignal) {
  switch (aSignal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

// The address of the crashing instruction, read from the saved registers. Without a context, or on
// another processor, si_addr stands in, which for SIGSEGV is the memory address accessed; with
// neither the result is 0.
uint64_t ProgramCounter(const siginfo_t* aInfo, const void* aContext) {
  const auto* context = static_cast<const ucontext_t*>(aContext);
#if defined(__x86_64__)
  if (context) return static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context) return static_cast<uint64_t>(context->uc_mcontext.pc);
#else
  (void)context;
#endif
  return aInfo ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aInfo->si_addr)) : 0;
}

std::string SignalReportText(int aSignal, const siginfo_t* aInfo) {
  std::string text = Format("%s (%s)", {std::string(SignalName(aSignal)), std::string(::strsignal(aSignal))});
  // A read through address 0x10 adds " at address 0000000000000010", while a SIGSEGV sent with
  // kill has si_code 0 and gets no address. SIGABRT carries none either.
  if (aInfo && (aSignal == SIGSEGV || aSignal == SIGBUS || aSignal == SIGFPE || aSignal == SIGILL) &&
      aInfo->si_code > 0)  // raised by a fault, not sent by a process
    text += Format(" at address %.16X",
                   {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aInfo->si_addr))});
  return text;
}

// The result indexes Previous and PreviousSaved, which share the order of kFatalSignals.
int SignalIndex(int aSignal) {
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i] == aSignal) return static_cast<int>(i);
  return -1;
}

// Hands the signal to whoever had it before us (a sanitizer's reporter, say),
// or to the system's default action, which ends the process.
void PassOn(int aSignal) {
  THandlerState& s = State();
  const int index = SignalIndex(aSignal);
  struct sigaction action{};
  if (index >= 0 && s.PreviousSaved[index]) action = s.Previous[index];
  // SIG_IGN is treated like a missing entry: if it were restored, the raise below would have no
  // effect and would not end the process.
  if (index < 0 || !s.PreviousSaved[index] || action.sa_handler == SIG_IGN) {
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
  }
  ::sigaction(aSignal, &action, nullptr);
  // Delivered when this handler returns; a fault would also recur by itself.
  ::raise(aSignal);
}

void OnFatalSignal(int aSignal, siginfo_t* aInfo, void* aContext) {
  // The handler may return into the interrupted code, which must find its errno unchanged.
  const int savedErrno = errno;
  const uint32_t self = CurrentThreadId();
  uint32_t expected = 0;
  // The first thread claims the report. On failure expected receives the claimant's id: if it is
  // this thread's own, the report itself crashed, and the signal is passed on without waiting.
  if (!gSignalThread.compare_exchange_strong(expected, self)) {
    if (expected != self) {
      // Another thread is writing its report and will end the process.
      for (unsigned i = 0; i < kWatchdogSeconds * 100; ++i) {
        // Ten milliseconds in each of 10 * 100 = 1000 passes makes about ten seconds, the same
        // span the watchdog allows.
        timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
      }
    }
    PassOn(aSignal);
    errno = savedErrno;
    return;
  }
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(kWatchdogSeconds);
  if (TExceptionHandler::ApplicationState() == TApplicationState::asTerminating) {
    // The program is closing: no report and no more error boxes.
    State().SuppressBoxes = true;
  } else {
    // Set before StoreException, because WriteCrashReport and CallStackText read it on this thread
    // to choose the limited waits.
    tInSignal = true;
    tFaultAddress = ProgramCounter(aInfo, aContext);
    // Building the message can throw before WriteCrashReport and its own catch are entered.
    // Nothing may leave a signal handler, and PassOn must still run.
    try {
      TExceptionHandler::StoreException(SignalReportText(aSignal, aInfo));
    } catch (...) {
    }
    tInSignal = false;
    tFaultAddress = 0;
  }
  ::alarm(0);
  PassOn(aSignal);
  errno = savedErrno;
}

void InstallSignalHandlers() {
  THandlerState& s = State();
  // The report must be writable after a stack overflow of the main thread
  // too. Once only: a thread of its own may never share that stack.
  alignas(16) static char altStack[kAltStackSize];
  // The static initializer runs once, so ReInit does not repeat it. sigaltstack applies to the
  // calling thread, here the one that loads the module.
  static const bool kAltStackSet = [] {
    stack_t alt{};
    alt.ss_sp = altStack;
    alt.ss_size = kAltStackSize;
    alt.ss_flags = 0;
    return ::sigaltstack(&alt, nullptr) == 0;
  }();
  (void)kAltStackSet;
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current{};
    // An action that is already ours is not saved. Otherwise ReInit would record OnFatalSignal as
    // its own predecessor, and PassOn would hand the signal back to it.
    if (::sigaction(kFatalSignals[i], nullptr, &current) == 0 &&
        !((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnFatalSignal)) {
      s.Previous[i] = current;
      s.PreviousSaved[i] = true;
    }
    struct sigaction action{};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing else is blocked during the handler, so a SIGSEGV while a SIGABRT is being reported
    // enters OnFatalSignal again and is passed on there.
    sigemptyset(&action.sa_mask);
    ::sigaction(kFatalSignals[i], &action, nullptr);
  }
}

// Shared by module start and ReInit. PreviousTerminate is not touched here, so a second call
// cannot replace it with OnTerminate.
void InstallHooks() {
  InstallSignalHandlers();
  std::set_terminate(&OnTerminate);
  State().AppEvent = &TExceptionHandler::ApplicationException;
}

struct TModuleStart {
  TModuleStart() {
    THandlerState& s = State();
    s.StartTime = Now();
    s.BuildDate = UnixToLocalDateTime(DateTimeToUnixSeconds(TSystemUtils::LinkerTimestamp()));
    // Must be read before InstallHooks puts OnTerminate in its place.
    s.PreviousTerminate = std::get_terminate();
    // The first backtrace loads its unwinder; better now than inside a crash.
    void* frame[1];
    ::backtrace(frame, 1);
    InstallHooks();
  }
};
// Its construction during static initialization installs the hooks, before main runs.
TModuleStart gModuleStart;

}  // namespace

// --- TInfoObject ---

TInfoObject::TInfoObject(std::string aName, std::string aValue)
    : fName(std::move(aName)), fValue(std::move(aValue)), fCreated(Now()), fModified(fCreated), fCounter(1) {}

// The counter starts at 1 in the constructor, so an item stored once and updated twice shows 3.
// The creation time stays.
void TInfoObject::SetValue(const std::string& aValue) {
  fValue = aValue;
  fModified = Now();
  ++fCounter;
}

// --- TTrackItem ---

TTrackItem::TTrackItem(std::string aName) : fName(std::move(aName)), fThreadId(CurrentThreadId()), fCreated(Now()) {}

// The newest information goes in front: "load" with "db" becomes "db --<> load".
void TTrackItem::AddLockInfo(const std::string& aInfo) { fName = aInfo + " --<> " + fName; }

// Shortens the delay that MarkForDeletion computes, so it has an effect only when called before
// it.
void TTrackItem::InLock() { fIsInLock = true; }

void TTrackItem::MarkFailed() {
  fTouched = Now();
  fMarkedForFailed = true;
}

// The item is not removed here, only made removable after a short delay, so a report written just
// afterwards can still show it.
void TTrackItem::MarkForDeletion() {
  fTouched = Now();
  fMarkedForDeletion = true;
  // 50 ms for an item in a lock, otherwise 200 ms; the latter is about 0.0000023 days.
  fDeleteAfter = fTouched + (fIsInLock ? 50 : 200) * kMSecPerDay;
}

bool TTrackItem::CanBeDeleted() const { return fMarkedForDeletion && Now() > fDeleteAfter; }

std::string TTrackItem::CreatedToString() const { return FormatDateTime(kItemTimeFormat, fCreated); }

std::string TTrackItem::TouchedToString() const { return FormatDateTime(kItemTimeFormat, fTouched); }

// --- TDBLockItem ---

TDBLockItem::TDBLockItem(std::string aName, bool aFullAccess)
    : fName(std::move(aName)), fThreadId(CurrentThreadId()), fCreated(Now()), fFullAccess(aFullAccess) {}

void TDBLockItem::MarkForDeletion() {
  fDeleted = Now();
  fMarkedForDeletion = true;
  // A released lock stays listed for at least one second (1000 ms); EndDBLock removes it at a
  // later call.
  fDeleteAfter = fDeleted + 1000 * kMSecPerDay;
}

bool TDBLockItem::CanBeDeleted() const { return fMarkedForDeletion && Now() > fDeleteAfter; }

std::string TDBLockItem::CreatedToString() const { return FormatDateTime(kItemTimeFormat, fCreated); }

// Meaningful after MarkForDeletion; until then fDeleted is 0 and the text shows that date.
std::string TDBLockItem::DeletedToString() const { return FormatDateTime(kItemTimeFormat, fDeleted); }

// --- TExceptionHandler ---

void TExceptionHandler::StoreInfo(const std::string& aName, const std::string& aValue) {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  // StoreInfoAlways can leave several items of one name. The search stops at the first, so the
  // later ones keep their values.
  for (auto& item : s.Infos)
    if (item->Name() == aName) {
      item->SetValue(aValue);
      return;
    }
  s.Infos.push_back(std::make_unique<TInfoObject>(aName, aValue));
}

void TExceptionHandler::StoreInfoAlways(const std::string& aName, const std::string& aValue) {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  s.Infos.push_back(std::make_unique<TInfoObject>(aName, aValue));
}

// Fatal signals come through here too, so source 1 covers crashes as well as errors that code
// reports deliberately.
void TExceptionHandler::StoreException(const std::string& aMessage) {
  WriteCrashReport(kSourceStoreException, aMessage);
}

void TExceptionHandler::HandleException(const std::exception& aException) { StoreException(aException.what()); }

void TExceptionHandler::StoreFrozenException(const std::string& aMessage) { WriteCrashReport(kSourceFrozen, aMessage); }

void TExceptionHandler::ShowError(const std::string& aMessage, uint32_t aThreadID) {
  if (State().SuppressBoxes || aThreadID != MainThreadId()) return;
  Display(aMessage);
}

namespace {

// The text the next message box shows, and how many boxes are open.
std::mutex& MessageTextLock() {
  // Never destroyed, because a detached message thread may still be running while static objects
  // are torn down.
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
std::string& MessageText() {
  static std::string* const kText = new std::string;
  return *kText;
}
std::atomic<int32_t> gOpenMessageBoxes{0};

void ShowMessageOnMainThread() {
  if (State().AppState.load() == TApplicationState::asTerminating) return;
  // The destructor lowers the count even when the display hook throws; otherwise no later box
  // would open.
  struct Count {
    Count() { ++gOpenMessageBoxes; }
    ~Count() { --gOpenMessageBoxes; }
  } count;
  // An open box may keep the main thread processing queued calls, so this function can be entered
  // again inside Display. The inner call counts 2 and returns.
  if (gOpenMessageBoxes.load() != 1) return;
  std::string text;
  {
    std::lock_guard<std::mutex> guard(MessageTextLock());
    text = MessageText();
  }
  Display(text);
}

}  // namespace

void TExceptionHandler::ShowMessageInThread(const std::string& aMessage) {
  if (State().SuppressBoxes) return;
  {
    std::lock_guard<std::mutex> guard(MessageTextLock());
    MessageText() = aMessage;
  }
  // The thread frees itself when it ends.
  std::thread([] {
    // An exception leaving a thread function would call std::terminate and end the program over a
    // message box.
    try {
      Synchronize(&ShowMessageOnMainThread);
    } catch (...) {
    }
  }).detach();
}

void TExceptionHandler::BeginDBLock(const std::string& aName, bool aWrite) {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  // The item records the calling thread, so EndDBLock must be called on that same thread with the
  // same name.
  s.DBLocks.push_back(std::make_unique<TDBLockItem>(aName, aWrite));
}

bool TExceptionHandler::EndDBLock(const std::string& aName) {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  const uint32_t self = CurrentThreadId();
  bool found = false;
  // Going backwards ends the latest of several equal locks first: with "A" at 0 and 1, the first
  // call marks 1 and the next marks 0. It also lets an erase leave the indexes still to be visited
  // unchanged. Expired items of all threads are removed on the way.
  for (size_t i = s.DBLocks.size(); i-- > 0;) {
    TDBLockItem& item = *s.DBLocks[i];
    if (!found && item.ThreadId() == self && !item.MarkedForDeletion() && item.Name() == aName) {
      item.MarkForDeletion();
      found = true;
    } else if (item.CanBeDeleted()) {
      s.DBLocks.erase(s.DBLocks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return found;
}

void TExceptionHandler::ReInit() { InstallHooks(); }

// Throws when something else has taken the event slot; ReInit puts ApplicationException back.
void TExceptionHandler::CheckCorrectExceptionHandlers() {
  if (State().AppEvent.load() != &TExceptionHandler::ApplicationException)
    throw Exception("Application.OnException is not set correclty for our ExceptionHandler!");
}

void TExceptionHandler::WriteCrashReport(int32_t aSource, const std::string& aMessage) {
  // The age test uses the program's start, not the present: a build dated 45000 still reports when
  // started at 45100.0 but not at 45100.5. A long run does not cross the limit by itself.
  THandlerState& s = State();
  // Reports of an outdated build are of no use to anyone.
  if (s.StartTime > s.BuildDate.load() + 100.0) return;
  std::unique_lock<std::recursive_timed_mutex> lock(s.Lock, std::defer_lock);
  if (tInSignal) {
    // A crashed thread must not wait for ever; after a while the report is
    // written without the lock rather than lost.
    (void)lock.try_lock_for(std::chrono::seconds(2));
  } else {
    lock.lock();
  }
  // Counted under the lock, so reports from several threads get successive numbers. The eleventh
  // and later ones raise the counter but write nothing, which bounds the files of a program that
  // keeps failing.
  const uint32_t count = ++s.Counter;
  if (count > 10) return;
  try {
    std::string stack;
    // A failing call-stack provider costs the report its stack text, not the whole report.
    try {
      stack = CallStackText();
    } catch (...) {
      stack = "*Failed*";
    }
    TCrashReportInput input;
    input.Source = aSource;
    input.Message = aMessage;
    input.ErrorCount = count;
    input.StartTime = s.StartTime;
    input.BuildDate = s.BuildDate.load();
    input.Address = tFaultAddress;
    input.StackText = "GetCallStackMadExcept:\r\n" + stack;
    input.State = s.AppState.load();
    // These point to the live lists, not to copies, so the lock is kept until the function
    // returns.
    input.Infos = &s.Infos;
    input.DBLocks = &s.DBLocks;
    input.Tracks = &s.Tracks;
    SaveCrashReport(BuildCrashReportLines(input));
  } catch (...) {
    // A report that cannot be written is lost without a word.
  }
}

TExceptionHandler::TExceptionEvent TExceptionHandler::ApplicationOnException() { return State().AppEvent.load(); }

void TExceptionHandler::SetApplicationOnException(TExceptionEvent aEvent) { State().AppEvent = aEvent; }

void TExceptionHandler::ApplicationException(const std::exception& aException) {
  WriteCrashReport(kSourceApplicationEvent,
                   "Exception " + ClassNameOf(aException) + "\r\n" + aException.what() + " at address " +
                       Format("%.8X", {static_cast<uint64_t>(0)}));
  Display(aException.what());
}

// Once asTerminating is set, a fatal signal writes no report and suppresses further boxes, and
// queued messages are dropped.
void TExceptionHandler::SetApplicationState(TApplicationState aState) { State().AppState = aState; }

TApplicationState TExceptionHandler::ApplicationState() { return State().AppState.load(); }

void TExceptionHandler::SetDisplayHook(TDisplayHook aHook) {
  std::lock_guard<std::mutex> guard(State().HookLock);
  State().Display = std::move(aHook);
}

// The provider also runs inside OnFatalSignal, so it must not wait for a lock that the crashed
// thread may hold.
void TExceptionHandler::SetCallStackProvider(TCallStackProvider aProvider) {
  std::lock_guard<std::mutex> guard(State().HookLock);
  State().CallStack = std::move(aProvider);
}

TDateTime TExceptionHandler::StartTime() { return State().StartTime; }

TDateTime TExceptionHandler::BuildDate() { return State().BuildDate.load(); }

// Moves the age limit that WriteCrashReport checks, with effect from the next report.
void TExceptionHandler::SetBuildDate(TDateTime aBuildDate) { State().BuildDate = aBuildDate; }

uint32_t TExceptionHandler::ReportCounter() { return State().Counter.load(); }

bool TExceptionHandler::ErrorBoxesSuppressed() { return State().SuppressBoxes.load(); }

std::vector<TInfoObject> TExceptionHandler::InfoItems() {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  std::vector<TInfoObject> items;
  for (const auto& item : s.Infos) items.push_back(*item);
  return items;
}

// Released locks are included until a later EndDBLock removes them; MarkedForDeletion() tells them
// from those still held.
std::vector<TDBLockItem> TExceptionHandler::DBLockItems() {
  THandlerState& s = State();
  std::lock_guard<std::recursive_timed_mutex> guard(s.Lock);
  std::vector<TDBLockItem> items;
  for (const auto& item : s.DBLocks) items.push_back(*item);
  return items;
}

}  // namespace quillane
