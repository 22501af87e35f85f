/*
 * Checks the words handed to the updater against the signed description they carry.
 * VerifyHandedUpdate decodes the Base64 text and runs AcceptSignedUpdate once without an installed
 * version, to learn the start program. It confines that program to the target folder with
 * StaysInsideFolder, reads the installed version through check.versionOf, and runs
 * AcceptSignedUpdate again with that version. The returned words are rebuilt from the verified
 * text, and any handed word that differs makes the call fail.
 */
#include "handed_update.h"

#include <filesystem>

#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "core/update/signed_update.h"

namespace quillet::updater {

namespace fs = std::filesystem;

namespace {

// Maps each verdict to a message. kAccepted gives an empty string, and a value outside the
// enumerators falls through to the generic text.
std::string Refusal(UpdateVerdict verdict) {
  switch (verdict) {
    case UpdateVerdict::kAccepted:
      return {};
    case UpdateVerdict::kNoDescription:
      return "没有收到更新说明。";
    case UpdateVerdict::kNoKey:
      return "程序内置的更新公钥无效，无法验证更新。";
    case UpdateVerdict::kUnsigned:
      return "更新说明没有签名，已拒绝。";
    case UpdateVerdict::kBadSignature:
      return "更新说明的签名无效，已拒绝。";
    case UpdateVerdict::kNoExpiry:
      return "更新说明没有有效期，已拒绝。";
    case UpdateVerdict::kExpired:
      return "更新说明已过期，已拒绝。";
    case UpdateVerdict::kNotNewer:
      return "更新说明中的版本不比已安装的版本新，已拒绝。";
    case UpdateVerdict::kStartProgramOutside:
      return "要启动的程序不在软件文件夹内，已拒绝。";
  }
  return "更新说明无效。";
}

}  // namespace

bool StaysInsideFolder(const std::string& folder, const std::string& relativeName) {
  std::error_code ec;
  // weakly_canonical resolves symbolic links in the existing part of the path and normalizes the
  // rest lexically. A link or ".." that leads out of the folder therefore shows up below as a
  // relative path starting with "..".
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(root / relativeName, ec);
  if (ec) return false;
  const fs::path inside = resolved.lexically_relative(root);
  // An empty result (no common root) or "." (the folder itself) counts as outside. For example,
  // "bin/app" stays "bin/app", while "../x" gives "../x" and is refused.
  return !inside.empty() && inside != "." && *inside.begin() != "..";
}

std::optional<UpdaterWords> VerifyHandedUpdate(const UpdaterWords& handed,
                                               const HandedUpdateCheck& check, std::string* error) {
  const auto fail = [error](const std::string& message) {
    *error = message;
    return std::nullopt;
  };
  const std::optional<std::string> served = Base64Decode(handed.signedDescription);
  if (!served) return fail("更新参数中的更新说明无法读取。");

  SignedUpdateInput input;
  input.publicKey = check.publicKey;
  input.served = *served;
  input.signature = handed.signature;
  input.now = check.now;
  // First everything but the version: the installed version is read from
  // the program the signed text names.
  const SignedUpdate first = AcceptSignedUpdate(input);
  // With no installed version, a text that passes every other check is expected to stop at
  // kNotNewer. kAccepted at this point is refused as well.
  if (first.verdict != UpdateVerdict::kNotNewer) {
    return fail(first.verdict == UpdateVerdict::kAccepted ? "更新说明无效。"
                                                          : Refusal(first.verdict));
  }
  const std::string start = AnsiToUtf8(first.description.startProgram);
  if (start.empty()) return fail("更新说明没有指明要启动的程序。");
  std::string target = handed.targetDirectory;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // Trailing slashes were trimmed, but "/" is kept, so this only accepts an absolute path.
  if (target.empty() || target.front() != '/') return fail("更新的目标文件夹不正确。");
  if (!StaysInsideFolder(target, start)) return fail(Refusal(UpdateVerdict::kStartProgramOutside));

  // Without versionOf, the installed version is empty.
  const std::string installed = check.versionOf ? check.versionOf(target + "/" + start) : "";
  input.installedVersion = installed;
  // The second pass uses the same input with the installed version added, so only this pass can
  // end in kAccepted.
  const SignedUpdate signedUpdate = AcceptSignedUpdate(input);
  if (signedUpdate.verdict != UpdateVerdict::kAccepted) return fail(Refusal(signedUpdate.verdict));

  const UpdateDescription& d = signedUpdate.description;
  UpdaterWords trusted;
  trusted.fileList = AnsiToUtf8(d.fileList);
  trusted.targetDirectory = target + "/";
  trusted.description = AnsiToUtf8(d.description);
  trusted.startProgram = target + "/" + start;
  trusted.signedDescription = handed.signedDescription;
  trusted.signature = handed.signature;
  // signedDescription and signature are copied from handed, so only these three words can
  // disagree. The result's targetDirectory is normalized to end in exactly one slash.
  if (handed.fileList != trusted.fileList || handed.description != trusted.description ||
      handed.startProgram != trusted.startProgram) {
    return fail("更新参数与签名的更新说明不符，已拒绝。");
  }
  return trusted;
}

}  // namespace quillet::updater
