// TBaseAppSettings: the base of the settings object, kept as settings.json in
// the settings folder. A settings class describes its public fields as a
// table of names and kinds; loading and saving map JSON members to those
// fields by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

enum class TSettingsFieldKind : uint8_t {
  sfInteger,   // int32_t, a JSON number
  sfBoolean,   // bool, true or false
  sfDouble,    // double, a JSON number
  sfString,    // std::string (UTF-8), a JSON string
  sfDateTime,  // TDateTime, a JSON string "yyyy-mm-ddThh:mm:ss.zzz" in local time
  sfColor      // TColor (int32_t), a JSON number
};

struct TSettingsField {
  const char* Name = nullptr;
  TSettingsFieldKind Kind = TSettingsFieldKind::sfInteger;
  void* Value = nullptr;
};

class TBaseAppSettings {
 public:
  TBaseAppSettings() = default;
  virtual ~TBaseAppSettings() = default;
  TBaseAppSettings(const TBaseAppSettings&) = delete;
  TBaseAppSettings& operator=(const TBaseAppSettings&) = delete;

  int32_t UpdateCheckInterval = 7;
  // Cleared before every save, so the file always holds false.
  bool FactoryDefaults = false;

  // What a load found wrong with settings.json, for the window to tell the
  // person: the file exists, but its settings could not be taken from it.
  enum class TLoadProblemKind : uint8_t {
    lpNone,
    lpUnreadable,  // the system refused its bytes (ReadCause)
    lpEmpty,       // nothing but white space
    lpNotJson,     // its text is not JSON: at Line, Column (1-based)
    lpCutShort,    // its text ends before the JSON does
    lpNotObject    // JSON, but not an object of named settings
  };
  struct TLoadProblem {
    TLoadProblemKind Kind = TLoadProblemKind::lpNone;
    std::string FileName;
    int32_t Line = 0;
    int32_t Column = 0;
    std::string ReadCause;
    // Where the file's bytes were kept; "" when no copy could be made
    // (CopyCause says why) or the file could not be read.
    std::string CopyName;
    std::string CopyCause;
  };
  // The failure of the last save, and of that save only.
  struct TSaveFailure {
    std::string FileName;
    std::string Cause;  // in the person's words
  };

  // Reads settings.json: each member that names a field sets it (a member
  // whose value does not fit its field is skipped, the field keeps its
  // value); then AfterLoad runs, also when there is no file. A file that
  // cannot be read or is not a JSON object changes nothing and skips
  // AfterLoad; its bytes are kept beside it first (see KeepDamagedFileCopy),
  // and LoadProblem says what happened. A file whose bytes could neither be
  // read nor kept is not saved over by this object. Never raises.
  void LoadFromFile();
  // Writes settings.json (UTF-8 with a byte-order mark, indented, one member
  // per line; the derived class's fields first, then these) through a
  // temporary file beside it. Never raises; a failure is kept in
  // SaveFailure (empty after a save that succeeded).
  void SaveToFile();
  const TLoadProblem& LoadProblem() const { return fLoadProblem; }
  const TSaveFailure& SaveFailure() const { return fSaveFailure; }
  // Where settings of an older release would be converted; nothing yet.
  void UpgradeToCurrentRelease() {}

  // The fields in the order they are written: the derived class's first.
  virtual void DescribeFields(std::vector<TSettingsField>& aFields);

 protected:
  // Called at the end of a successful load.
  virtual void AfterLoad() {}
  // Called before the object is written.
  virtual void BeforeSave() {}

  static std::string GetSettingsFolder();
  // The settings folder combined with "settings.json"; "" when the folder is unknown.
  static std::string GetSettingsFileName();
  // Only when aField is empty: sets it to aFolder and creates that folder with
  // its missing parents. A folder that cannot be created stays in the field.
  static void SetDefaultFolder(std::string& aField, const std::string& aFolder);

 private:
  TLoadProblem fLoadProblem;
  TSaveFailure fSaveFailure;
  // The file on disk holds the person's bytes and no copy of them: a save
  // would lose them.
  bool fKeepFile = false;
};

}  // namespace quillane
