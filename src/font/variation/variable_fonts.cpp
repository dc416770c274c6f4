/*
 * Stores variable-font export definitions in a project stream and restores them, on three levels:
 * the list, its definitions and their subsets. Saving and loading pass down level by level, so the
 * order of reads has to mirror the order of writes in each pair. Loading collects new objects
 * aside and touches the live ones only after the last read, which keeps a failed read from leaving
 * half-loaded data. Assign makes deep copies, so source and target share no objects.
 */
#include "font/variation/variable_fonts.h"

#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/project_streams.h"

namespace quillane {

namespace {

constexpr int32_t kVariableFontsStreamVersion = 1;
// Empty name and file name and no subsets.
constexpr int64_t kMinDefinitionSize = 4 + 4 + 4;
// Empty name, four Doubles and the includes.
constexpr int64_t kMinSubsetSize = 4 + 4 * 8 + 4;
// The bits of the four includes.
constexpr uint64_t kIncludesMask = 0xF;

}  // namespace

// ---- TVFSubset

void TVFSubset::Assign(const TVFSubset& aSource) {
  // The fields are copied directly because the setters would also switch on the include of each
  // value; a value stored but not included has to stay that way.
  fName = aSource.fName;
  fUserValue = aSource.fUserValue;
  fUserMinimum = aSource.fUserMinimum;
  fUserMaximum = aSource.fUserMaximum;
  fUserDefault = aSource.fUserDefault;
  fIncludes = aSource.fIncludes;
}

void TVFSubset::LoadFromStream(TStream& aStream) {
  std::string name = ReadUnicodeString(aStream);
  // 36 bytes: four Doubles and the Int32 of the includes, asked for once before the fixed-size
  // part is read.
  NeedStreamBytes(aStream, 4 * 8 + 4);
  const double value = ReadDouble(aStream);
  const double minimum = ReadDouble(aStream);
  const double maximum = ReadDouble(aStream);
  const double defaultValue = ReadDouble(aStream);
  const auto includes = static_cast<uint32_t>(ReadInt32(aStream));
  fName = std::move(name);
  fUserValue = value;
  fUserMinimum = minimum;
  fUserMaximum = maximum;
  fUserDefault = defaultValue;
  // Bits above the four known ones are dropped, so a stored 0x13 becomes 0x3.
  fIncludes = TVFSubsetIncludes::FromBits(includes & kIncludesMask);
}

void TVFSubset::SaveToStream(TStream& aStream) const {
  WriteUnicodeString(aStream, fName);
  WriteDouble(aStream, fUserValue);
  WriteDouble(aStream, fUserMinimum);
  WriteDouble(aStream, fUserMaximum);
  WriteDouble(aStream, fUserDefault);
  WriteInt32(aStream, static_cast<int32_t>(fIncludes.Bits()));
}

// ---- TVFVariableFont

TVFSubset* TVFVariableFont::FindSubset(const std::string& aName) const {
  // Walking backwards makes the later of two equal names win: with the name at positions 0 and 2,
  // the subset at 2 is returned.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Name() == aName) return &Items(i);
  return nullptr;
}

void TVFVariableFont::Assign(const TVFVariableFont& aSource) {
  // Without this check Clear would empty the source too, and nothing would be left to copy.
  if (&aSource == this) return;
  Clear();
  fName = aSource.fName;
  fFileName = aSource.fFileName;
  for (int32_t i = 0; i < aSource.Count(); ++i) AddSubset().Assign(aSource.Items(i));
}

void TVFVariableFont::LoadFromStream(TStream& aStream) {
  std::string name = ReadUnicodeString(aStream);
  std::string fileName = ReadUnicodeString(aStream);
  const int32_t count = ReadStreamCount(aStream, kMinSubsetSize);
  std::vector<std::unique_ptr<TVFSubset>> read;
  for (int32_t i = 0; i < count; ++i) {
    auto subset = std::make_unique<TVFSubset>();
    subset->LoadFromStream(aStream);
    read.push_back(std::move(subset));
  }
  // From here on nothing more is read, so an exception from the stream can't reach a half-replaced
  // definition.
  Clear();
  fName = std::move(name);
  fFileName = std::move(fileName);
  for (auto& subset : read) Add(std::move(subset));
}

void TVFVariableFont::SaveToStream(TStream& aStream) const {
  WriteUnicodeString(aStream, fName);
  WriteUnicodeString(aStream, fFileName);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStream(aStream);
}

// ---- TVFVariableFonts

void TVFVariableFonts::Assign(const TVFVariableFonts& aSource) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddVariableFont().Assign(aSource.Items(i));
}

void TVFVariableFonts::LoadFromStream(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  const int32_t version = ReadInt32(aStream);
  // A later version is no error: the call returns quietly with the stream just behind the version
  // field.
  if (version > kVariableFontsStreamVersion) return;
  const int32_t count = ReadStreamCount(aStream, kMinDefinitionSize);
  std::vector<std::unique_ptr<TVFVariableFont>> read;
  for (int32_t i = 0; i < count; ++i) {
    auto definition = std::make_unique<TVFVariableFont>();
    definition->LoadFromStream(aStream);
    read.push_back(std::move(definition));
  }
  // There is no Clear here, unlike in the definition's own loading; existing definitions keep
  // their positions and the new ones follow.
  for (auto& definition : read) Add(std::move(definition));
}

void TVFVariableFonts::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, kVariableFontsStreamVersion);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStream(aStream);
}

}  // namespace quillane
