#include "templates/font_templates.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/services/damaged_file_copy.h"
#include "runtime/services/system_utils.h"
#include "templates/built_in_templates.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

constexpr uint32_t kCollectionVersion = 0x00010000;
constexpr const char* kTemplatesFile = "templates.dat";

bool IsFile(const std::string& aFileName) {
  std::error_code ec;
  return !aFileName.empty() && std::filesystem::is_regular_file(aFileName, ec);
}

[[noreturn]] void RaiseReadError() { throw EReadError("Stream read error"); }

// The records of a file left out for a grid the editor cannot make: the
// person is shown one line naming them all.
const std::string kGridRangeText =
    std::to_string(kTemplateGridMin) + " to " + std::to_string(kTemplateGridMax) + " columns and rows";
const TSnippetRec kTemplateLeftOutOne{"Templates.LeftOutOne",
                                      "The template %s is left out: its grid lies outside " + kGridRangeText};
const TSnippetRec kTemplateLeftOutMany{
    "Templates.LeftOutMany", "%d templates are left out, as their grids lie outside " + kGridRangeText + ": %s"};
const TWarningKind kTemplateLeftOut{&kTemplateLeftOutOne, &kTemplateLeftOutMany};

}  // namespace

std::string TFontTemplates::TemplatesFileName() {
  std::string path;
  TSystemUtils::GetDataPath("", kTemplatesFile, path, false);
  return path;
}

std::string TFontTemplates::OldTemplatesFileName() {
  const std::string base = TSystemUtils::GetUserAppDataFolder();
  return base.empty() ? std::string() : base + "/Quillane/templates3.dat";
}

void TFontTemplates::Add(std::unique_ptr<TFontTemplate> aFontTemplate) {
  fTemplates.push_back(std::move(aFontTemplate));
}

void TFontTemplates::Remove(const TFontTemplate* aFontTemplate) {
  for (auto it = fTemplates.begin(); it != fTemplates.end(); ++it) {
    if (it->get() == aFontTemplate) {
      fTemplates.erase(it);
      return;
    }
  }
}

TFontTemplate& TFontTemplates::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  return *fTemplates[static_cast<size_t>(aIndex)];
}

void TFontTemplates::AddBuiltInTemplates() {
  for (int32_t i = 0; i < kBuiltInTemplateCount; ++i) Add(CreateBuiltInTemplate(i));
}

void TFontTemplates::LoadFromStream(TStream& aStream) {
  const TWorkMeter work("templates file", std::max<int64_t>(0, aStream.Size() - aStream.Position()));
  Clear();
  AddBuiltInTemplates();
  // A header cut short would read as zeros: version 1 with no records.
  if (aStream.Size() - aStream.Position() < 8) RaiseReadError();
  const uint32_t version = ReadUInt32BE(aStream);
  if ((version >> 16) != (kCollectionVersion >> 16))
    throw ETemplatesVersionError(Format("its format version is %d.%d, which this release does not read",
                                        {static_cast<int32_t>(version >> 16), static_cast<int32_t>(version & 0xFFFF)}));
  const int32_t count = ReadInt32BE(aStream);
  if (count < 0) RaiseReadError();
  for (int32_t i = 0; i < count; ++i) {
    if (aStream.Size() - aStream.Position() < 4) RaiseReadError();
    const int32_t length = ReadInt32BE(aStream);
    // A damaged length must not make us allocate what the file cannot hold.
    if (length < 0 || length > aStream.Size() - aStream.Position()) RaiseReadError();
    TMemoryStream record;
    if (length > 0) record.CopyFrom(aStream, length);
    record.SetPosition(0);
    auto fontTemplate = std::make_unique<TFontTemplate>();
    TFontTemplate& added = *fontTemplate;
    Add(std::move(fontTemplate));
    added.LoadFromStream(record);
    // Every page drawn or cut from a template costs the square of its grid:
    // one the editor cannot make is left out, and the other records stay.
    if (!added.GridFits()) {
      const std::string name = "\"" + added.Name() + "\"";
      TWarningCollector::AddItem(kTemplateLeftOut, name,
                                 "The template " + name + " is left out: " + added.GridOutsideText());
      fTemplates.pop_back();
    }
  }
  TWorkMeter::Check(TWorkStep::TemplatesFileRead);
}

void TFontTemplates::SaveToStream(TStream& aStream) {
  int32_t count = 0;
  for (const auto& t : fTemplates)
    if (!t->ReadOnly) ++count;
  WriteUInt32BE(aStream, kCollectionVersion);
  WriteInt32BE(aStream, count);
  for (const auto& t : fTemplates) {
    if (t->ReadOnly) continue;
    TMemoryStream document;
    t->SaveToStream(document);
    WriteInt32BE(aStream, document.Size());
    aStream.WriteBuffer(document.Memory(), document.Size());
  }
}

void TFontTemplates::LoadFromFile() {
  std::string fileName;
  std::string failedFile;
  std::string failure;
  bool otherVersion = false;
  try {
    fileName = TemplatesFileName();
    if (!IsFile(fileName)) fileName = OldTemplatesFileName();
    if (IsFile(fileName)) {
      TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
      LoadFromStream(file);
    }
  } catch (const std::exception& e) {
    Clear();
    failedFile = fileName;
    failure = e.what();
    otherVersion = dynamic_cast<const ETemplatesVersionError*>(&e) != nullptr;
  }
  if (Count() > 0) return;
  AddBuiltInTemplates();
  std::string backup;
  try {
    // The user's templates would be lost with the file: keep its bytes
    // beside the new one, under a name no later failure takes. A file from
    // the older location is never overwritten, so it needs no copy.
    if (!failedFile.empty() && failedFile == TemplatesFileName()) {
      backup = KeepDamagedFileCopy(failedFile, LoadFileBytes(failedFile));
    }
    SaveToFile();
  } catch (const std::exception&) {
    // The built-in templates serve without a file.
  }
  // Told after the copy is made, so that the person learns where it is.
  if (failedFile.empty()) return;
  if (backup.empty())
    TWarningCollector::AddFmt("Your templates file %s could not be read (%s). The built-in templates are used instead.",
                              {failedFile, failure});
  else if (otherVersion)
    TWarningCollector::AddFmt("Your templates file %s could not be read (%s). The built-in templates are used "
                              "instead; the file was kept as %s.",
                              {failedFile, failure, backup});
  else
    TWarningCollector::AddFmt("Your templates file %s could not be read (%s). The built-in templates are used "
                              "instead; the damaged file was kept as %s.",
                              {failedFile, failure, backup});
}

void TFontTemplates::SaveToFile() {
  const std::string fileName = TemplatesFileName();
  if (fileName.empty()) throw EFCreateError(std::string("Cannot create file \"") + kTemplatesFile + "\"");
  TMemoryStream data;
  SaveToStream(data);
  SaveToFileAtomically(fileName, data.Memory(), static_cast<size_t>(data.Size()));
}

void TFontTemplates::Assign(TFontTemplates& aSource) {
  TMemoryStream data;
  aSource.SaveToStream(data);
  data.SetPosition(0);
  LoadFromStream(data);
  for (int32_t i = 0; i < Count() && i < aSource.Count(); ++i) GetItem(i).ReadOnly = aSource.GetItem(i).ReadOnly;
}

}  // namespace quillane
