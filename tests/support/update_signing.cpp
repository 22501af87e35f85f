/*
 * Makes two Ed25519 key pairs lazily, each at most once per test program through a function-local
 * static, and signs served bytes with a PEM private key. The result is the detached signature
 * followed by a newline.
 */
#include "update_signing.h"

#include <cstdlib>

#include "release_keys.h"

namespace quillet::test {

namespace {

TestSigningKey MakeKey() {
  const auto pair = release::GenerateKeyPair();
  if (!pair) std::abort();  // libcrypto without Ed25519: nothing can be tested
  return {pair->privatePem, release::PublicKeySetting(pair->publicPem)};
}

}  // namespace

const TestSigningKey& TrustedUpdateKey() {
  static const TestSigningKey key = MakeKey();
  return key;
}

const TestSigningKey& StrangerUpdateKey() {
  static const TestSigningKey key = MakeKey();
  return key;
}

std::string SignUpdate(const TestSigningKey& key, std::string_view served) {
  return release::SignDetached(key.privatePem, served) + "\n";
}

}  // namespace quillet::test
