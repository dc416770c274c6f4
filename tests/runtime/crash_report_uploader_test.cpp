/*
 * Runs the uploader thread against a loopback HTTP server and a temporary report folder, then
 * checks the requests received and the .prd marker beside each report. The uploader offers a
 * report with GET; "Accept" leads to a POST whose result goes into the marker, "Discard" marks the
 * reports as ignored, and another answer ends the scan without markers. StartServer sets the
 * endpoint variable, so it comes before the uploader is created. Since the work happens on another
 * thread, tests wait for ScansCompleted to reach one before they look at results.
 */
#include "runtime/diagnostics/crash_report_uploader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crash_report_test_support.h"
#include "platform/http_client.h"
#include "platform/test_http_server.h"
#include "rtl/utf.h"
#include "runtime/services/system_utils.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::THttpTestReply;
using testing::THttpTestRequest;
using testing::TTestHttpServer;

// Polls every 10 ms for at least ten seconds in all, so a slow machine delays a test instead of
// failing it. The condition is tried once more after the last sleep.
bool WaitUntil(const std::function<bool()>& aCondition) {
  for (int i = 0; i < 1000; ++i) {
    if (aCondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return aCondition();
}

// A report folder, an endpoint on loopback and the uploader between them.
class UploaderTest : public ::testing::Test {
 protected:
  // GET answers aOffer, POST answers "Stored <n>" (n counting the uploads).
  void StartServer(THttpTestReply aOffer, THttpTestReply aUpload = {200, ""}) {
    // The replies are captured by value because the handler outlives this call.
    fServer = std::make_unique<TTestHttpServer>([this, aOffer, aUpload](const THttpTestRequest& r) {
      if (r.Method == "GET") return aOffer;
      THttpTestReply reply = aUpload;
      // An empty upload body asks for the numbered default. A body given by the test is sent as it
      // is and leaves the count alone.
      if (reply.Body.empty()) reply.Body = "Stored " + std::to_string(++fUploads);
      return reply;
    });
    ::setenv("QUILLANE_ERROR_ENDPOINT_HOST", fServer->BaseUrl().c_str(), 1);
  }

  // A report file like the crash-report writer's; returns its name.
  std::string WriteReport(const std::string& aName, const std::vector<std::string>& aLines) {
    fs::create_directories(fReports.Folder());
    const std::string name = fReports.Folder() + aName + ".dat";
    // The temporary stream is closed at the end of the statement, so the report is complete on
    // disk before an uploader can start.
    std::ofstream(name, std::ios::binary) << EncodeCrashReport(aLines);
    return name;
  }
  // Rebuilds the text as a report holds it, with CR LF after each line including the last; both
  // the offered size and the uploaded data are compared with it.
  static std::string TextOf(const std::vector<std::string>& aLines) {
    std::string text;
    for (const std::string& line : aLines) text += line + "\r\n";
    return text;
  }
  static std::string Marker(const std::string& aReport) {
    const std::string name = fs::path(aReport).replace_extension(".prd").string();
    return fs::exists(name) ? testing::ReadWholeFile(name) : "(none)";
  }

  // Runs one scan of a new uploader and stops it in its wait. The wait is
  // ten minutes long: stopping must cut it short, which a minute's bound
  // shows however busy the machine.
  void RunOnce() {
    TExceptionUploaderInstance* uploader = TExceptionUploader::Instance();
    ASSERT_TRUE(WaitUntil([&] { return uploader->ScansCompleted() >= 1; }));
    // The clock starts only after the scan is done, so the bound covers stopping alone.
    const auto start = std::chrono::steady_clock::now();
    TExceptionUploader::FreeInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }

  std::vector<THttpTestRequest> Requests(const char* aMethod) const {
    std::vector<THttpTestRequest> found;
    for (const THttpTestRequest& r : fServer->Requests())
      if (r.Method == aMethod) found.push_back(r);
    return found;
  }

  testing::TCrashReportFolder fReports;
  std::unique_ptr<TTestHttpServer> fServer;
  std::atomic<int> fUploads{0};
};

// The accented letter is two bytes in UTF-8 but one UTF-16 unit. With line ends the text has 13 +
// 20 + 2 + 10 = 45 units and 46 bytes, so an offer that counted bytes would not match.
const std::vector<std::string> kLines = {"- Message -", "Something failed \xC3\xA9", "", "- Info -"};

TEST_F(UploaderTest, AcceptedReportIsUploadedMarkedAndNotOfferedAgain) {
  StartServer({200, "Accept"});
  const std::string report = WriteReport("Quillane 20260101 120000 000", kLines);
  RunOnce();

  const auto offers = Requests("GET");
  ASSERT_EQ(offers.size(), 1u);
  const std::string text = TextOf(kLines);
  EXPECT_EQ(offers[0].Target, "/error.php?app=Quillane&ver=" + UrlEncodeParam(TSystemUtils::AppVersion()) +
                                  "&size=" + std::to_string(Utf16Length(text)));
  EXPECT_EQ(offers[0].Headers.at("user-agent"), "Mozilla/5.0 (compatible; Orvanta)");
  const auto uploads = Requests("POST");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Target, "/error.php");
  EXPECT_EQ(testing::MultipartNames(uploads[0].Body), (std::vector<std::string>{"app", "ver", "data"}));
  EXPECT_EQ(testing::MultipartField(uploads[0].Body, "app"), "Quillane");
  EXPECT_EQ(testing::MultipartField(uploads[0].Body, "ver"), TSystemUtils::AppVersion());
  EXPECT_EQ(testing::MultipartField(uploads[0].Body, "data"), text);
  // The server's reply becomes the marker text, followed by CR LF.
  EXPECT_EQ(Marker(report), "Stored 1\r\n");

  // The next run finds the marker and sends nothing.
  auto again = CreateThreadEx<TExceptionUploaderInstance>();
  ASSERT_TRUE(WaitUntil([&] { return again->ScansCompleted() >= 1; }));
  // Destroying the uploader before counting means no request can still follow. The two requests
  // are the GET and POST of the first run.
  again.reset();
  EXPECT_EQ(fServer->RequestCount(), 2u);
}

TEST_F(UploaderTest, DiscardMarksThisAndEveryLaterReport) {
  StartServer({200, "Discard"});
  const std::vector<std::string> reports = {WriteReport("a", kLines), WriteReport("b", kLines),
                                            WriteReport("c", kLines)};
  RunOnce();
  // One offer settles all three: the answer to the first report also marks the others without
  // asking again.
  EXPECT_EQ(fServer->RequestCount(), 1u);
  for (const std::string& report : reports) EXPECT_EQ(Marker(report), "Ignored\r\n") << report;
}

TEST_F(UploaderTest, AnyOtherAnswerStopsWithoutMarkers) {
  // The answer must match in case, and the right word with an error status is not accepted either.
  struct {
    const char* what;
    THttpTestReply offer;
  } const cases[] = {{"lower case", {200, "accept"}}, {"empty", {200, ""}}, {"server error", {500, "Accept"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new server, so its request count starts from zero.
    StartServer(c.offer);
    const std::string report = WriteReport(c.what, kLines);
    auto uploader = CreateThreadEx<TExceptionUploaderInstance>();
    ASSERT_TRUE(WaitUntil([&] { return uploader->ScansCompleted() >= 1; }));
    uploader.reset();
    EXPECT_EQ(fServer->RequestCount(), 1u);  // one offer: the state is stop
    EXPECT_EQ(Marker(report), "(none)");
    // The report has no marker and would be offered again, so it is removed to leave the next case
    // only its own.
    fs::remove(report);
  }
  // No endpoint at all.
  ::setenv("QUILLANE_ERROR_ENDPOINT_HOST", "http://127.0.0.1:1", 1);
  // The scan has to complete even though the endpoint cannot be reached, and the report stays
  // unmarked so that it can be offered later.
  const std::string report = WriteReport("unreachable", kLines);
  RunOnce();
  EXPECT_EQ(Marker(report), "(none)");
}

TEST_F(UploaderTest, AtMostTenUploadsPerRun) {
  StartServer({200, "Accept"});
  std::vector<std::string> reports;
  for (int i = 0; i < 12; ++i) reports.push_back(WriteReport("report " + std::to_string(i), kLines));
  RunOnce();
  EXPECT_EQ(Requests("POST").size(), 10u);
  int marked = 0;
  // Counts markers without naming files, so the test does not depend on which two of the twelve
  // reports are left.
  for (const std::string& report : reports) marked += Marker(report) != "(none)";
  EXPECT_EQ(marked, 10);
}

TEST_F(UploaderTest, TooLargeAndUnreadableReports) {
  StartServer({200, "Accept"}, {500, "x"});
  // With CR LF each line is 6 units: 4096 lines make 24576, which is still offered, and one more
  // line makes 24582, which is refused.
  const std::string tooLarge = WriteReport("too large", std::vector<std::string>(4097, "line"));
  const std::string largest = WriteReport("largest", std::vector<std::string>(4096, "line"));
  // A report that cannot be read is skipped; the others are still handled.
  fs::create_directories(fReports.Folder());
  const std::string unreadable = fReports.Folder() + "unreadable.dat";
  // The byte FF never occurs in valid UTF-8, so the text after this UTF-8 byte order mark cannot
  // be decoded.
  std::ofstream(unreadable, std::ios::binary) << "\xEF\xBB\xBF\xFF\xFE broken";
  RunOnce();
  EXPECT_EQ(Marker(tooLarge), "Ignored - Too Large\r\n");
  // A failed upload leaves the failure in the marker.
  EXPECT_EQ(Marker(largest), "Error: HTTP/1.1 500 Server Error\r\n");
  EXPECT_EQ(Marker(unreadable), "(none)");
  const auto offers = Requests("GET");
  // Only the largest report reaches the server: the one above the limit is marked locally and the
  // broken one is passed over.
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_NE(offers[0].Target.find("&size=" + std::to_string(4096 * 6)), std::string::npos);
}

TEST_F(UploaderTest, StartedAndStoppedByTheInitializer) {
  StartServer({200, "Accept"});
  // Nothing has asked for the instance in this test, so the check after Initialize shows that the
  // initializer created it.
  EXPECT_FALSE(TExceptionUploader::Assigned());
  TUnitInitializer::Initialize();
  ASSERT_TRUE(TExceptionUploader::Assigned());
  ASSERT_TRUE(WaitUntil([] { return TExceptionUploader::Instance()->ScansCompleted() >= 1; }));
  const auto start = std::chrono::steady_clock::now();
  TUnitInitializer::Finalize();  // terminates the thread in its ten-minute wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // The singleton must end as freed, not merely stopped, once Finalize returns.
  EXPECT_EQ(TExceptionUploader::State(), TSingletonState::ssFreed);
  EXPECT_EQ(fServer->RequestCount(), 0u);  // an empty folder
  EXPECT_EQ(ErrorEndpointUrl(), fServer->BaseUrl() + "/error.php");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
