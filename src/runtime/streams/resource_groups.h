// The resource components: built-in data files that travel inside the
// program. TorvResourceInline keeps one file uncompressed; TorvResourceGroupInline
// keeps a group of named files in one zlib-compressed block with a directory
// and hands out a file by name. Their bytes are the "Data" property of the
// owner's stored form (see resource_format.h); in this program the build
// embeds that property (embedded_resources.h) and the owner loads it when it
// is created. Nothing is read from disk.
#pragma once

#include <functional>
#include <string>

#include "rtl/streams.h"

namespace quillane {

// The text a refused "Data" property leaves in the component's stream, as a
// 16-bit length followed by its 8-bit characters.
constexpr const char* kCorruptResourceData = "Corrupt resource data.";

// The property side of the form loader and writer: a component registers its
// binary properties, each with a reader and a writer of the property's bytes.
class TFiler {
 public:
  using TStreamProc = std::function<void(TStream& aStream)>;
  virtual ~TFiler() = default;
  virtual void DefineBinaryProperty(const std::string& aName, const TStreamProc& aReadData,
                                    const TStreamProc& aWriteData, bool aHasData) = 0;
};

// The holders: the file's bytes (a resource) or the decompressed group (a
// group), with a change notification.
class TorvResource {
 public:
  TorvResource() = default;
  TorvResource(const TorvResource&) = delete;
  TorvResource& operator=(const TorvResource&) = delete;
  virtual ~TorvResource() = default;

  TMemoryStream& MemoryStream() { return fMemoryStream; }
  const TMemoryStream& MemoryStream() const { return fMemoryStream; }

  std::function<void(TorvResource& aSender)> OnChange;

 private:
  TMemoryStream fMemoryStream;
};

class TorvResourceGroup : public TorvResource {};

class TorvResourceInline {
 public:
  TorvResourceInline();
  TorvResourceInline(const TorvResourceInline&) = delete;
  TorvResourceInline& operator=(const TorvResourceInline&) = delete;

  // The holder; its stream gives the file's bytes, at position 0 after loading.
  TorvResource& Resource() { return fResource; }
  // Writes aValue's whole stream into the own stream at its current position
  // (the own stream is not emptied first).
  void SetResource(TorvResource& aValue);

  // Registers "Data" with ReadData and WriteData.
  void DefineProperties(TFiler& aFiler);
  // The property reader: takes the bytes from aStream's position to its end.
  // Data whose signature lacks the marker word is refused without an error:
  // the stream then holds the 24 bytes of kCorruptResourceData.
  void ReadData(TStream& aStream);
  // The property writer: the length byte, the 63-character signature, the bytes.
  void WriteData(TStream& aStream);
  // Reads the "Data" property the build embedded under aName; raises
  // Exception "Embedded resource data <name> is missing." when there is none.
  void LoadEmbedded(const std::string& aName);

 private:
  TorvResource fResource;
};

class TorvResourceGroupInline {
 public:
  TorvResourceGroupInline();
  TorvResourceGroupInline(const TorvResourceGroupInline&) = delete;
  TorvResourceGroupInline& operator=(const TorvResourceGroupInline&) = delete;

  // The holder; its stream holds the decompressed group.
  TorvResourceGroup& Resource() { return fResourceGroup; }
  // Writes aValue's whole stream into the own stream at its current position
  // (the own stream is not emptied first).
  void SetResource(TorvResourceGroup& aValue);

  // Registers "Data" with ReadData and WriteData.
  void DefineProperties(TFiler& aFiler);
  // The property reader, as TorvResourceInline's; accepted bytes are then
  // decompressed in place. Damaged zlib data raises the decompression error
  // (EZDecompressionError, or EReadError for data shorter than its size) and
  // leaves the group empty.
  void ReadData(TStream& aStream);
  // The property writer: the length byte, the signature and, unless the group
  // is empty, a compressed copy of it.
  void WriteData(TStream& aStream);
  // As TorvResourceInline::LoadEmbedded.
  void LoadEmbedded(const std::string& aName);

  // Empties aResourceStream and copies the named file into it (the name
  // compared without regard to the case of ASCII letters). Raises Exception
  // "Resource <name> not found." when the group has no such file (also for a
  // refused or empty group: the directory walk stops at the group's end), and
  // EReadError "Stream read error" when the directory names bytes beyond the
  // group; the target then stays empty. Callers rewind aResourceStream before
  // reading it. Looking up does not move the group's own position, so several
  // threads may look up files of one group at the same time.
  void SaveResourceToStream(const std::string& aResourceName, TStream& aResourceStream);

 private:
  TorvResourceGroup fResourceGroup;
};

}  // namespace quillane
