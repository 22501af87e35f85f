#pragma once

// The update check the box-pass window runs while it is created: fetch the
// update description and its signature, and only when the signature verifies
// with the built-in key, the text has not expired and it names a version
// newer than the program's own, hand over to the updater and end the program.

#include <functional>
#include <string_view>

#include "core/text/text.h"
#include "core/update/update_record.h"

namespace quillet {

class Clock;
class EventPump;
class Log;
class NewFileWriter;
class ProcessLauncher;
class RunDirectory;

struct UpdateCheckServices {
  // The update server's address without trailing "/" (build setting).
  Text updateServerUrl;
  // The Ed25519 public key the description must be signed with (setting
  // update-public-key; see update_signature.h).
  Text publicKey;
  // One GET of a URL: the body bytes exactly as served, empty when it failed
  // or the server answered with anything but 200.
  std::function<Text(const Text& url)> fetch;
  // The program's own full file version, empty when it cannot be read.
  std::function<Text()> ownVersion;
  // Today, against the description's expiry date.
  const Clock* clock = nullptr;
  // Why a description was not acted on; may be null.
  Log* log = nullptr;
  const RunDirectory* runDirectory = nullptr;
  NewFileWriter* fileWriter = nullptr;
  ProcessLauncher* launcher = nullptr;
  // The updater program the program carries, written when none is there.
  std::string_view updaterBytes;
  // Ends the program at once; called only after the updater has started.
  std::function<void()> endProgram;
};

enum class UpdateCheckOutcome {
  kNoUpdate,        // nothing newer, or nothing trustworthy
  kHandedOver,      // the updater runs and endProgram was called
  kHandOverFailed,  // newer, but the updater could not be written or started
};

// Fills `record` (when given) and, with an accepted description
// (signed_update.h), writes the updater when the run directory has none (an
// existing one is never replaced) and starts it with the seven words of
// updater_command_line.h.
UpdateCheckOutcome CheckForUpdate(const UpdateCheckServices& services,
                                  UpdateRecord* record = nullptr);

// The fetch the program uses: WinHttpFetch of the URL alone, with `pump`
// keeping the window alive meanwhile; the raw body of a 200 answer. Over
// HTTPS the server's certificate must verify against the authorities in
// `caFile` (PEM; the system's when empty): the transport is checked as well
// as the signed content.
std::function<Text(const Text& url)> WinHttpUpdateFetch(EventPump* pump, std::string caFile = {});

}  // namespace quillet
