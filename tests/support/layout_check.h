// Runs tests/support/layout_check.py: our GSUB/GPOS/GDEF bytes in a font of
// box glyphs, checked by ots-sanitize, shaped by hb-shape and decompiled by
// fontTools' ttx. See the script for what comes back.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane::testing_support {

// A point of a quadratic contour in font units.
struct TLayoutCheckPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool On = true;
};

struct TLayoutCheckRequest {
  std::vector<std::string> fGlyphs;
  std::vector<int32_t> fAdvances;
  int32_t fUnitsPerEm = 1000;
  // The closed contours of a glyph; glyphs not named here are boxes.
  std::map<std::string, std::vector<std::vector<TLayoutCheckPoint>>> fOutlines;
  // Asks for the kerning pairs fontTools expands from the font's GPOS.
  bool fPairs = false;
  std::map<uint32_t, std::string> fCmap;
  std::map<std::string, std::vector<uint8_t>> fTables;
  // Text and hb-shape feature list ("kern", "-kern"); name the features so
  // a default cannot make a check pass.
  std::vector<std::pair<std::string, std::string>> fShapes;
  // Further hb-shape options of the shape at the same index
  // ("--script=cyrl --language=sr"); shapes past its end have none.
  std::vector<std::string> fShapeOptions;
  // Shapes also show the offsets of moved glyphs (name=advance@dx,dy).
  bool fOffsets = false;
  // A font file to start from instead of the box font: only fTables are
  // replaced, and fGlyphs, fAdvances and fCmap are not used.
  std::string fBaseFont;
  // Gives the box font an fvar axis wght 100/400/900.
  bool fFvar = false;
};

inline std::string LayoutCheckJson(const TLayoutCheckRequest& aRequest) {
  auto quoted = [](const std::string& aText) {
    std::string out = "\"";
    for (char c : aText) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  std::string json = "{";
  if (!aRequest.fBaseFont.empty()) json += "\"font\": " + quoted(aRequest.fBaseFont) + ", ";
  if (aRequest.fFvar) json += "\"fvar\": true, ";
  json += "\"glyphs\": [";
  for (size_t i = 0; i < aRequest.fGlyphs.size(); ++i) json += (i ? ", " : "") + quoted(aRequest.fGlyphs[i]);
  json += "], \"advances\": [";
  for (size_t i = 0; i < aRequest.fAdvances.size(); ++i)
    json += (i ? ", " : "") + std::to_string(aRequest.fAdvances[i]);
  json += "], \"unitsPerEm\": " + std::to_string(aRequest.fUnitsPerEm);
  json += std::string(", \"offsets\": ") + (aRequest.fOffsets ? "true" : "false");
  json += std::string(", \"pairs\": ") + (aRequest.fPairs ? "true" : "false") + ", \"outlines\": {";
  bool first = true;
  for (const auto& [name, contours] : aRequest.fOutlines) {
    json += (first ? "" : ", ") + quoted(name) + ": [";
    for (size_t c = 0; c < contours.size(); ++c) {
      json += c ? ", [" : "[";
      for (size_t i = 0; i < contours[c].size(); ++i) {
        const TLayoutCheckPoint& p = contours[c][i];
        json += (i ? ", [" : "[") + std::to_string(p.X) + ", " + std::to_string(p.Y) + ", " + (p.On ? "1" : "0") + "]";
      }
      json += "]";
    }
    json += "]";
    first = false;
  }
  json += "}, \"cmap\": {";
  first = true;
  for (const auto& [code, name] : aRequest.fCmap) {
    json += (first ? "" : ", ") + quoted(std::to_string(code)) + ": " + quoted(name);
    first = false;
  }
  json += "}, \"tables\": {";
  first = true;
  static const char* const kHex = "0123456789abcdef";
  for (const auto& [tag, bytes] : aRequest.fTables) {
    std::string hex;
    for (uint8_t b : bytes) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    json += (first ? "" : ", ") + quoted(tag) + ": " + quoted(hex);
    first = false;
  }
  json += "}, \"shape\": [";
  for (size_t i = 0; i < aRequest.fShapes.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"text\": " + quoted(aRequest.fShapes[i].first) +
            ", \"features\": " + quoted(aRequest.fShapes[i].second) +
            (i < aRequest.fShapeOptions.size() ? ", \"options\": " + quoted(aRequest.fShapeOptions[i]) : "") + "}";
  return json + "]}";
}

// The script's output (its error output too).
inline std::string RunLayoutCheck(const TLayoutCheckRequest& aRequest) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("layout_check_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string json = LayoutCheckJson(aRequest);
  const std::string requestFile = (dir / "request.json").string();
  SaveToFileAtomically(requestFile, json.data(), json.size());
  const std::string script = std::string(QUILLANE_SOURCE_DIR) + "/tests/support/layout_check.py";
  std::string output =
      RunCommand("/usr/bin/python3 " + script + " " + dir.string() + " < " + requestFile + " 2>&1");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return output;
}

}  // namespace quillane::testing_support
