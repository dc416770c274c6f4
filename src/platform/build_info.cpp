#include "platform/build_info.h"

// The build system defines these for this file alone, so that a new version
// number recompiles nothing else. The build time is left to the program file's
// own time unless a build defines it.
#ifndef QUILLANE_VERSION_MAJOR
#define QUILLANE_VERSION_MAJOR 9
#endif
#ifndef QUILLANE_VERSION_MINOR
#define QUILLANE_VERSION_MINOR 0
#endif
#ifndef QUILLANE_VERSION_RELEASE
#define QUILLANE_VERSION_RELEASE 0
#endif
#ifndef QUILLANE_VERSION_BUILD
#define QUILLANE_VERSION_BUILD 0
#endif
#ifndef QUILLANE_BUILD_UNIX_TIME
#define QUILLANE_BUILD_UNIX_TIME 0
#endif

namespace quillane {

TBuildVersion BuildVersion() {
  TBuildVersion v;
  v.Major = QUILLANE_VERSION_MAJOR;
  v.Minor = QUILLANE_VERSION_MINOR;
  v.Release = QUILLANE_VERSION_RELEASE;
  v.Build = QUILLANE_VERSION_BUILD;
  return v;
}

int64_t BuildUnixTime() { return static_cast<int64_t>(QUILLANE_BUILD_UNIX_TIME); }

}  // namespace quillane

#undef QUILLANE_VERSION_MAJOR
#undef QUILLANE_VERSION_MINOR
#undef QUILLANE_VERSION_RELEASE
#undef QUILLANE_VERSION_BUILD
#undef QUILLANE_BUILD_UNIX_TIME
