// Reading back the crash reports a test made: each test points the user's data
// folder at a temporary folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "runtime/diagnostics/crash_report.h"
#include "runtime/diagnostics/exception_handler.h"

namespace quillane::testing {

class TCrashReportFolder {
 public:
  TCrashReportFolder() {
    ::setenv("XDG_DATA_HOME", fDir.Path().c_str(), 1);
    // A build of today, so that the reports are written.
    TExceptionHandler::SetBuildDate(TExceptionHandler::StartTime());
  }
  std::string Folder() const { return fDir.Path() + "/Orvanta/Errors/"; }

  // The report files, oldest name first.
  std::vector<std::string> Reports() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Folder(), ec))
      if (e.path().extension() == ".dat") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The text of a report through iconv, split at CR LF.
  static std::vector<std::string> Lines(const std::string& aReport) {
    const std::string command = "iconv -f UTF-16 -t UTF-8 '" + aReport + "'";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0) << "iconv failed on " << aReport;
    }
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
    return lines;
  }

  std::vector<std::string> OnlyReportLines() const {
    const auto reports = Reports();
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? std::vector<std::string>{} : Lines(reports.back());
  }

 private:
  TTempDir fDir;
};

// A line pattern: "#" stands for one decimal digit, "%" for one upper-case
// hexadecimal digit, "*" for any run of characters; the rest is literal.
inline bool WildMatch(const std::string& aText, const std::string& aPattern, size_t t = 0, size_t p = 0) {
  for (; p < aPattern.size(); ++p, ++t) {
    const char c = aPattern[p];
    if (c == '*') {
      for (size_t k = t; k <= aText.size(); ++k)
        if (WildMatch(aText, aPattern, k, p + 1)) return true;
      return false;
    }
    if (t >= aText.size()) return false;
    const char x = aText[t];
    if (c == '#' ? !(x >= '0' && x <= '9')
                 : c == '%' ? !((x >= '0' && x <= '9') || (x >= 'A' && x <= 'F')) : x != c)
      return false;
  }
  return t == aText.size();
}

constexpr const char* kDatePattern = "####-##-## ##:##:##";
constexpr const char* kTimePattern = "####-##-## ##:##:##:###";

inline bool HasLine(const std::vector<std::string>& aLines, const std::string& aLine) {
  return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
}

inline bool HasLineStarting(const std::vector<std::string>& aLines, const std::string& aPrefix) {
  return std::any_of(aLines.begin(), aLines.end(), [&](const std::string& l) { return l.rfind(aPrefix, 0) == 0; });
}

}  // namespace quillane::testing
