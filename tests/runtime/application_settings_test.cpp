/*
 * Checks how user settings are loaded from and saved to a JSON file, and what becomes of a file
 * that cannot be read. The user's folders are redirected into a temporary directory, where the
 * tests write or break settings.json and then call LoadFromFile and SaveToFile. Both record
 * trouble in LoadProblem and SaveFailure instead of raising, so the tests inspect those records
 * and the bytes on disk. What a load met also decides whether a later save on the same object may
 * replace the file. DescribeFields lets whole objects be filled and compared without naming each
 * field.
 */
#include "runtime/settings/application_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "runtime/services/system_utils.h"
#include "support/failing_folder.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Every folder of the user points into a temporary folder.
class AppSettingsTest : public ::testing::Test {
 protected:
  // Must run before a settings path is asked for. The final 1 makes setenv replace values that are
  // already set, which keeps the real home folder out of the tests.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      ::setenv(name, (fDir.Path() + "/" + name).c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (fDir.Path() + "/Documents").c_str(), 1);
  }

  static std::string SettingsFile() { return TSystemUtils::GetSettingsFolder() + "/settings.json"; }
  static std::string FontsFolder() { return TSystemUtils::PersonalFontsFolder(); }
  // Writes the bytes unchanged, so byte-order marks and invalid UTF-8 reach the file as given. An
  // earlier file is overwritten, and the temporary stream closes at the end of its statement, so
  // the file is complete on return.
  static void WriteSettings(const std::string& aText) {
    fs::create_directories(TSystemUtils::GetSettingsFolder());
    std::ofstream(SettingsFile(), std::ios::binary) << aText;
  }
  // The folder fields, which a load without a file fills with the personal fonts folder and a load
  // of a damaged file leaves empty. The pointers lead into s, so s must outlive the result.
  static std::vector<std::string*> FolderFields(TAppSettings& s) {
    return {&s.OpenDialogInitialDirNamingField, &s.LastKnownFolderSaveTemplateEmpty,
            &s.LastKnownFolderSaveTemplateCompleted, &s.LastKnownFolderSaveFont, &s.LastKnownFolderTemplateEditor};
  }

  testing::TTempDir fDir;
};

// The JSON text of every field, for comparing two objects.
nlohmann::ordered_json Snapshot(TAppSettings& s) {
  std::vector<TSettingsField> fields;
  s.DescribeFields(fields);
  nlohmann::ordered_json j;
  for (const TSettingsField& f : fields) {
    // Value is an untyped pointer into s, so each cast has to match Kind. A new kind without a
    // case here would drop its fields from the comparison.
    switch (f.Kind) {
      case TSettingsFieldKind::sfInteger:
      case TSettingsFieldKind::sfColor: j[f.Name] = *static_cast<int32_t*>(f.Value); break;
      case TSettingsFieldKind::sfBoolean: j[f.Name] = *static_cast<bool*>(f.Value); break;
      case TSettingsFieldKind::sfDouble:
      // Dates are compared as raw numbers here, although the file stores them as text.
      case TSettingsFieldKind::sfDateTime: j[f.Name] = *static_cast<double*>(f.Value); break;
      case TSettingsFieldKind::sfString: j[f.Name] = *static_cast<std::string*>(f.Value); break;
    }
  }
  return j;
}

TEST_F(AppSettingsTest, DefaultsWithoutAFile) {
  TAppSettings s;
  // Now() is rounded to the nearest day, so in the afternoon it already gives tomorrow. The
  // tolerance of 1.0 below covers that, and also midnight passing between the constructor and this
  // line.
  const double today = std::nearbyint(Now());
  EXPECT_EQ(s.FirstRunDate, std::floor(s.FirstRunDate));
  EXPECT_LE(std::fabs(s.FirstRunDate - today), 1.0);
  EXPECT_TRUE(s.FirstRun);
  EXPECT_EQ(s.PreviewFontSize, 18);
  EXPECT_EQ(s.TemplatePrintMarginLeft, 0.75);
  EXPECT_EQ(s.TemplateGuideLineBaselineColor, 0x0099FFFF);
  EXPECT_EQ(s.TemplateTitle, "Quillane - www.orvanta.com");
  EXPECT_EQ(s.FontCopyright, "Copyright \xC2\xA9 <year>. All Rights Reserved.");
  EXPECT_EQ(s.Language, "auto");
  EXPECT_EQ(s.UpdateCheckInterval, 7);
  EXPECT_FALSE(s.FactoryDefaults);
  // Constructing the object creates no folder; the load below does.
  EXPECT_FALSE(fs::exists(FontsFolder()));

  s.LoadFromFile();
  // An empty path would equal empty fields and let the loop below pass without proving anything,
  // so the test stops here.
  ASSERT_FALSE(FontsFolder().empty());
  EXPECT_TRUE(fs::is_directory(FontsFolder()));
  for (std::string* field : FolderFields(s)) EXPECT_EQ(*field, FontsFolder());
  EXPECT_FALSE(fs::exists(SettingsFile()));  // loading writes nothing
}

TEST_F(AppSettingsTest, TheProgramHasOneSettingsObjectWithTheDefaults) {
  // The object is shared by the whole program, so this test only reads it.
  TAppSettings& settings = AppSettings();
  EXPECT_EQ(&settings, &AppSettings());
  EXPECT_EQ(settings.FontGenerationScale, 100.0);
  EXPECT_TRUE(settings.IncludePredefinedDiacriticalMarks);
  // Created, not loaded: nothing was read or written.
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(AppSettingsTest, PartialFileKeepsTheOtherDefaults) {
  WriteSettings("\xEF\xBB\xBF{\"PreviewFontSize\": 24, \"NoSuchField\": 5, \"LastKnownFolderSaveFont\": \"/gone/away\"}");
  TAppSettings s;
  TAppSettings defaults;
  s.LoadFromFile();
  EXPECT_EQ(s.PreviewFontSize, 24);
  EXPECT_EQ(s.LastKnownFolderSaveFont, "/gone/away");  // kept, not created
  EXPECT_FALSE(fs::exists("/gone/away"));
  EXPECT_EQ(s.LastKnownFolderTemplateEditor, FontsFolder());
  // Put back to its default so the comparison below covers this field too. The folder fields and
  // the date are erased from both sides: loading fills the folders, and the date could differ if
  // midnight passed between the two constructors.
  s.PreviewFontSize = 18;
  auto snapshot = Snapshot(s), expected = Snapshot(defaults);
  for (const char* folder : {"OpenDialogInitialDirNamingField", "LastKnownFolderSaveTemplateEmpty",
                             "LastKnownFolderSaveTemplateCompleted", "LastKnownFolderSaveFont",
                             "LastKnownFolderTemplateEditor", "FirstRunDate"}) {
    snapshot.erase(folder);
    expected.erase(folder);
  }
  EXPECT_EQ(snapshot, expected);
}

TEST_F(AppSettingsTest, UnreadableFileLeavesEveryDefault) {
  // The texts are JSON cut short, an array in place of an object, and a byte that is invalid in
  // UTF-8. In the first, the 24 stands before the cut and still must not reach the object: a
  // broken file is not applied in part.
  for (const std::string& text : {std::string("{\"PreviewFontSize\": 24,"), std::string("[1, 2]"),
                                  std::string("\xEF\xBB\xBF{\"SampleText\": \"\xFF\"}")}) {
    WriteSettings(text);
    TAppSettings s;
    s.LoadFromFile();
    EXPECT_EQ(s.PreviewFontSize, 18) << text;
    for (std::string* field : FolderFields(s)) EXPECT_EQ(*field, "") << text;
  }
}

TEST_F(AppSettingsTest, SavedFileRoundTripsEveryField) {
  TAppSettings s;
  // A value unlike the default in every field.
  std::vector<TSettingsField> fields;
  s.DescribeFields(fields);
  // Numbers the fields so that integers, colors, doubles and strings each get a value of their
  // own; field 2 as an integer becomes -2000. Two such fields swapped on saving or loading would
  // then show up. Booleans can only be inverted and dates share one value, so a swap among equal
  // values goes unnoticed.
  int n = 0;
  for (const TSettingsField& f : fields) {
    ++n;
    switch (f.Kind) {
      case TSettingsFieldKind::sfInteger: *static_cast<int32_t*>(f.Value) = -1000 * n; break;
      case TSettingsFieldKind::sfColor: *static_cast<TColor*>(f.Value) = 0x00123456 + n; break;
      case TSettingsFieldKind::sfBoolean: *static_cast<bool*>(f.Value) = !*static_cast<bool*>(f.Value); break;
      case TSettingsFieldKind::sfDouble: *static_cast<double*>(f.Value) = n + 0.1; break;
      case TSettingsFieldKind::sfDateTime: *static_cast<TDateTime*>(f.Value) = EncodeDateTime(2026, 12, 10, 13, 4, 5, 678); break;
      // The quote and the backslash must be escaped in JSON, and C3 A9 is one character of two
      // UTF-8 bytes, so the round trip covers escaping and encoding.
      case TSettingsFieldKind::sfString: *static_cast<std::string*>(f.Value) = "v\"" + std::to_string(n) + "\\\xC3\xA9"; break;
    }
  }
  // Set so that the save has something to clear. The flag ends as false in both the object and the
  // file, which keeps the two snapshots below equal.
  s.FactoryDefaults = true;
  s.SaveToFile();
  EXPECT_FALSE(s.FactoryDefaults);

  const std::string text = testing::ReadWholeFile(SettingsFile());
  // The substr(3) below would throw on a shorter text.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // ordered_json keeps the members in file order, while the default json type sorts them by name.
  // The comparison with the order of DescribeFields depends on this.
  const auto json = nlohmann::ordered_json::parse(text.substr(3));
  std::vector<std::string> names;
  for (const auto& [name, value] : json.items()) names.push_back(name);
  std::vector<std::string> expected;
  for (const TSettingsField& f : fields) expected.push_back(f.Name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.front(), "FirstRun");
  EXPECT_EQ(names[names.size() - 2], "UpdateCheckInterval");
  EXPECT_EQ(names.back(), "FactoryDefaults");
  EXPECT_EQ(json["FirstRunDate"], "2026-12-10T13:04:05.678");
  EXPECT_TRUE(json["TemplateGuideLineAscenderColor"].is_number_integer());
  EXPECT_EQ(json["FactoryDefaults"], false);
  EXPECT_NE(text.find("\n  \"FirstRun\": "), std::string::npos);  // one member per line

  TAppSettings loaded;
  loaded.LoadFromFile();
  EXPECT_EQ(Snapshot(loaded), Snapshot(s));
  // Nothing but the file is left in the folder.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(TSystemUtils::GetSettingsFolder())) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"settings.json"});
}

TEST_F(AppSettingsTest, FactoryDefaultsAndMismatchedMembers) {
  // Members are judged one by one: a wrong type or a value out of range keeps that default, and
  // the others are still applied. 4294967296 is 2 to the power of 32, too large for a 32-bit
  // field. 4278190080 is 0xFF000000, beyond the signed range but accepted for a color.
  WriteSettings(
      "{\"FactoryDefaults\": true, \"RunCounter\": \"12\", \"PreviewFontSize\": 30.0, \"FirstRun\": 0,"
      " \"FirstRunDate\": \"2026-12-10T00:00:00.000\", \"NumberOfStoredFonts\": 4294967296,"
      " \"TemplateGuideLineBaselineColor\": 4278190080, \"FontGenerationScale\": 50}");
  TAppSettings s;
  s.LoadFromFile();
  EXPECT_TRUE(s.FactoryDefaults);
  EXPECT_EQ(s.RunCounter, 0);         // a string for a number: skipped
  EXPECT_EQ(s.PreviewFontSize, 30);   // a whole number fits
  EXPECT_TRUE(s.FirstRun);            // a number for a Boolean: skipped
  EXPECT_EQ(s.FirstRunDate, EncodeDateTime(2026, 12, 10));
  EXPECT_EQ(s.NumberOfStoredFonts, 0);  // out of range: skipped
  EXPECT_EQ(s.TemplateGuideLineBaselineColor, static_cast<TColor>(0xFF000000u));
  EXPECT_EQ(s.FontGenerationScale, 50.0);
  // Values that do not fit are no damage of the file: nothing is copied.
  EXPECT_EQ(s.LoadProblem().Kind, TBaseAppSettings::TLoadProblemKind::lpNone);
  EXPECT_FALSE(fs::exists(SettingsFile() + ".bak"));
  s.SaveToFile();
  const std::string text = testing::ReadWholeFile(SettingsFile());
  // Loaded as true, the flag is written back as false, so the next load no longer finds it set.
  EXPECT_NE(text.find("\"FactoryDefaults\": false"), std::string::npos);
}

TEST_F(AppSettingsTest, UnwritableFolderRaisesNothingAndSaysWhy) {
  // The settings folder's place is taken by a file.
  const std::string folder = TSystemUtils::GetSettingsFolder();
  // Only the parent is created, so that a plain file can take the settings folder's name. Paths
  // below that name then fail with "Not a directory".
  fs::create_directories(fs::path(folder).parent_path());
  std::ofstream(folder) << "not a folder";
  TAppSettings s;
  s.RunCounter = 3;
  EXPECT_NO_THROW(s.SaveToFile());
  EXPECT_EQ(s.SaveFailure().FileName, SettingsFile());
  EXPECT_EQ(s.SaveFailure().Cause, "Not a directory");
  EXPECT_NO_THROW(s.LoadFromFile());
  // Nothing could be read, so the value set by hand must survive the load.
  EXPECT_EQ(s.RunCounter, 3);
}

// A file that does not give its settings is copied, byte for byte, before
// the next save writes the defaults over it; the same damage met again
// reuses its copy, other damage takes the next free name.
TEST_F(AppSettingsTest, ADamagedFileIsKeptBeforeItIsSavedOver) {
  using TKind = TBaseAppSettings::TLoadProblemKind;
  const std::string corrupt = "\xEF\xBB\xBF{\n  \"PreviewFontSize\": 24\n  \"RunCounter\": 3\n}\n";
  const struct {
    const char* What;
    std::string Bytes;
    TKind Kind;
    // Both count from 1 and stay 0 where no position is reported. For the byte that is not UTF-8,
    // the opening brace is column 1 and the bad byte is the 17th on its line.
    int32_t Line, Column;
    // Suffix of the expected copy. It depends on the order of the rows, because copies from
    // earlier rows stay in the folder and use up names.
    const char* Copy;
  } cases[] = {
      {"a missing comma", corrupt, TKind::lpNotJson, 3, 14, ".bak"},
      {"cut short", "\xEF\xBB\xBF{\n  \"PreviewFontSize\": 24,\n  \"RunCou", TKind::lpCutShort, 0, 0, ".bak2"},
      {"empty", "", TKind::lpEmpty, 0, 0, ".bak3"},
      {"a byte-order mark and a line break", "\xEF\xBB\xBF\n", TKind::lpEmpty, 0, 0, ".bak4"},
      {"not an object", "[1, 2]", TKind::lpNotObject, 0, 0, ".bak5"},
      {"a byte that is not UTF-8", "{\"SampleText\": \"\xFF\"}", TKind::lpNotJson, 1, 17, ".bak6"},
      {"the missing comma again", corrupt, TKind::lpNotJson, 3, 14, ".bak"},
  };
  // Each round acts out a session with a fresh object: load the damage, change a value, save, then
  // load again to see that the saved file is sound.
  for (const auto& c : cases) {
    WriteSettings(c.Bytes);
    TAppSettings s;
    s.LoadFromFile();
    const TBaseAppSettings::TLoadProblem& problem = s.LoadProblem();
    EXPECT_EQ(problem.Kind, c.Kind) << c.What;
    EXPECT_EQ(problem.FileName, SettingsFile()) << c.What;
    EXPECT_EQ(problem.Line, c.Line) << c.What;
    EXPECT_EQ(problem.Column, c.Column) << c.What;
    // The name is already set after the load, before SaveToFile runs.
    EXPECT_EQ(problem.CopyName, SettingsFile() + c.Copy) << c.What;
    EXPECT_EQ(s.PreviewFontSize, 18) << c.What;
    s.RunCounter = 5;
    s.SaveToFile();
    EXPECT_TRUE(s.SaveFailure().Cause.empty()) << c.What;
    ASSERT_TRUE(fs::exists(SettingsFile() + c.Copy)) << c.What;
    // Compared after the save, which shows that the copy holds the damaged bytes and not the newly
    // saved settings.
    EXPECT_EQ(testing::ReadWholeFile(SettingsFile() + c.Copy), c.Bytes) << c.What;
    TAppSettings saved;
    saved.LoadFromFile();
    EXPECT_EQ(saved.LoadProblem().Kind, TKind::lpNone) << c.What;
    EXPECT_EQ(saved.RunCounter, 5) << c.What;
  }
  // Seven rounds give six copies, .bak to .bak6, since the last round repeats the bytes of the
  // first. A .bak7 would mean the repeat was copied again.
  EXPECT_FALSE(fs::exists(SettingsFile() + ".bak7"));
}

// When the damaged file's bytes cannot be kept (or not even read), the file
// stays as it is for the whole session: no save replaces it.
TEST_F(AppSettingsTest, AFileThatCannotBeKeptIsNotSavedOver) {
  const std::string damaged = "{\"PreviewFontSize\": 24,";
  WriteSettings(damaged);
  TAppSettings s;
  {
    // The folder fails with EROFS for the length of this block, so the load cannot write its copy.
    // The save after the block finds a writable folder and must still hold back, because the load
    // left no copy.
    const testing::TFailingFolder readOnly(TSystemUtils::GetSettingsFolder(), EROFS);
    s.LoadFromFile();
  }
  EXPECT_EQ(s.LoadProblem().Kind, TBaseAppSettings::TLoadProblemKind::lpCutShort);
  EXPECT_EQ(s.LoadProblem().CopyName, "");
  EXPECT_EQ(s.LoadProblem().CopyCause, "The folder is read-only");
  s.SaveToFile();
  // Holding back is not recorded as a failed save.
  EXPECT_TRUE(s.SaveFailure().Cause.empty());
  EXPECT_EQ(testing::ReadWholeFile(SettingsFile()), damaged);
  EXPECT_FALSE(fs::exists(SettingsFile() + ".bak"));

  // A folder under the file's name cannot be read either.
  fs::remove(SettingsFile());
  // The same object loads again, now with a folder that has content under the file's name. If the
  // save replaced it, the inner folder would be gone.
  fs::create_directories(SettingsFile() + "/inside");
  s.LoadFromFile();
  EXPECT_EQ(s.LoadProblem().Kind, TBaseAppSettings::TLoadProblemKind::lpUnreadable);
  EXPECT_EQ(s.LoadProblem().ReadCause, "Is a directory");
  s.SaveToFile();
  EXPECT_TRUE(fs::exists(SettingsFile() + "/inside"));
}

TEST_F(AppSettingsTest, AFullDiskIsRecordedAndASoundSaveClearsIt) {
  TAppSettings s;
  s.SaveToFile();
  // These bytes are the reference: the failed save below must leave them whole, with no part of
  // the new RunCounter in the file.
  const std::string before = testing::ReadWholeFile(SettingsFile());
  s.RunCounter = 9;
  {
    const testing::TFailingFolder full(TSystemUtils::GetSettingsFolder(), ENOSPC);
    EXPECT_NO_THROW(s.SaveToFile());
  }
  EXPECT_EQ(s.SaveFailure().FileName, SettingsFile());
  EXPECT_EQ(s.SaveFailure().Cause, "No space left on device");
  EXPECT_EQ(testing::ReadWholeFile(SettingsFile()), before);
  s.SaveToFile();
  // A successful save clears both parts of the record, so an old failure is not reported again.
  EXPECT_EQ(s.SaveFailure().Cause, "");
  EXPECT_EQ(s.SaveFailure().FileName, "");
}

// A damaged file's copy that reached its name is kept, whether or not the
// system confirmed its folder: the file is then replaced as after any copy.
TEST_F(AppSettingsTest, ACopyWhoseFolderSyncIsUnconfirmedIsStillKept) {
  const std::string damaged = "{\"PreviewFontSize\": 24,";
  WriteSettings(damaged);
  const std::string folder = TSystemUtils::GetSettingsFolder() + "/";
  // The hook returns 0 to let an operation through or an errno value to make it fail. Here it
  // fails folder syncs whose path starts with the settings folder; compare gives 0 on such a
  // match. The slash at the end of folder keeps out a neighbor whose name merely begins the same
  // way. The lambda holds its own copy of folder.
  SetFileFaultHook([folder](TFileOp aOp, const std::string& aPath, const std::string&) {
    return aOp == TFileOp::SyncFolder && aPath.compare(0, folder.size(), folder) == 0 ? EIO : 0;
  });
  TAppSettings s;
  s.LoadFromFile();
  // The hook is not bound to a scope. Left in place, it would also fail folder syncs in the save
  // below and in later tests.
  SetFileFaultHook({});
  EXPECT_EQ(s.LoadProblem().CopyName, SettingsFile() + ".bak");
  EXPECT_EQ(s.LoadProblem().CopyCause, "");
  EXPECT_EQ(testing::ReadWholeFile(SettingsFile() + ".bak"), damaged);
  s.RunCounter = 7;
  s.SaveToFile();
  TAppSettings read;
  read.LoadFromFile();
  // Reading 7 back proves that the save replaced the damaged file, which it does not do when no
  // copy could be kept.
  EXPECT_EQ(read.RunCounter, 7);
}

// The settings reached their name; a folder whose sync the system does not
// confirm is no failure to tell as settings lost.
TEST_F(AppSettingsTest, AnUnconfirmedFolderSyncIsNoLostSave) {
  TAppSettings s;
  // Puts a sound file in place first, so the save under the fault has to replace an existing one.
  s.SaveToFile();
  s.RunCounter = 11;
  const std::string folder = TSystemUtils::GetSettingsFolder() + "/";
  SetFileFaultHook([folder](TFileOp aOp, const std::string& aPath, const std::string&) {
    return aOp == TFileOp::SyncFolder && aPath.compare(0, folder.size(), folder) == 0 ? EIO : 0;
  });
  EXPECT_NO_THROW(s.SaveToFile());
  SetFileFaultHook({});
  EXPECT_EQ(s.SaveFailure().Cause, "");
  TAppSettings read;
  read.LoadFromFile();
  // An empty Cause alone could hide a skipped save; the 11 read back shows that the new settings
  // reached the file.
  EXPECT_EQ(read.RunCounter, 11);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
