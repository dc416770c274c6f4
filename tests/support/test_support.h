// Helpers shared by the tests that check our output with outside tools.
#pragma once

#include <cstdio>
#include <string>

#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"

namespace quillane::testing_support {

// Runs a shell command and returns what it wrote to standard output; a
// failing command adds "exit status N" on a line of its own.
inline std::string RunCommand(const std::string& aCommand) {
  std::string output;
  if (FILE* pipe = ::popen(aCommand.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) output += "\nexit status " + std::to_string(status);
  }
  return output;
}

// RunCommand's output without its trailing line breaks.
inline std::string RunCommandTrimmed(const std::string& aCommand) {
  std::string output = RunCommand(aCommand);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// The bytes of one table of an sfnt file, found through its table directory
// ("" when the font has no such table).
inline std::string SfntTableOf(const std::string& aFontFile, const TTag& aTag) {
  TFileStream file(aFontFile, fmOpenRead);
  file.SetPosition(4);
  const uint16_t numTables = ReadUInt16BE(file);
  for (uint16_t i = 0; i < numTables; ++i) {
    file.SetPosition(12 + int64_t{16} * i);
    const TTag tag = ReadTag(file);
    ReadUInt32BE(file);  // checksum
    const uint32_t offset = ReadUInt32BE(file);
    const uint32_t length = ReadUInt32BE(file);
    if (!(tag == aTag)) continue;
    std::string bytes(length, '\0');
    file.SetPosition(offset);
    file.ReadBuffer(bytes.data(), length);
    return bytes;
  }
  return {};
}

}  // namespace quillane::testing_support
