// In-place compression of a memory stream: the whole content is replaced by
// its uncompressed size (4 bytes, little-endian) followed by a zlib stream
// (RFC 1950) of it at the fastest level. This is the storage form of the
// resource groups, which are decompressed at every start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

QUILLANE_EXCEPTION(EZLibError, Exception);
QUILLANE_EXCEPTION(EZCompressionError, EZLibError);
QUILLANE_EXCEPTION(EZDecompressionError, EZLibError);

// Replaces the content by its compressed form and leaves the position at the
// end. Contents of 4 GiB or more do not fit the size prefix (EZCompressionError).
void CompressMemoryStream(TMemoryStream& aStream);

// Replaces the compressed content by the uncompressed bytes and sets the
// position to 0. Damaged zlib data raises EZDecompressionError with zlib's
// reason; data shorter than the stored size (or than the prefix) raises
// EReadError "Stream read error". On failure the stream keeps its content and
// position.
void DecompressMemoryStream(TMemoryStream& aStream);

// The bytes in zlib's form (RFC 1950), deflated at aLevel: what compress2
// writes.
std::vector<uint8_t> ZLibCompress(const void* aData, size_t aSize, int aLevel);

// ---- gzip (RFC 1952), as SVG glyph documents are stored

// The bytes in gzip form, deflated at the best compression level.
std::vector<uint8_t> GZipCompress(const void* aData, size_t aSize);

// The bytes of one gzip member, inflated. Damaged or truncated data raises
// EZDecompressionError, and so does output that would pass aMaxSize bytes.
std::vector<uint8_t> GZipDecompress(const void* aData, size_t aSize, size_t aMaxSize);

}  // namespace quillane
