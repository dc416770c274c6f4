/*
 * Keeps registry keys and values in one text file per store, with no cache between calls. A call
 * normalizes the key name, takes the one process-wide lock, parses the whole file with Load into a
 * TContent and works on that copy; a change then writes the whole content back with Save. Load and
 * Serialize are two halves of one format and must be changed together. A file that does not parse
 * loads as damaged and without keys, and Save refuses to write such a content.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/xdg_folders.h"
#include "rtl/file_placement.h"

namespace quillane {

namespace {

// The file form:
//   Orvanta registry 1
//   [Software\Orvanta\Quillane]
//   "Name"=text:"a \"quoted\" text"
//   "Count"=integer:-5
//   "Placement"=binary:2c0000000200
constexpr const char* kHeader = "Orvanta registry 1";

// Path is in normalized form and keeps the spelling it was first given; Values keep the order of
// the file.
struct TKey {
  std::string Path;
  std::vector<TRegValue> Values;
};

// When Damaged is set, Keys is empty, so lookups find nothing.
struct TContent {
  bool Damaged = false;
  std::vector<TKey> Keys;
};

// One lock for all stores, because two TRegistryStore objects may name the same file. A change
// holds it from Load to Save; otherwise a second thread could save in between and its change would
// be overwritten.
std::mutex& StoreLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}

// Maps ASCII letters only and ignores the locale, so the bytes of UTF-8 letters beyond ASCII must
// match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "\SOFTWARE\\Orvanta\" -> "SOFTWARE\Orvanta"; nullopt for names the file
// form cannot hold.
std::optional<std::string> NormalizeKey(const std::string& aKey) {
  std::string result;
  std::string part;
  // Adds the collected part, with a separator only between two parts. Skipping empty parts is what
  // removes leading, doubled and trailing backslashes.
  auto flush = [&] {
    if (part.empty()) return;
    if (!result.empty()) result += '\\';
    result += part;
    part.clear();
  };
  for (char c : aKey) {
    // A key path is written raw between brackets on one line, without the escapes that Quote gives
    // to value names and texts.
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    if (c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return result;
}

// True for the key itself and for what lies under it. The test for a backslash keeps "Soft\AppTwo"
// from counting as below "Soft\App". The empty key stands above all paths. Both arguments must be
// normalized.
bool IsBelow(const std::string& aPath, const std::string& aKey) {
  if (aKey.empty()) return true;
  if (aPath.size() < aKey.size()) return false;
  if (!SameName(aPath.substr(0, aKey.size()), aKey)) return false;
  return aPath.size() == aKey.size() || aPath[aKey.size()] == '\\';
}

// Escapes whatever would break the one-line form of a value; byte 0x1B becomes \x1b. Bytes from
// 0x80 up pass unchanged, so UTF-8 text stays readable in the file. Unquote must know every escape
// written here.
std::string Quote(const std::string& aText) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : aText) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at aPos; false when it is malformed.
bool Unquote(const std::string& aLine, size_t& aPos, std::string& aText) {
  // On success aPos ends just past the closing quote, so the caller can go on parsing there; an
  // unknown escape or a missing closing quote fails.
  if (aPos >= aLine.size() || aLine[aPos] != '"') return false;
  ++aPos;
  aText.clear();
  while (aPos < aLine.size()) {
    char c = aLine[aPos++];
    if (c == '"') return true;
    if (c != '\\') {
      aText += c;
      continue;
    }
    if (aPos >= aLine.size()) return false;
    char e = aLine[aPos++];
    switch (e) {
      case '\\': aText += '\\'; break;
      case '"': aText += '"'; break;
      case 'n': aText += '\n'; break;
      case 'r': aText += '\r'; break;
      case 't': aText += '\t'; break;
      case 'x': {
        if (aPos + 2 > aLine.size()) return false;
        int hi = HexDigit(aLine[aPos]), lo = HexDigit(aLine[aPos + 1]);
        if (hi < 0 || lo < 0) return false;
        aText += static_cast<char>(hi * 16 + lo);
        aPos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// Reads the name, "=", the kind and the content of one line. Anything left over after the content
// makes the line invalid, and with it the whole file in Load.
bool ParseValue(const std::string& aLine, TRegValue& aValue) {
  size_t pos = 0;
  if (!Unquote(aLine, pos, aValue.Name)) return false;
  if (pos >= aLine.size() || aLine[pos] != '=') return false;
  ++pos;
  const std::string rest = aLine.substr(pos);
  if (rest.rfind("text:", 0) == 0) {
    aValue.Kind = TRegValueKind::rvString;
    // Starts after the 5 characters of "text:"; p must then have reached the end of the line.
    size_t p = 5;
    return Unquote(rest, p, aValue.Text) && p == rest.size();
  }
  if (rest.rfind("integer:", 0) == 0) {
    aValue.Kind = TRegValueKind::rvInteger;
    const std::string digits = rest.substr(8);
    if (digits.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so it is cleared
    // first. The range test is still needed: 2147483648 fits a long long but not an int32_t.
    errno = 0;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    aValue.Integer = static_cast<int32_t>(v);
    return true;
  }
  if (rest.rfind("binary:", 0) == 0) {
    aValue.Kind = TRegValueKind::rvBinary;
    const std::string hex = rest.substr(7);
    // Two digits make one byte: "2c00" gives 0x2C and 0x00. No digits at all is a valid, empty
    // value.
    if (hex.size() % 2 != 0) return false;
    aValue.Data.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
      int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return false;
      aValue.Data.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
  }
  return false;
}

// A file that does not exist gives an empty, undamaged content, so the first change can create it.
// One malformed line condemns the whole file: keeping only the lines that parsed would let the
// next Save drop the others for good.
TContent Load(const std::string& aFileName) {
  TContent content;
  std::ifstream in(aFileName, std::ios::binary);
  if (!in) {
    // A file that exists but cannot be opened must not be taken for an empty
    // store that the next change would overwrite.
    struct stat st{};
    if (::stat(aFileName.c_str(), &st) == 0) content.Damaged = true;
    return content;
  }
  std::string line;
  bool first = true;
  TKey* current = nullptr;
  auto damaged = [&content] {
    content.Damaged = true;
    content.Keys.clear();
    return content;
  };
  while (std::getline(in, line)) {
    // Accepts files whose lines end in CR LF; Serialize writes LF only.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (line != kHeader) return damaged();
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return damaged();
      // The line has at least two characters here, since a lone "[" does not end in "]". The path
      // is normalized again because the file may have been edited by hand.
      auto path = NormalizeKey(line.substr(1, line.size() - 2));
      if (!path) return damaged();
      current = nullptr;
      for (auto& k : content.Keys)
        if (SameName(k.Path, *path)) current = &k;
      if (!current) {
        // push_back may move the keys in memory, so current is taken anew from the vector rather
        // than kept across it.
        content.Keys.push_back(TKey{*path, {}});
        current = &content.Keys.back();
      }
      continue;
    }
    TRegValue value;
    if (!current || !ParseValue(line, value)) return damaged();
    // When a name occurs twice in a key, the later line wins but stays at the place of the first.
    bool replaced = false;
    for (auto& v : current->Values)
      if (SameName(v.Name, value.Name)) {
        v = value;
        replaced = true;
      }
    if (!replaced) current->Values.push_back(std::move(value));
  }
  // A read error ends the loop just as the end of the file does. Without this test the part read
  // so far would pass for the whole store.
  if (in.bad()) return damaged();
  return content;
}

// Writes the form that Load reads, with keys and values in their stored order, so a change leaves
// the rest of the file in place. Only the field that Kind selects is written.
std::string Serialize(const TContent& aContent) {
  static const char kHex[] = "0123456789abcdef";
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& k : aContent.Keys) {
    out << '\n' << '[' << k.Path << ']' << '\n';
    for (const auto& v : k.Values) {
      out << Quote(v.Name) << '=';
      switch (v.Kind) {
        case TRegValueKind::rvString: out << "text:" << Quote(v.Text); break;
        case TRegValueKind::rvInteger: out << "integer:" << v.Integer; break;
        case TRegValueKind::rvBinary:
          out << "binary:";
          for (uint8_t b : v.Data) out << kHex[b >> 4] << kHex[b & 15];
          break;
      }
      out << '\n';
    }
  }
  return out.str();
}

[[noreturn]] void RaiseSystem(const std::string& aWhat, const std::string& aFileName, int aErrno) {
  throw ERegistryError(aWhat + " \"" + aFileName + "\": " + std::strerror(aErrno));
}

// Through a new file put in place: the registry file holds its old or its
// whole new content.
void Save(const std::string& aFileName, const TContent& aContent) {
  // Comes before any folder or file is touched, so an unreadable store keeps its bytes.
  if (aContent.Damaged)
    throw ERegistryError("The registry file \"" + aFileName + "\" is damaged; it was left unchanged");
  namespace fs = std::filesystem;
  const fs::path target(aFileName);
  std::error_code ec;
  // ec only keeps this call from throwing; whether the change fails is decided by the write below.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string text = Serialize(aContent);
  try {
    SaveToFileAtomically(aFileName, text.data(), text.size());
  } catch (const EFileNotConfirmed&) {
    // Written: only the disk's confirmation of the folder is missing.
  } catch (const EStreamError& e) {
    // An error without a system code is reported as EIO, so that the message still names a cause.
    const int error = FileErrorOf(e);
    RaiseSystem("Cannot write the registry file", aFileName, error != 0 ? error : EIO);
  }
}

// aPath must be normalized, as the paths are compared as whole texts. The pointer goes into
// aContent.Keys and holds only until a key is added or removed.
TKey* FindKey(TContent& aContent, const std::string& aPath) {
  for (auto& k : aContent.Keys)
    if (SameName(k.Path, aPath)) return &k;
  return nullptr;
}

// For "A\B\C" the loop finds backslashes at 1 and 3 and adds "A" and "A\B" where missing, then the
// key itself follows. The returned reference holds until Keys changes again.
TKey& ForceKey(TContent& aContent, const std::string& aPath) {
  if (TKey* k = FindKey(aContent, aPath)) return *k;
  // Parents exist as keys of their own, as in the registry.
  size_t pos = 0;
  while ((pos = aPath.find('\\', pos)) != std::string::npos) {
    const std::string parent = aPath.substr(0, pos);
    if (!FindKey(aContent, parent)) aContent.Keys.push_back(TKey{parent, {}});
    ++pos;
  }
  aContent.Keys.push_back(TKey{aPath, {}});
  return aContent.Keys.back();
}

// Changes go through here and raise on an invalid name; the reading methods call NormalizeKey
// themselves and treat such a name as not found.
std::string CheckedKey(const std::string& aKey) {
  auto path = NormalizeKey(aKey);
  if (!path) throw ERegistryError("Invalid registry key name");
  return *path;
}

}  // namespace

// An empty result means that the configuration folder is unknown. CreateKey and WriteValue then
// raise, while reading finds nothing.
std::string TRegistryStore::RootFileName(TRegRoot aRoot) {
  if (aRoot == TRegRoot::rrLocalMachine) {
    const char* v = std::getenv("QUILLANE_MACHINE_REGISTRY");
    // A variable that is set but empty counts as unset.
    if (v && *v) return v;
    return "/etc/xdg/Orvanta/registry";
  }
  const std::string config = XdgConfigHome();
  if (config.empty()) return std::string();
  return config + "/Orvanta/registry";
}

TRegistryStore::TRegistryStore(TRegRoot aRoot) : fFileName(RootFileName(aRoot)) {}

TRegistryStore::TRegistryStore(std::string aFileName) : fFileName(std::move(aFileName)) {}

bool TRegistryStore::Damaged() const {
  std::lock_guard<std::mutex> guard(StoreLock());
  return !fFileName.empty() && Load(fFileName).Damaged;
}

bool TRegistryStore::KeyExists(const std::string& aKey) const {
  auto path = NormalizeKey(aKey);
  if (!path || fFileName.empty()) return false;
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  return FindKey(content, *path) != nullptr;
}

void TRegistryStore::CreateKey(const std::string& aKey) {
  const std::string path = CheckedKey(aKey);
  if (fFileName.empty()) throw ERegistryError("The registry has no file: the home folder is unknown");
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  // An existing key leaves the file unwritten. A damaged file has no keys, so it gets past this
  // line and Save raises.
  if (FindKey(content, path)) return;
  ForceKey(content, path);
  Save(fFileName, content);
}

bool TRegistryStore::DeleteKey(const std::string& aKey) {
  const std::string path = CheckedKey(aKey);
  if (fFileName.empty()) return false;
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  const size_t before = content.Keys.size();
  // Takes the key and all that IsBelow puts under it; an empty aKey therefore matches every key.
  std::erase_if(content.Keys, [&](const TKey& k) { return IsBelow(k.Path, path); });
  if (content.Keys.size() == before) return false;
  Save(fFileName, content);
  return true;
}

// Returns a copy, since the loaded content ends with this call. The typed readers and ValueExists
// rest on this method.
std::optional<TRegValue> TRegistryStore::ReadValue(const std::string& aKey, const std::string& aName) const {
  auto path = NormalizeKey(aKey);
  if (!path || fFileName.empty()) return std::nullopt;
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  if (TKey* k = FindKey(content, *path))
    for (auto& v : k->Values)
      if (SameName(v.Name, aName)) return v;
  return std::nullopt;
}

// Must not take StoreLock itself: ReadValue does, and a std::mutex cannot be locked twice by one
// thread.
bool TRegistryStore::ValueExists(const std::string& aKey, const std::string& aName) const {
  return ReadValue(aKey, aName).has_value();
}

// Names come in stored order and spelling; a missing key and a key without values both give an
// empty list.
std::vector<std::string> TRegistryStore::ValueNames(const std::string& aKey) const {
  std::vector<std::string> names;
  auto path = NormalizeKey(aKey);
  if (!path || fFileName.empty()) return names;
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  if (TKey* k = FindKey(content, *path))
    for (auto& v : k->Values) names.push_back(v.Name);
  return names;
}

// The kind must match and nothing is converted: a stored integer 5 cannot be read as the text "5".
bool TRegistryStore::ReadString(const std::string& aKey, const std::string& aName, std::string& aValue) const {
  auto v = ReadValue(aKey, aName);
  if (!v || v->Kind != TRegValueKind::rvString) return false;
  aValue = v->Text;
  return true;
}

bool TRegistryStore::ReadInteger(const std::string& aKey, const std::string& aName, int32_t& aValue) const {
  auto v = ReadValue(aKey, aName);
  if (!v || v->Kind != TRegValueKind::rvInteger) return false;
  aValue = v->Integer;
  return true;
}

bool TRegistryStore::ReadBinary(const std::string& aKey, const std::string& aName,
                                std::vector<uint8_t>& aValue) const {
  auto v = ReadValue(aKey, aName);
  if (!v || v->Kind != TRegValueKind::rvBinary) return false;
  aValue = v->Data;
  return true;
}

// The common path of the three typed writers, which only fill a TRegValue and must not hold the
// lock when they call it. The file is rewritten even when the value is the same as before.
void TRegistryStore::WriteValue(const std::string& aKey, TRegValue aValue) {
  const std::string path = CheckedKey(aKey);
  if (fFileName.empty()) throw ERegistryError("The registry has no file: the home folder is unknown");
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  TKey& key = ForceKey(content, path);
  bool replaced = false;
  for (auto& v : key.Values)
    if (SameName(v.Name, aValue.Name)) {
      aValue.Name = v.Name;  // the first spelling stays, as in the registry
      v = aValue;
      replaced = true;
      break;
    }
  if (!replaced) key.Values.push_back(std::move(aValue));
  Save(fFileName, content);
}

void TRegistryStore::WriteString(const std::string& aKey, const std::string& aName, const std::string& aValue) {
  TRegValue v;
  v.Name = aName;
  v.Kind = TRegValueKind::rvString;
  v.Text = aValue;
  WriteValue(aKey, std::move(v));
}

void TRegistryStore::WriteInteger(const std::string& aKey, const std::string& aName, int32_t aValue) {
  TRegValue v;
  v.Name = aName;
  v.Kind = TRegValueKind::rvInteger;
  v.Integer = aValue;
  WriteValue(aKey, std::move(v));
}

void TRegistryStore::WriteBinary(const std::string& aKey, const std::string& aName,
                                 const std::vector<uint8_t>& aValue) {
  TRegValue v;
  v.Name = aName;
  v.Kind = TRegValueKind::rvBinary;
  v.Data = aValue;
  WriteValue(aKey, std::move(v));
}

// Removes the value only; its key stays, even when no values are left in it.
bool TRegistryStore::DeleteValue(const std::string& aKey, const std::string& aName) {
  const std::string path = CheckedKey(aKey);
  if (fFileName.empty()) return false;
  std::lock_guard<std::mutex> guard(StoreLock());
  TContent content = Load(fFileName);
  TKey* key = FindKey(content, path);
  if (!key) return false;
  const size_t before = key->Values.size();
  std::erase_if(key->Values, [&](const TRegValue& v) { return SameName(v.Name, aName); });
  // Nothing was removed, so the file need not be rewritten.
  if (key->Values.size() == before) return false;
  Save(fFileName, content);
  return true;
}

}  // namespace quillane
