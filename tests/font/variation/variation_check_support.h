// Runs tests/support/variation_check.py (fontTools) with a JSON request.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane::variation_check {

inline std::string ScriptPath() { return std::string(QUILLANE_SOURCE_DIR) + "/tests/support/variation_check.py"; }

// Indexes Memory() from byte 0 up to Size(), so an empty stream gives an empty string.
inline std::string Hex(TMemoryStream& aStream) {
  static const char* digits = "0123456789abcdef";
  std::string result;
  for (int64_t i = 0; i < aStream.Size(); ++i) {
    const uint8_t b = aStream.Memory()[i];
    // The high four bits come first: 0x3F gives 3, then 15, written as "3f".
    result += digits[b >> 4];
    result += digits[b & 15];
  }
  return result;
}

// The script's answer to one command; a failing script fails the parse.
inline nlohmann::json Ask(const std::string& aCommand, const nlohmann::json& aRequest) {
  namespace fs = std::filesystem;
  // The name varies only with the command, so calls with the same command share one path and must
  // not overlap.
  const fs::path file = fs::path(::testing::TempDir()) / ("variation_check_" + aCommand + ".json");
  const std::string text = aRequest.dump();
  SaveToFileAtomically(file.string(), text.data(), text.size());
  const std::string output =
      testing_support::RunCommand("/usr/bin/python3 " + ScriptPath() + " " + aCommand + " < " + file.string());
  // With an error code remove() doesn't throw, and removing before the parse leaves no file behind
  // when parsing throws.
  std::error_code ignored;
  fs::remove(file, ignored);
  return nlohmann::json::parse(output);
}

}  // namespace quillane::variation_check
