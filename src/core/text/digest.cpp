/*
 * Computes MD5 and SHA-256 as hexadecimal text and converts to and from Base64, all through
 * libcrypto's EVP calls. HexDigest runs a digest and spells it in upper case; the public functions
 * lower or cut that text as asked.
 */
#include "core/text/digest.h"

#include <openssl/evp.h>

#include <memory>

namespace quillet {
namespace {

// Digest of `bytes` as upper-case hexadecimal digits; empty when libcrypto
// fails at any step.
Text HexDigest(const EVP_MD* md, std::string_view bytes) {
  if (md == nullptr) return Text();
  // The unique_ptr frees the context on every return path.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), value, &length) != 1) {
    return Text();
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Text hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first: a byte 0x3F becomes "3F".
    hex.push_back(kDigits[value[i] >> 4]);
    hex.push_back(kDigits[value[i] & 0x0F]);
  }
  return hex;
}

void LowerHex(Text& hex) {
  for (char& c : hex) {
    // Adding 32 moves 'A'..'F' to 'a'..'f'; digits stay as they are.
    if (c >= 'A' && c <= 'F') c = char(c + 32);
  }
}

}  // namespace

Text Md5Hex(std::string_view bytes, bool upperCase, bool middle16) {
  Text hex = HexDigest(EVP_md5(), bytes);
  // Any length other than 32 means the digest failed.
  if (hex.size() != 32) return Text();
  if (!upperCase) LowerHex(hex);
  if (middle16) hex = hex.substr(8, 16);
  return hex;
}

Text Sha256Hex(std::string_view bytes) {
  Text hex = HexDigest(EVP_sha256(), bytes);
  // On failure the empty text stays empty.
  LowerHex(hex);
  return hex;
}

Text Base64Encode(std::string_view bytes) {
  // Whole groups of three bytes per call keep the padding at the very end and
  // each length within the int that libcrypto takes.
  constexpr std::size_t kChunk = 3 * 1024 * 1024;
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes after its output: 5 bytes need 8 + 1.
  Text out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  std::size_t used = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::string_view part = bytes.substr(at, kChunk);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + used),
                                        reinterpret_cast<const unsigned char*>(part.data()),
                                        static_cast<int>(part.size()));
    if (written < 0) return Text();
    used += static_cast<std::size_t>(written);
  }
  // Drops that final NUL.
  out.resize(used);
  return out;
}

std::optional<Text> Base64Decode(std::string_view text) {
  Text compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!alphabet) return std::nullopt;
    compact.push_back(c);
  }
  // Empty input passes every check and decodes to empty text.
  if (compact.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
  // Rejects more than two "=", and any "=" before the trailing run, such as "QQ=A".
  if (padding > 2 || compact.find('=') < compact.size() - padding) return std::nullopt;

  // Whole groups per call, so that only the last one carries padding.
  constexpr std::size_t kChunk = 4 * 1024 * 1024;
  // EVP_DecodeBlock gives three bytes for every group, padding included.
  Text out(compact.size() / 4 * 3, '\0');
  std::size_t used = 0;
  for (std::size_t at = 0; at < compact.size(); at += kChunk) {
    const std::string_view part = std::string_view(compact).substr(at, kChunk);
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + used),
                                        reinterpret_cast<const unsigned char*>(part.data()),
                                        static_cast<int>(part.size()));
    if (written < 0) return std::nullopt;
    used += static_cast<std::size_t>(written);
  }
  // Removes the bytes the padding stood for: "QQ==" decodes as 3 bytes, minus 2, leaving 1.
  out.resize(used - padding);
  return out;
}

}  // namespace quillet
