/*
 * Makes blocking HTTP requests with libcurl: GET into memory or a file, and multipart POST. Each
 * request has its own TTransfer and curl handle; NewHandle connects the two, and the callbacks
 * fill the transfer while curl runs. PerformTransfer turns a failed transfer into EHttpError, and
 * Perform also raises EHttpProtocolError for a status of 400 or more. UrlEncodeParam stands apart
 * and prepares text for use in an address.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace quillane {

namespace {

// If the start fails, the exception leaves the once flag unset, so the next request tries again.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw EHttpError("The HTTP library cannot start");
  });
}

// What the callbacks and the request share. Curl holds its address, so it must stay in place until
// the transfer is over.
struct TTransfer {
  std::string body;
  std::string statusLine;
  const THttpProgressEvent* onProgress = nullptr;
  bool aborted = false;
  // Set: the body goes to this file as it arrives.
  int file = -1;
  bool writeFailed = false;
};

// Curl takes any result other than the size it passed as an error. The body is appended to memory
// unless a file is set.
size_t WriteBody(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto* t = static_cast<TTransfer*>(aUser);
  const size_t count = aSize * aCount;
  if (t->file < 0) {
    t->body.append(aData, count);
    return count;
  }
  size_t written = 0;
  // A write may take only part of the data, so the loop goes on from where it stopped.
  while (written < count) {
    const ssize_t n = ::write(t->file, aData + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      t->writeFailed = true;
      return 0;  // stops the transfer
    }
    written += static_cast<size_t>(n);
  }
  return count;
}

// Curl passes one header line at a time, without a terminating zero, so the length has to come
// from the two sizes. The line kept, such as "HTTP/1.1 404 Not Found", becomes the message of the
// protocol error.
size_t ReadHeader(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto* t = static_cast<TTransfer*>(aUser);
  std::string line(aData, aSize * aCount);
  // The last status line wins: redirects and interim replies come first.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    t->statusLine = line;
  }
  return aSize * aCount;
}

int Progress(void* aUser, curl_off_t aDownTotal, curl_off_t aDown, curl_off_t aUpTotal, curl_off_t aUp) {
  auto* t = static_cast<TTransfer*>(aUser);
  bool goOn = true;
  try {
    // The event gets the bytes done before the total in each direction, the reverse of curl's
    // order.
    goOn = (*t->onProgress)(aDown, aDownTotal, aUp, aUpTotal);
  } catch (...) {
    // An exception must not cross the library; it aborts the transfer.
    goOn = false;
  }
  // Lets PerformTransfer report an abort instead of curl's general callback error.
  if (!goOn) t->aborted = true;
  return goOn ? 0 : 1;
}

struct TCurlDeleter {
  void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};
struct TMimeDeleter {
  void operator()(curl_mime* aMime) const { curl_mime_free(aMime); }
};
struct TListDeleter {
  void operator()(curl_slist* aList) const { curl_slist_free_all(aList); }
};

using TCurl = std::unique_ptr<CURL, TCurlDeleter>;

// The handle keeps pointers to aTransfer, so the caller must declare the transfer first and let
// the handle go before it.
TCurl NewHandle(const std::string& aUrl, const std::string& aUserAgent, uint32_t aConnectTimeout,
                uint32_t aTimeout, TTransfer& aTransfer) {
  GlobalInit();
  TCurl handle(curl_easy_init());
  if (!handle) throw EHttpError("The HTTP library cannot make a request");
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, aUrl.c_str());
  // Worker threads make requests: no signals for time limits.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // The second list below holds for redirects, so a server cannot send the request on to a "file:"
  // address.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!aUserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, aUserAgent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(aConnectTimeout));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(aTimeout));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &aTransfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &aTransfer);
  // Curl reports no progress unless told to. Progress calls the event without testing it, which
  // holds because it is installed only when one is set.
  if (aTransfer.onProgress != nullptr && *aTransfer.onProgress) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &aTransfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  return handle;
}

// Runs the transfer: the status, or EHttpError.
long PerformTransfer(CURL* aHandle, TTransfer& aTransfer, const std::string& aFileName = {}) {
  // Filled with zeros, so that an empty text afterwards means curl gave no detail and the general
  // text for the code is used.
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(aHandle, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode rc = curl_easy_perform(aHandle);
  // Checked before the curl code, which would say only that the write callback failed and not name
  // the file.
  if (aTransfer.writeFailed) throw EHttpError("Cannot write the file " + aFileName);
  if (rc != CURLE_OK) {
    if (aTransfer.aborted) throw EHttpError("The transfer was aborted");
    throw EHttpError(errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
  }
  long status = 0;
  curl_easy_getinfo(aHandle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A 404 raises an exception that carries the status line, the code and the body the server sent.
// Without a status line the message is built from the number, as in "HTTP error 404".
THttpResponse Perform(CURL* aHandle, TTransfer& aTransfer) {
  const long status = PerformTransfer(aHandle, aTransfer);
  THttpResponse response;
  response.StatusCode = static_cast<int32_t>(status);
  response.Body = std::move(aTransfer.body);
  if (status >= 400) {
    std::string message = aTransfer.statusLine.empty() ? "HTTP error " + std::to_string(status) : aTransfer.statusLine;
    throw EHttpProtocolError(std::move(message), response.StatusCode, std::move(response.Body));
  }
  return response;
}

}  // namespace

THttpResponse THttpClient::Get(const std::string& aUrl) const {
  TTransfer transfer;
  transfer.onProgress = &fOnProgress;
  TCurl handle = NewHandle(aUrl, fUserAgent, fConnectTimeout, fTimeout, transfer);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
  return Perform(handle.get(), transfer);
}

// An HTTP error status raises nothing here: a 404 is returned as 404 and the server's error page
// is in the file, so the caller must check the result.
int32_t THttpClient::GetToFile(const std::string& aUrl, const std::string& aFileName) const {
  TTransfer transfer;
  transfer.onProgress = &fOnProgress;
  // An existing file is emptied before the request starts. A symbolic link as the last part of the
  // path makes the open fail, and a new file is readable and writable by its owner only.
  transfer.file = ::open(aFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (transfer.file < 0) throw EHttpError("Cannot write the file " + aFileName);
  // Closes the file on every way out, exceptions included. It is declared before the handle, so
  // the handle is gone by then.
  struct TClose {
    int File;
    ~TClose() { ::close(File); }
  } close{transfer.file};
  TCurl handle = NewHandle(aUrl, fUserAgent, fConnectTimeout, fTimeout, transfer);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
  return static_cast<int32_t>(PerformTransfer(handle.get(), transfer, aFileName));
}

THttpResponse THttpClient::PostMultipart(const std::string& aUrl, const std::vector<THttpFormField>& aFields) const {
  // Declared before the handle, so that they outlive it.
  std::unique_ptr<curl_mime, TMimeDeleter> mime;
  std::unique_ptr<curl_slist, TListDeleter> headers;
  TTransfer transfer;
  transfer.onProgress = &fOnProgress;
  TCurl handle = NewHandle(aUrl, fUserAgent, fConnectTimeout, fTimeout, transfer);
  // The form is made for this handle and must not be freed while the handle may still use it.
  mime.reset(curl_mime_init(handle.get()));
  if (!mime) throw EHttpError("The HTTP library cannot make a form");
  for (const THttpFormField& field : aFields) {
    // Each value is passed with its length, so it may hold zero bytes. Any failed step gives up
    // the whole form rather than send it incomplete.
    curl_mimepart* part = curl_mime_addpart(mime.get());
    if (part == nullptr || curl_mime_name(part, field.Name.c_str()) != CURLE_OK ||
        curl_mime_data(part, field.Value.data(), field.Value.size()) != CURLE_OK ||
        curl_mime_type(part, "text/plain; charset=utf-8") != CURLE_OK)
      throw EHttpError("The HTTP library cannot make a form");
  }
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, mime.get());
  // The whole form goes at once, without waiting for a "100 Continue".
  headers.reset(curl_slist_append(nullptr, "Expect:"));
  // An entry with nothing after the colon makes curl leave that header out.
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  return Perform(handle.get(), transfer);
}

// Works on bytes, so a character of several UTF-8 bytes gives several escapes: "é" becomes
// "%C3%A9". A space becomes "%20", not "+".
std::string UrlEncodeParam(std::string_view aValue) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(aValue.size() * 3);
  for (const char c : aValue) {
    // A plain char may be negative, and shifting it would index outside kHex.
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High half first: "/" is 0x2F, so the digits are kHex[2] and kHex[15], giving "%2F".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

}  // namespace quillane
