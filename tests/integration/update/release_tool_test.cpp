// quillet-release as a publisher runs it: a key pair, a published folder
// whose description verifies with the printed key and lists the files as
// they are, and refusals that leave no signed description behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "core/text/text.h"
#include "core/update/signed_update.h"
#include "file_bytes.h"
#include "temp_run_directory.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;

// The exit status of one tool run, -1 when the command could not be started or did not exit
// normally, and everything the tool wrote.
struct ToolRun {
  int status = -1;
  std::string output;
};

// The tool with `arguments` (each quoted for the shell), standard error
// joined to its output.
ToolRun Release(const std::vector<std::string>& arguments) {
  // The executable path comes from the QUILLET_RELEASE_EXE definition and is quoted like each
  // argument, so paths with spaces reach the tool as single words.
  std::string command = std::string("'") + QUILLET_RELEASE_EXE + "'";
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If popen fails, the status stays -1 and the output stays empty.
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A run ended by a signal also reports -1, which no real exit code from 0 to 255 can match.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class ReleaseToolTest : public ::testing::Test {
 protected:
  ReleaseToolTest() {
    // A program file marked executable and a plain text file are the inputs to publish; the
    // executable mode shows up in the file list below.
    std::ofstream(dir.PathOf("quillet"), std::ios::binary) << "program bytes";
    ::chmod(dir.PathOf("quillet").c_str(), 0755);
    std::ofstream(dir.PathOf("notes.txt"), std::ios::binary) << "notes";
  }
  // Runs keygen into keys/ and returns the public key from the "update-public-key = " line of its
  // output, or an empty string when that line is missing.
  std::string PublicKeyLine() {
    const ToolRun keygen = Release({"keygen", "--out", dir.PathOf("keys")});
    EXPECT_EQ(keygen.status, 0) << keygen.output;
    const std::string marker = "update-public-key = ";
    const std::size_t at = keygen.output.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t end = keygen.output.find('\n', at);
    // When no newline follows the key, end is npos and substr simply stops at the end of the
    // output.
    return keygen.output.substr(at + marker.size(), end - at - marker.size());
  }
  test::TempRunDirectory dir;
};

TEST_F(ReleaseToolTest, PublishedDescriptionVerifiesAndListsTheFiles) {
  const std::string publicKey = PublicKeyLine();
  ASSERT_FALSE(publicKey.empty());
  struct stat info {};
  ASSERT_EQ(::stat(dir.PathOf("keys/update-signing-key.pem").c_str(), &info), 0);
  // The private key is written readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A bare path publishes under its file name; "name=path" publishes the file under that relative
  // name, here inside a doc folder.
  const ToolRun publish = Release(
      {"publish", "--key", dir.PathOf("keys/update-signing-key.pem"), "--version", "1.0.0.7",
       "--notes", "修复 问题", "--start", "quillet", "--expires", "2027-01-31", "--out",
       dir.PathOf("site"), dir.PathOf("quillet"), "doc/notes.txt=" + dir.PathOf("notes.txt")});
  ASSERT_EQ(publish.status, 0) << publish.output;
  EXPECT_EQ(ReadAll(dir.PathOf("site/quillet")), "program bytes");
  EXPECT_EQ(ReadAll(dir.PathOf("site/doc/notes.txt")), "notes");

  SignedUpdateInput input;
  const std::string served = ReadAll(dir.PathOf("site/update.txt"));
  const std::string signature = ReadAll(dir.PathOf("site/update.txt.sig"));
  input.publicKey = publicKey;
  input.served = served;
  input.signature = signature;
  // 23:00 on the expiry day itself is still accepted.
  input.now = {2027, 1, 31, 23, 0, 0, 0};
  // The installed version is older, so the verdict can be acceptance rather than no update.
  input.installedVersion = "1.0.0.6";
  const SignedUpdate accepted = AcceptSignedUpdate(input);
  ASSERT_EQ(accepted.verdict, UpdateVerdict::kAccepted);
  EXPECT_EQ(accepted.description.version, "1.0.0.7");
  // Notes given in UTF-8 on the command line are stored in GBK.
  EXPECT_EQ(accepted.description.description, Gbk("修复 问题"));
  EXPECT_EQ(accepted.description.startProgram, "quillet");
  // Entries are name, size, SHA-256 and, for the executable only, an x flag, joined by |; 13 and 5
  // are the lengths of "program bytes" and "notes".
  EXPECT_EQ(accepted.description.fileList, "quillet,13," + Sha256Hex("program bytes") +
                                               ",x|doc/notes.txt,5," + Sha256Hex("notes"));
  // Plain ASCII on the wire.
  for (char c : served) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST_F(ReleaseToolTest, RefusalsLeaveNoSignedDescription) {
  // The first keygen must succeed so that the refusal cases have a real key to work with.
  ASSERT_FALSE(PublicKeyLine().empty());
  // A second keygen never replaces the pair.
  const std::string before = ReadAll(dir.PathOf("keys/update-signing-key.pem"));
  // A second keygen into the same folder must fail and leave the existing private key unchanged
  // byte for byte.
  EXPECT_NE(Release({"keygen", "--out", dir.PathOf("keys")}).status, 0);
  EXPECT_EQ(ReadAll(dir.PathOf("keys/update-signing-key.pem")), before);

  const std::string key = dir.PathOf("keys/update-signing-key.pem");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"start program not among the files",
       {"--version", "1.0.0.7", "--notes", "n", "--start", "other", dir.PathOf("quillet")}},
      {"start program climbing out",
       {"--version", "1.0.0.7", "--notes", "n", "--start", "../quillet", dir.PathOf("quillet")}},
      {"notes with a closing brace",
       {"--version", "1.0.0.7", "--notes", "a } b", "--start", "quillet", dir.PathOf("quillet")}},
      {"impossible expiry",
       {"--version", "1.0.0.7", "--notes", "n", "--start", "quillet", "--expires", "2027-02-30",
        dir.PathOf("quillet")}},
      {"file name leaving the folder",
       {"--version", "1.0.0.7", "--notes", "n", "--start", "quillet", dir.PathOf("quillet"),
        "../x=" + dir.PathOf("notes.txt")}},
      {"no files", {"--version", "1.0.0.7", "--notes", "n", "--start", "quillet"}},
      {"public key instead of the private one",
       {"--version", "1.0.0.7", "--notes", "n", "--start", "quillet", dir.PathOf("quillet")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case's index, so each case writes to its own folder, out-0 to out-6, and a
    // leftover from one case cannot hide another.
    const std::string out = dir.PathOf(std::string("out-") + std::to_string(&c - cases));
    std::vector<std::string> arguments{
        "publish", "--key",
        std::string(c.name) == "public key instead of the private one"
            ? dir.PathOf("keys/update-signing-key.pub.pem")
            : key,
        "--out", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = Release(arguments);
    EXPECT_NE(run.status, 0) << run.output;
    // Every refusal names the tool in its message.
    EXPECT_NE(run.output.find("quillet-release: "), std::string::npos) << run.output;
    // Neither the description nor its signature may be left behind.
    EXPECT_FALSE(fs::exists(out + "/update.txt"));
    EXPECT_FALSE(fs::exists(out + "/update.txt.sig"));
  }
}

}  // namespace
}  // namespace quillet
