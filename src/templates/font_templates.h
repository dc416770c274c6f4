// TFontTemplates: the user's collection of templates. It always begins with
// the three built-in, read-only templates; only the user's own templates are
// written to the collection file "templates.dat" in the settings folder.
//
// templates.dat (big-endian): the version 0x00010000 (a reader takes any
// value with 1 in its upper 16 bits), the count of records, then per record
// its length and that many bytes of one template document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/exception.h"
#include "rtl/streams.h"
#include "templates/font_template.h"

namespace quillane {

// A templates file of another major version (one a later release wrote):
// its records are not read, and the file must not be lost.
QUILLANE_EXCEPTION(ETemplatesVersionError, EReadError);

class TFontTemplates {
 public:
  TFontTemplates() = default;
  TFontTemplates(const TFontTemplates&) = delete;
  TFontTemplates& operator=(const TFontTemplates&) = delete;

  // Appends; the collection takes ownership.
  void Add(std::unique_ptr<TFontTemplate> aFontTemplate);
  // Takes the first occurrence out of the collection and frees it.
  void Remove(const TFontTemplate* aFontTemplate);
  void Clear() { fTemplates.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fTemplates.size()); }
  // Raises EListError outside the collection.
  TFontTemplate& GetItem(int32_t aIndex) const;

  // Appends the three built-in templates.
  void AddBuiltInTemplates();

  // The built-in templates, then the records of the stream. A count of 0
  // leaves the built-ins alone; another major version raises
  // ETemplatesVersionError and a count below 0 EReadError, with the
  // built-ins alone in the collection. A record that fails to read is
  // appended as far as it was read, and its failure ends the read; a record
  // length below 0 or past the end of the stream raises EReadError. A record read whole whose grid does not fit (see
  // TFontTemplate::GridFits) is left out with a warning, and the read goes on.
  void LoadFromStream(TStream& aStream);
  // Writes every template that is not ReadOnly.
  void SaveToStream(TStream& aStream);

  // The collection at start-up: templates.dat in the settings folder, else
  // the older "Quillane/templates3.dat" in the user's application-data
  // folder. Reading never fails: a file that cannot be read (damaged, or of
  // another version) leaves the built-ins alone, and is kept under the first
  // free name of "templates.dat.bak", "templates.dat.bak2", ... (or the one
  // that already holds the same bytes) before a new file with the built-ins
  // alone replaces it; the warning names the copy. A file of the older
  // location is never replaced, so it is not copied.
  void LoadFromFile();
  // Writes templates.dat atomically; failures reach the caller.
  void SaveToFile();

  // A copy of aSource through the collection format, with each template's
  // ReadOnly taken from the same position of aSource.
  void Assign(TFontTemplates& aSource);

  // The settings-folder file ("templates.dat"; the folder is created) and
  // the older location.
  static std::string TemplatesFileName();
  static std::string OldTemplatesFileName();

 private:
  std::vector<std::unique_ptr<TFontTemplate>> fTemplates;
};

}  // namespace quillane
