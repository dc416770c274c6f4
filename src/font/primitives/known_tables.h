// The sfnt tables the system recognises, each with the fixed kind number the
// importer dispatches on, and the variation axes it knows by tag.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "font/primitives/font_records.h"

namespace quillane {

struct TKnownTable {
  TTag Tag;
  uint8_t Kind = 0;  // 1..101, 16 unused
  const char* Description = "";
};

struct TAxisRecord {
  bool Official = false;  // a registered OpenType table (not a private one)
  TTag Tag;
  std::string Name;
  std::string Description;
};

// The 100 known tables.
std::span<const TKnownTable> KnownTables();
// The 39 known axes, by name.
std::span<const TAxisRecord> KnownAxes();

// The kind of the table whose tag equals aTag exactly (same length, same
// bytes: "cvt" without its blank is not "cvt "); 0 for an unknown tag.
int32_t TableTagToKind(const TTag& aTag);
// True and the axis name for a known tag (compared exactly, case and all);
// false and an empty name otherwise.
bool TryGetAxisName(const TTag& aTag, std::string& aName);

}  // namespace quillane
