#pragma once

// The detached Ed25519 signature published beside the update description
// ("update.txt.sig": Base64 of the 64 signature bytes), made over the exact
// bytes the server serves as "update.txt".

#include <string_view>

namespace quillet {

// Path of the signature under the update server's address.
inline constexpr char kUpdateSignaturePath[] = "/QuilletUpdate/update.txt.sig";

enum class SignatureVerdict {
  kGood,
  kNoKey,      // the public key is empty, not Base64 or not an Ed25519 key
  kMissing,    // no signature text at all
  kMalformed,  // not Base64 of 64 bytes
  kBad,        // does not verify over these bytes with this key
};

// `publicKey`: an Ed25519 public key as the Base64 of its DER
// SubjectPublicKeyInfo (the body of a "PUBLIC KEY" PEM file; the PEM file
// itself, armour lines and all, is taken too).
SignatureVerdict VerifyUpdateSignature(std::string_view publicKey, std::string_view signedBytes,
                                       std::string_view signatureText);

}  // namespace quillet
