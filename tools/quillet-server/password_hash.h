#pragma once

// Passwords are kept as Argon2id hashes (libsodium's crypto_pwhash), a
// memory-hard function: guessing costs memory as well as time, which
// graphics cards and custom chips cannot cheapen much. The stored text
// carries the salt and the cost it was made with, so the cost can be raised
// later. Rows of earlier versions hold PBKDF2-HMAC-SHA256 with a random salt
// and their iteration count; they are still checked, and replaced by an
// Argon2id hash when their owner next signs in.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::server {

// The cost of new hashes: libsodium's "interactive" level for Argon2id,
// 2 passes over 64 MiB (one lane).
struct PasswordCost {
  unsigned long long passes = 2;
  std::size_t memoryBytes = std::size_t{64} << 20;
};

// The cheapest cost Argon2id allows (1 pass over 8 KiB), for tests
// that sign in many times; never for a service.
PasswordCost CheapestPasswordCost();

struct PasswordHash {
  std::string salt;  // PBKDF2 rows: raw bytes; Argon2id rows: empty (the salt is in `hash`)
  std::string hash;  // PBKDF2 rows: raw bytes; Argon2id rows: "$argon2id$v=19$m=...,t=...,p=1$..."
  int iterations = 0;  // PBKDF2 rows: the iteration count; Argon2id rows: 0
};

// A new Argon2id hash at `cost`.
PasswordHash HashPassword(std::string_view password, const PasswordCost& cost);

// The form of earlier versions, for tests and tools that make such rows.
PasswordHash HashPasswordPbkdf2(std::string_view password, int iterations);

// Checks `password` against a stored hash of either form (constant time).
bool VerifyPassword(std::string_view password, const PasswordHash& stored);

// True when `stored` is not an Argon2id hash at `cost` (an older form or
// another cost): it should be replaced at the next right password.
bool NeedsRehash(const PasswordHash& stored, const PasswordCost& cost);

// Random bytes as lower-case hexadecimal digits (tokens).
std::string RandomHex(std::size_t byteCount);

// A random decimal code of `digits` digits (e-mail verification).
std::string RandomDigits(std::size_t digits);

}  // namespace quillet::server
