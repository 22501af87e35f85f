/*
 * Runs one update check and, when it succeeds, hands over to the updater program. CheckForUpdate
 * fetches the description and then its signature through services.fetch, and lets
 * AcceptSignedUpdate decide. It fills the record whatever the verdict. Only for an accepted
 * description does it make sure the updater file exists, start it with the words from
 * UpdaterArguments and call endProgram. WinHttpUpdateFetch builds the fetch function the program
 * passes in.
 */
#include "core/update/update_check.h"

#include <string>

#include "core/net/winhttp_fetch.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/platform/new_file_writer.h"
#include "core/platform/process_launcher.h"
#include "core/platform/run_directory.h"
#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "core/update/signed_update.h"
#include "core/update/update_description.h"
#include "core/update/update_signature.h"
#include "core/update/updater_command_line.h"

namespace quillet {

namespace {

// Joins the words with single spaces for the record; the updater itself receives them as separate
// arguments.
Text JoinWords(const std::vector<std::string>& words) {
  Text line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// The signature file usually ends with a line break; the word carries none.
Text TrimmedSignature(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return Text();
  // Once find_first_not_of has found a character, find_last_not_of finds one too. For example,
  // "abc=\r\n" gives "abc=".
  return Text(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

UpdateCheckOutcome CheckForUpdate(const UpdateCheckServices& services, UpdateRecord* record) {
  UpdateRecord scratch;
  // Without a record from the caller, the fields go into a local one and are dropped.
  UpdateRecord& out = record != nullptr ? *record : scratch;

  // A deployment may write the address with a trailing "/"; the path brings its own.
  std::string_view server = services.updateServerUrl;
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  const auto fetch = [&](const char* path) {
    // Without a fetch function every request gives empty text, which AcceptSignedUpdate reports as
    // kNoDescription.
    return services.fetch ? services.fetch(Text(server) + path) : Text();
  };
  const Text served = fetch(kUpdateDescriptionPath);
  // The signature is only requested when a description arrived.
  const Text signature = served.empty() ? Text() : fetch(kUpdateSignaturePath);
  const Text own = services.ownVersion ? services.ownVersion() : Text();
  SignedUpdateInput input;
  input.publicKey = services.publicKey;
  input.served = served;
  input.signature = signature;
  // Without a clock nothing can show the text is still current: it counts as
  // expired.
  input.now.year = 9999;
  if (services.clock != nullptr) input.now = services.clock->LocalNow();
  input.installedVersion = own;
  const SignedUpdate accepted = AcceptSignedUpdate(input);
  const UpdateDescription& found = accepted.description;
  // kNotNewer is the ordinary answer and is not logged.
  if (services.log != nullptr && accepted.verdict != UpdateVerdict::kNotNewer) {
    services.log->Note(DescribeUpdateVerdict(accepted.verdict));
  }

  // The run directory is native (UTF-8); the record keeps the program's code
  // page like every other text it holds.
  const std::string runDirectory =
      services.runDirectory != nullptr ? services.runDirectory->Directory() : std::string();
  const Text runDirectoryText = Utf8ToAnsi(runDirectory);
  // The record is filled for every verdict. When the signature did not verify, the description is
  // empty, so the published fields are empty and the start program is the bare run directory
  // followed by "/".
  out[UpdateRecord::kOwnVersion] = own;
  out[UpdateRecord::kPublishedVersion] = found.version;
  out[UpdateRecord::kDescription] = found.description;
  out[UpdateRecord::kFileList] = found.fileList;
  out[UpdateRecord::kTargetDirectory] = runDirectoryText + "/";
  out[UpdateRecord::kFirstWord] = kUpdaterProtocol;
  out[UpdateRecord::kUnused].clear();
  out[UpdateRecord::kStartProgram] = runDirectoryText + "/" + found.startProgram;

  if (accepted.verdict != UpdateVerdict::kAccepted) return UpdateCheckOutcome::kNoUpdate;
  // Without any one of these services the updater can be neither written nor started.
  if (services.runDirectory == nullptr || services.fileWriter == nullptr ||
      services.launcher == nullptr) {
    return UpdateCheckOutcome::kHandOverFailed;
  }

  const std::string updaterPath = runDirectory + "/" + kUpdaterFileName;
  // An updater already present is used as it is and never rewritten.
  if (!services.fileWriter->Exists(updaterPath)) {
    // An empty file would only be a broken updater left behind.
    if (services.updaterBytes.empty() ||
        !services.fileWriter->WriteNew(updaterPath, services.updaterBytes, true)) {
      return UpdateCheckOutcome::kHandOverFailed;
    }
  }

  // The program's code-page texts go over as UTF-8. The served bytes travel as Base64, so the
  // updater can check the very same bytes against the signature.
  const UpdaterWords words{
      AnsiToUtf8(found.fileList),    runDirectory + "/",
      AnsiToUtf8(found.description), runDirectory + "/" + AnsiToUtf8(found.startProgram),
      Base64Encode(served),          TrimmedSignature(signature)};
  const std::vector<std::string> arguments = UpdaterArguments(words);
  // The command line is kept for the record only, and it is cleared again when the start fails.
  out[UpdateRecord::kCommandLine] = Utf8ToAnsi(JoinWords(arguments));
  if (!services.launcher->StartDetached(updaterPath, arguments, runDirectory)) {
    out[UpdateRecord::kCommandLine].clear();
    return UpdateCheckOutcome::kHandOverFailed;
  }
  // endProgram is called only after the updater has started.
  if (services.endProgram) services.endProgram();
  return UpdateCheckOutcome::kHandedOver;
}

std::function<Text(const Text& url)> WinHttpUpdateFetch(EventPump* pump, std::string caFile) {
  return [pump, caFile](const Text& url) {
    // The signature covers the bytes as served: no character-set decoding.
    Bytes body;
    Text status;
    WinHttpFetchArgs args;
    args.url = url;
    args.pump = pump;
    args.bodyBytes = &body;
    args.statusOrError = &status;
    args.verifyCertificates = true;
    args.caFile = caFile;
    WinHttpFetch(args);
    // Any status not beginning with "200", an error text included, gives empty text.
    if (status.rfind("200", 0) != 0) return Text();
    // Each body byte becomes one character, with no character-set conversion.
    return Text(body.begin(), body.end());
  };
}

}  // namespace quillet
