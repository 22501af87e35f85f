/*
 * Generates Ed25519 key pairs and signs bytes with them, passing keys around as PEM text. Each
 * entry point parses its PEM through a memory BIO. ReadPrivate and ReadPublic drop any key that is
 * not Ed25519, so callers see a wrong key type the same way as an unreadable key. Outputs come
 * back through memory BIOs into strings, and failures are reported as an empty string or nullopt.
 */
#include "release_keys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "core/text/digest.h"

namespace quillet::release {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Copies out all bytes written so far; an empty BIO gives an empty string.
std::string Drain(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

Key ReadPrivate(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
          &EVP_PKEY_free);
  // A readable PEM key of another type, such as RSA, is rejected here.
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

Key ReadPublic(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr,
          &EVP_PKEY_free);
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

std::string PublicPem(EVP_PKEY* key) {
  Bio out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || PEM_write_bio_PUBKEY(out.get(), key) != 1) return {};
  return Drain(out.get());
}

}  // namespace

// Generates from an Ed25519 context, writes the private key with no cipher, and derives the public
// PEM through PublicPem. If either output is empty, the whole call fails.
std::optional<KeyPair> GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &raw) != 1) {
    return std::nullopt;
  }
  const Key key(raw, &EVP_PKEY_free);
  Bio out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out ||
      PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  KeyPair pair{Drain(out.get()), PublicPem(key.get())};
  if (pair.privatePem.empty() || pair.publicPem.empty()) return std::nullopt;
  return pair;
}

// Returns the base64 body of a public-key PEM: every line that does not start with "-----", with
// any trailing CR removed, joined with no line ends. The result is empty when the text is not an
// Ed25519 public key.
std::string PublicKeySetting(std::string_view publicPem) {
  if (!ReadPublic(publicPem)) return {};
  std::string body;
  std::size_t start = 0;
  while (start < publicPem.size()) {
    std::size_t end = publicPem.find('\n', start);
    if (end == std::string_view::npos) end = publicPem.size();
    std::string_view line = publicPem.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 5) != "-----") body += line;
    // end + 1 steps past the newline; after a last line without one it is size() + 1, which ends
    // the loop.
    start = end + 1;
  }
  return body;
}

std::string PublicPemOf(std::string_view privatePem) {
  const Key key = ReadPrivate(privatePem);
  return key ? PublicPem(key.get()) : std::string();
}

std::string SignDetached(std::string_view privatePem, std::string_view bytes) {
  const Key key = ReadPrivate(privatePem);
  if (!key) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // Ed25519 signatures are always 64 bytes. The message goes to EVP_DigestSign in one call with no
  // digest named, because the scheme hashes internally and has no streaming mode.
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    return {};
  }
  // The signature bytes are returned as Base64 text.
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(signature), length));
}

}  // namespace quillet::release
