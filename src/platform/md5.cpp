/*
 * Streams a file through OpenSSL's EVP digest and spells the result in hexadecimal; the two smart
 * pointers close the file and free the context on every return path.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace quillane {

std::string Md5OfFile(const std::string& aFileName) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(aFileName.c_str(), "rb"), &std::fclose);
  if (!file) return std::string();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::string();
  unsigned char block[4096];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, file.get());
    if (got > 0 && EVP_DigestUpdate(ctx.get(), block, got) != 1) return std::string();
    // A short read means end of file or an error, and ferror tells which; a file of exactly 4096
    // bytes takes a second read that returns 0.
    if (got < sizeof block) {
      if (std::ferror(file.get())) return std::string();
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first: 0xA7 gives "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace quillane
