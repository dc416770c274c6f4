// A small HTTP client in place of the platform's: GET and multipart POST with
// a user agent, time limits and a progress callback, and the encoding of URL
// parameter values. Callers see this layer only, never the library beneath.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

// A request that did not complete: no connection, a time limit passed, the
// transfer was aborted, or the server answered with an error status.
QUILLANE_EXCEPTION(EHttpError, Exception);
// The server answered with a status of 400 or more; the message is the
// reply's status line ("HTTP/1.1 404 Not Found").
class EHttpProtocolError : public EHttpError {
 public:
  EHttpProtocolError(std::string aMessage, int32_t aStatusCode, std::string aBody)
      : EHttpError(std::move(aMessage)), fStatusCode(aStatusCode), fBody(std::move(aBody)) {}
  const char* ClassName() const noexcept override { return "EHttpProtocolError"; }
  static constexpr const char* StaticClassName() { return "EHttpProtocolError"; }
  int32_t StatusCode() const { return fStatusCode; }
  const std::string& Body() const { return fBody; }

 private:
  int32_t fStatusCode = 0;
  std::string fBody;
};

struct THttpResponse {
  int32_t StatusCode = 0;
  std::string Body;
};

// One text field of a multipart form.
struct THttpFormField {
  std::string Name;
  std::string Value;
};

// Bytes moved so far and expected (0 when unknown). Returning false aborts the
// transfer, which then raises EHttpError.
using THttpProgressEvent =
    std::function<bool(int64_t aDownloaded, int64_t aDownloadTotal, int64_t aUploaded, int64_t aUploadTotal)>;

class THttpClient {
 public:
  THttpClient() = default;

  void SetUserAgent(std::string aValue) { fUserAgent = std::move(aValue); }
  // Milliseconds allowed to connect, and for the whole request; 0 means no limit.
  void SetConnectTimeout(uint32_t aMilliseconds) { fConnectTimeout = aMilliseconds; }
  void SetTimeout(uint32_t aMilliseconds) { fTimeout = aMilliseconds; }
  void SetOnProgress(THttpProgressEvent aEvent) { fOnProgress = std::move(aEvent); }

  // The reply to a GET of aUrl. Redirects are followed. Raises EHttpError,
  // or EHttpProtocolError for a status of 400 or more.
  THttpResponse Get(const std::string& aUrl) const;
  // GETs aUrl into the file aFileName (created with mode 0600 when missing,
  // emptied otherwise; a symbolic link is refused), writing the body as it
  // arrives whatever the status; the status is the answer. Raises EHttpError
  // for connection errors, time limits and aborts, and when the file cannot
  // be written.
  int32_t GetToFile(const std::string& aUrl, const std::string& aFileName) const;
  // The reply to a POST of a multipart form with the text fields, in order.
  THttpResponse PostMultipart(const std::string& aUrl, const std::vector<THttpFormField>& aFields) const;

 private:
  std::string fUserAgent;
  uint32_t fConnectTimeout = 30000;
  uint32_t fTimeout = 120000;
  THttpProgressEvent fOnProgress;
};

// A URL parameter value: letters, digits and "-._~" stay, every other byte of
// the UTF-8 text becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncodeParam(std::string_view aValue);

}  // namespace quillane
