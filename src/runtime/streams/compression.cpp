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

// A stream whose memory zlib takes through the allocation functions that
// count an operation's memory.
z_stream CountedZStream() {
  z_stream stream{};
  stream.zalloc = CountedZAlloc;
  stream.zfree = CountedZFree;
  return stream;
}

// A deflater of aWindowBits (15: zlib's wrapper, as compress2 writes it;
// 15 + 16: gzip's) at aLevel.
struct TDeflater {
  z_stream s = CountedZStream();
  TDeflater(int aLevel, int aWindowBits) {
    const int rc = deflateInit2(&s, aLevel, Z_DEFLATED, aWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(ZLibReason(rc, s));
  }
  ~TDeflater() { deflateEnd(&s); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Deflates aSize bytes of aData to their end onto aTarget.
  void DeflateAll(const uint8_t* aData, size_t aSize, std::vector<uint8_t>& aTarget) {
    std::vector<uint8_t> block(std::min(kBlockSize, deflateBound(&s, static_cast<uLong>(std::min(aSize, kBlockSize)))));
    size_t done = 0;
    int rc = Z_OK;
    do {
      const size_t chunk = std::min(kBlockSize, aSize - done);
      s.next_in = const_cast<Bytef*>(aData + done);
      s.avail_in = static_cast<uInt>(chunk);
      done += chunk;
      const int flush = done == aSize ? Z_FINISH : Z_NO_FLUSH;
      do {
        s.next_out = block.data();
        s.avail_out = static_cast<uInt>(block.size());
        rc = deflate(&s, flush);
        if (rc == Z_STREAM_ERROR) throw EZCompressionError(ZLibReason(rc, s));
        aTarget.insert(aTarget.end(), block.data(), block.data() + (block.size() - s.avail_out));
      } while (s.avail_out == 0);
    } while (rc != Z_STREAM_END);
  }
};

struct TInflater {
  z_stream s = CountedZStream();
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
  TDeflater(Z_BEST_SPEED, MAX_WBITS).DeflateAll(source.data, source.size, target);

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
    TWorkMeter::Charge(wkInflatedByte, static_cast<int64_t>(produced), TWorkStep::BytesInflated);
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
  std::vector<uint8_t> target;
  TDeflater(Z_BEST_COMPRESSION, kGZipWindowBits).DeflateAll(static_cast<const uint8_t*>(aData), aSize, target);
  return target;
}

std::vector<uint8_t> ZLibCompress(const void* aData, size_t aSize, int aLevel) {
  std::vector<uint8_t> target;
  TDeflater(aLevel, MAX_WBITS).DeflateAll(static_cast<const uint8_t*>(aData), aSize, target);
  return target;
}

std::vector<uint8_t> GZipDecompress(const void* aData, size_t aSize, size_t aMaxSize) {
  z_stream z = CountedZStream();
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
    TWorkMeter::Charge(wkInflatedByte, static_cast<int64_t>(produced), TWorkStep::BytesInflated);
    if (target.size() + produced > aMaxSize)
      throw EZDecompressionError("The inflated data is larger than " + std::to_string(aMaxSize) + " bytes");
    target.insert(target.end(), block.data(), block.data() + produced);
    if (rc == Z_STREAM_END) return target;
    if (rc == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && consumed >= aSize))
      throw EZDecompressionError("unexpected end of gzip data");
  }
}

}  // namespace quillane
