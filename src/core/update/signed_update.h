#pragma once

// The one decision both the program and the updater make before anything of
// an update description is believed: the signature must verify over the
// exact bytes served, the text must not be past its last day, it must name a
// version newer than the installed one, and its program to start must lie
// inside the program's folder. Everything used afterwards comes from the
// text that passed.

#include <string>
#include <string_view>

#include "core/platform/clock.h"
#include "core/update/update_description.h"

namespace quillet {

enum class UpdateVerdict {
  kAccepted,
  kNoDescription,        // nothing was served
  kNoKey,                // the built-in public key is unusable
  kUnsigned,             // no signature beside the description
  kBadSignature,         // malformed, or not made over these bytes by this key
  kNoExpiry,             // the signed text names no valid last day
  kExpired,              // today is after that day
  kNotNewer,             // its version is not newer than the installed one
  kStartProgramOutside,  // the program to start could leave the folder
};

struct SignedUpdateInput {
  std::string_view publicKey;  // see update_signature.h
  std::string_view served;     // the bytes of update.txt as served
  std::string_view signature;  // the text of update.txt.sig
  LocalDateTime now;
  std::string_view installedVersion;  // empty when it cannot be read
};

struct SignedUpdate {
  UpdateVerdict verdict = UpdateVerdict::kNoDescription;
  // Read from the percent-decoded served bytes once the signature verified
  // (kept when a later check refuses it); empty when it did not verify.
  UpdateDescription description;
};

SignedUpdate AcceptSignedUpdate(const SignedUpdateInput& input);

// One line for the log: why nothing is installed (or that it may be).
std::string DescribeUpdateVerdict(UpdateVerdict verdict);

}  // namespace quillet
