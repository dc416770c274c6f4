// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests of the
// HTTP layer and its users. Each request is answered by the test's handler on
// the server's thread, one connection at a time, and recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillane::testing {

struct THttpTestRequest {
  std::string Method;
  std::string Target;  // path and query
  // When a header is repeated, the last value wins.
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

struct THttpTestReply {
  // 200 and 404 get their own reason phrase; any other status is sent as "Server Error".
  int Status = 200;
  std::string Body;
  // Milliseconds to wait before answering (ended early when the server stops).
  int DelayMs = 0;
  // False: no Content-Length; the end of the connection ends the body.
  bool SendLength = true;
  // Above 1: the body goes in that many chunks, PaceMs apart.
  int Chunks = 1;
  // The pause comes before each chunk except the first, and has no effect with a single chunk.
  int PaceMs = 0;
};

// One thread, started by the constructor and joined by the destructor, accepts and answers
// connections. fLock guards fStopping and fRequests; the handler and the port are set before the
// thread starts and do not change afterwards. The handler runs without the lock, so it may call
// Requests or RequestCount, but data it shares with the test needs protection of its own.
class TTestHttpServer {
 public:
  using THandler = std::function<THttpTestReply(const THttpTestRequest&)>;

  explicit TTestHttpServer(THandler aHandler) : fHandler(std::move(aHandler)) {
    // Requests to the loopback server never go through a proxy.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reports below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Listening starts before the constructor returns, so a client may connect at once and wait in
    // the queue. Without a working socket no test could run, hence the abort.
    if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fListener, 16) != 0 || ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    fPort = ntohs(address.sin_port);
    // Started in the body and not in the initializer list, because the thread uses the lock and
    // the flag, which are declared after fThread and so are initialized later.
    fThread = std::thread([this] { Serve(); });
  }

  ~TTestHttpServer() {
    {
      // Setting the flag under the lock keeps a waiting reply from missing the notification
      // between its check and its sleep.
      std::lock_guard<std::mutex> guard(fLock);
      fStopping = true;
    }
    fStopped.notify_all();
    // The listener is closed only after the join, as the thread may still be polling it. A handler
    // that is running delays this until it returns.
    fThread.join();
    ::close(fListener);
  }

  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(fPort); }
  int Port() const { return fPort; }

  std::vector<THttpTestRequest> Requests() const {
    std::lock_guard<std::mutex> guard(fLock);
    // A copy, so the caller can look through it while further requests arrive.
    return fRequests;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fRequests.size();
  }

 private:
  bool Stopping() {
    std::lock_guard<std::mutex> guard(fLock);
    return fStopping;
  }

  void Serve() {
    while (!Stopping()) {
      pollfd p{fListener, POLLIN, 0};
      // The short timeout bounds how long an idle server takes to notice that it should stop.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int connection = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      Handle(connection);
      ::close(connection);
    }
  }

  // Reads until aDone says the bytes so far hold a whole request, the peer
  // closes, or nothing comes for a second.
  static bool ReadMore(int aConnection, std::string& aBytes) {
    pollfd p{aConnection, POLLIN, 0};
    // Each call makes at most one recv, so callers repeat it until they have enough. A timeout, a
    // closed connection and an error all give false.
    if (::poll(&p, 1, 1000) <= 0) return false;
    char buffer[8192];
    const ssize_t n = ::recv(aConnection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    aBytes.append(buffer, static_cast<size_t>(n));
    return true;
  }

  void Handle(int aConnection) {
    std::string bytes;
    size_t headerEnd;
    // The whole text is searched again after each read, since the blank line may be split between
    // two of them.
    while ((headerEnd = bytes.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore(aConnection, bytes)) return;
    THttpTestRequest request;
    const std::string head = bytes.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 10 - 3 - 1 = 6
    // characters between them.
    const size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    request.Method = requestLine.substr(0, s1);
    request.Target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    // lineEnd stands on the line break before the next header, and the + 2 steps over it. The head
    // was cut before the blank line, so the last header has no break after it and is read up to
    // the end of the head.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
      const size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(lineEnd + 2, (next == std::string::npos ? head.size() : next) - lineEnd - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Lower case makes the lookup of "content-length" work however the client spells it. The
        // cast is needed because tolower is undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        request.Headers[name] = line.substr(v);
      }
      lineEnd = next;
    }
    // A request without a Content-Length is taken to have no body.
    const size_t length = request.Headers.count("content-length") ? std::stoul(request.Headers["content-length"]) : 0;
    // The body begins four bytes after headerEnd, past the blank line. A request that stays
    // incomplete is dropped without being recorded or answered.
    while (bytes.size() < headerEnd + 4 + length)
      if (!ReadMore(aConnection, bytes)) return;
    request.Body = bytes.substr(headerEnd + 4, length);
    {
      // Recorded before the handler is called, so a test finds the request even when the answer is
      // late or the client has given up.
      std::lock_guard<std::mutex> guard(fLock);
      fRequests.push_back(request);
    }
    const THttpTestReply reply = fHandler(request);
    if (reply.DelayMs > 0) {
      // Waiting releases the lock, so tests can still read the requests and the destructor can set
      // the flag. When the server stops, the answer is sent at once, unlike the pause between
      // chunks, which then ends the reply early.
      std::unique_lock<std::mutex> guard(fLock);
      fStopped.wait_for(guard, std::chrono::milliseconds(reply.DelayMs), [this] { return fStopping; });
    }
    const std::string reason = reply.Status == 200 ? "OK" : reply.Status == 404 ? "Not Found" : "Server Error";
    const std::string lengthHeader =
        reply.SendLength ? "\r\nContent-Length: " + std::to_string(reply.Body.size()) : std::string();
    const std::string statusAndHeaders = "HTTP/1.1 " + std::to_string(reply.Status) + " " + reason +
                             "\r\nContent-Type: text/html" + lengthHeader + "\r\nConnection: close\r\n\r\n";
    if (!Send(aConnection, statusAndHeaders)) return;
    // The chunks are separate sends of a plain body, not HTTP's chunked encoding.
    const size_t chunks = static_cast<size_t>(reply.Chunks > 1 ? reply.Chunks : 1);
    // Rounded up so that nothing is left over: 10 bytes in 4 chunks go as 3, 3, 3 and 1. A short
    // body may need fewer, as 5 bytes in 4 chunks go as 2, 2 and 1. An empty body gives 0, but
    // then the loop does not run.
    const size_t chunk = (reply.Body.size() + chunks - 1) / chunks;
    for (size_t at = 0; at < reply.Body.size(); at += chunk) {
      if (at > 0 && reply.PaceMs > 0) {
        std::unique_lock<std::mutex> guard(fLock);
        if (fStopped.wait_for(guard, std::chrono::milliseconds(reply.PaceMs), [this] { return fStopping; })) return;
      }
      if (!Send(aConnection, reply.Body.substr(at, chunk))) return;
    }
  }

  static bool Send(int aConnection, const std::string& aBytes) {
    size_t done = 0;
    while (done < aBytes.size()) {
      // send may take only part of the bytes, so the loop goes on from where it stopped.
      // MSG_NOSIGNAL turns a connection closed by the client into an error, where SIGPIPE would
      // end the test program.
      const ssize_t n = ::send(aConnection, aBytes.data() + done, aBytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  THandler fHandler;
  int fListener = -1;
  int fPort = 0;
  std::thread fThread;
  // Mutable so that the const methods can lock it too.
  mutable std::mutex fLock;
  std::condition_variable fStopped;
  bool fStopping = false;
  std::vector<THttpTestRequest> fRequests;
};

// The value of a text field of a multipart form body ("" when absent), and
// the fields' names in the order they appear.
inline std::string MultipartField(const std::string& aBody, const std::string& aName) {
  const std::string key = "name=\"" + aName + "\"";
  const size_t at = aBody.find(key);
  if (at == std::string::npos) return std::string();
  const size_t start = aBody.find("\r\n\r\n", at);
  if (start == std::string::npos) return std::string();
  // The value runs to the line break and two hyphens that open the next boundary: in name="a", a
  // blank line, hello and then the boundary, it is "hello". If no boundary follows, the rest of
  // the body is returned.
  const size_t end = aBody.find("\r\n--", start + 4);
  return aBody.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
}

inline std::vector<std::string> MultipartNames(const std::string& aBody) {
  std::vector<std::string> names;
  for (size_t at = aBody.find("name=\""); at != std::string::npos; at = aBody.find("name=\"", at + 1)) {
    // The opening name=" is six characters long, so the name starts at at + 6 and ends before the
    // next quote.
    const size_t end = aBody.find('"', at + 6);
    names.push_back(aBody.substr(at + 6, end - at - 6));
  }
  return names;
}

}  // namespace quillane::testing
