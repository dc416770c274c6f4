/*
 * Runs THttpClient against test servers whose handlers choose a reply from the request, then
 * compares what the client returned with what the server recorded. A 404 surfaces in two ways: Get
 * raises EHttpProtocolError carrying the status and body, while GetToFile returns the status and
 * stores the body in the file. Time-outs, aborted transfers, refused connections and unsupported
 * schemes raise EHttpError. The last test covers UrlEncodeParam and needs no server.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_dir.h"
#include "test_http_server.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::THttpTestReply;
using testing::THttpTestRequest;
using testing::TTempDir;
using testing::TTestHttpServer;

// Reads in binary mode so that the bytes stay unchanged. A file that cannot be opened gives an
// empty string, not an error, so compare the result with text that is not empty.
std::string ReadFileText(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(THttpClient, GetSendsTheUserAgentAndReturnsTheBody) {
  TTestHttpServer server([](const THttpTestRequest& r) {
    if (r.Target == "/missing") return THttpTestReply{404, "no such page"};
    return THttpTestReply{200, "Accept"};
  });
  THttpClient client;
  client.SetUserAgent("Mozilla/5.0 (compatible; Orvanta)");
  const THttpResponse reply = client.Get(server.BaseUrl() + "/error.php?app=Quillane&size=12");
  EXPECT_EQ(reply.StatusCode, 200);
  EXPECT_EQ(reply.Body, "Accept");
  const auto requests = server.Requests();
  // ASSERT, not EXPECT: it leaves the test before requests[0] would be read from an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, "/error.php?app=Quillane&size=12");
  EXPECT_EQ(requests[0].Headers.at("user-agent"), "Mozilla/5.0 (compatible; Orvanta)");

  try {
    client.Get(server.BaseUrl() + "/missing");
    // Reached only when Get returns normally. The try block is used instead of EXPECT_THROW
    // because the exception's message, status and body are checked too.
    ADD_FAILURE() << "no exception";
  } catch (const EHttpProtocolError& e) {
    EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(e.StatusCode(), 404);
    EXPECT_EQ(e.Body(), "no such page");
  }
}

TEST(THttpClient, PostsTheFormFieldsInOrder) {
  TTestHttpServer server([](const THttpTestRequest&) { return THttpTestReply{200, "Thanks"}; });
  // Large enough that a client would otherwise ask for "100 Continue".
  const std::string data = "line 1\r\n" + std::string(5000, 'x') + "\r\n\xC3\xA9\r\n";
  // The data field is 8 + 5000 + 6 = 5014 bytes. It ends in a line break of its own, which must
  // survive next to the one that multipart puts before a boundary, and it holds a two-byte UTF-8
  // character.
  const THttpResponse reply = THttpClient().PostMultipart(server.BaseUrl() + "/error.php",
                                                          {{"app", "Quillane"}, {"ver", "9.0.0.0"}, {"data", data}});
  EXPECT_EQ(reply.Body, "Thanks");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  // rfind with position 0 tests only the start of the string, so a result of 0 means "begins
  // with". The boundary after the prefix is left open.
  EXPECT_EQ(requests[0].Headers.at("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(requests[0].Headers.count("expect"), 0u);
  EXPECT_EQ(testing::MultipartNames(requests[0].Body), (std::vector<std::string>{"app", "ver", "data"}));
  EXPECT_EQ(testing::MultipartField(requests[0].Body, "app"), "Quillane");
  EXPECT_EQ(testing::MultipartField(requests[0].Body, "ver"), "9.0.0.0");
  EXPECT_EQ(testing::MultipartField(requests[0].Body, "data"), data);
}

TEST(THttpClient, FailuresRaise) {
  THttpClient client;
  {
    // The server answers one connection at a time: the slow one gets its own.
    // Its reply would come after a minute; the 300 ms time-out must end the
    // request long before, with room for a busy machine.
    TTestHttpServer slow([](const THttpTestRequest&) { return THttpTestReply{200, "late", 60000}; });
    client.SetTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.Get(slow.BaseUrl() + "/slow"), EHttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }

  // The progress callback may abort a transfer.
  TTestHttpServer server([](const THttpTestRequest&) { return THttpTestReply{200, std::string(200000, 'z')}; });
  // Settings stay on the client, so the 300 ms from above must be raised, or a time-out could end
  // the transfer before the callback does.
  client.SetTimeout(10000);
  int calls = 0;
  // Returning true continues and false aborts: the first call gives 1 < 2, the second 2 < 2, so
  // the transfer stops at the second call.
  client.SetOnProgress([&](int64_t, int64_t, int64_t, int64_t) { return ++calls < 2; });
  try {
    client.Get(server.BaseUrl() + "/big");
    ADD_FAILURE() << "no exception";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Message(), "The transfer was aborted");
  }
  EXPECT_GE(calls, 2);

  // Nobody listens on a closed port; other schemes are refused.
  int closedPort = 0;
  {
    TTestHttpServer gone([](const THttpTestRequest&) { return THttpTestReply{}; });
    // The port must be read while the server lives; leaving the block destroys the server, and the
    // number then names a port without a listener.
    closedPort = gone.Port();
  }
  EXPECT_THROW(THttpClient().Get("http://127.0.0.1:" + std::to_string(closedPort) + "/"), EHttpError);
  EXPECT_THROW(THttpClient().Get("ftp://127.0.0.1/"), EHttpError);
}

TEST(THttpClient, GetToFileWritesAnyBodyIntoAPrivateFile) {
  // The target alone decides the reply: "/missing" gives 404 and "gone", any other target 200 and
  // ten digits, and only "/nolength" leaves out the length.
  TTestHttpServer server([](const THttpTestRequest& r) {
    THttpTestReply reply{r.Target == "/missing" ? 404 : 200, r.Target == "/missing" ? "gone" : "0123456789"};
    reply.SendLength = r.Target != "/nolength";
    reply.Chunks = 5;
    return reply;
  });
  TTempDir folder;
  const std::string file = folder / "body";
  THttpClient client;
  EXPECT_EQ(client.GetToFile(server.BaseUrl() + "/missing", file), 404);
  EXPECT_EQ(ReadFileText(file), "gone");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An existing file is emptied first; a body without a length ends with
  // the connection.
  EXPECT_EQ(client.GetToFile(server.BaseUrl() + "/nolength", file), 200);
  // Had the new body been appended, the text would be "gone0123456789".
  EXPECT_EQ(ReadFileText(file), "0123456789");
  // A symbolic link is not followed.
  const std::string link = folder / "link";
  // The link points to an existing file that was just written, so the error below comes from the
  // link itself and not from a missing target.
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_THROW(client.GetToFile(server.BaseUrl() + "/x", link), EHttpError);
  EXPECT_EQ(ReadFileText(file), "0123456789");
}

TEST(UrlEncodeParam, EncodesEverythingButUnreservedCharacters) {
  struct {
    const char* in;
    const char* out;
  } const cases[] = {
      {"Quillane", "Quillane"},
      {"9.0.0.1", "9.0.0.1"},
      {"a b&c=d/e?f", "a%20b%26c%3Dd%2Fe%3Ff"},
      {"-._~+%", "-._~%2B%25"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  // A space becomes %20, never a plus sign, and a literal plus becomes %2B. Bytes outside ASCII
  // are encoded one by one with upper-case hex digits. The input is printed on failure to show
  // which case it was.
  for (const auto& c : cases) EXPECT_EQ(UrlEncodeParam(c.in), c.out) << c.in;
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
