// The font vendor list: the four-character vendor ids of the OS/2 table
// (achVendID) and the names of the vendors that registered them.
//
// vendor.dat (UTF-8): every line is trimmed; lines starting with ";" are
// comments. The id runs to the first tab, or without a tab to the first
// blank (a line with neither is skipped); it is trimmed, then cut or
// blank-padded to four characters. The name is at most the 255 characters
// after the separator, with its first "&amp;" turned into "&", trimmed. A
// repeated id takes the later name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/streams.h"

namespace quillane {

struct TFontVendor {
  std::string Id;  // always four characters, blank-padded
  std::string Name;
};

class TFontVendors {
 public:
  void Clear() { fVendors.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fVendors.size()); }
  // Raises EListError outside the list.
  const TFontVendor& Get(int32_t aIndex) const;

  // Opens the file (others may read, not write; EFOpenError when it cannot)
  // and loads it.
  void LoadFromFile(const std::string& aFileName);
  // Clear, the rows of the stream from its position, the built-in rows,
  // then sorted by id.
  void LoadFromStream(TStream& aStream);

  // The index of the vendor whose id is exactly aId (case-sensitive), -1
  // when none.
  int32_t IndexOf(const std::string& aId) const;
  // The vendor's name; empty when the id is not listed.
  std::string GetVendor(const std::string& aId) const;

  // Replaces the name of a listed id, else appends the vendor.
  void AddFontVendor(const std::string& aId, const std::string& aName);
  // The eight rows every list holds, this program's maker ("OV  ") and
  // brand ("INKW") among them; they replace loaded rows of the same ids.
  void AddBuiltinFontVendors();
  // By id, ASCII letters compared without case; equal ids keep their order.
  void SortFontVendors();

 private:
  void ParseLine(const std::string& aLine);

  std::vector<TFontVendor> fVendors;
};

// The process-wide list, null while absent.
extern std::unique_ptr<TFontVendors> FontVendors;

}  // namespace quillane
