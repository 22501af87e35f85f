// Feeds arbitrary bytes to the signed update description's reader. The first
// byte chooses: even, the rest is a description signed here with a fixed key,
// so the checks after the signature (expiry, version, program to start) see
// every shape of text; odd, the rest is split at its first line break into a
// description and a signature text, which must never be accepted unless it
// is the genuine signature.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text/digest.h"
#include "core/update/expiry_date.h"
#include "core/update/relative_name.h"
#include "core/update/signed_update.h"
#include "core/update/version_order.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct FixedKey {
  EVP_PKEY* key = nullptr;
  std::string publicKey;
  FixedKey() {
    const unsigned char seed[32] = {7,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    Check(key != nullptr);
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    Check(length > 0);
    publicKey = quillet::Base64Encode(std::string(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
  }
  std::string Sign(const std::string& bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    Check(context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
          EVP_DigestSign(context, signature, &length,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1);
    EVP_MD_CTX_free(context);
    return quillet::Base64Encode(std::string(reinterpret_cast<char*>(signature), length));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FixedKey fixed;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  quillet::SignedUpdateInput check;
  check.publicKey = fixed.publicKey;
  check.now = {2027, 1, 15, 12, 0, 0, 0};
  check.installedVersion = "1.0.0.5";

  if (data[0] % 2 == 0) {
    const std::string signature = fixed.Sign(input);
    check.served = input;
    check.signature = signature;
    const quillet::SignedUpdate result = quillet::AcceptSignedUpdate(check);
    Check(result.verdict != quillet::UpdateVerdict::kUnsigned &&
          result.verdict != quillet::UpdateVerdict::kBadSignature &&
          result.verdict != quillet::UpdateVerdict::kNoKey);
    if (result.verdict == quillet::UpdateVerdict::kAccepted) {
      const quillet::UpdateDescription& d = result.description;
      const auto lastDay = quillet::ParseExpiryDate(d.expiry);
      Check(lastDay.has_value() && !quillet::IsPastExpiry(*lastDay, check.now));
      Check(quillet::IsNewerVersion(d.version, check.installedVersion));
      Check(d.startProgram.empty() || quillet::IsSafeRelativeName(d.startProgram));
    }
  } else {
    const std::size_t cut = input.find('\n');
    const std::string served = input.substr(0, cut);
    const std::string signature = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    check.served = served;
    check.signature = signature;
    const quillet::SignedUpdate result = quillet::AcceptSignedUpdate(check);
    if (result.verdict != quillet::UpdateVerdict::kBadSignature &&
        result.verdict != quillet::UpdateVerdict::kUnsigned &&
        result.verdict != quillet::UpdateVerdict::kNoDescription) {
      // Past the signature only with the genuine one.
      const auto decoded = quillet::Base64Decode(signature);
      Check(decoded.has_value() && *decoded == *quillet::Base64Decode(fixed.Sign(served)));
    } else {
      Check(result.description.version.empty() && result.description.fileList.empty());
    }
  }

  const auto decoded = quillet::Base64Decode(input);
  if (decoded) Check(quillet::Base64Decode(quillet::Base64Encode(*decoded)) == decoded);
  return 0;
}
