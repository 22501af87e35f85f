#pragma once

// The publisher's side of the update signature: an Ed25519 key pair as PEM
// texts and detached signatures over the exact bytes to be served.

#include <optional>
#include <string>
#include <string_view>

namespace quillet::release {

struct KeyPair {
  std::string privatePem;  // PKCS#8 "PRIVATE KEY"
  std::string publicPem;   // SubjectPublicKeyInfo "PUBLIC KEY"
};

// A fresh pair from the system's random source; nullopt when libcrypto fails.
std::optional<KeyPair> GenerateKeyPair();

// The one-line Base64 form of a public key PEM (its body), which the
// update-public-key setting takes; empty when it is not an Ed25519 key.
std::string PublicKeySetting(std::string_view publicPem);

// The public key PEM of a private key PEM; empty when it is not Ed25519.
std::string PublicPemOf(std::string_view privatePem);

// Base64 of the 64-byte Ed25519 signature of `bytes`; empty when the key is
// not an Ed25519 private key PEM or signing fails.
std::string SignDetached(std::string_view privatePem, std::string_view bytes);

}  // namespace quillet::release
