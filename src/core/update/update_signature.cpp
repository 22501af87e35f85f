/*
 * Checks a detached Ed25519 signature over the served description bytes with OpenSSL.
 * ReadPublicKey strips PEM armour with KeyBody, decodes the Base64 and parses the DER public key.
 * VerifyUpdateSignature then decodes the signature text and runs a one-shot EVP verification,
 * reporting which step failed.
 */
#include "core/update/update_signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "core/text/digest.h"

namespace quillet {

namespace {

// An Ed25519 signature is always exactly 64 bytes.
constexpr std::size_t kSignatureSize = 64;
// A description is a few kilobytes; a longer signature file is not one.
constexpr std::size_t kLongestSignatureText = 1024;
// Key text longer than this is refused before any decoding.
constexpr std::size_t kLongestKeyText = 4096;

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The Base64 body of a PEM text: its armour lines ("-----...") dropped.
std::string KeyBody(std::string_view text) {
  std::string body;
  std::size_t start = 0;
  // Lines are cut at each "\n", and every line that is kept gets a "\n" back. A bare Base64 key
  // with no armour passes through with one line break added at its end.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.substr(0, 5) != "-----") {
      body += line;
      body += '\n';
    }
    start = end + 1;
  }
  return body;
}

KeyPointer ReadPublicKey(std::string_view text) {
  KeyPointer none(nullptr, &EVP_PKEY_free);
  if (text.size() > kLongestKeyText) return none;
  const std::optional<std::string> der = Base64Decode(KeyBody(text));
  if (!der || der->empty()) return none;
  const auto* cursor = reinterpret_cast<const unsigned char*>(der->data());
  // d2i_PUBKEY moves cursor past the bytes it consumed, and the end check below compares against
  // that position.
  KeyPointer key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())), &EVP_PKEY_free);
  // Trailing bytes after the key would mean it is not the text it claims.
  if (!key || cursor != reinterpret_cast<const unsigned char*>(der->data()) + der->size() ||
      EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    return none;
  }
  return key;
}

}  // namespace

SignatureVerdict VerifyUpdateSignature(std::string_view publicKey, std::string_view signedBytes,
                                       std::string_view signatureText) {
  const KeyPointer key = ReadPublicKey(publicKey);
  // The key is checked first, so an unusable key is reported even when the signature is also
  // missing.
  if (!key) return SignatureVerdict::kNoKey;
  // Empty or white-space-only text counts as no signature at all.
  if (signatureText.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return SignatureVerdict::kMissing;
  }
  // The length is capped before decoding. The Base64 of 64 bytes is 88 characters.
  if (signatureText.size() > kLongestSignatureText) return SignatureVerdict::kMalformed;
  const std::optional<std::string> signature = Base64Decode(signatureText);
  if (!signature || signature->size() != kSignatureSize) return SignatureVerdict::kMalformed;

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // Ed25519 signs the message itself: no separate digest, one-shot verify.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return SignatureVerdict::kBad;
  }
  const int verified = EVP_DigestVerify(
      context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
      reinterpret_cast<const unsigned char*>(signedBytes.data()), signedBytes.size());
  // EVP_DigestVerify returns 1 only for a valid signature. Both 0 and negative error values give
  // kBad.
  return verified == 1 ? SignatureVerdict::kGood : SignatureVerdict::kBad;
}

}  // namespace quillet
