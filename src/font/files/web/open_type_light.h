// Light readers of font files: the kind, names, weight and style of a single
// sfnt font (TOpenTypeLight) and of the members of a TrueType collection
// (TTrueTypeCollection), from the table directory and the name and OS/2
// tables only, with the name under which the font is listed as installed.
// Collection members can also be written out as single fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "font/files/export/font_tables.h"
#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

class TTableHead;
class TTableName;
class TTableOS_2;
class TProgressThreadEx;

class TOpenTypeLight {
 public:
  TOpenTypeLight() = default;
  TOpenTypeLight(const TOpenTypeLight&) = delete;
  TOpenTypeLight& operator=(const TOpenTypeLight&) = delete;

  // One sfnt font from the stream's position. A table record past the end
  // of the stream raises FontException "This is not a valid font file.".
  void ExtractFontInfoFromStream(TStream& aStream);
  void ExtractFontInfoFromFile(const std::string& aFileName);
  // At least 200 bytes and a "head" record inside the file; a file not named
  // .ttf or .otf must also look like an sfnt font. Never raises.
  static bool IsValidOpenTypeFont(const std::string& aFileName);

  TGeneralFontInfoItem& GeneralFontInfoItem() { return fGeneralFontInfoItem; }
  // Only name and OS/2 are kept: the head table is always nil.
  TTableHead* FontTableHead() const { return nullptr; }
  TTableName* FontTableName() const;
  TTableOS_2* FontTableOS_2() const;
  int32_t PrefPlatformID() const { return fPrefPlatformID; }
  int32_t PrefPlatformSpecificEncodingID() const { return fPrefPlatformSpecificEncodingID; }

 private:
  TFixedRec fVersion;
  TFontTables fFontTables;
  int64_t fFontDataSize = 0;
  int32_t fPrefPlatformID = -1;
  int32_t fPrefPlatformSpecificEncodingID = -1;
  TGeneralFontInfoItem fGeneralFontInfoItem;
};

// One member font of a collection.
class TTrueTypeCollectionFont {
 public:
  TTrueTypeCollectionFont() = default;
  TTrueTypeCollectionFont(const TTrueTypeCollectionFont&) = delete;
  TTrueTypeCollectionFont& operator=(const TTrueTypeCollectionFont&) = delete;

  // The member at the stream's position: one item appended to aList.
  void ExtractFontNameFromStream(TStream& aStream, TGeneralFontInfoList& aList);
  // All the member's tables: head and name as such, the others as bytes.
  void LoadFromStream(TStream& aStream);
  // The member as a font of its own, records sorted by tag, data in the
  // TrueType order, with checksums and the head's checksum adjustment.
  void SaveToStream(TStream& aStream);
  void SaveToFile(const std::string& aFileName);

  int32_t NumberOfTables() const { return FontTables.Count(); }
  TTableHead* FontTableHead() const;
  TTableName* FontTableName() const;
  TTableOS_2* FontTableOS_2() const;

  TFixedRec FVersion;
  TFontTables FontTables;
  TStringList PreferredTableOffsetOrderStringList;

 private:
  bool fTrueTypeBasedOutlines = false;
};


class TTrueTypeCollection {
 public:
  TTrueTypeCollection() = default;
  TTrueTypeCollection(const TTrueTypeCollection&) = delete;
  TTrueTypeCollection& operator=(const TTrueTypeCollection&) = delete;

  // "ttcf", version 1.0 or 2.0, at least 200 bytes, and every member offset
  // (and the offsets themselves) inside the file. Never raises.
  static bool IsValidTrueTypeCollection(const std::string& aFileName, int32_t& aNumFonts);
  // One item per member, all with the members' full names joined by " & "
  // and " (TrueType)" as registry name. A wrong tag or version, or member
  // offsets past the end, read nothing.
  void ExtractFontInfoFromStream(TStream& aStream);
  void ExtractFontInfoFromFile(const std::string& aFileName);
  // Writes each selected member as aFolder/aPrefix<index>.ttf.
  void SaveExtractedTrueTypeFontsToFileFromStream(TStream& aStream, const std::string& aFolder,
                                                  const std::string& aPrefix);
  void SaveExtractedTrueTypeFontsToFileFromFile(const std::string& aFileName, const std::string& aFolder,
                                                const std::string& aPrefix);

  // Sender (this collection), text and percentage.
  std::function<void(TTrueTypeCollection* aSender, const std::string& aText, int32_t aPercentage)> FOnProgress;
  TGeneralFontInfoList TheGeneralFontInfoList;
  // Asked before each read and save of an extraction; nil: never terminated.
  TProgressThreadEx* CallingThread = nullptr;

 private:
  // The member count when the header is a collection's and its offsets lie
  // in the stream, else 0; the stream is left after the count.
  static uint32_t ReadHeader(TStream& aStream);
  bool Terminated() const;
  void Progress(const std::string& aText, int32_t aPercentage);

  int64_t FFontDataSize = 0;
};

}  // namespace quillane
