#pragma once

// Signed update descriptions for the tests, made the way quillet-release
// makes them: key pairs generated once per test program, detached Ed25519
// signatures over exact bytes.

#include <string>
#include <string_view>

namespace quillet::test {

struct TestSigningKey {
  std::string privatePem;
  std::string publicKey;  // the update-public-key setting's form
};

// The key the program under test trusts.
const TestSigningKey& TrustedUpdateKey();
// A well-formed key nobody trusts.
const TestSigningKey& StrangerUpdateKey();

// The text of update.txt.sig for `served`.
std::string SignUpdate(const TestSigningKey& key, std::string_view served);

}  // namespace quillet::test
