/*
 * Keeps each Java set-up's undo record as a numbered file in a folder of the journal's own. A
 * record is a magic line, then a count of files, each as a length-prefixed path, a flags number, a
 * mode and length-prefixed bytes, then a count of created folders. ParseUndoRecord accepts only
 * that exact layout. Push, Newest and DropNewest all find the newest record by scanning the folder
 * for the highest "<n>.undo".
 */
#include "platform/linux/undo_journal.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "platform/linux/managed_file.h"

namespace quillet {
namespace {

// The magic line; bytes that do not begin with it are not a record.
constexpr std::string_view kMagic = "quillet-undo 1\n";

// "<count>\n" then exactly count bytes.
void PutField(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += '\n';
  out += bytes;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool Number(unsigned long& value) {
    const auto newline = rest_.find('\n');
    // An empty line, or no newline left, is not a number.
    if (newline == std::string_view::npos || newline == 0) return false;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + newline, value);
    // The whole line must be digits, so "12x\n" is refused.
    if (error != std::errc() || end != rest_.data() + newline) return false;
    rest_.remove_prefix(newline + 1);
    return true;
  }
  bool Field(std::string& value) {
    unsigned long size = 0;
    // A length larger than what remains means the bytes were cut short.
    if (!Number(size) || size > rest_.size()) return false;
    value.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string SerializeUndoRecord(const UndoRecord& record) {
  std::string out(kMagic);
  out += std::to_string(record.files.size()) + "\n";
  for (const FileBefore& f : record.files) {
    PutField(out, f.path);
    // Bit 1 is present, bit 2 managedBlock: a present user's file holding our block is 3, a
    // missing file of ours is 0.
    out += std::to_string((f.managedBlock ? 2 : 0) | (f.present ? 1 : 0)) + "\n";
    out += std::to_string(static_cast<unsigned long>(f.mode)) + "\n";
    PutField(out, f.bytes);
  }
  out += std::to_string(record.createdFolders.size()) + "\n";
  for (const std::string& folder : record.createdFolders) PutField(out, folder);
  return out;
}

std::optional<UndoRecord> ParseUndoRecord(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  Reader in(bytes.substr(kMagic.size()));
  UndoRecord record;
  unsigned long count = 0;
  // More than 64 files is refused, as is each bad field below.
  if (!in.Number(count) || count > 64) return std::nullopt;
  for (unsigned long i = 0; i < count; ++i) {
    FileBefore f;
    unsigned long flags = 0, mode = 0;
    if (!in.Field(f.path) || f.path.empty() || !in.Number(flags) || flags > 3 || !in.Number(mode) ||
        mode > 07777 || !in.Field(f.bytes)) {
      return std::nullopt;
    }
    f.present = (flags & 1) != 0;
    f.managedBlock = (flags & 2) != 0;
    f.mode = static_cast<mode_t>(mode);
    record.files.push_back(std::move(f));
  }
  if (!in.Number(count) || count > 64) return std::nullopt;
  for (unsigned long i = 0; i < count; ++i) {
    std::string folder;
    if (!in.Field(folder) || folder.empty()) return std::nullopt;
    record.createdFolders.push_back(std::move(folder));
  }
  // Trailing bytes after the last folder make the record invalid.
  if (!in.AtEnd()) return std::nullopt;
  return record;
}

std::string UndoJournal::RecordPath(int number) const {
  return folder_ + "/" + std::to_string(number) + ".undo";
}

int UndoJournal::NewestNumber() const {
  int newest = 0;
  DIR* dir = ::opendir(folder_.c_str());
  // A missing folder counts as an empty journal.
  if (dir == nullptr) return 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.ends_with(".undo")) continue;
    int number = 0;
    // The part before ".undo" must be all digits: "12.undo" gives 12, while ".undo" or "x.undo"
    // are skipped; negative numbers never exceed newest.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size() - 5, number);
    if (error == std::errc() && end == name.data() + name.size() - 5 && number > newest) {
      newest = number;
    }
  }
  ::closedir(dir);
  return newest;
}

bool UndoJournal::Push(UndoRecord record) {
  std::vector<std::string> created;
  if (!MakeFolders(folder_, created)) return false;
  // The folders made here are outer to any the record already lists, so they go first, keeping
  // outermost first.
  record.createdFolders.insert(record.createdFolders.begin(), created.begin(), created.end());
  // The new record takes the number after the highest present, written owner-only.
  return ReplaceFile(RecordPath(NewestNumber() + 1), SerializeUndoRecord(record), 0600);
}

std::optional<UndoRecord> UndoJournal::Newest() const {
  const int newest = NewestNumber();
  std::string bytes;
  // An unreadable newest record gives nothing, the same as no record.
  if (newest == 0 || ReadWholeFile(RecordPath(newest), bytes) != FileRead::kRead) {
    return std::nullopt;
  }
  return ParseUndoRecord(bytes);
}

bool UndoJournal::DropNewest() {
  const int newest = NewestNumber();
  // Fails when there is no record or it cannot be removed.
  if (newest == 0 || ::unlink(RecordPath(newest).c_str()) != 0) return false;
  ::rmdir(folder_.c_str());  // only succeeds once the journal is empty
  return true;
}

}  // namespace quillet
