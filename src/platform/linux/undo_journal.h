#pragma once

// What each Java set-up changed, kept in a folder of our own so that an undo
// puts every file back byte for byte. Nothing is ever written beside the
// user's files: no "~/.profile.bak" of ours can overwrite one of theirs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// A file as it was before a set-up. `path` is where writes landed (the end
// of a link chain), so undoing never replaces a user's link by a file.
struct FileBefore {
  std::string path;
  bool managedBlock = false;  // a user's file holding our block; else a file of ours
  bool present = false;
  mode_t mode = 0644;
  std::string bytes;
};

struct UndoRecord {
  std::vector<FileBefore> files;
  // Folders the set-up made, outermost first; removed again when empty.
  std::vector<std::string> createdFolders;
};

std::string SerializeUndoRecord(const UndoRecord& record);
// Nothing for bytes that are not a record SerializeUndoRecord wrote.
std::optional<UndoRecord> ParseUndoRecord(std::string_view bytes);

// Records numbered 1, 2, ... in `folder`; the newest is undone first.
class UndoJournal {
 public:
  explicit UndoJournal(std::string folder) : folder_(std::move(folder)) {}

  // Adds `record` as the newest; the folder is made when missing and the
  // folders that made are added to the record's createdFolders.
  bool Push(UndoRecord record);
  // The newest record; nothing when there is none or it cannot be read.
  std::optional<UndoRecord> Newest() const;
  // Drops the newest record, then the journal's folder once it is empty.
  bool DropNewest();
  bool Empty() const { return NewestNumber() == 0; }
  const std::string& Folder() const { return folder_; }

 private:
  int NewestNumber() const;
  std::string RecordPath(int number) const;

  std::string folder_;
};

}  // namespace quillet
