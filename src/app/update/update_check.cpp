/*
 * Asks the update server for news, parses its XML reply and keeps the rules for an installer
 * already downloaded. RunUpdateCheck builds the URL, sends the GET, hands the body to TUpdateInfo
 * and turns a failure into the Reason text of its result. One registry key is the state that
 * outlasts the process: SetUpdateInformation stores an installer, RunPendingUpdate later tests
 * that record again by version, edition and checksum, and Reset drops it. The same key holds
 * LastUpdateCheck, written after a parsed reply and read by IsBackgroundCheckDue.
 */
#include "app/update/update_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/http_client.h"
#include "platform/md5.h"
#include "platform/registry_store.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "translation/user_locale.h"
#include "translation/xml_document.h"

namespace quillane {

namespace {

constexpr const char* kDefaultHost = "https://www.orvanta.com";
// These texts can reach the user: RunUpdateCheck copies what() of the exception into Reason, which
// the dialog puts into its failure message.
constexpr const char* kInvalidFormat = "Invalid versioninfo format";
constexpr const char* kUnsupportedFormat = "Unsupported versioninfo format";
constexpr const char* kNoResponse = "Failed to get response from update url.";

// The fixed application id the machine's id is keyed over.
constexpr uint8_t kAppId[16] = {0x8a, 0x92, 0x92, 0xfc, 0x70, 0xb9, 0x51, 0x27,
                                0xb0, 0x95, 0x00, 0x9d, 0x4e, 0xd9, 0x07, 0x0d};

// Returned by reference so that SetMachineIdFile can redirect later reads to another file.
std::string& MachineIdFile() {
  static std::string file = "/etc/machine-id";
  return file;
}

// The first child's value of a required child element; false when missing
// or empty.
bool RequiredChildValue(const TXmlNode& aParent, const char* aName, std::string& aValue) {
  const TXmlNode child = aParent.ChildNode(aName);
  if (!child || !child.HasChildNodes()) return false;
  aValue = child.FirstChildValue();
  return true;
}

// Begins with one empty part, so an empty text gives one part rather than none, and "1..2" gives
// "1", "" and "2". CompareVersions relies on there being at least one part on each side.
std::vector<std::string> SplitAtDots(const std::string& aText) {
  std::vector<std::string> parts(1);
  for (const char c : aText) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

// --- reply ------------------------------------------------------------------

void TUpdateInfo::LoadFromText(const std::string& aText) {
  // The previous reply is dropped before parsing, so a load that fails can't leave old installers
  // behind.
  fInstallers.clear();
  fUpdateText.clear();
  fHasUpdates = false;
  auto document = CreateXmlDocument();
  try {
    document->LoadFromText(aText);
  } catch (const EXmlParseError&) {
    throw EUpdateInfoError(kInvalidFormat);
  }
  const TXmlNode root = document->DocumentElement();
  if (!root || root.NodeName() != "versioninfo") throw EUpdateInfoError(kInvalidFormat);
  // The versions are compared as text, not as numbers: "0.1" passes, while "0.2" and also "0.10"
  // sort after it and are refused. A missing attribute counts as unsupported too.
  if (!root.HasAttribute("version") || root.Attribute("version") > std::string("0.1"))
    throw EUpdateInfoError(kUnsupportedFormat);
  std::string value;
  if (!RequiredChildValue(root, "haveupdate", value)) throw EUpdateInfoError(kInvalidFormat);
  // Just the exact text "true" counts; "True" or "1" means no update. The element itself must be
  // there with a value, and so must "updateinfo", even when there is nothing new.
  fHasUpdates = value == "true";
  if (!RequiredChildValue(root, "updateinfo", value)) throw EUpdateInfoError(kInvalidFormat);
  fUpdateText = Trim(value);
  for (const TXmlNode& node : root.ChildNodes()) {
    if (node.NodeName() != "installer") continue;
    TInstallerInfo installer;
    if (!node.HasAttribute("id") || !node.HasAttribute("version")) continue;
    int32_t id = 0;
    // An id that is not a number doesn't drop the installer; it is kept under ID 0.
    installer.ID = TryStrToInt(node.Attribute("id"), id) ? id : 0;
    installer.Version = node.Attribute("version");
    if (!RequiredChildValue(node, "url", installer.URL) || !RequiredChildValue(node, "signature", installer.Signature))
      continue;
    // Optional, hence the ignored result: without the element NoCache stays empty and the download
    // address gets no suffix.
    RequiredChildValue(node, "nocache", installer.NoCache);
    fInstallers.push_back(std::move(installer));
  }
}

void TUpdateInfo::LoadFromStream(TStream& aStream) {
  // Reads from the start wherever the stream stood before. An empty stream skips the read and
  // passes an empty text to the parser.
  aStream.SetPosition(0);
  std::string text(static_cast<size_t>(aStream.Size()), '\0');
  if (!text.empty()) aStream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  LoadFromText(text);
}

// The pointer leads into fInstallers, so it holds only until the next load or until this object is
// assigned or destroyed; copy the entry to keep it longer.
const TInstallerInfo* TUpdateInfo::GetInstallerInfo(int32_t aIndex) const {
  for (const TInstallerInfo& installer : fInstallers)
    if (installer.ID == aIndex) return &installer;
  return nullptr;
}

// --- registry ---------------------------------------------------------------

int32_t TUpdateRegistry::ReadInt(const std::string& aName, int32_t aDefault) const {
  // The store is opened inside the try, so a failure to open it ends in the default just as a
  // failed read does. The other accessors follow the same pattern, with a new store object for
  // each call.
  try {
    int32_t value = aDefault;
    return TRegistryStore(TRegRoot::rrCurrentUser).ReadInteger(kKey, aName, value) ? value : aDefault;
  } catch (const Exception&) {
    return aDefault;
  }
}

std::string TUpdateRegistry::ReadString(const std::string& aName, const std::string& aDefault) const {
  try {
    std::string value;
    return TRegistryStore(TRegRoot::rrCurrentUser).ReadString(kKey, aName, value) ? value : aDefault;
  } catch (const Exception&) {
    return aDefault;
  }
}

void TUpdateRegistry::WriteInt(const std::string& aName, int32_t aValue) {
  try {
    TRegistryStore(TRegRoot::rrCurrentUser).WriteInteger(kKey, aName, aValue);
  } catch (const Exception&) {
  }
}

void TUpdateRegistry::WriteString(const std::string& aName, const std::string& aValue) {
  try {
    TRegistryStore(TRegRoot::rrCurrentUser).WriteString(kKey, aName, aValue);
  } catch (const Exception&) {
  }
}

bool TUpdateRegistry::GetUpdateInformation(std::string& aSignature, std::string& aVersion, std::string& aEdition,
                                           std::string& aPath) const {
  // "NULL" stands for a value that is missing or could not be read. An absent edition is no
  // failure, but an empty path is, because that is how Reset marks a dropped record. On false the
  // output arguments may be partly filled.
  aSignature = ReadString("Signature", "NULL");
  if (aSignature == "NULL") return false;
  aVersion = ReadString("Version", "NULL");
  if (aVersion == "NULL") return false;
  aEdition = ReadString("Edition", "");
  aPath = ReadString("Path", "NULL");
  return aPath != "NULL" && !aPath.empty();
}

// Path is written last: after a Reset the record stays unreadable until the other three values
// have been written.
void TUpdateRegistry::SetUpdateInformation(const std::string& aSignature, const std::string& aVersion,
                                           const std::string& aEdition, const std::string& aPath) {
  WriteString("Signature", aSignature);
  WriteString("Version", aVersion);
  WriteString("Edition", aEdition);
  WriteString("Path", aPath);
}

// Emptying the path is enough, since GetUpdateInformation then reports no record whatever the
// other values hold.
void TUpdateRegistry::Reset() { WriteString("Path", ""); }

// --- request ----------------------------------------------------------------

std::string UpdateEndpointHost() {
  // A variable that is set but empty counts as unset. The value is used as it stands, with
  // "/process.php?" appended, so it has to bring its own scheme and no trailing slash.
  const char* host = std::getenv("QUILLANE_UPDATE_ENDPOINT_HOST");
  return host != nullptr && *host != 0 ? host : kDefaultHost;
}

std::string ArchitectureName(const std::string& aMachine) {
  if (aMachine == "x86_64") return "x64";
  if (aMachine == "aarch64") return "arm64";
  // Matches i386, i486, i586 and i686 alike: the second character is not looked at.
  if (aMachine.size() == 4 && aMachine[0] == 'i' && aMachine.substr(2) == "86") return "x86";
  if (aMachine == "armv7l") return "arm32";
  return "";
}

void SetMachineIdFile(const std::string& aFileName) { MachineIdFile() = aFileName; }

std::string MachineAppSpecificId() {
  std::ifstream file(MachineIdFile());
  std::string hex;
  if (!file || !std::getline(file, hex)) return "";
  hex = Trim(hex);
  if (hex.size() != 32) return "";
  uint8_t key[16];
  for (size_t i = 0; i < 16; ++i) {
    int32_t byte = 0;
    // The "$" prefix makes the conversion read hexadecimal, so "8a" becomes 138. One pair that
    // doesn't convert voids the whole id.
    if (!TryStrToInt("$" + hex.substr(2 * i, 2), byte)) return "";
    key[i] = static_cast<uint8_t>(byte);
  }
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key, sizeof key, kAppId, sizeof kAppId, digest, &length) == nullptr || length < 16)
    return "";
  // SHA-256 gives 32 bytes, of which the first 16 form the id. These two lines overwrite the
  // version and variant bits of a UUID: 0x3C in byte 6 becomes 0x4C, and 0xF1 in byte 8 becomes
  // 0xB1.
  digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x40);
  digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
  static const char* const kDigits = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 16; ++i) {
    // A dash before bytes 4, 6, 8 and 10 splits the 32 digits into 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kDigits[digest[i] >> 4];
    id += kDigits[digest[i] & 0x0F];
  }
  return id;
}

std::string BuildUpdateRequestURL(int32_t aMode, const std::string& aAppCode) {
  // Keeps the language part of the locale name: "de_DE" gives "de".
  std::string language = GetUserLocaleName().substr(0, 2);
  if (language.empty()) language = "en";
  struct utsname names {};
  // If uname fails the machine name is empty, and "arc" is then sent without a value.
  const std::string machine = uname(&names) == 0 ? names.machine : "";
  const std::pair<const char*, std::string> query[] = {
      {"plt", "other"},
      {"pltver", ""},
      {"pltverbld", "0"},
      {"pltversp", "0.0"},
      {"pltlng", language},
      {"app", aAppCode},
      {"ver", TSystemUtils::AppVersion()},
      {"tar", "x64"},
      {"arc", ArchitectureName(machine)},
      {"lng", AppSettings().Language},
      {"sid", MachineAppSpecificId()},
      {"mod", std::to_string(aMode)},
      {"hash", TSystemUtils::ModuleHash()},
  };
  std::string url = UpdateEndpointHost() + "/process.php?";
  bool first = true;
  for (const auto& [key, value] : query) {
    if (!first) url += '&';
    first = false;
    url += key;
    url += '=';
    url += UrlEncodeParam(value);
  }
  return url;
}

// --- rules ------------------------------------------------------------------

int32_t CompareVersions(const std::string& a, const std::string& b) {
  // Parts are compared as numbers from the left and the first difference decides: for "1.10" and
  // "1.9" the first parts match, then 10 beats 9 and the result is 1. Only the parts both sides
  // have are looked at, so "1.2" and "1.2.5" give 0. A part that is not a number counts as -1,
  // below "0".
  const std::vector<std::string> partsA = SplitAtDots(a);
  const std::vector<std::string> partsB = SplitAtDots(b);
  const size_t n = std::min(partsA.size(), partsB.size());
  for (size_t i = 0; i < n; ++i) {
    int32_t x = 0, y = 0;
    if (!TryStrToInt(partsA[i], x)) x = -1;
    if (!TryStrToInt(partsB[i], y)) y = -1;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// Empty is accepted because GetUpdateInformation gives "" for a record that has no edition.
bool IsAcceptedEdition(const std::string& aEdition) { return aEdition.empty() || aEdition == "x64"; }

bool VerifyFileSignature(const std::string& aFileName, const std::string& aSignature, std::string& aMessage) {
  // aMessage is set on every path: "Okay!" on success, otherwise the reason. Exceptions from
  // hashing become false with their text, so callers need no try of their own.
  aMessage = "Okay!";
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(aFileName, error)) {
      aMessage = "File not found: " + aFileName;
      return false;
    }
    const std::string digest = Md5OfFile(aFileName);
    if (digest == LowerCase(aSignature)) return true;
    aMessage = "Expected " + aSignature + " but has " + digest;
    return false;
  } catch (const std::exception& e) {
    aMessage = std::string("Error: ") + e.what();
    return false;
  }
}

int32_t DayNumber(TDateTime aValue) { return static_cast<int32_t>(std::nearbyint(aValue)); }

bool RunPendingUpdate(bool aRun) {
  TUpdateRegistry registry;
  std::string signature, version, edition, path, message;
  // The order matters: the later tests use values that GetUpdateInformation fills in, and the file
  // is hashed only when the rest has passed. Once the update is installed, the stored version is
  // no longer greater than the running one, so the next call clears the record.
  const bool valid = registry.GetUpdateInformation(signature, version, edition, path) &&
                     CompareVersions(version, ProgramFileVersionInfo().FileVersion) > 0 &&
                     IsAcceptedEdition(edition) && VerifyFileSignature(path, signature, message);
  if (!valid) {
    registry.Reset();
    return false;
  }
  if (!aRun) return true;
  // Shown, never run: the user starts the installer when they choose to.
  registry.Reset();
  TSystemUtils::LaunchFile(std::filesystem::path(path).parent_path().string());
  return false;
}

bool IsBackgroundCheckDue(TDateTime aNow) {
  const int32_t interval = AppSettings().UpdateCheckInterval;
  if (interval <= 0) return false;
  TUpdateRegistry registry;
  const int32_t last = registry.ReadInt("LastUpdateCheck", -1);
  // The first call only starts the clock, so the first background check comes a full interval
  // later. A store that can't be read gives -1 as well, and no check is due while that lasts.
  if (last == -1) {
    registry.WriteInt("LastUpdateCheck", DayNumber(aNow));
    return false;
  }
  // The stored day is whole but aNow keeps its fraction. A check at 45000.75 is stored as 45001;
  // with an interval of 7 the next is due from 45008.0 on.
  return aNow - last >= interval;
}

TUpdateCheckResult RunUpdateCheck(int32_t aMode, TDateTime aNow) {
  TUpdateCheckResult result;
  try {
    THttpClient client;
    client.SetConnectTimeout(10000);
    client.SetTimeout(30000);
    THttpResponse response;
    try {
      response = client.Get(BuildUpdateRequestURL(aMode, "qv"));
    } catch (const EHttpProtocolError&) {
      throw Exception(kNoResponse);
    }
    if (response.StatusCode != 200) throw Exception(kNoResponse);
    result.Info.LoadFromText(response.Body);
    // Written only once the reply has been parsed, so a failed check stays due and is tried again
    // at the next opportunity.
    TUpdateRegistry().WriteInt("LastUpdateCheck", DayNumber(aNow));
    result.Success = true;
  } catch (const std::exception& e) {
    result.Reason = e.what();
  }
  return result;
}

}  // namespace quillane
