/*
 * Implements the environment backend over login-shell start-up files and environment.d files. Save
 * renders the entries once as shell lines and once as environment.d lines, reads every target file
 * of the scope, and then writes each file's new content at the end of its links. If one write
 * fails, Save puts back the files it has already written. Backup snapshots the same files, and the
 * folders it had to create, into an UndoJournal record; Restore replays the newest record through
 * RestoreFile and then removes those folders. Load reads only the scope's first file, taking just
 * the marked block from a shared start-up file.
 */
#include "platform/linux/profile_environment_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/text/encodings.h"
#include "platform/linux/managed_file.h"
#include "platform/linux/profile_script.h"
#include "platform/linux/undo_journal.h"

namespace quillet {
namespace {

// These headers begin our own files, which are rewritten whole on every save.
constexpr std::string_view kScriptHeader =
    "# Java environment for login shells, written by Quillet's one-click set-up.\n"
    "# The quillet-value lines hold the values as Quillet stores them; the\n"
    "# export lines are what the shell runs. Change them through Quillet.\n";
constexpr std::string_view kEnvironmentDHeader =
    "# Java environment for graphical sessions, written by Quillet's one-click set-up.\n"
    "# The quillet-value lines hold the values as Quillet stores them. Change\n"
    "# them through Quillet.\n";
// Markers around our block in files shared with the user. Both end in a newline, so the block
// always occupies whole lines.
constexpr std::string_view kBlockBegin = "# >>> quillet environment >>>\n";
constexpr std::string_view kBlockEnd = "# <<< quillet environment <<<\n";

std::string ToUtf8(const Text& text) {
  // Empty text maps to an empty result without calling the converters.
  return text.empty() ? std::string() : Utf16ToMultiByte(AnsiToUtf16(text), kCodePageUtf8);
}
Text FromUtf8(const std::string& utf8) { return utf8.empty() ? Text() : Utf8ToAnsi(utf8); }

// The comparison ignores case, so "Path", "path" and "PATH" all name PATH.
bool IsPathName(const Text& name) { return TextUpper(name) == "PATH"; }

// The managed block of a start-up file: [begin, end) of its lines, or npos.
std::pair<std::size_t, std::size_t> FindBlock(const std::string& file) {
  std::size_t begin = file.find(kBlockBegin);
  // A marker counts only at the start of a line. One that follows other text on the same line is
  // skipped, and the search goes on.
  while (begin != std::string::npos && begin != 0 && file[begin - 1] != '\n') {
    begin = file.find(kBlockBegin, begin + 1);
  }
  if (begin == std::string::npos) return {std::string::npos, std::string::npos};
  const std::size_t end = file.find(kBlockEnd, begin);
  // A begin marker with no end marker after it makes the block run to the end of the file.
  if (end == std::string::npos) return {begin, file.size()};
  return {begin, end + kBlockEnd.size()};
}

std::string_view BlockOf(const std::string& file) {
  const auto [begin, end] = FindBlock(file);
  if (begin == std::string::npos) return {};
  return std::string_view(file).substr(begin, end - begin);
}

// `file` with its block (when any) replaced by `block`; a new block goes at
// the end, on a line of its own.
std::string WithBlock(std::string file, std::string_view block) {
  const auto [begin, end] = FindBlock(file);
  if (begin != std::string::npos) {
    // With an empty `block` this removes the old block entirely, which RestoreFile relies on to
    // compare the text around the block.
    file.replace(begin, end - begin, block);
  } else if (!block.empty()) {
    // Ensures the block starts on its own line, so FindBlock can find it again later.
    if (!file.empty() && file.back() != '\n') file += '\n';
    file += block;
  }
  return file;
}

// The new content of one file for `lines` (the rendered variables, empty
// when there are none); nothing when the file stays absent.
std::optional<std::string> NewContent(TargetKind kind, const std::string& old, bool present,
                                      const std::string& shellLines, const std::string& envLines) {
  switch (kind) {
    case TargetKind::kOwnScript:
      // Empty lines mean there are no variables, so our own file is removed or left absent.
      if (shellLines.empty()) return std::nullopt;
      return std::string(kScriptHeader) + shellLines;
    case TargetKind::kEnvironmentD:
      if (envLines.empty()) return std::nullopt;
      return std::string(kEnvironmentDHeader) + envLines;
    case TargetKind::kBlock: {
      const std::string block =
          shellLines.empty() ? std::string()
                             : std::string(kBlockBegin) + shellLines + std::string(kBlockEnd);
      // A shared start-up file that does not exist is not created just to hold an empty block. One
      // that does exist simply loses its block.
      if (!present && block.empty()) return std::nullopt;
      return WithBlock(old, block);
    }
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return std::nullopt;
}

struct CurrentFile {
  ProfileTarget target;
  std::string landing;  // where writes go: the end of the target's links
  FileRead status;
  std::string bytes;
};

std::vector<CurrentFile> ReadTargets(const ProfileLocations& locations, EnvironmentScope scope) {
  std::vector<CurrentFile> files;
  for (ProfileTarget& t : ProfileTargets(locations, scope)) {
    CurrentFile f{std::move(t), {}, FileRead::kAbsent, {}};
    // Reading and writing both use the resolved link target, so a link kept by a dotfile manager
    // stays a link while its target changes.
    f.landing = LinkTarget(f.target.path);
    f.status = ReadWholeFile(f.landing, f.bytes);
    files.push_back(std::move(f));
  }
  return files;
}

// Puts one file back as `before` recorded it. A start-up file whose text
// outside our block changed since keeps that text; only the block returns.
bool RestoreFile(const FileBefore& before) {
  std::string now;
  // `before.path` is the landing path recorded by Backup, already at the end of any links.
  const FileRead status = ReadWholeFile(before.path, now);
  if (status == FileRead::kFailed) return false;
  const bool present = status == FileRead::kRead;
  // If the user's text outside the block differs from what was recorded, only the recorded block
  // is put back into today's text. For example, a line added below our block after the backup
  // survives.
  if (before.managedBlock && present &&
      WithBlock(now, {}) != WithBlock(before.present ? before.bytes : std::string(), {})) {
    return ReplaceFile(before.path, WithBlock(now, BlockOf(before.bytes)), before.mode);
  }
  // A file that did not exist before is deleted; if it is already gone, that counts as success.
  if (!before.present) return !present || ::unlink(before.path.c_str()) == 0 || errno == ENOENT;
  // Nothing needs doing when both the bytes and the mode already match the record.
  if (present && now == before.bytes && FileMode(before.path, 0) == before.mode) return true;
  // chmod follows because ReplaceFile keeps the mode of an existing file, and that mode may have
  // changed since the backup.
  return ReplaceFile(before.path, before.bytes, before.mode) &&
         ::chmod(before.path.c_str(), before.mode) == 0;
}

}  // namespace

ProfileEnvironmentBackend::ProfileEnvironmentBackend(ProfileLocations locations)
    : locations_(Resolved(std::move(locations))) {}

std::string ProfileEnvironmentBackend::FileOf(EnvironmentScope scope) const {
  // ProfileTargets puts a first target in the list for either scope, so front() always has an
  // element.
  return ProfileTargets(locations_, scope).front().path;
}

std::optional<std::vector<EnvironmentEntry>> ProfileEnvironmentBackend::Load(
    EnvironmentScope scope) {
  const ProfileTarget first = ProfileTargets(locations_, scope).front();
  std::string file;
  // An absent file is not an error: it reads as empty and yields only the default Path.
  if (ReadWholeFile(first.path, file) == FileRead::kFailed) return std::nullopt;
  std::string_view lines = file;
  // For a shared start-up file only the block is parsed, so quillet-value lines outside it are
  // ignored. Our own files are parsed whole.
  if (first.kind == TargetKind::kBlock) lines = BlockOf(file);
  std::vector<EnvironmentEntry> entries;
  bool hasPath = false;
  for (const ProfileVariable& v : ParseProfileLines(lines)) {
    entries.push_back({FromUtf8(v.name), FromUtf8(v.value)});
    hasPath = hasPath || IsPathName(entries.back().name);
  }
  // Without a stored Path, the entries get "%PATH%", the PATH sessions already have, so elements
  // appended to it extend that PATH.
  if (!hasPath) entries.push_back({"Path", "%PATH%"});
  return entries;
}

bool ProfileEnvironmentBackend::Save(EnvironmentScope scope,
                                     const std::vector<EnvironmentEntry>& entries) {
  std::vector<ProfileVariable> variables;
  for (const EnvironmentEntry& e : entries) {
    // Path standing only for the sessions' PATH changes nothing; it is what
    // the store gives while it holds no Path, so it is not written down.
    if (IsPathName(e.name) && TextUpper(e.value) == "%PATH%") continue;
    variables.push_back({ToUtf8(e.name), ToUtf8(e.value)});
  }
  const std::optional<std::string> shellLines = RenderProfileLines(variables);
  const std::optional<std::string> envLines = RenderEnvironmentDLines(variables);
  // Both renders refuse on the same condition: a name that is not an identifier, or a line break
  // or zero byte in a value. Nothing is written then.
  if (!shellLines || !envLines) return false;

  std::vector<CurrentFile> files = ReadTargets(locations_, scope);
  // Every file is read before any is written, so a read failure leaves all of them unchanged.
  for (const CurrentFile& f : files) {
    if (f.status == FileRead::kFailed) return false;
  }
  // Every file or none: a failed write puts back the files already written.
  std::vector<const CurrentFile*> written;
  for (const CurrentFile& f : files) {
    const bool present = f.status == FileRead::kRead;
    const std::optional<std::string> content =
        NewContent(f.target.kind, f.bytes, present, *shellLines, *envLines);
    bool ok = true;
    if (!content) {
      ok = !present || ::unlink(f.landing.c_str()) == 0;
    } else if (!present || *content != f.bytes) {
      std::vector<std::string> created;
      // Folders made here are not recorded; only Backup records the folders it makes, for undo.
      ok = MakeFolders(FolderOf(f.landing), created) && ReplaceFile(f.landing, *content, 0644);
    }
    if (!ok) {
      // Rolls back each file already written, from the bytes read at the start: a file that
      // existed gets its old bytes back, one that was absent is deleted. These results are not
      // checked.
      for (const CurrentFile* w : written) {
        if (w->status == FileRead::kRead) {
          ReplaceFile(w->landing, w->bytes, 0644);
        } else {
          ::unlink(w->landing.c_str());
        }
      }
      return false;
    }
    // The pointers into `files` stay valid because the vector is not resized during the loop.
    written.push_back(&f);
  }
  return true;
}

bool ProfileEnvironmentBackend::Backup(EnvironmentScope scope) {
  UndoRecord record;
  for (const CurrentFile& f : ReadTargets(locations_, scope)) {
    if (f.status == FileRead::kFailed) return false;
    // The folders a set-up will need are made now, so the record knows them.
    if (!MakeFolders(FolderOf(f.landing), record.createdFolders)) return false;
    // Each entry records the landing path, whether only the block is ours, whether the file
    // existed, its current mode (0644 when the file is absent), and its bytes.
    record.files.push_back({f.landing, f.target.kind == TargetKind::kBlock,
                            f.status == FileRead::kRead, FileMode(f.landing, 0644), f.bytes});
  }
  // Every Backup pushes a new record; Restore consumes them newest first.
  return UndoJournal(UndoFolder(locations_, scope)).Push(std::move(record));
}

bool ProfileEnvironmentBackend::Restore(EnvironmentScope scope) {
  UndoJournal journal(UndoFolder(locations_, scope));
  const std::optional<UndoRecord> record = journal.Newest();
  if (!record) return false;
  bool ok = true;
  // Every file is attempted even after a failure; placing `&& ok` after the call keeps it from
  // being skipped.
  for (const FileBefore& f : record->files) ok = RestoreFile(f) && ok;
  // The record is dropped only when every file came back, so a failed restore can be tried again.
  if (!ok) return false;
  journal.DropNewest();
  // Innermost first; a folder something else has put files in stays.
  for (auto it = record->createdFolders.rbegin(); it != record->createdFolders.rend(); ++it) {
    ::rmdir(it->c_str());
  }
  return true;
}

bool ProfileEnvironmentBackend::CanRestore(EnvironmentScope scope) {
  return !UndoJournal(UndoFolder(locations_, scope)).Empty();
}

bool ProfileEnvironmentBackend::CanWrite(EnvironmentScope scope) {
  // Checks a file inside the undo folder, so that folder, or its nearest existing ancestor, must
  // be writable, as well as every target.
  if (!CanReplace(UndoFolder(locations_, scope) + "/1.undo")) return false;
  for (const ProfileTarget& t : ProfileTargets(locations_, scope)) {
    if (!CanReplace(t.path)) return false;
  }
  return true;
}

std::vector<StoreFile> ProfileEnvironmentBackend::StoreFiles(EnvironmentScope scope) {
  std::vector<StoreFile> files;
  for (const ProfileTarget& t : ProfileTargets(locations_, scope)) {
    // Each file is paired with the shells or sessions that read it, as ProfileTargets names them.
    files.push_back({FromUtf8(t.path), FromUtf8(t.readBy)});
  }
  return files;
}

Text ProfileEnvironmentBackend::UnkeptFolderCharacters(const Text& folder) {
  // Converts to UTF-8 and back around the check in profile_script.
  return FromUtf8(quillet::UnkeptFolderCharacters(ToUtf8(folder)));
}

Text ProfileEnvironmentBackend::ProcessVariable(const Text& name) {
  if (name.empty()) return {};
  const char* value = std::getenv(ToUtf8(name).c_str());
  return value ? FromUtf8(value) : Text();
}

std::vector<Text> ProfileEnvironmentBackend::Arguments() {
  std::string cmdline;
  std::vector<Text> arguments;
  if (ReadWholeFile("/proc/self/cmdline", cmdline) != FileRead::kRead) return arguments;
  // /proc/self/cmdline holds arguments that each end in a NUL, and the first one is the program.
  // For example, "java\0-a\0b\0" gives "-a" and then "b", and the loop stops when start + 1
  // reaches the size.
  std::size_t start = cmdline.find('\0');  // skip the program itself
  while (start != std::string::npos && start + 1 < cmdline.size()) {
    const std::size_t end = cmdline.find('\0', start + 1);
    arguments.push_back(FromUtf8(cmdline.substr(start + 1, end - start - 1)));
    start = end;
  }
  return arguments;
}

Text ProfileEnvironmentBackend::CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? FromUtf8(buffer) : Text();
}

Text ProfileEnvironmentBackend::ModuleFile() {
  char buffer[PATH_MAX];
  // readlink does not terminate the string, so the count n sets the length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? FromUtf8(std::string(buffer, static_cast<std::size_t>(n))) : Text();
}

Text ProfileEnvironmentBackend::CommandInterpreter() {
  const char* shell = std::getenv("SHELL");
  // An unset or empty SHELL falls back to /bin/sh.
  return FromUtf8(shell && *shell ? shell : "/bin/sh");
}

}  // namespace quillet
