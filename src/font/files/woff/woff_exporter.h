// TWOFFExporter: turns an sfnt font file into a WOFF 1.0 or WOFF2 web font.
// The file is read twice: through the importer, for the sfnt version, head,
// loca and the glyph outlines, and as raw tables. Table bytes are copied
// unchanged; metadata and private blocks are never written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/primitives/font_records.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// Raised without a message of its own when the writer was aborted.
QUILLANE_EXCEPTION(EWOFFExportAborted, Exception);

class TFontContainer;
class TOpenTypeImporter;
class TSimpleTrueTypeFont;

// The index (0 to 62) of the tag among the WOFF2 known table tags; 63 for
// any other tag.
uint8_t WOFF2TableTagToIndex(const TTag& aTag);
// Zero bytes at the position until the size is a multiple of aAlignment.
void AlignStreamSize(TStream& aStream, uint8_t aAlignment);
// Refuses the current operation, naming brotli's compression, when the
// encoder held aHeld bytes compressing aSize, more than it was admitted: the
// operation stays refused, as after any refusal. Under no meter, or one
// that only counts, nothing is refused.
void RefuseBrotliPastItsBound(int64_t aHeld, int64_t aSize);
// What brotli's encoder may hold compressing aSize bytes is measured once
// for the writer's quality and window; a test puts a bound of its own in
// its place to see a save refused (nullptr puts the measured one back).
using TBrotliBound = int64_t (*)(int64_t aSize);
void SetBrotliWorkingMemoryBound(TBrotliBound aBound);

class TWOFFExporter : public TObjectEx {
  QUILLANE_CLASS(TWOFFExporter, TObjectExClass)
 public:
  TWOFFExporter();
  ~TWOFFExporter() override;
  TWOFFExporter(const TWOFFExporter&) = delete;
  TWOFFExporter& operator=(const TWOFFExporter&) = delete;

  // Loads the sfnt font once, before the saves.
  void LoadTTFFromFile(const std::string& aFileName);
  void SaveWOFFToFileWoff(const std::string& aFileName);
  void SaveWOFFToFileWoff2(const std::string& aFileName);
  // The next abort check raises EWOFFExportAborted.
  void Abort() { fAborted = true; }

  // The formats into a stream at its position.
  void SaveWoffToStream(TStream& aStream);
  void SaveWoff2ToStream(TStream& aStream);
  // The transformed glyf table of the loaded font, built anew.
  void BuildTransformedGlyf(TMemoryStream& aStream);

 private:
  void CheckAbort() const;
  void Begin(TStream& aStream);
  // The fields both headers share after the signature.
  void WriteHeaderStart(TStream& aStream, const char* aSignature);
  void WriteVersionsAndBlocks(TStream& aStream);

  bool fAborted = false;
  std::unique_ptr<TFontContainer> fFontContainer;
  std::unique_ptr<TOpenTypeImporter> fImporter;
  std::unique_ptr<TSimpleTrueTypeFont> fFontLight;
  TStream* fWOFFStream = nullptr;
  int64_t fStreamStartPos = 0;
  TMemoryStream fTableStream;
  TMemoryStream fTransformGlyf;
  // The length of glyf as the decoder rebuilds it from fTransformGlyf.
  int64_t fRebuiltGlyfLength = 0;
};

}  // namespace quillane
