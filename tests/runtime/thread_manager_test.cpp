/*
 * Drives the thread manager and checks, byte by byte, the fixed-size monitor records it hands to
 * the send step. A collector installs itself as the send hook and stores a copy of each record;
 * the tests pick fields out of the newest one by offset and, for several records, require the
 * remaining bytes to be zero. Byte 4 tells the kinds apart: 0 for a thread, 1 for an object, 2 for
 * a wait state. The last test goes without the collector and follows the manager through start-up
 * and shutdown.
 */
#include "runtime/diagnostics/thread_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "crash_report_test_support.h"
#include "runtime/threads/thread_ex.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Collects the records the send step receives.
class TRecords {
 public:
  TRecords() {
    // The hook keeps this object's address, so the destructor has to clear it before the vector
    // goes away.
    TThreadExManagerInstance::SetSendHook([this](const TMonitorRecord& aRecord) { fRecords.push_back(aRecord); });
  }
  ~TRecords() { TThreadExManagerInstance::SetSendHook({}); }
  // Needs at least one record. The reference may dangle after the next record, because push_back
  // can move the storage; the tests call Last() again after a further registration.
  const TMonitorRecord& Last() const { return fRecords.back(); }
  size_t Count() const { return fRecords.size(); }

 private:
  std::vector<TMonitorRecord> fRecords;
};

uint64_t Read(const TMonitorRecord& aRecord, size_t aOffset, size_t aSize) {
  // Little-endian: the byte at aOffset is the lowest, so FE FF FF FF reads as 0xFFFFFFFE. aSize is
  // at most 8.
  uint64_t value = 0;
  for (size_t i = 0; i < aSize; ++i) value |= static_cast<uint64_t>(aRecord[aOffset + i]) << (8 * i);
  return value;
}

// The bytes of a length-prefixed text field.
std::string Text(const TMonitorRecord& aRecord, size_t aOffset) {
  // One length byte allows 255 characters, so the text field at 21 takes 256 bytes and the next
  // field starts at 277; a second text there ends at 533, the record's size.
  return std::string(reinterpret_cast<const char*>(&aRecord[aOffset + 1]), aRecord[aOffset]);
}

// Every byte outside the given fields is zero.
void ExpectZeroOutside(const TMonitorRecord& aRecord, const std::vector<std::pair<size_t, size_t>>& aFields) {
  for (size_t i = 0; i < aRecord.size(); ++i) {
    bool inField = false;
    for (const auto& [offset, size] : aFields) inField |= i >= offset && i < offset + size;
    if (!inField) {
      EXPECT_EQ(aRecord[i], 0) << "byte " << i;
    }
  }
}

class TWidget : public TObjectEx {
  QUILLANE_CLASS(TWidget, TObjectExClass)
};

TEST(TThreadManager, ObjectRecordsAndNumbers) {
  TRecords records;
  TWidget widget;
  // The exact 1 here and 2 below need a numbering that no earlier registration has advanced.
  EXPECT_EQ(TThreadManager::RegisterObject(&widget, "Grün"), 1u);
  const TMonitorRecord& r = records.Last();
  EXPECT_EQ(r.size(), 533u);
  EXPECT_EQ(r[4], 1);
  EXPECT_EQ(Read(r, 5, 4), 1u);
  EXPECT_EQ(Read(r, 9, 8), reinterpret_cast<uintptr_t>(&widget));
  // The name is five bytes of UTF-8 but arrives as four, one byte per character.
  EXPECT_EQ(Text(r, 21), "Gr\xFCn");
  EXPECT_EQ(Text(r, 277), "TWidget");
  ExpectZeroOutside(r, {{4, 1}, {5, 4}, {9, 8}, {21, 1 + 4}, {277, 1 + 7}});

  // The next number, and a name of 300 characters cut to 255.
  EXPECT_EQ(TThreadManager::RegisterObject(&widget, std::string(300, 'n')), 2u);
  EXPECT_EQ(records.Last()[21], 255);
  EXPECT_EQ(Text(records.Last(), 21), std::string(255, 'n'));
  EXPECT_EQ(Text(records.Last(), 277), "TWidget");
  EXPECT_EQ(records.Count(), 2u);
}

TEST(TThreadManager, WaitStateRecord) {
  TRecords records;
  int object = 0;
  TThreadManager::SetWaitState(7, TThreadExWaitState::wsBlocked, &object, true, "Waiting for lock", -2);
  const TMonitorRecord& r = records.Last();
  EXPECT_EQ(r[4], 2);
  EXPECT_EQ(Read(r, 5, 4), 7u);
  EXPECT_EQ(Read(r, 9, 8), reinterpret_cast<uintptr_t>(&object));
  EXPECT_EQ(Read(r, 17, 4), CurrentThreadId());
  EXPECT_EQ(Text(r, 21), "Waiting for lock");
  EXPECT_EQ(r[277], static_cast<uint8_t>(TThreadExWaitState::wsBlocked));
  EXPECT_EQ(r[278], 1);
  EXPECT_EQ(Read(r, 279, 4), 0xFFFFFFFEu);
  // The six bytes from 277 are the state, the flag and the four-byte number at 279.
  ExpectZeroOutside(r, {{4, 1}, {5, 4}, {9, 8}, {17, 4}, {21, 1 + 16}, {277, 6}});
}

class TIdle : public TThreadEx {
  QUILLANE_CLASS(TIdle, TThreadExClass)

 public:
  TIdle() : TThreadEx(false) {}

 protected:
  void Execute() override {}
};

TEST(TThreadManager, ThreadRecords) {
  TRecords records;

  // A run-time library thread: its id is known from within it only.
  std::atomic<bool> go{false};
  uint32_t workerId = 0;
  std::thread worker;
  // Assigned after its declaration so that the lambda can refer to this same object. The go flag
  // holds the thread back until the assignment is done and the first record is stored.
  worker = std::thread([&] {
    while (!go) std::this_thread::yield();
    workerId = CurrentThreadId();
    TThreadManager::RegisterThread(worker);
  });
  TThreadManager::RegisterThread(worker);
  EXPECT_EQ(Read(records.Last(), 17, 4), 0u);
  go = true;
  // The join makes the worker's record the newest one and lets workerId be read without a lock.
  worker.join();
  const TMonitorRecord& r = records.Last();
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(Read(r, 9, 8), reinterpret_cast<uintptr_t>(&worker));
  EXPECT_EQ(Read(r, 17, 4), workerId);
  EXPECT_EQ(Text(r, 21), "VCL Thread");
  ExpectZeroOutside(r, {{9, 8}, {17, 4}, {21, 1 + 10}});

  // The calling thread by name: its id and pthread_self().
  TThreadManager::RegisterThread("Übersetzer");
  EXPECT_EQ(records.Last()[4], 0);
  EXPECT_EQ(Read(records.Last(), 17, 4), CurrentThreadId());
  EXPECT_EQ(Read(records.Last(), 9, 8), static_cast<uint64_t>(::pthread_self()));
  // The literal is split because the hex escape would otherwise swallow the following "be" as
  // further hex digits.
  EXPECT_EQ(Text(records.Last(), 21), "\xDC" "bersetzer");

  auto thread = CreateThreadEx<TIdle>();
  TThreadManager::RegisterThreadEx(*thread);
  EXPECT_EQ(records.Last()[4], 0);
  EXPECT_EQ(Read(records.Last(), 17, 4), thread->ThreadId());
  EXPECT_EQ(Read(records.Last(), 9, 8), reinterpret_cast<uintptr_t>(thread.get()));
  EXPECT_EQ(Text(records.Last(), 21), thread->Name());
}

TEST(TThreadManager, FreedByTheInitializer) {
  testing::TCrashReportFolder reports;
  TThreadManager::RegisterThread("main");
  TUnitInitializer::Initialize();
  TUnitInitializer::Finalize();
  EXPECT_EQ(TThreadManager::State(), TSingletonState::ssFreed);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
