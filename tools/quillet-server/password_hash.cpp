/*
 * Hashes and checks passwords in two stored forms, and makes random hex tokens and decimal codes.
 * New hashes come from libsodium's Argon2id string form, which carries its own salt and cost. Any
 * stored hash that does not pass IsArgon2id is treated as PBKDF2-HMAC-SHA256 with a separate salt
 * and iteration count, checked through OpenSSL. VerifyPassword and NeedsRehash both branch on that
 * same test, so a row checked the old way is also always reported as needing a new hash. Random
 * bytes for PBKDF2 salts, tokens and codes come from OpenSSL's RAND_bytes, and a failure there
 * throws rather than returning output.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <stdexcept>

namespace quillet::server {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    // Without a working random source no token or salt may be issued.
    throw std::runtime_error("no random bytes available");
  }
  return bytes;
}

std::string Derive(std::string_view password, std::string_view salt, int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  return out;
}

constexpr std::string_view kArgon2idPrefix = "$argon2id$";

void EnsureSodium() {
  // Thread-safe and idempotent; -1 only when no random source exists.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium cannot start");
}

// Requires the length to be below crypto_pwhash_STRBYTES as well as the prefix, the same buffer
// size HashPassword writes into with its terminator, so a longer value is checked as PBKDF2
// instead.
bool IsArgon2id(const PasswordHash& stored) {
  return stored.hash.compare(0, kArgon2idPrefix.size(), kArgon2idPrefix) == 0 &&
         stored.hash.size() < crypto_pwhash_STRBYTES;
}

}  // namespace

PasswordCost CheapestPasswordCost() {
  return PasswordCost{crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

PasswordHash HashPassword(std::string_view password, const PasswordCost& cost) {
  EnsureSodium();
  char text[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(text, password.data(), password.size(), cost.passes, cost.memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // Out of memory: refuse rather than store something weaker.
    throw std::runtime_error("password hashing failed");
  }
  PasswordHash result;
  result.hash = text;
  return result;
}

bool NeedsRehash(const PasswordHash& stored, const PasswordCost& cost) {
  if (!IsArgon2id(stored)) return true;
  EnsureSodium();
  return crypto_pwhash_str_needs_rehash(stored.hash.c_str(), cost.passes, cost.memoryBytes) != 0;
}

PasswordHash HashPasswordPbkdf2(std::string_view password, int iterations) {
  PasswordHash result;
  result.salt = RandomBytes(kSaltBytes);
  // Counts below 1 become 1, because VerifyPassword rejects any row with fewer iterations.
  result.iterations = iterations < 1 ? 1 : iterations;
  result.hash = Derive(password, result.salt, result.iterations);
  return result;
}

bool VerifyPassword(std::string_view password, const PasswordHash& stored) {
  if (IsArgon2id(stored)) {
    EnsureSodium();
    return crypto_pwhash_str_verify(stored.hash.c_str(), password.data(), password.size()) == 0;
  }
  // A PBKDF2 row must hold exactly 32 hash bytes and a positive count; any other row fails without
  // deriving anything.
  if (stored.hash.size() != kHashBytes || stored.iterations < 1) return false;
  const std::string derived = Derive(password, stored.salt, stored.iterations);
  // CRYPTO_memcmp compares all 32 bytes whatever the first difference, so the time taken does not
  // show how many leading bytes matched.
  return CRYPTO_memcmp(derived.data(), stored.hash.data(), kHashBytes) == 0;
}

std::string RandomHex(std::size_t byteCount) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string bytes = RandomBytes(byteCount);
  std::string hex;
  for (unsigned char b : bytes) {
    // Each byte gives two characters, high nibble first: 16 bytes give 32 characters, and 0x3a
    // gives "3a".
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0x0F]);
  }
  return hex;
}

std::string RandomDigits(std::size_t digits) {
  std::string out;
  while (out.size() < digits) {
    // Bytes 250 to 255 are skipped: 250 is a multiple of 10, so each digit comes from exactly 25
    // byte values and all ten are equally likely. Each pass draws `digits` fresh bytes until
    // enough are kept, and a request for 0 digits returns an empty string.
    for (unsigned char b : RandomBytes(digits)) {
      if (b < 250 && out.size() < digits) out.push_back(static_cast<char>('0' + b % 10));
    }
  }
  return out;
}

}  // namespace quillet::server
