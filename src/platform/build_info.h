// What the build records about the program: its version numbers and the
// moment it was built.
#pragma once

#include <cstdint>

namespace quillane {

struct TBuildVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Release = 0;
  uint32_t Build = 0;
};

TBuildVersion BuildVersion();
// Seconds since 1970-01-01 00:00 UTC at which the program was built, or 0
// when the build recorded no time (the program file's own time stands in).
int64_t BuildUnixTime();

}  // namespace quillane
