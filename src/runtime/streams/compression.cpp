#include "runtime/streams/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/work_meter.h"

namespace quillane {

namespace {

constexpr size_t kBlockSize = 1048576;  // copies go through blocks of 1 MiB
// Text and resource data rarely inflate to more than this many times their
// compressed size; beyond it the buffer grows as it fills.
constexpr size_t kInitialExpansion = 4;

std::string ZLibReason(int aCode, const z_stream& aStream) {
  if (aStream.msg != nullptr) return aStream.msg;
  return zError(aCode);
}

// The content of a memory stream, viewed in place.
struct TContent {
  const uint8_t* data;
  size_t size;
};

TContent ContentOf(TMemoryStream& aStream) {
  return {aStream.Memory(), static_cast<size_t>(aStream.Size())};
}

void ReplaceContent(TMemoryStream& aStream, const std::vector<uint8_t>& aData) {
  aStream.Clear();
  aStream.WriteBuffer(aData.data(), static_cast<int64_t>(aData.size()));
}

struct TDeflater {
  z_stream s{};
  TDeflater() {
    const int rc = deflateInit(&s, Z_BEST_SPEED);
    if (rc != Z_OK) throw EZCompressionError(ZLibReason(rc, s));
  }
  ~TDeflater() { deflateEnd(&s); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
};

struct TInflater {
  z_stream s{};
  TInflater() {
    const int rc = inflateInit(&s);
    if (rc != Z_OK) throw EZDecompressionError(ZLibReason(rc, s));
  }
  ~TInflater() { inflateEnd(&s); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};

}  // namespace

void CompressMemoryStream(TMemoryStream& aStream) {
  const TContent source = ContentOf(aStream);
  if (source.size > UINT32_MAX) throw EZCompressionError("The stream is too large to compress");
  const uint32_t size = static_cast<uint32_t>(source.size);

  std::vector<uint8_t> target(4);
  for (int i = 0; i < 4; ++i) target[i] = static_cast<uint8_t>(size >> (8 * i));
  TDeflater z;
  std::vector<uint8_t> block(kBlockSize);
  size_t done = 0;
  int rc = Z_OK;
  do {
    const size_t chunk = std::min(kBlockSize, source.size - done);
    z.s.next_in = const_cast<Bytef*>(source.data + done);
    z.s.avail_in = static_cast<uInt>(chunk);
    done += chunk;
    const int flush = done == source.size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.s.next_out = block.data();
      z.s.avail_out = static_cast<uInt>(block.size());
      rc = deflate(&z.s, flush);
      if (rc == Z_STREAM_ERROR) throw EZCompressionError(ZLibReason(rc, z.s));
      target.insert(target.end(), block.data(), block.data() + (block.size() - z.s.avail_out));
    } while (z.s.avail_out == 0);
  } while (rc != Z_STREAM_END);

  ReplaceContent(aStream, target);  // leaves the position at the end
}

void DecompressMemoryStream(TMemoryStream& aStream) {
  const TContent source = ContentOf(aStream);
  if (source.size < 4) throw EReadError("Stream read error");
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(source.data[i]) << (8 * i);

  // Decompressed into a new buffer that replaces the content only when all of
  // it came out: damaged data leaves the stream as it was. The size prefix is
  // not trusted with memory: what is reserved up front is held to a small
  // multiple of the compressed bytes, and the buffer grows as bytes arrive.
  std::vector<uint8_t> target;
  target.reserve(std::min<size_t>(size, kInitialExpansion * source.size));
  TInflater z;
  std::vector<uint8_t> block(kBlockSize);
  size_t consumed = 4;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.s.avail_in == 0 && consumed < source.size) {
      const size_t chunk = std::min(kBlockSize, source.size - consumed);
      z.s.next_in = const_cast<Bytef*>(source.data + consumed);
      z.s.avail_in = static_cast<uInt>(chunk);
      consumed += chunk;
    }
    z.s.next_out = block.data();
    z.s.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&z.s, Z_NO_FLUSH);
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR)
      throw EZDecompressionError(ZLibReason(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc, z.s));
    const size_t produced = block.size() - z.s.avail_out;
    TWorkMeter::Charge(wkInflatedByte, static_cast<int64_t>(produced), "bytes inflated");
    // Only the stored number of bytes is kept; the rest of the stream is still
    // read, so that its checksum is verified.
    const size_t wanted = std::min(produced, size_t{size} - target.size());
    target.insert(target.end(), block.data(), block.data() + wanted);
    if (rc == Z_BUF_ERROR || (produced == 0 && z.s.avail_in == 0 && consumed >= source.size)) {
      // No progress is possible: the input ended before the zlib stream did.
      if (target.size() < size) throw EReadError("Stream read error");
      break;
    }
  }
  if (target.size() < size) throw EReadError("Stream read error");

  ReplaceContent(aStream, target);
  aStream.SetPosition(0);
}

// ---- gzip

namespace {

// windowBits 15 with 16 added: the gzip wrapper instead of zlib's.
constexpr int kGZipWindowBits = 15 + 16;

}  // namespace

std::vector<uint8_t> GZipCompress(const void* aData, size_t aSize) {
  z_stream z{};
  int rc = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGZipWindowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZCompressionError(ZLibReason(rc, z));
  std::vector<uint8_t> target;
  std::vector<uint8_t> block(kBlockSize);
  const uint8_t* source = static_cast<const uint8_t*>(aData);
  size_t done = 0;
  do {
    const size_t chunk = std::min(kBlockSize, aSize - done);
    z.next_in = const_cast<Bytef*>(source + done);
    z.avail_in = static_cast<uInt>(chunk);
    done += chunk;
    const int flush = done == aSize ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        const std::string reason = ZLibReason(rc, z);
        deflateEnd(&z);
        throw EZCompressionError(reason);
      }
      target.insert(target.end(), block.data(), block.data() + (block.size() - z.avail_out));
    } while (z.avail_out == 0);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return target;
}

std::vector<uint8_t> GZipDecompress(const void* aData, size_t aSize, size_t aMaxSize) {
  z_stream z{};
  int rc = inflateInit2(&z, kGZipWindowBits);
  if (rc != Z_OK) throw EZDecompressionError(ZLibReason(rc, z));
  struct TEnd {
    z_stream& z;
    ~TEnd() { inflateEnd(&z); }
  } end{z};
  std::vector<uint8_t> target;
  std::vector<uint8_t> block(std::min(kBlockSize, std::max<size_t>(aMaxSize, 1)));
  const uint8_t* source = static_cast<const uint8_t*>(aData);
  size_t consumed = 0;
  while (true) {
    if (z.avail_in == 0 && consumed < aSize) {
      const size_t chunk = std::min(kBlockSize, aSize - consumed);
      z.next_in = const_cast<Bytef*>(source + consumed);
      z.avail_in = static_cast<uInt>(chunk);
      consumed += chunk;
    }
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR)
      throw EZDecompressionError(ZLibReason(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc, z));
    const size_t produced = block.size() - z.avail_out;
    TWorkMeter::Charge(wkInflatedByte, static_cast<int64_t>(produced), "bytes inflated");
    if (target.size() + produced > aMaxSize)
      throw EZDecompressionError("The inflated data is larger than " + std::to_string(aMaxSize) + " bytes");
    target.insert(target.end(), block.data(), block.data() + produced);
    if (rc == Z_STREAM_END) return target;
    if (rc == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && consumed >= aSize))
      throw EZDecompressionError("unexpected end of gzip data");
  }
}

}  // namespace quillane
