/*
 * Copies each release file into the output folder under its name and builds update.txt. For each
 * file, update.txt lists its name, size, SHA-256 and an executable flag. The text is then signed
 * with an Ed25519 key into update.txt.sig. Every write goes through WriteFile, which writes a
 * temporary file and renames it into place, so a reader sees either the old or the new contents of
 * any one file. Names are checked for validity and duplicates, and the start program must be among
 * them before the description is composed.
 */
#include "publish.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "core/update/relative_name.h"
#include "release_keys.h"
#include "update_text.h"

namespace quillet::release {

namespace fs = std::filesystem;

namespace {

// Reads the whole file; false when it cannot be opened or a read error sets badbit.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Whole or not at all: a temporary file renamed over the name.
bool WriteFile(const fs::path& path, const std::string& bytes, fs::perms perms) {
  // An error from create_directories is ignored here; a missing folder shows up as a failed write.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The temporary file sits beside the target, so the rename stays within one directory.
  const fs::path temp = path.string() + ".publishing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      return false;
    }
  }
  // The mode is set to perms explicitly, independent of the mode the ofstream created the file
  // with.
  fs::permissions(temp, perms, ec);
  if (ec) return false;
  fs::rename(temp, path, ec);
  return !ec;
}

// A file counts as a program when any execute bit (owner, group or other) is set on the source; a
// failed stat means it is not one.
bool IsProgram(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0;
}

}  // namespace

// Splits at the first '=', so "bin/q=./build/q" is named "bin/q". Without '=', "./build/quillet"
// is named "quillet".
PublishFile PublishFileArgument(const std::string& argument) {
  const std::size_t equals = argument.find('=');
  if (equals != std::string::npos) {
    return {argument.substr(0, equals), argument.substr(equals + 1)};
  }
  return {fs::path(argument).filename().string(), argument};
}

bool Publish(const PublishRequest& request, std::string* error) {
  if (request.files.empty()) {
    *error = "no files to publish";
    return false;
  }
  std::string fileList;
  std::set<std::string> names;
  const fs::path out(request.outDirectory);
  for (const PublishFile& file : request.files) {
    // update.txt and update.txt.sig are reserved: they are written after the files and would
    // replace a file carrying either name.
    if (!IsSafeRelativeName(file.name) || file.name == "update.txt" ||
        file.name == "update.txt.sig") {
      *error = "\"" + file.name + "\" is not a name a release can carry";
      return false;
    }
    if (!names.insert(file.name).second) {
      *error = "\"" + file.name + "\" is named twice";
      return false;
    }
    std::string bytes;
    if (!ReadFile(file.path, &bytes)) {
      *error = "cannot read " + file.path;
      return false;
    }
    const bool program = IsProgram(file.path);
    // Entries are joined by "|" plus CRLF. Each reads name,size,hex digest, with ",x" appended for
    // programs.
    if (!fileList.empty()) fileList += "|\r\n";
    fileList += file.name + "," + std::to_string(bytes.size()) + "," + Sha256Hex(bytes) +
                (program ? ",x" : "");
    if (!WriteFile(out / file.name, bytes, program ? fs::perms(0755) : fs::perms(0644))) {
      *error = "cannot write " + (out / file.name).string();
      return false;
    }
  }
  if (names.count(request.startProgram) == 0) {
    *error = "the program to start, \"" + request.startProgram + "\", is not among the files";
    return false;
  }

  UpdateTextValues values;
  values.version = request.version;
  values.notes = Utf8ToAnsi(request.notesUtf8);
  values.fileList = fileList;
  values.startProgram = request.startProgram;
  values.expiry = request.expiry;
  const std::string text = ComposeUpdateText(values, error);
  // An empty text means composing failed; the message is whatever ComposeUpdateText left in error.
  if (text.empty()) return false;
  const std::string signature = SignDetached(request.privatePem, text);
  // SignDetached gives an empty string on any failure, and this message names the key type as the
  // cause.
  if (signature.empty()) {
    *error = "the key is not an Ed25519 private key";
    return false;
  }
  // The signature goes first: until update.txt is replaced the old pair is
  // merely unverifiable, never a new list under an old signature.
  if (!WriteFile(out / "update.txt.sig", signature + "\n", fs::perms(0644)) ||
      !WriteFile(out / "update.txt", text, fs::perms(0644))) {
    *error = "cannot write the update description into " + out.string();
    return false;
  }
  return true;
}

}  // namespace quillet::release
