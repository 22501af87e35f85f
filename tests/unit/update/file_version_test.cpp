/*
 * Checks FileVersionText, which reads a version record from a file. The cases are the test
 * program's own record, copies with a second record before or after it, each failing step with its
 * error text, and records inside files that are not programs. An ExecutableRunDirectory stands for
 * the running program and gives its path. Files made for a case live in a TempRunDirectory.
 * Expected error texts are written in UTF-8 and compared after Gbk converts them.
 */
#include "core/update/file_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/update/version_record.h"
#include "file_bytes.h"
#include "platform/linux/executable_run_directory.h"
#include "temp_run_directory.h"

namespace quillet {
namespace {

// A macro names the folder holding the prepared .bin and .sh samples that the later cases read.
const std::string kData = QUILLET_TEST_DATA_DIR;

using test::ReadAll;
using test::WriteFile;

// This test program embeds version 2.5.0.17 (see CMakeLists.txt).
TEST(FileVersionText, ReadsTheRecordOfARealProgramFile) {
  const ExecutableRunDirectory self;
  Text error;
  // An empty path means the running program itself, and passing false as the last argument asks
  // for all four parts.
  EXPECT_EQ(FileVersionText(self, {}, &error, false), "2.5.0.17");
  EXPECT_EQ(FileVersionText(self), "2.5");  // major and minor when not told otherwise
  EXPECT_EQ(FileVersionText(self, self.ProgramPath(), &error, false), "2.5.0.17");
  EXPECT_EQ(error, "");
}

TEST(FileVersionText, ACopyCarryingAnotherProgramStillGivesItsOwnRecord) {
  // The program carries the updater (with a record of its own) as data; the
  // section decides, not the first marker in the bytes.
  const ExecutableRunDirectory self;
  test::TempRunDirectory dir;
  const std::string program = ReadAll(self.ProgramPath());
  const std::string inner = std::string(kFileVersionMarker) + "9.9.9.9" + '\0';
  // With the record in front, the file no longer starts as ELF, so the reader falls back to a byte
  // search and finds the leading record first.
  WriteFile(dir.PathOf("carrier"), inner + program);
  EXPECT_EQ(FileVersionText(self, dir.PathOf("carrier"), nullptr, false), "9.9.9.9")
      << "not an ELF file any more: the byte search finds the first record";
  WriteFile(dir.PathOf("program"), program + inner);
  EXPECT_EQ(FileVersionText(self, dir.PathOf("program"), nullptr, false), "2.5.0.17");
}

TEST(FileVersionText, NamesTheFailingStep) {
  const ExecutableRunDirectory self;
  test::TempRunDirectory dir;
  WriteFile(dir.PathOf("empty"), "");
  WriteFile(dir.PathOf("plain.txt"), "no record here");
  const std::string program = ReadAll(self.ProgramPath());
  // The copy keeps the start of the program but is cut before its sections.
  WriteFile(dir.PathOf("truncated"), program.substr(0, 4096));
  const struct {
    const char* name;
    std::string file;
    const char* error;  // UTF-8
  } cases[] = {
      {"relative name", "quillet", "当前文件名不符合规范"},
      {"windows form", "C:\\quillet.exe", "当前文件名不符合规范"},
      {"missing file", dir.PathOf("none"), "GetFileVersionInfoSize（获取信息长度）失败"},
      {"folder", dir.Directory(), "GetFileVersionInfoSize（获取信息长度）失败"},
      {"empty file", dir.PathOf("empty"), "GetFileVersionInfoSize（获取信息长度）失败"},
      {"no record", dir.PathOf("plain.txt"), "VerQueryValue（查询Version）失败"},
      {"ELF cut before its sections", dir.PathOf("truncated"), "VerQueryValue（查询Version）失败"},
      {"search text only", kData + "/version_record_search_text_only.bin",
       "VerQueryValue（查询Version）失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Error starts out non-empty so that each case proves the function overwrote it with the step
    // that failed.
    Text error = "untouched";
    EXPECT_EQ(FileVersionText(self, c.file, &error, false), "");
    EXPECT_EQ(error, Gbk(c.error));
  }
}

TEST(FileVersionText, RecordsOutsideProgramsAndUnusableRecords) {
  const ExecutableRunDirectory self;
  const struct {
    const char* file;
    bool majorMinor;
    const char* expected;
    const char* error;
  } cases[] = {
      {"version_record_in_script.sh", false, "3.1.4.1", "untouched"},
      {"version_record_in_script.sh", true, "3.1", "untouched"},
      {"version_record_after_search_text.bin", true, "7.0", "untouched"},  // not four parts
      // No end: empty and, like a failed string query, no error text.
      {"version_record_unterminated.bin", false, "", "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Text error = "untouched";
    // The doubled slashes show that a full path with repeated separators is still accepted, unlike
    // the relative and Windows forms above.
    EXPECT_EQ(FileVersionText(self, "//" + kData + "//" + c.file, &error, c.majorMinor),
              c.expected);
    // Success and the unterminated record both leave error as it was.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace quillet
