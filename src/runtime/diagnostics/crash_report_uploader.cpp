#include "runtime/diagnostics/crash_report_uploader.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/crash_report.h"
#include "runtime/services/system_utils.h"
#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

namespace fs = std::filesystem;

void ExceptionUploaderStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&ExceptionUploaderStep, 9);
      break;
    case TInitializerEvent::ieInitialize:
      TExceptionUploader::Instance();
      break;
    case TInitializerEvent::ieFinalize:
      TExceptionUploader::FreeInstance();
      break;
  }
}
const TUnitRegistration gExceptionUploaderRegistration(&ExceptionUploaderStep);

// The report files of the folder (top level only), in the order the file
// system lists them.
std::vector<std::string> ListReports(const std::string& aFolder) {
  std::vector<std::string> reports;
  std::error_code ec;
  if (aFolder.empty() || !fs::is_directory(aFolder, ec)) return reports;
  for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && SameText(it->path().extension().string(), ".dat"))
      reports.push_back(it->path().string());
  }
  return reports;
}

std::string MarkerName(const std::string& aReportName) {
  return fs::path(aReportName).replace_extension(".prd").string();
}

THttpClient NewClient() {
  THttpClient client;
  client.SetUserAgent(kErrorEndpointUserAgent);
  return client;
}

}  // namespace

// Nothing calls the uploader: it starts through the unit initializer alone.
// The build names this symbol as undefined for every program that links the
// runtime, so that the module (and its registration) is always linked in.
extern "C" void QuillaneLinkCrashReportUploader() {}

std::string ErrorEndpointUrl() {
  const char* overridden = std::getenv("QUILLANE_ERROR_ENDPOINT_HOST");
  std::string host = overridden != nullptr && *overridden != '\0' ? overridden : kErrorEndpointHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + kErrorEndpointPath;
}

TExceptionUploaderInstance::TExceptionUploaderInstance()
    : TThreadEx(false), fWaitSignal(std::make_unique<TEvent>(false, false)) {
  // The object is complete here (the class is final): the body may start.
  AfterConstruction();
}

TExceptionUploaderInstance::~TExceptionUploaderInstance() { Terminate(); }

void TExceptionUploaderInstance::Terminating() {
  fWaitSignal->SetEvent();
  if (CurrentThreadId() != ThreadId()) WaitFor(INFINITE);
}

TExceptionUploaderInstance::TAnswer TExceptionUploaderInstance::OfferReport(int32_t aSize) {
  try {
    const std::string url = ErrorEndpointUrl() +
                            SafeFormat("?app=%s&ver=%s&size=%d", {UrlEncodeParam(TSystemUtils::AppName()),
                                                                    UrlEncodeParam(TSystemUtils::AppVersion()), aSize});
    const std::string reply = NewClient().Get(url).Body;
    if (reply == "Accept") return TAnswer::aAccepting;
    if (reply == "Discard") return TAnswer::aDiscard;
  } catch (...) {
    // No answer is the same as an unexpected one.
  }
  return TAnswer::aStop;
}

std::string TExceptionUploaderInstance::UploadReport(const std::string& aText) {
  try {
    return NewClient()
        .PostMultipart(ErrorEndpointUrl(),
                       {{"app", TSystemUtils::AppName()}, {"ver", TSystemUtils::AppVersion()}, {"data", aText}})
        .Body;
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  }
}

void TExceptionUploaderInstance::WriteMarker(const std::string& aReportName, const std::string& aText) {
  try {
    TStringList marker;
    marker.Add(aText);
    marker.SaveToFile(MarkerName(aReportName), TTextEncoding::Ansi);
  } catch (...) {
    // The report is offered again at the next scan.
  }
}

void TExceptionUploaderInstance::Execute() {
  const std::string folder = CrashReportFolder();
  int32_t uploads = 0;
  TAnswer state = TAnswer::aNotAsked;
  while (!IsTerminated() && uploads < kMaxUploads && state != TAnswer::aStop) {
    for (const std::string& report : ListReports(folder)) {
      if (IsTerminated() || uploads >= kMaxUploads) break;
      std::error_code ec;
      if (fs::exists(MarkerName(report), ec)) continue;
      TStringList lines;
      try {
        lines.LoadFromFile(report);
      } catch (...) {
        // One unreadable report must not end the uploads: it is skipped (and
        // tried again at the next scan).
        continue;
      }
      if (lines.Count() > kMaxReportLines) {
        WriteMarker(report, "Ignored - Too Large");
        continue;
      }
      // Every line followed by CR LF; its size counts UTF-16 units.
      const std::string text = lines.Text();
      if (state == TAnswer::aNotAsked || state == TAnswer::aAccepting)
        state = OfferReport(static_cast<int32_t>(Utf16Length(text)));
      if (state == TAnswer::aAccepting) {
        ++uploads;
        WriteMarker(report, UploadReport(text));
      } else if (state == TAnswer::aDiscard) {
        WriteMarker(report, "Ignored");
      } else {
        break;
      }
    }
    ++fScansCompleted;
    fWaitSignal->WaitFor(kScanInterval);
  }
}

}  // namespace quillane
