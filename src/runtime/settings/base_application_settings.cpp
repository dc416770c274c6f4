#include "runtime/settings/base_application_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/bitmap32.h"
#include "rtl/datetime.h"
#include "rtl/file_placement.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "runtime/services/damaged_file_copy.h"
#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

using TJson = nlohmann::ordered_json;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kDateTimeFormat = "yyyy-mm-dd\"T\"hh:nn:ss.zzz";

std::string DateTimeToText(TDateTime aValue) { return FormatDateTime(kDateTimeFormat, aValue); }

// "yyyy-mm-ddThh:mm:ss" with an optional ".zzz"; false for anything else.
bool TextToDateTime(const std::string& aText, TDateTime& aValue) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, used = 0;
  if (std::sscanf(aText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
      used != 19)
    return false;
  if (aText.size() != 19) {
    int more = 0;
    if (aText.size() != 23 || aText[19] != '.' || std::sscanf(aText.c_str() + 20, "%3d%n", &ms, &more) != 1 ||
        more != 3)
      return false;
  }
  if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0 || ms < 0) return false;
  aValue = EncodeDateTime(y, mo, d, h, mi, s, ms);
  return true;
}

bool ToInt32(const TJson& aValue, int32_t& aResult) {
  if (aValue.is_number_integer()) {
    if (aValue.is_number_unsigned()) {
      const uint64_t v = aValue.get<uint64_t>();
      if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
      aResult = static_cast<int32_t>(v);
      return true;
    }
    const int64_t v = aValue.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    aResult = static_cast<int32_t>(v);
    return true;
  }
  if (aValue.is_number_float()) {
    // A whole number written with a fraction ("24.0") still fits.
    const double v = aValue.get<double>();
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) ||
        std::trunc(v) != v)
      return false;
    aResult = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

// Sets the field from the member's value; false (field unchanged) when the
// value does not fit the field's kind.
bool Assign(const TSettingsField& aField, const TJson& aValue) {
  switch (aField.Kind) {
    case TSettingsFieldKind::sfInteger:
      return ToInt32(aValue, *static_cast<int32_t*>(aField.Value));
    case TSettingsFieldKind::sfColor: {
      // A colour is its 32-bit pattern: values up to $FFFFFFFF are accepted.
      if (aValue.is_number_unsigned() && aValue.get<uint64_t>() <= 0xFFFFFFFFull) {
        *static_cast<TColor*>(aField.Value) = static_cast<TColor>(static_cast<uint32_t>(aValue.get<uint64_t>()));
        return true;
      }
      return ToInt32(aValue, *static_cast<TColor*>(aField.Value));
    }
    case TSettingsFieldKind::sfBoolean:
      if (!aValue.is_boolean()) return false;
      *static_cast<bool*>(aField.Value) = aValue.get<bool>();
      return true;
    case TSettingsFieldKind::sfDouble:
      if (!aValue.is_number()) return false;
      *static_cast<double*>(aField.Value) = aValue.get<double>();
      return true;
    case TSettingsFieldKind::sfString:
      if (!aValue.is_string()) return false;
      *static_cast<std::string*>(aField.Value) = aValue.get<std::string>();
      return true;
    case TSettingsFieldKind::sfDateTime: {
      TDateTime value = 0;
      if (!aValue.is_string() || !TextToDateTime(aValue.get<std::string>(), value)) return false;
      *static_cast<TDateTime*>(aField.Value) = value;
      return true;
    }
  }
  return false;
}

TJson ToJson(const TSettingsField& aField) {
  switch (aField.Kind) {
    case TSettingsFieldKind::sfInteger: return *static_cast<const int32_t*>(aField.Value);
    case TSettingsFieldKind::sfColor: return *static_cast<const TColor*>(aField.Value);
    case TSettingsFieldKind::sfBoolean: return *static_cast<const bool*>(aField.Value);
    case TSettingsFieldKind::sfDouble: {
      const double v = *static_cast<const double*>(aField.Value);
      // JSON has no infinity or NaN; such a value is written as 0.
      return std::isfinite(v) ? v : 0.0;
    }
    case TSettingsFieldKind::sfString: return *static_cast<const std::string*>(aField.Value);
    case TSettingsFieldKind::sfDateTime: return DateTimeToText(*static_cast<const TDateTime*>(aField.Value));
  }
  return nullptr;
}

// The cause of a failed file operation in the person's words.
std::string CauseOf(const std::exception& aError) {
  const int error = FileErrorOf(aError);
  return error != 0 ? FileErrorText(error) : std::string(aError.what());
}

// Why a file that exists gave no bytes: the system's error of opening it.
std::string ReadCauseOf(const std::string& aFileName) {
  std::error_code ec;
  if (std::filesystem::is_directory(aFileName, ec)) return FileErrorText(EISDIR);
  if (!std::filesystem::is_regular_file(aFileName, ec)) return FileErrorText(EINVAL);
  const int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileErrorText(errno);
  ::close(fd);
  return FileErrorText(EIO);
}

using TProblemKind = TBaseAppSettings::TLoadProblemKind;

// Parses the file's text (its byte-order mark already taken off); on
// failure, says what is wrong with it in aProblem.
bool ParseSettingsText(const std::string& aText, TJson& aRoot, TBaseAppSettings::TLoadProblem& aProblem) {
  if (aText.find_first_not_of(" \t\n\r") == std::string::npos) {
    aProblem.Kind = TProblemKind::lpEmpty;
    return false;
  }
  try {
    aRoot = TJson::parse(aText);
  } catch (const TJson::parse_error& e) {
    // e.byte counts the characters read, the one refused included.
    if (e.byte > aText.size()) {
      aProblem.Kind = TProblemKind::lpCutShort;
      return false;
    }
    const size_t at = e.byte == 0 ? 0 : e.byte - 1;
    const size_t lineEnd = at == 0 ? std::string::npos : aText.rfind('\n', at - 1);
    aProblem.Kind = TProblemKind::lpNotJson;
    const auto refused = aText.begin() + static_cast<std::ptrdiff_t>(at);
    aProblem.Line = static_cast<int32_t>(1 + std::count(aText.begin(), refused, '\n'));
    aProblem.Column = static_cast<int32_t>(lineEnd == std::string::npos ? at + 1 : at - lineEnd);
    return false;
  }
  if (!aRoot.is_object()) {
    aProblem.Kind = TProblemKind::lpNotObject;
    return false;
  }
  return true;
}

}  // namespace

void TBaseAppSettings::DescribeFields(std::vector<TSettingsField>& aFields) {
  aFields.push_back({"UpdateCheckInterval", TSettingsFieldKind::sfInteger, &UpdateCheckInterval});
  aFields.push_back({"FactoryDefaults", TSettingsFieldKind::sfBoolean, &FactoryDefaults});
}

std::string TBaseAppSettings::GetSettingsFolder() { return TSystemUtils::GetSettingsFolder(); }

std::string TBaseAppSettings::GetSettingsFileName() {
  const std::string folder = GetSettingsFolder();
  if (folder.empty()) return std::string();
  return (std::filesystem::path(folder) / "settings.json").string();
}

void TBaseAppSettings::SetDefaultFolder(std::string& aField, const std::string& aFolder) {
  if (!aField.empty()) return;
  aField = aFolder;
  // Only an unknown folder counts as a creation that raised; a folder the
  // system refuses to create stays in the field.
  if (aFolder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(aFolder, ec);
}

void TBaseAppSettings::LoadFromFile() {
  fLoadProblem = TLoadProblem();
  fKeepFile = false;
  try {
    const std::string fileName = GetSettingsFileName();
    if (fileName.empty()) return;
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec)) {
      fLoadProblem.FileName = fileName;
      std::string bytes;
      bool read = false;
      try {
        // A folder or a pipe under the name is not read.
        if (std::filesystem::is_regular_file(fileName, ec)) {
          bytes = LoadFileBytes(fileName);
          read = true;
        }
      } catch (const std::exception&) {
      }
      if (!read) {
        // Bytes that could not be read are not saved over either.
        fLoadProblem.Kind = TLoadProblemKind::lpUnreadable;
        fLoadProblem.ReadCause = ReadCauseOf(fileName);
        fKeepFile = true;
        return;
      }
      std::string_view text(bytes);
      if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
      TJson root;
      if (!ParseSettingsText(std::string(text), root, fLoadProblem)) {
        // Whatever the person had set would be lost with the next save:
        // their bytes are kept first.
        try {
          fLoadProblem.CopyName = KeepDamagedFileCopy(fileName, bytes);
        } catch (const std::exception& e) {
          fLoadProblem.CopyCause = CauseOf(e);
          fKeepFile = true;
        }
        return;
      }
      fLoadProblem.FileName.clear();
      std::vector<TSettingsField> fields;
      DescribeFields(fields);
      for (const auto& [name, value] : root.items()) {
        for (const TSettingsField& field : fields) {
          if (name == field.Name) {
            Assign(field, value);
            break;
          }
        }
      }
    }
    AfterLoad();
  } catch (...) {
    // Whatever else goes wrong leaves the defaults in force.
  }
}

void TBaseAppSettings::SaveToFile() {
  FactoryDefaults = false;
  fSaveFailure = TSaveFailure();
  std::string fileName;
  try {
    fileName = GetSettingsFileName();
    if (fileName.empty() || fKeepFile) return;
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) std::filesystem::create_directories(GetSettingsFolder(), ec);
    BeforeSave();
    std::vector<TSettingsField> fields;
    DescribeFields(fields);
    TJson root = TJson::object();
    for (const TSettingsField& field : fields) root[field.Name] = ToJson(field);
    // A string that is not valid UTF-8 must not cost the whole file.
    const std::string text =
        std::string(kUtf8Bom) + root.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
    SaveToFileAtomically(fileName, text.data(), text.size());
  } catch (const EFileNotConfirmed&) {
    // The settings are under their name; only the folder's sync was not
    // confirmed, which is no reason to tell the person they were lost.
  } catch (const std::exception& e) {
    // The changes of this run are lost: the window tells the person.
    fSaveFailure = {fileName, CauseOf(e)};
  } catch (...) {
    fSaveFailure = {fileName, FileErrorText(EIO)};
  }
}

}  // namespace quillane
