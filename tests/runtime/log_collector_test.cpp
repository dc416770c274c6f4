/*
 * Tests the TLogCollector facade and the records that TPipeClient builds for its pipe. Registering
 * a tag brings the client to life and moves the state from ssNone to ssAlive, the message entry
 * points leave it at ssNone, and the shut-down step moves it to ssFreed, after which a
 * registration throws. The state is static, so the tests that expect ssNone or the first tag
 * number need a process in which nothing was registered before. The record tests check single
 * bytes by offset and then parse the same bytes back.
 */
#include "runtime/diagnostics/log_collector.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TLogCollector, RegisteredNamesGetTheirPositionAfter1000) {
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssNone);
  // The number is 1000 plus the position in the list: "Foo" at 0 gets 1000 and "Bar" at 1 gets
  // 1001. A name that is already known gets its old number back and takes up no new position.
  EXPECT_EQ(TLogCollector::RegLogTag("Foo"), 1000u);
  EXPECT_EQ(TLogCollector::RegLogTag("Bar"), 1001u);
  EXPECT_EQ(TLogCollector::RegLogTag("Foo"), 1000u);
  // A string list finds names without regard to case.
  EXPECT_EQ(TLogCollector::RegLogTag("BAR"), 1001u);
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssAlive);
  EXPECT_TRUE(TLogCollector::Instance()->Active());
  // Reached through a class descriptor, the facade's override forwards.
  EXPECT_EQ(TLogCollector::Class().RegLogTag("Baz"), 1002u);
}

TEST(TLogCollector, MessageEntryPointsDoNotCreateTheClient) {
  TLogCollector::LogError("e");
  TLogCollector::LogError("%d", {1});
  TLogCollector::LogWarning("w");
  TLogCollector::LogWarning("%s", {"w"});
  TLogCollector::LogString("s");
  TLogCollector::LogCommand("c", 7);
  TLogCollector::WatchValue("v", 1);
  TLogCollector::TouchCounter("t");
  TLogCollector::ReleaseCounter("t");
  TLogCollector::CleanUp();
  // The call through the root class's descriptor must not create the client either.
  TObjectEx::Class().LogCommand("c", 1);
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssNone);
}

TEST(TLogCollector, TheShutDownStepStopsTheClientForGood) {
  // Creates the client, so that Finalize has a living one to stop.
  TLogCollector::RegLogTag("Foo");
  TUnitInitializer::Initialize();
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssAlive);
  TUnitInitializer::Finalize();
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssFreed);
  try {
    // After the shut-down a registration must throw and not start a second client.
    TLogCollector::RegLogTag("Late");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You are too late, as I'm already gone...");
  }
}

TEST(TLogCollector, FatalEntriesWriteCrashReports) {
  // The process id in the name keeps test runs that go on at the same time apart.
  const std::filesystem::path reports =
      std::filesystem::temp_directory_path() / ("quillane-log-" + std::to_string(::getpid()));
  // Has to be set before the first LogFatal, because the reports are written below this folder.
  setenv("XDG_DATA_HOME", reports.c_str(), 1);
  TLogCollector::LogFatal("first");
  TLogCollector::LogFatal("%s of %d", {"second", 2});
  TLogCollector::Class().LogFatal("third");
  // The root class's fatal entry is empty.
  TObjectEx::Class().LogFatal("not written");
  // Two entries come from the facade and one from its class descriptor; the root class adds none.
  EXPECT_EQ(TExceptionHandler::ReportCounter(), 3u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(reports / "Orvanta" / "Errors"))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
  std::filesystem::remove_all(reports);
  // Fatal entries end up as crash reports without the client being created.
  EXPECT_EQ(TLogCollector::State(), TSingletonState::ssNone);
}

// A process that registered a tag and never ran the shut-down step still ends
// cleanly: the client thread is stopped while static objects are destroyed.
TEST(TLogCollectorDeathTest, AProcessThatNeverFinalisesExitsCleanly) {
  // In this style the child runs the test binary anew and does not simply carry on after a fork,
  // which matters for a body that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the static destructors, so a client thread that could not be stopped there
  // would show up as a hang or a crash. Code 3 cannot be confused with the usual 0 or 1.
  EXPECT_EXIT(
      {
        TLogCollector::RegLogTag("Foo");
        TObjectEx::Class().GetLogTag();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// Joins aSize bytes, at most 4, with the lowest byte first: 88 77 66 55 in hexadecimal gives
// 0x55667788. There is no bounds check, so the caller must make sure that aOffset + aSize lies
// within the vector.
uint32_t ReadLE(const std::vector<uint8_t>& aBytes, size_t aOffset, int aSize) {
  uint32_t v = 0;
  for (int i = 0; i < aSize; ++i) v |= static_cast<uint32_t>(aBytes[aOffset + i]) << (8 * i);
  return v;
}

TEST(TPipeClient, RecordLayout) {
  TNamedPipeObject message;
  message.ConnectID = 0x01020304;
  message.ThreadID = 77;
  message.Time = 0x1122334455667788LL;
  message.MessageType = TMessageType::mtAlert;
  message.Tag = 6666;
  message.LogMessage = u"abc";
  const std::vector<uint8_t> record = TPipeClient::BuildRecord(message);
  // The fixed part takes 30 bytes and the text 2 bytes per UTF-16 unit: 30 + 3 * 2 = 36. The
  // record's first field repeats this total.
  ASSERT_EQ(record.size(), 36u);
  EXPECT_EQ(ReadLE(record, 0, 4), 36u);
  EXPECT_EQ(ReadLE(record, 4, 4), 0x01020304u);
  EXPECT_EQ(ReadLE(record, 8, 4), 77u);
  // The 8-byte time is read as two halves, and the low half comes first.
  EXPECT_EQ(ReadLE(record, 12, 4), 0x55667788u);
  EXPECT_EQ(ReadLE(record, 16, 4), 0x11223344u);
  EXPECT_EQ(ReadLE(record, 20, 2), 6u);
  // The message type before it takes only 2 bytes and no padding follows, so the tag starts at 22
  // and not at a multiple of four.
  EXPECT_EQ(ReadLE(record, 22, 4), 6666u);
  // The text length counts UTF-16 units, not bytes.
  EXPECT_EQ(ReadLE(record, 26, 4), 3u);
  EXPECT_EQ(ReadLE(record, 30, 2), u'a');
  EXPECT_EQ(ReadLE(record, 34, 2), u'c');

  TNamedPipeObject back;
  ASSERT_TRUE(TPipeClient::ParseRecord(record.data(), record.size(), back));
  EXPECT_EQ(back.ConnectID, message.ConnectID);
  EXPECT_EQ(back.Time, message.Time);
  EXPECT_EQ(back.MessageType, TMessageType::mtAlert);
  EXPECT_EQ(back.LogMessage, u"abc");
  // Short or inconsistent bytes are refused, never read past their end.
  EXPECT_FALSE(TPipeClient::ParseRecord(record.data(), 29, back));
  // 29 bytes are one short of the fixed part. 35 bytes contain it, but are one short of the three
  // units that the length field announces.
  EXPECT_FALSE(TPipeClient::ParseRecord(record.data(), 35, back));
  std::vector<uint8_t> lying = record;
  // Byte 26 is the lowest byte of the text length, which now claims 255 units where only 3 follow.
  lying[26] = 0xFF;
  EXPECT_FALSE(TPipeClient::ParseRecord(lying.data(), lying.size(), back));
}

TEST(TPipeClient, LongTextsAreCutAndNothingAnswers) {
  TPipeClient client("", "OV_LogServer_1");
  EXPECT_EQ(client.PipeName(), "\\\\.\\pipe\\OV_LogServer_1");
  EXPECT_EQ(TPipeClient("host", "p").PipeName(), "\\\\host\\pipe\\p");

  TNamedPipeObject message;
  message.LogMessage.assign(9000, u'x');
  // Of the 9000 units 8096 are kept: 16192 bytes of text and 30 bytes in front of it make 16222.
  EXPECT_EQ(TPipeClient::BuildRecord(message).size(), 2u * 8096u + 30u);
  EXPECT_EQ(client.SendMessage(message), "");
  // By now the caller's own message has been shortened too, not just the text in the record.
  EXPECT_EQ(message.LogMessage.size(), 8096u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
