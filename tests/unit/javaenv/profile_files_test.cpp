/*
 * Tests two things. The first is whether a bash login profile reads ~/.profile. The second is the
 * text form of undo records, which keep each touched file's earlier bytes, mode and two flags,
 * plus the folders that were created. The round trip and the damaged inputs together show that
 * ParseUndoRecord returns either a whole record or nothing.
 */
#include <gtest/gtest.h>

#include "platform/linux/profile_targets.h"
#include "platform/linux/undo_journal.h"

namespace quillet {
namespace {

// The home folder is passed in so that an absolute path to it counts like ~, $HOME or ${HOME`}`. A
// commented-out line, a different file, or '.' given only as an argument of echo does not count.
TEST(SourcesProfile, RecognisesTheUsualWaysABashProfileReadsTheProfile) {
  const struct {
    const char* script;
    bool sources;
  } cases[] = {
      {". ~/.profile\n", true},
      {"[ -f ~/.profile ] && . ~/.profile", true},
      {"if [ -r \"$HOME/.profile\" ]; then\n  source \"$HOME/.profile\"\nfi\n", true},
      {"test -f ${HOME}/.profile && . ${HOME}/.profile", true},
      {". /home/learner/.profile", true},
      {"  # . ~/.profile\nexport A=1\n", false},  // commented out
      {". ~/.profile.local", false},
      {"echo . ~/.bashrc", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SourcesProfile(c.script, "/home/learner"), c.sources) << c.script;
  }
}

TEST(UndoRecord, RoundTripsAnyBytes) {
  UndoRecord record;
  // The bytes hold a zero byte and blank lines, with the length of 7 given explicitly. A round
  // trip therefore needs the bytes stored by length rather than read up to line ends.
  record.files.push_back({"/home/u/.profile", true, true, 0600, std::string("a\0b\n\n7\n", 7)});
  record.files.push_back({"/home/u/.zprofile", true, false, 0644, ""});
  record.files.push_back({"/etc/environment.d/quillet-java.conf", false, true, 0644, "X=1\n"});
  record.createdFolders = {"/home/u/.config", "/home/u/.config/environment.d"};
  const std::optional<UndoRecord> back = ParseUndoRecord(SerializeUndoRecord(record));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->files[i].path, record.files[i].path);
    EXPECT_EQ(back->files[i].managedBlock, record.files[i].managedBlock);
    EXPECT_EQ(back->files[i].present, record.files[i].present);
    EXPECT_EQ(back->files[i].mode, record.files[i].mode);
    EXPECT_EQ(back->files[i].bytes, record.files[i].bytes);
  }
  EXPECT_EQ(back->createdFolders, record.createdFolders);
}

TEST(UndoRecord, DamagedRecordsAreRefused) {
  UndoRecord record;
  record.files.push_back({"/home/u/.profile", true, true, 0644, "export A=1\n"});
  const std::string good = SerializeUndoRecord(record);
  // The mode is written in decimal, so 420 is the 0644 used above. Each row breaks one rule: the
  // version number in the header, truncation, extra trailing bytes, a length beyond the record, an
  // empty path, a flag value outside its range, or a mode too large.
  const std::string damaged[] = {
      "",
      "quillet-undo 2\n0\n0\n",
      good.substr(0, good.size() - 3),                // cut short
      good + "x",                                     // trailing bytes
      "quillet-undo 1\n1\n99999999999\n",             // a length beyond the record
      "quillet-undo 1\n1\n0\n\n1\n420\n0\n\n0\n",     // an empty path
      "quillet-undo 1\n1\n3\n/ab7\n420\n0\n\n0\n",    // flags out of range
      "quillet-undo 1\n1\n3\n/ab1\n99999\n0\n\n0\n",  // mode out of range
  };
  for (const std::string& bytes : damaged) EXPECT_FALSE(ParseUndoRecord(bytes)) << bytes;
}

}  // namespace
}  // namespace quillet
