/*
 * Turns the served description, its signature, the installed version and the current time into one
 * verdict. The checks run in a fixed order and stop at the first refusal. DescribeUpdateVerdict
 * maps each verdict to a log line.
 */
#include "core/update/signed_update.h"

#include "core/text/encodings.h"
#include "core/update/expiry_date.h"
#include "core/update/relative_name.h"
#include "core/update/update_signature.h"
#include "core/update/version_order.h"

namespace quillet {

SignedUpdate AcceptSignedUpdate(const SignedUpdateInput& input) {
  SignedUpdate result;
  // Each refusal returns a copy of result with its verdict set, so a description already read
  // stays in what is returned.
  const auto refuse = [&result](UpdateVerdict verdict) {
    result.verdict = verdict;
    return result;
  };
  if (input.served.empty()) return refuse(UpdateVerdict::kNoDescription);
  // The signature is checked over the raw served bytes before anything is decoded or read, so
  // unsigned text is never parsed.
  switch (VerifyUpdateSignature(input.publicKey, input.served, input.signature)) {
    case SignatureVerdict::kGood:
      break;
    case SignatureVerdict::kNoKey:
      return refuse(UpdateVerdict::kNoKey);
    case SignatureVerdict::kMissing:
      return refuse(UpdateVerdict::kUnsigned);
    case SignatureVerdict::kMalformed:
    case SignatureVerdict::kBad:
      return refuse(UpdateVerdict::kBadSignature);
  }

  // Percent-decoding happens only here, after verification, because the signature covers the
  // encoded bytes and not the decoded text.
  result.description = ReadUpdateDescription(UrlDecode(Text(input.served), false));
  const UpdateDescription& d = result.description;
  const std::optional<CalendarDate> lastDay = ParseExpiryDate(d.expiry);
  if (!lastDay) return refuse(UpdateVerdict::kNoExpiry);
  if (IsPastExpiry(*lastDay, input.now)) return refuse(UpdateVerdict::kExpired);
  // An empty start program is allowed; only a named one has to stay inside the folder.
  if (!d.startProgram.empty() && !IsSafeRelativeName(d.startProgram)) {
    return refuse(UpdateVerdict::kStartProgramOutside);
  }
  // The version is checked last, so an expired description, or one whose start program lies
  // outside the folder, is reported as such even when it is also not newer.
  if (!IsNewerVersion(d.version, input.installedVersion)) return refuse(UpdateVerdict::kNotNewer);
  result.verdict = UpdateVerdict::kAccepted;
  return result;
}

std::string DescribeUpdateVerdict(UpdateVerdict verdict) {
  switch (verdict) {
    case UpdateVerdict::kAccepted:
      return "update: a newer signed version is published";
    case UpdateVerdict::kNoDescription:
      return "update: no update description could be fetched";
    case UpdateVerdict::kNoKey:
      return "update: the update public key setting is not an Ed25519 public key; updates are off";
    case UpdateVerdict::kUnsigned:
      return "update: the update description has no signature; ignored";
    case UpdateVerdict::kBadSignature:
      return "update: the update description's signature does not verify; ignored";
    case UpdateVerdict::kNoExpiry:
      return "update: the signed update description names no valid expiry date; ignored";
    case UpdateVerdict::kExpired:
      return "update: the signed update description has expired; ignored";
    case UpdateVerdict::kNotNewer:
      return "update: no newer version is published";
    case UpdateVerdict::kStartProgramOutside:
      return "update: the program to start lies outside the program's folder; ignored";
  }
  // Reached only by a value outside the enumerators the switch names.
  return {};
}

}  // namespace quillet
