// Shared by the font-step tests: a presenter that answers every message box
// and records it, and a small installed font made with fontTools.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "translation/message_dialog.h"

namespace quillane::testing {

class TRecordingPresenter : public IMessageDialogPresenter {
 public:
  explicit TRecordingPresenter(TModalResult aAnswer = mrOk) : Answer(aAnswer) {}
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    Messages.push_back(aRequest.Msg);
    Types.push_back(aRequest.DlgType);
    return Answer;
  }
  TModalResult Answer;
  std::vector<std::string> Messages;
  std::vector<TMsgDlgType> Types;
};

// The fontconfig configuration of the application tests: the sandbox's
// fonts folder and cache first, then the system's fonts with the system's
// cache read as a second one. Set once for the whole process: the widgets
// and the tools the tests start (pdftotext, fc-list) keep finding the
// system's fonts, and nothing is written outside the sandbox.
inline std::string UseAppFontconfig() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (data == nullptr || cache == nullptr) return std::string();
  const std::string fonts = std::string(data) + "/fonts";
  const std::string cacheDir = std::string(cache) + "/fontconfig";
  const std::string conf = std::string(cache) + "/fonts-app.conf";
  std::filesystem::create_directories(fonts);
  std::filesystem::create_directories(cacheDir);
  if (!std::filesystem::exists(conf)) {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << fonts << "</dir>\n  <dir>/usr/share/fonts</dir>\n"
        << "  <cachedir>" << cacheDir << "</cachedir>\n  <cachedir>/var/cache/fontconfig</cachedir>\n"
        << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
  }
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  return conf;
}

// Installs a TrueType font of family aFamily and style aStyle (full name
// "aFamily aStyle") in the sandbox's fonts folder and points fontconfig at
// the sandbox; returns its file.
inline std::string InstallNamedFont(const std::string& aFamily, const std::string& aStyle) {
  UseAppFontconfig();
  const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/fonts";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + aFamily + "-" + aStyle + ".ttf";
  const std::string script =
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "import sys\n"
      "fb = FontBuilder(1000, isTTF=True)\n"
      "fb.setupGlyphOrder(['.notdef', 'A'])\n"
      "fb.setupCharacterMap({65: 'A'})\n"
      "pen = TTGlyphPen(None)\n"
      "pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((250, 700)); pen.closePath()\n"
      "g = pen.glyph()\n"
      "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': g})\n"
      "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 0)})\n"
      "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
      "fam, sty = sys.argv[1], sys.argv[2]\n"
      "fb.setupNameTable({'familyName': fam, 'styleName': sty, 'fullName': fam + ' ' + sty,\n"
      "                   'psName': (fam + '-' + sty).replace(' ', '')})\n"
      "fb.setupOS2(usWeightClass=700 if 'Bold' in sty else 400)\n"
      "fb.setupPost()\n"
      "fb.save(sys.argv[3])\n";
  const std::string scriptFile = ::testing::TempDir() + "make_named_font.py";
  {
    std::FILE* out = std::fopen(scriptFile.c_str(), "w");
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  testing_support::RunCommand("/usr/bin/python3 '" + scriptFile + "' '" + aFamily + "' '" + aStyle + "' '" + file +
                              "' 2>&1");
  return file;
}

}  // namespace quillane::testing
