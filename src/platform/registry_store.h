// A small key/value store with the shape of the Windows registry: two roots
// (the user's and the machine's), keys named by paths with "\" between levels,
// and named text, integer and binary values in each key. Each root is one text
// file, read afresh by every call and replaced atomically by every change.
// Key and value names compare without regard to ASCII letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

QUILLANE_EXCEPTION(ERegistryError, Exception);

enum class TRegRoot : uint8_t {
  rrCurrentUser,   // the user's own values (window placement, update state)
  rrLocalMachine,  // values of every user, where installed applications leave their folders
};

enum class TRegValueKind : uint8_t { rvString, rvInteger, rvBinary };

struct TRegValue {
  std::string Name;
  TRegValueKind Kind = TRegValueKind::rvString;
  std::string Text;
  int32_t Integer = 0;
  std::vector<uint8_t> Data;
};

class TRegistryStore {
 public:
  // The file of a root: the user's is "registry" in the maker's folder of the
  // user's configuration folder; the machine's is $QUILLANE_MACHINE_REGISTRY
  // when set, else /etc/xdg/Orvanta/registry.
  static std::string RootFileName(TRegRoot aRoot);

  explicit TRegistryStore(TRegRoot aRoot);
  // A store kept in the given file.
  explicit TRegistryStore(std::string aFileName);

  const std::string& FileName() const { return fFileName; }

  // True when the file exists but cannot be read as a store. Reading then
  // finds nothing, and every change raises ERegistryError and leaves the file
  // as it is.
  bool Damaged() const;

  bool KeyExists(const std::string& aKey) const;
  // Creates the key (with its parents) when missing; raises on failure.
  void CreateKey(const std::string& aKey);
  // Removes the key, its sub-keys and their values; false when there was none.
  bool DeleteKey(const std::string& aKey);

  std::optional<TRegValue> ReadValue(const std::string& aKey, const std::string& aName) const;
  bool ValueExists(const std::string& aKey, const std::string& aName) const;
  std::vector<std::string> ValueNames(const std::string& aKey) const;
  // False (and the output untouched) when the value is missing or of another kind.
  bool ReadString(const std::string& aKey, const std::string& aName, std::string& aValue) const;
  bool ReadInteger(const std::string& aKey, const std::string& aName, int32_t& aValue) const;
  bool ReadBinary(const std::string& aKey, const std::string& aName, std::vector<uint8_t>& aValue) const;

  // Write the value, creating the key when missing; raise ERegistryError when
  // the file cannot be written.
  void WriteString(const std::string& aKey, const std::string& aName, const std::string& aValue);
  void WriteInteger(const std::string& aKey, const std::string& aName, int32_t aValue);
  void WriteBinary(const std::string& aKey, const std::string& aName, const std::vector<uint8_t>& aValue);
  bool DeleteValue(const std::string& aKey, const std::string& aName);

 private:
  void WriteValue(const std::string& aKey, TRegValue aValue);
  std::string fFileName;
};

}  // namespace quillane
