// MD5 digests of files (the program file's digest goes into crash reports and
// update requests).
#pragma once

#include <string>

namespace quillane {

// The MD5 of the whole file, read in blocks of 4096 bytes, as 32 lower-case
// hexadecimal digits; "" when the file is missing or cannot be read.
std::string Md5OfFile(const std::string& aFileName);

}  // namespace quillane
