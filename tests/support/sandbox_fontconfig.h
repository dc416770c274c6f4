// A fontconfig configuration of the test's own: only the sandbox's fonts
// folder ($XDG_DATA_HOME/fonts) and a cache in $XDG_CACHE_HOME/fontconfig,
// named plainly, so that no test reads the machine's fonts or writes the
// machine's or the user's cache (root would write /var/cache/fontconfig under
// the default configuration). Every test that reaches fontconfig calls it
// first; calling it again changes nothing.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillane::testing {

inline std::string UseSandboxFontconfig() {
  const char* data = ::getenv("XDG_DATA_HOME");
  const char* cache = ::getenv("XDG_CACHE_HOME");
  if (data == nullptr || cache == nullptr) return std::string();
  const std::string fonts = std::string(data) + "/fonts";
  const std::string cacheDir = std::string(cache) + "/fontconfig";
  const std::string conf = std::string(cache) + "/fonts.conf";
  std::filesystem::create_directories(fonts);
  std::filesystem::create_directories(cacheDir);
  if (!std::filesystem::exists(conf)) {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << fonts << "</dir>\n  <cachedir>" << cacheDir << "</cachedir>\n</fontconfig>\n";
  }
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  return conf;
}

}  // namespace quillane::testing
