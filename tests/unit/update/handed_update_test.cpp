/*
 * Checks VerifyHandedUpdate, which returns the words the program hands to the updater only when
 * they agree with a signed release text. The fixture writes an installed program file and builds
 * handed words from a release text signed with the trusted test key. It verifies them with a fixed
 * date and a stubbed version lookup that records the path it was asked about. Each refusal is
 * checked by a piece of its error text. StaysInsideFolder is also checked directly against
 * symlinks that lead out of the program folder.
 */
#include "handed_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "temp_run_directory.h"
#include "update_signing.h"

namespace quillet::updater {
namespace {

namespace fs = std::filesystem;

// The fixed date lies between the expiry dates the cases use: 2027-01-14 is past and 2027-01-31 is
// still current.
const LocalDateTime kToday{2027, 1, 15, 9, 0, 0, 0};

// A GBK release text with CRLF lines. Its file list, description and start program are the ones
// Handed puts into the words.
Text Release(const std::string& version, const std::string& start, const std::string& expiry) {
  return Gbk("更新版本{") + version + Gbk("}\r\n新版介绍{修复 问题}\r\n文件列表{quillet,1,") +
         std::string(64, 'a') + Gbk("}\r\n启动软件{") + start + Gbk("}\r\n有效期{") + expiry +
         "}\r\n";
}

class HandedUpdateTest : public ::testing::Test {
 protected:
  // The installed program file is written before each test, so the start program named by the
  // release exists inside the folder.
  HandedUpdateTest() { std::ofstream(runDirectory.PathOf("quillet")) << "installed program"; }

  // The words the program hands over for `served`, signed by the trusted key.
  UpdaterWords Handed(const Text& served) const {
    const std::string dir = runDirectory.Directory();
    std::string signature = test::SignUpdate(test::TrustedUpdateKey(), served);
    signature.pop_back();
    // The words follow the release text: the same file list and description, the target folder
    // with a trailing slash, the start program as a full path, then the text in Base64 and its
    // signature.
    return {"quillet,1," + std::string(64, 'a'),
            dir + "/",
            "修复 问题",
            dir + "/quillet",
            Base64Encode(served),
            signature};
  }

  std::optional<UpdaterWords> Verify(const UpdaterWords& handed) {
    HandedUpdateCheck check;
    check.publicKey = test::TrustedUpdateKey().publicKey;
    check.now = kToday;
    // This stands in for reading the installed program's version and keeps the path it was given,
    // so a test can check which program was asked.
    check.versionOf = [this](const std::string& path) {
      askedVersionOf = path;
      return installedVersion;
    };
    // Error is cleared on each call so that a case sees only its own refusal text.
    error.clear();
    return VerifyHandedUpdate(handed, check, &error);
  }

  test::TempRunDirectory runDirectory;
  std::string installedVersion = "1.0.0.5";
  std::string askedVersionOf;
  std::string error;
};

TEST_F(HandedUpdateTest, GoodWordsComeBackFromTheSignedText) {
  const UpdaterWords handed = Handed(Release("1.0.0.6", "quillet", "2027-01-31"));
  const auto trusted = Verify(handed);
  ASSERT_TRUE(trusted.has_value()) << error;
  EXPECT_EQ(trusted->fileList, handed.fileList);
  EXPECT_EQ(trusted->description, "修复 问题");
  EXPECT_EQ(trusted->startProgram, runDirectory.Directory() + "/quillet");
  EXPECT_EQ(trusted->targetDirectory, runDirectory.Directory() + "/");
  // The installed version is that of the program the signed text names.
  EXPECT_EQ(askedVersionOf, runDirectory.Directory() + "/quillet");
}

TEST_F(HandedUpdateTest, RefusesWhatTheSignedTextDoesNotSay) {
  const Text good = Release("1.0.0.6", "quillet", "2027-01-31");
  const std::string dir = runDirectory.Directory();
  struct Case {
    const char* name;
    UpdaterWords handed;
    const char* errorHas;
  };
  std::vector<Case> cases;
  // Each case changes one thing from good words, and the expected error piece shows which check
  // refused it.
  UpdaterWords w = Handed(good);
  w.fileList = "quillet,1," + std::string(64, 'b');
  cases.push_back({"another file list", w, "不符"});
  w = Handed(good);
  w.startProgram = "/bin/sh";
  cases.push_back({"another program to start", w, "不符"});
  w = Handed(good);
  w.description = "something else";
  cases.push_back({"another description", w, "不符"});
  w = Handed(good);
  // A signature the trusted key made over another release still fails, because it does not match
  // this text.
  w.signature = Handed(Release("1.0.0.7", "quillet", "2027-01-31")).signature;
  cases.push_back({"signature of another text", w, "签名无效"});
  w = Handed(good);
  w.signature.clear();
  cases.push_back({"no signature", w, "没有签名"});
  w = Handed(good);
  // A higher-version release text swapped in without its own signature must fail the signature
  // check.
  w.signedDescription = Base64Encode(Release("9.0.0.0", "quillet", "2027-01-31"));
  cases.push_back({"signed text swapped", w, "签名无效"});
  w = Handed(good);
  w.signedDescription = "%%%";
  cases.push_back({"signed text not Base64", w, "无法读取"});
  cases.push_back({"expired", Handed(Release("1.0.0.6", "quillet", "2027-01-14")), "已过期"});
  cases.push_back({"replayed older release", Handed(Release("1.0.0.4", "quillet", "2027-01-31")),
                   "不比已安装的版本新"});
  // The signature holds, but ../x would leave the program folder.
  cases.push_back({"start program outside", Handed(Release("1.0.0.6", "../x", "2027-01-31")),
                   "不在软件文件夹内"});
  w = Handed(good);
  w.targetDirectory = "relative/";
  cases.push_back({"relative target", w, "目标文件夹"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Verify(c.handed).has_value());
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
  }
}

TEST_F(HandedUpdateTest, UnreadableInstalledVersionIsNotOlder) {
  // An empty installed version fails the newer-than check instead of passing it.
  installedVersion.clear();
  EXPECT_FALSE(Verify(Handed(Release("1.0.0.6", "quillet", "2027-01-31"))).has_value());
  EXPECT_NE(error.find("不比已安装的版本新"), std::string::npos) << error;
}

TEST_F(HandedUpdateTest, StartProgramBehindASymlinkOutIsRefused) {
  const std::string dir = runDirectory.Directory();
  fs::create_directories(dir + "/bin");
  // tools leads to /usr/bin, bin/run to /bin/sh, and bin/inside back to the folder's own quillet;
  // only paths that resolve inside count.
  fs::create_directory_symlink("/usr/bin", dir + "/tools");
  fs::create_symlink("/bin/sh", dir + "/bin/run");
  fs::create_symlink("../quillet", dir + "/bin/inside");
  EXPECT_FALSE(StaysInsideFolder(dir, "tools/sh"));
  EXPECT_FALSE(StaysInsideFolder(dir, "bin/run"));
  EXPECT_TRUE(StaysInsideFolder(dir, "bin/inside"));
  EXPECT_TRUE(StaysInsideFolder(dir, "quillet"));
  // A name not yet on disk is allowed and a trailing slash on the folder changes nothing, but the
  // folder itself does not count as inside.
  EXPECT_TRUE(StaysInsideFolder(dir + "/", "not-yet-there"));
  EXPECT_FALSE(StaysInsideFolder(dir, "."));

  // Once the installed quillet is a symlink out, the signed start program leaves the folder, so
  // verification refuses it.
  fs::remove(dir + "/quillet");
  fs::create_symlink("/bin/sh", dir + "/quillet");
  EXPECT_FALSE(Verify(Handed(Release("1.0.0.6", "quillet", "2027-01-31"))).has_value());
  EXPECT_NE(error.find("不在软件文件夹内"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillet::updater
