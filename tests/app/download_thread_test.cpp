// The installer download against the local test server: file names, the
// body written whatever the status, progress texts, errors and Cancel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "app/update/download_thread.h"
#include "platform/test_http_server.h"
#include "runtime/threads/thread_ex.h"
#include "platform/temp_dir.h"
#include "runtime/threads/main_thread_queue.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::THttpTestReply;
using testing::THttpTestRequest;
using testing::TTestHttpServer;

// Runs real downloads against a local HTTP server and checks what reaches the disk and what the
// thread reports. Download starts a thread, pumps the main-thread queue until the finish handler
// has run, and returns the recorded reports as a TDownloadRun; ReadAll then fetches the written
// file for comparison. The pure helpers for names, texts and percentages are checked directly,
// without a thread.
std::string ReadAll(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// State starts as tfBusy, so a run whose finish handler never fires cannot pass for a completed
// one. Texts and Percentages grow together, one entry per progress report.
struct TDownloadRun {
  TProgressThreadState State = TProgressThreadState::tfBusy;
  std::string Message;
  std::vector<std::string> Texts;
  std::vector<int32_t> Percentages;
};

// Runs a download of aURL into aFile, serving the main-thread queue;
// aOnProgress may abort the thread.
TDownloadRun Download(const std::string& aURL, const std::string& aFile,
                      std::function<void(TDownloadThreadEx&)> aOnProgress = {}) {
  auto thread = CreateThreadEx<TDownloadThreadEx>(aURL, aFile);
  TDownloadRun run;
  int calls = 0;
  TDownloadThreadEx* raw = thread.get();
  // The handlers capture locals by reference and change them without a lock, which relies on their
  // being run by CheckSynchronize on this thread.
  thread->SetOnProgress([&](TObjectEx*, const std::string& aText, int32_t aPercentage) {
    run.Texts.push_back(aText);
    run.Percentages.push_back(aPercentage);
    if (aOnProgress) aOnProgress(*raw);
  });
  thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string& aMessage) {
    ++calls;
    run.State = aState;
    run.Message = aMessage;
  });
  thread->Start();
  // The pass limit keeps a download that never finishes from hanging the test; State then stays
  // tfBusy.
  for (int i = 0; i < 3000 && calls == 0; ++i) CheckSynchronize(10);
  EXPECT_TRUE(thread->WaitFor(5000));
  return run;
}

class DownloadThread : public ::testing::Test {
 protected:
  testing::TTempDir fFolder;
};

TEST_F(DownloadThread, NamesComeFromTheLastSegmentAndNeverLeaveTheFolder) {
  // Query and fragment are cut before the last segment is taken. An empty segment, "." and ".."
  // fall back to a fixed name, and ":" and "|" are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.org/files/setup-9.1.deb?nocache=42#top", "setup-9.1.deb"},
      {"https://example.org/files/", "QuillaneUpdate"},
      {"https://example.org/files/..", "QuillaneUpdate"},
      {"https://example.org/files/.?x", "QuillaneUpdate"},
      {"https://example.org/a:b|c", "abc"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(DownloadNameOfURL(url), name) << url;

  const std::string folder = fFolder / "Updates";
  const std::string first = CreateDownloadFile(folder, "https://example.org/files/..");
  // Both URLs fall back to the same name, and the first call has already created that file, so the
  // second gets a numbered one.
  const std::string second = CreateDownloadFile(folder, "https://example.org/files/");
  EXPECT_EQ(first, folder + "/QuillaneUpdate");
  EXPECT_EQ(second, folder + "/QuillaneUpdate(1)");
  struct stat st {};
  ASSERT_EQ(::stat(second.c_str(), &st), 0);
  // The mask leaves only the permission bits: read and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DownloadThread, APacedBodyReportsAmountTotalAndSpeed) {
  const std::string body(3000000, 'x');
  for (const bool sendLength : {true, false}) {
    TTestHttpServer server([&](const THttpTestRequest&) {
      THttpTestReply reply;
      reply.Body = body;
      reply.SendLength = sendLength;
      // 20 chunks of 150,000 bytes, 150 ms apart, stretch the transfer to about three seconds, so
      // progress is reported along the way.
      reply.Chunks = 20;
      reply.PaceMs = 150;
      return reply;
    });
    const std::string file = CreateDownloadFile(fFolder.Path(), server.BaseUrl() + "/setup.bin");
    const TDownloadRun run = Download(server.BaseUrl() + "/setup.bin?nocache=42", file);
    ASSERT_EQ(run.State, TProgressThreadState::tfCompleted) << run.Message;
    EXPECT_EQ(ReadAll(file).size(), body.size());
    EXPECT_EQ(server.Requests().at(0).Target, "/setup.bin?nocache=42");
    ASSERT_FALSE(run.Texts.empty());
    const std::string& last = run.Texts.back();
    if (sendLength) {
      // 3,000,000 / 1024 is 2929.7, shown rounded as 2,930.
      EXPECT_NE(last.find(" of 2,930 KB downloaded ("), std::string::npos) << last;
      EXPECT_EQ(run.Percentages.back(), 100);
    } else {
      EXPECT_EQ(last.find(" of "), std::string::npos) << last;
      EXPECT_NE(last.find(" KB downloaded ("), std::string::npos) << last;
      // Without a length there is no total to divide by, so even the highest percentage stays 0.
      EXPECT_EQ(*std::max_element(run.Percentages.begin(), run.Percentages.end()), 0);
    }
    EXPECT_EQ(last.substr(last.size() - 6), " KB/s)");
  }
}

TEST_F(DownloadThread, ErrorPagesAreWrittenRefusalsFailAndCancelStops) {
  TTestHttpServer server([](const THttpTestRequest& aRequest) {
    THttpTestReply reply;
    if (aRequest.Target == "/missing") {
      reply.Status = 404;
      reply.Body = "<html>gone</html>";
    } else {
      // 40 chunks at 50 ms take about two seconds, which leaves time for the abort to land before
      // the body is complete.
      reply.Body = std::string(2000000, 'y');
      reply.Chunks = 40;
      reply.PaceMs = 50;
    }
    return reply;
  });
  const std::string page = fFolder / "page";
  EXPECT_EQ(Download(server.BaseUrl() + "/missing", page).State, TProgressThreadState::tfCompleted);
  EXPECT_EQ(ReadAll(page), "<html>gone</html>");

  // A port nothing listens on: the connection is refused.
  int port = 0;
  {
    // The server lives only for this block: it yields a port number that was just in use and is
    // closed again by the time of the download.
    TTestHttpServer closed([](const THttpTestRequest&) { return THttpTestReply{}; });
    port = closed.Port();
  }
  const TDownloadRun refused = Download("http://127.0.0.1:" + std::to_string(port) + "/x", fFolder / "refused");
  EXPECT_EQ(refused.State, TProgressThreadState::tfError);
  EXPECT_FALSE(refused.Message.empty());

  const TDownloadRun cancelled =
      Download(server.BaseUrl() + "/big", fFolder / "big", [](TDownloadThreadEx& aThread) { aThread.Abort(); });
  EXPECT_EQ(cancelled.State, TProgressThreadState::tfAbortedByUser);
}

TEST(DownloadProgress, TextsRoundAmountsAndPercentages) {
  // 1536 bytes are 1.5 KB and show as 2; a total of 0 leaves out the "of" part.
  EXPECT_EQ(TDownloadThreadEx::ProgressText(1536, 0, 0), "2 KB downloaded (0 KB/s)");
  EXPECT_EQ(TDownloadThreadEx::ProgressText(512, 3000000, 2048), "1 of 2,930 KB downloaded (2 KB/s)");
  // Halves go to the even neighbour here: 12.5 becomes 12 and 37.5 becomes 38, whereas the amount
  // of 0.5 KB above becomes 1.
  EXPECT_EQ(TDownloadThreadEx::ProgressPercentage(1, 8), 12);
  EXPECT_EQ(TDownloadThreadEx::ProgressPercentage(3, 8), 38);
  EXPECT_EQ(TDownloadThreadEx::ProgressPercentage(5, 0), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
