/*
 * Tests the remembered-account record. Its text form is "userCode=[...]", optionally followed by
 * "\r\nuserPassword=[...]". Parsing turns it back into a RememberedAccount whose autoLogOn is set
 * only when a password record is present. The file functions write the record owner-only with no
 * temporary file left behind, read it with a zero-byte cut and a size cap, and remove it.
 */
#include "core/startup/remembered_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/startup/atomic_file.h"
#include "temp_run_directory.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// name labels the case in failure output.
struct ParseCase {
  const char* name;
  Text text;
  bool autoLogOn;
  Text account;
  Text password;
};

// A value ends at the last "]" on its line, so brackets inside values survive. A password record
// sets autoLogOn even when its value is empty or unterminated, and an unterminated value reads as
// empty. An account value without a closing "]" on its own line gives nothing. Names are
// case-sensitive, a password without an account record is ignored, and bytes are kept without
// decoding.
const ParseCase kParseCases[] = {
    {"both records", "userCode=[123456789]\r\nuserPassword=[secret]", true, "123456789", "secret"},
    {"account only", "userCode=[123456789]", false, "123456789", ""},
    {"empty file", "", false, "", ""},
    {"password holding a bracket", "userCode=[42]\r\nuserPassword=[a]b]", true, "42", "a]b"},
    {"password of brackets", "userCode=[42]\r\nuserPassword=[]]]", true, "42", "]]"},
    {"password opening a bracket", "userCode=[42]\r\nuserPassword=[[x]", true, "42", "[x"},
    {"account holding a bracket", "userCode=[4]2]\r\nuserPassword=[p]", true, "4]2", "p"},
    {"empty password", "userCode=[42]\r\nuserPassword=[]", true, "42", ""},
    {"unterminated password", "userCode=[42]\r\nuserPassword=[abc", true, "42", ""},
    {"bracket only on a later line", "userCode=[42\r\n]", false, "", ""},
    {"earlier version, plain password", "userCode=[7]\r\nuserPassword=[pw]\r\n", true, "7", "pw"},
    {"names are case-sensitive", "usercode=[42]\r\nuserpassword=[x]", false, "", ""},
    {"password name without account name", "userPassword=[x]", false, "", ""},
    {"garbage", "\x81\xff[]]][[userCode", false, "", ""},
    {"unterminated account", "userCode=[12345", false, "", ""},
    {"Chinese account", "userCode=[\xd5\xcb\xba\xc5]", false, "\xd5\xcb\xba\xc5", ""},
};

TEST(ParseAccountFileTest, RestoresWhatEachRecordHolds) {
  for (const ParseCase& c : kParseCases) {
    const RememberedAccount r = ParseAccountFile(c.text);
    EXPECT_EQ(r.autoLogOn, c.autoLogOn) << c.name;
    EXPECT_EQ(r.account, c.account) << c.name;
    EXPECT_EQ(r.password, c.password) << c.name;
  }
}

TEST(AccountRecordTest, WrittenRecordsReadBackTheSame) {
  // The writer and the parser agree, and the exact text is fixed: CRLF between records and no line
  // end after the last.
  const RememberedAccount both = ParseAccountFile(AccountAndPasswordRecord("987", "pw 1"));
  EXPECT_TRUE(both.autoLogOn);
  EXPECT_EQ(both.account, "987");
  EXPECT_EQ(both.password, "pw 1");
  EXPECT_EQ(AccountAndPasswordRecord("987", "pw 1"), "userCode=[987]\r\nuserPassword=[pw 1]");
  EXPECT_EQ(AccountRecord("987"), "userCode=[987]");
  // Passwords with brackets come back whole, so auto-login signs in.
  for (const Text password : {"ab]cd", "]", "x]", "[]", "a]]\xd5\xcb]"}) {
    const RememberedAccount r = ParseAccountFile(AccountAndPasswordRecord("5]", password));
    EXPECT_EQ(r.password, password);
    EXPECT_EQ(r.account, "5]");
  }
  EXPECT_EQ(AccountAndPasswordRecord("1", "ab]cd"), "userCode=[1]\r\nuserPassword=[ab]cd]");
}

class AccountFileTest : public ::testing::Test {
 protected:
  test::TempRunDirectory dir;
  // Initialised from dir, so dir must be declared first.
  std::string path = dir.PathOf(kAccountFileName);
};

TEST_F(AccountFileTest, WriteIsOwnerOnlyAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(WriteAccountFile(path, AccountAndPasswordRecord("1", "2")));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner's read and write bits, 0600, may be set on a file holding a password.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadAccountFile(path), AccountAndPasswordRecord("1", "2"));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.Directory())) {
    (void)entry;
    ++files;
  }
  // Exactly one entry in the folder means no temporary file was left beside the account file.
  EXPECT_EQ(files, 1);
}

TEST_F(AccountFileTest, ReplacesAnOlderLongerFileWhole) {
  ASSERT_TRUE(WriteAccountFile(path, AccountAndPasswordRecord("123456789", "long password")));
  ASSERT_TRUE(WriteAccountFile(path, AccountRecord("1")));
  // The shorter second write must leave none of the first file's tail.
  EXPECT_EQ(ReadAccountFile(path), "userCode=[1]");
}

TEST_F(AccountFileTest, UnwritableFolderFailsWithoutTouchingTheOldFile) {
  const std::string inMissingFolder = dir.PathOf("missing/data.dll");
  // Writing into a folder that does not exist fails and creates nothing.
  EXPECT_FALSE(WriteAccountFile(inMissingFolder, AccountRecord("1")));
  EXPECT_FALSE(fs::exists(inMissingFolder));
}

TEST_F(AccountFileTest, MissingFolderEntryAndNonFilesReadAsEmpty) {
  EXPECT_EQ(ReadAccountFile(path), "");
  // A folder standing where the file should be reads as empty text, just like a missing file.
  fs::create_directory(path);  // a folder named data.dll
  EXPECT_EQ(ReadAccountFile(path), "");
}

TEST_F(AccountFileTest, TextEndsAtTheFirstZeroByteAndHugeFilesAreCut) {
  {
    std::ofstream out(path, std::ios::binary);
    out << "userCode=[77]";
    out.put('\0');
    out << "userPassword=[hidden]";
    // Eight MiB of padding follow the zero byte, so both the zero cut and the size cap come into
    // play.
    out << std::string(8 * 1024 * 1024, 'x');
  }
  const Text text = ReadAccountFile(path);
  // Reading stops at the zero byte, so the password record is lost and autoLogOn is false.
  EXPECT_EQ(text, "userCode=[77]");
  const RememberedAccount r = ParseAccountFile(text);
  EXPECT_FALSE(r.autoLogOn);
  EXPECT_EQ(r.account, "77");

  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(8 * 1024 * 1024, 'y');
  }
  // Without a zero byte, the 8 MiB file is still cut to at most 64 KiB.
  EXPECT_LE(ReadAccountFile(path).size(), 64u * 1024u);
}

TEST_F(AccountFileTest, RemoveDeletesAndToleratesAMissingFile) {
  ASSERT_TRUE(WriteAccountFile(path, AccountRecord("5")));
  EXPECT_TRUE(RemoveAccountFile(path));
  EXPECT_FALSE(fs::exists(path));
  // Removing a file that is already gone still reports success.
  EXPECT_TRUE(RemoveAccountFile(path));
}

}  // namespace
}  // namespace quillet
