/*
 * Tests CheckForUpdate, which fetches the published description and its signature, verifies them
 * against a built-in Ed25519 key, checks the expiry against a clock and compares versions. When an
 * update is due it writes the carried updater if it is missing, starts it with seven words and
 * calls endProgram. The fixture puts fakes into UpdateCheckServices: a fetch lambda that serves
 * fixed bytes and records URLs, a fixed day, a recording log, a temporary run directory, a real
 * exclusive writer and a fake launcher. Each test checks the outcome and what the fakes saw:
 * starts, end calls, log lines, files and the UpdateRecord.
 */
#include "core/update/update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "core/update/updater_command_line.h"
#include "fake_launcher.h"
#include "file_bytes.h"
#include "platform/linux/exclusive_file_writer.h"
#include "temp_run_directory.h"
#include "update_signing.h"

namespace quillet {
namespace {

// A small script, so the written updater can be compared byte for byte and checked for its execute
// bit.
constexpr std::string_view kCarriedUpdater = "#!/bin/sh\n# carried updater\n";

using test::ReadAll;

// A writer that cannot write (a read-only folder, a full disk).
class RefusingWriter final : public NewFileWriter {
 public:
  // The updater can never appear, so a check that is due must end in kHandOverFailed without
  // starting anything.
  bool Exists(const std::string&) const override { return false; }
  bool WriteNew(const std::string&, std::string_view, bool) override { return false; }
};

// The day every check in this file runs on.
class FixedDay final : public Clock {
 public:
  // A fixed local time makes the expiry cases independent of the real date. The "last day" case
  // uses this very day and "expired" uses the day before.
  LocalDateTime LocalNow() const override { return {2027, 1, 15, 10, 30, 0, 0}; }
};

class RecordingLog final : public Log {
 public:
  // Notes are kept in order, so a test can require exactly one line and look for a fragment in it.
  void Note(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// A description as a release publishes it: with its last day.
Text Current(const Text& page) { return page.empty() ? page : page + Gbk("有效期{2027-01-31}"); }

// The fakes are fixture members that the lambdas from Served report into. Their state lasts for
// the whole test, which is why the loops clear the starts, log lines and end count for each case.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // `page` signed by the trusted key, current on the test's day.
  UpdateCheckServices Services(const Text& page, const Text& ownVersion) {
    // The expiry section is appended before signing, so the signature covers it. An empty page
    // stays empty and gets no expiry.
    const Text served = Current(page);
    return Served(served, test::SignUpdate(test::TrustedUpdateKey(), served), ownVersion);
  }
  // Exactly these bytes as update.txt and update.txt.sig.
  UpdateCheckServices Served(const Text& served, const Text& signature, const Text& ownVersion) {
    UpdateCheckServices s;
    s.updateServerUrl = "http://update.invalid:81";
    s.publicKey = test::TrustedUpdateKey().publicKey;
    // Answers by URL suffix: an address ending in ".sig" gets the signature and every other
    // address gets the description. The bytes are captured by value, and each requested URL is
    // recorded in order.
    s.fetch = [this, served, signature](const Text& url) {
      fetchedUrls.push_back(url);
      // The length test keeps substr from being called on URLs shorter than the suffix.
      return url.size() > 4 && url.substr(url.size() - 4) == ".sig" ? signature : served;
    };
    // Returned exactly as given; an empty string stands for a version that could not be read.
    s.ownVersion = [ownVersion] { return ownVersion; };
    s.clock = &today;
    s.log = &log;
    s.runDirectory = &runDirectory;
    s.fileWriter = &writer;
    s.launcher = &launcher;
    s.updaterBytes = kCarriedUpdater;
    // Only counts the calls, so the test process keeps running after a hand-over.
    s.endProgram = [this] { ++endCalls; };
    return s;
  }
  // The updater is written to this path and started from it.
  std::string UpdaterPath() const { return runDirectory.PathOf(kUpdaterFileName); }

  test::TempRunDirectory runDirectory;
  // A real writer in the temporary folder, so file existence and permissions are real.
  ExclusiveFileWriter writer;
  test::FakeLauncher launcher;
  FixedDay today;
  RecordingLog log;
  std::vector<Text> fetchedUrls;
  int endCalls = 0;
};

TEST_F(UpdateCheckTest, DecidesByTheMendedVersionOrder) {
  const struct {
    const char* published;
    const char* own;
    bool update;
  } cases[] = {
      {"1.0.0.1", "1.0.0.0", true},
      {"1.0.0.0", "1.0.0.0", false},
      {"1.0.0.10", "1.0.0.9", true},
      {"1.0.0.0", "1.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.published) + " over " + c.own);
    // Reset for each case; the launcher and end count would otherwise add up across the loop.
    launcher.starts.clear();
    endCalls = 0;
    const Text page = Gbk("更新版本{") + c.published + Gbk("}文件列表{a,1,x}启动软件{quillet}");
    const UpdateCheckOutcome outcome = CheckForUpdate(Services(page, c.own));
    EXPECT_EQ(outcome, c.update ? UpdateCheckOutcome::kHandedOver : UpdateCheckOutcome::kNoUpdate);
    EXPECT_EQ(launcher.starts.size(), c.update ? 1u : 0u);
    EXPECT_EQ(endCalls, c.update ? 1 : 0);
  }
  // From the first case: the description is fetched before its signature, at a fixed path appended
  // to the configured address.
  ASSERT_GE(fetchedUrls.size(), 2u);
  EXPECT_EQ(fetchedUrls[0], "http://update.invalid:81/QuilletUpdate/update.txt");
  EXPECT_EQ(fetchedUrls[1], "http://update.invalid:81/QuilletUpdate/update.txt.sig");
}

TEST_F(UpdateCheckTest, ServerAddressWithTrailingSlashGivesOnePathSeparator) {
  // An empty page gets no expiry from Current and is not an update.
  UpdateCheckServices services = Services("", "1.0.0.0");
  services.updateServerUrl = "http://update.invalid:81/";
  CheckForUpdate(services);
  // A single fetch means the check stops at the empty description without asking for the
  // signature, and the slash is not doubled.
  ASSERT_EQ(fetchedUrls.size(), 1u);
  EXPECT_EQ(fetchedUrls[0], "http://update.invalid:81/QuilletUpdate/update.txt");
}

TEST_F(UpdateCheckTest, NoUpdateWithoutVersionSectionOrDescription) {
  // No content at all, a page with a description and file list but no version section, and
  // unbalanced braces.
  for (const Text& page : {Text(), Gbk("新版介绍{x}文件列表{a,1,x}"), Text("garbage } { %%")}) {
    EXPECT_EQ(CheckForUpdate(Services(page, "1.0.0.0")), UpdateCheckOutcome::kNoUpdate);
  }
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_EQ(endCalls, 0);
  // No update means no updater is written either.
  EXPECT_FALSE(writer.Exists(UpdaterPath()));
}

TEST_F(UpdateCheckTest, UnreadableOwnVersionNeverHandsOver) {
  // A newer version is offered, but an empty own version cannot be compared, so nothing is handed
  // over.
  EXPECT_EQ(CheckForUpdate(Services(Gbk("更新版本{1.0.0.1}"), "")), UpdateCheckOutcome::kNoUpdate);
  EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(UpdateCheckTest, HandsOverWithSevenSeparateWords) {
  // Percent escapes, a description with spaces and a line break, a file list
  // over several lines.
  const Text page =
      Gbk("更新版本{1.0.0.%31}\r\n新版介绍{新 功能%0A第二行}\r\n"
          "文件列表{quillet,5,aa|\r\ndata/a.txt,1,bb}\r\n启动软件{quillet}");
  UpdateRecord record;
  // The record is filled alongside the hand-over and is checked below.
  ASSERT_EQ(CheckForUpdate(Services(page, "1.0.0.0"), &record), UpdateCheckOutcome::kHandedOver);

  ASSERT_EQ(launcher.starts.size(), 1u);
  const test::FakeLauncher::Start& start = launcher.starts[0];
  const std::string dir = runDirectory.Directory();
  EXPECT_EQ(start.program, UpdaterPath());
  EXPECT_EQ(start.workingDirectory, dir);
  const Text served = Current(page);
  const Text signature = test::SignUpdate(test::TrustedUpdateKey(), served);
  // SignUpdate ends its output with a line break; the seventh word leaves that last character off.
  const Text signatureWord = signature.substr(0, signature.size() - 1);  // no line break
  // The file list loses the line break after '|'. The target folder ends in '/'. The description
  // is percent-decoded (%0A becomes a line break) and given as UTF-8. The start program is joined
  // to the folder. The served bytes are passed in Base64.
  const std::vector<std::string> expected = {"3",
                                             "quillet,5,aa|data/a.txt,1,bb",
                                             dir + "/",
                                             "新 功能\n第二行",
                                             dir + "/quillet",
                                             Base64Encode(served),
                                             signatureWord};
  EXPECT_EQ(start.arguments, expected);
  // The updater's own parser reads the words back with the description's space and line break
  // intact, so each word travels as a separate argument.
  const std::optional<UpdaterWords> parsed = ParseUpdaterArguments(start.arguments);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->description, "新 功能\n第二行");
  EXPECT_EQ(endCalls, 1);

  // The record holds texts in the ANSI code page, so the folder is converted and the description
  // is compared as GBK.
  const Text dirText = Utf8ToAnsi(dir);
  EXPECT_EQ(record[UpdateRecord::kOwnVersion], "1.0.0.0");
  // "%31" in the served version decodes to "1", giving 1.0.0.1.
  EXPECT_EQ(record[UpdateRecord::kPublishedVersion], "1.0.0.1");
  EXPECT_EQ(record[UpdateRecord::kDescription], Gbk("新 功能\n第二行"));
  EXPECT_EQ(record[UpdateRecord::kFileList], "quillet,5,aa|data/a.txt,1,bb");
  EXPECT_EQ(record[UpdateRecord::kTargetDirectory], dirText + "/");
  EXPECT_EQ(record[UpdateRecord::kFirstWord], "3");
  EXPECT_EQ(record[UpdateRecord::kUnused], "");
  EXPECT_EQ(record[UpdateRecord::kStartProgram], dirText + "/quillet");
  // The command line is the seven words joined by single spaces without quoting, so the
  // description's space and line break appear bare.
  EXPECT_EQ(record[UpdateRecord::kCommandLine],
            "3 quillet,5,aa|data/a.txt,1,bb " + dirText + "/ " + Gbk("新 功能\n第二行 ") + dirText +
                "/quillet " + Base64Encode(served) + " " + signatureWord);
}

TEST_F(UpdateCheckTest, WritesTheCarriedUpdaterOnlyWhenMissing) {
  const Text page = Gbk("更新版本{2.0.0.0}");
  ASSERT_EQ(CheckForUpdate(Services(page, "1.0.0.0")), UpdateCheckOutcome::kHandedOver);
  // The first run writes the carried bytes and makes the file executable by its owner.
  EXPECT_EQ(ReadAll(UpdaterPath()), kCarriedUpdater);
  EXPECT_EQ(
      std::filesystem::status(UpdaterPath()).permissions() & std::filesystem::perms::owner_exec,
      std::filesystem::perms::owner_exec);

  // A different updater already there is kept as it is.
  std::filesystem::remove(UpdaterPath());
  { std::ofstream(UpdaterPath(), std::ios::binary) << "older updater"; }
  ASSERT_EQ(CheckForUpdate(Services(page, "1.0.0.0")), UpdateCheckOutcome::kHandedOver);
  // An updater already in place, even a different one, is left as it is and is still started.
  EXPECT_EQ(ReadAll(UpdaterPath()), "older updater");
  // Two starts over both runs, since the launcher's list was not cleared between them.
  EXPECT_EQ(launcher.starts.size(), 2u);
}

TEST_F(UpdateCheckTest, FailedHandOverKeepsTheProgramRunning) {
  const Text page = Gbk("更新版本{2.0.0.0}");
  // The updater cannot be started.
  launcher.succeed = false;
  UpdateRecord record;
  EXPECT_EQ(CheckForUpdate(Services(page, "1.0.0.0"), &record),
            UpdateCheckOutcome::kHandOverFailed);
  EXPECT_EQ(endCalls, 0);
  EXPECT_EQ(record[UpdateRecord::kCommandLine], "");

  // The updater cannot be written: nothing is started.
  launcher.succeed = true;
  launcher.starts.clear();
  RefusingWriter refusing;
  UpdateCheckServices services = Services(page, "1.0.0.0");
  // The writer refuses, so there is no updater to start.
  services.fileWriter = &refusing;
  EXPECT_EQ(CheckForUpdate(services), UpdateCheckOutcome::kHandOverFailed);
  EXPECT_TRUE(launcher.starts.empty());

  // No carried updater (a build without one) writes no empty file.
  std::filesystem::remove(UpdaterPath());
  services = Services(page, "1.0.0.0");
  services.updaterBytes = {};
  EXPECT_EQ(CheckForUpdate(services), UpdateCheckOutcome::kHandOverFailed);
  // Checked with the real writer, because the services still carry the refusing one.
  EXPECT_FALSE(writer.Exists(UpdaterPath()));
  EXPECT_EQ(endCalls, 0);
}

// Every way to make the program hand over to a text its publisher did not
// sign for this moment: none does, and each leaves a line in the log.
TEST_F(UpdateCheckTest, ForgedOrStaleDescriptionsNeverHandOver) {
  // A well-formed digest of 64 'a' characters for the file list.
  const std::string digest(64, 'a');
  // A signed release text: version, file list and start program on lines ending in CRLF, plus an
  // expiry section unless `expiry` is null.
  const auto release = [&](const char* version, const char* start, const char* expiry) {
    Text text = Gbk("更新版本{") + version + Gbk("}\r\n文件列表{quillet,1,") + digest +
                Gbk("}\r\n启动软件{") + start + "}\r\n";
    if (expiry != nullptr) text += Gbk("有效期{") + expiry + "}\r\n";
    return text;
  };
  const auto sign = [](const Text& text) {
    return test::SignUpdate(test::TrustedUpdateKey(), text);
  };
  const Text good = release("1.0.0.6", "quillet", "2027-01-31");
  const Text goodSignature = sign(good);
  // One bit of the signature changed.
  Text flipped = *Base64Decode(goodSignature);
  // Flips the lowest bit of one decoded byte. The re-encoded text is still valid Base64, but the
  // signature is wrong.
  flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
  const Text flippedSignature = Base64Encode(flipped);
  Text tampered = good;
  // The seven characters of the version are changed after signing.
  tampered.replace(tampered.find("1.0.0.6"), 7, "9.0.0.0");

  // Every case runs against own version 1.0.0.5. "%36" decodes to '6', so that text matches the
  // signed one only after decoding: the signature is checked over the bytes as served. Older or
  // equal versions are refused without a log line.
  const struct {
    const char* name;
    Text served;
    Text signature;
    Text publicKey;
    bool handsOver;
    // A fragment that the single log line must contain.
    const char* logged;  // nullptr: nothing to say
  } cases[] = {
      {"good", good, goodSignature, test::TrustedUpdateKey().publicKey, true, "newer signed"},
      {"bad signature", good, flippedSignature, test::TrustedUpdateKey().publicKey, false,
       "does not verify"},
      {"signature of another text", good, sign(release("1.0.0.7", "quillet", "2027-01-31")),
       test::TrustedUpdateKey().publicKey, false, "does not verify"},
      {"text changed after signing", tampered, goodSignature, test::TrustedUpdateKey().publicKey,
       false, "does not verify"},
      {"same bytes once decoded, not as served",
       Text(good).replace(good.find("1.0.0.6"), 7, "1.0.0.%36"), goodSignature,
       test::TrustedUpdateKey().publicKey, false, "does not verify"},
      {"missing signature", good, "", test::TrustedUpdateKey().publicKey, false,
       "has no signature"},
      {"signature not Base64", good, "not a signature!", test::TrustedUpdateKey().publicKey, false,
       "does not verify"},
      {"signature too short", good, Base64Encode("0123456789"), test::TrustedUpdateKey().publicKey,
       false, "does not verify"},
      {"signed by another key", good, test::SignUpdate(test::StrangerUpdateKey(), good),
       test::TrustedUpdateKey().publicKey, false, "does not verify"},
      {"no key built in", good, goodSignature, "", false, "not an Ed25519"},
      {"key of another kind", good, goodSignature, Base64Encode("not a key"), false,
       "not an Ed25519"},
      {"expired", release("1.0.0.6", "quillet", "2027-01-14"),
       sign(release("1.0.0.6", "quillet", "2027-01-14")), test::TrustedUpdateKey().publicKey, false,
       "has expired"},
      {"last day", release("1.0.0.6", "quillet", "2027-01-15"),
       sign(release("1.0.0.6", "quillet", "2027-01-15")), test::TrustedUpdateKey().publicKey, true,
       "newer signed"},
      {"no expiry", release("1.0.0.6", "quillet", nullptr),
       sign(release("1.0.0.6", "quillet", nullptr)), test::TrustedUpdateKey().publicKey, false,
       "no valid expiry"},
      {"impossible expiry", release("1.0.0.6", "quillet", "2027-02-30"),
       sign(release("1.0.0.6", "quillet", "2027-02-30")), test::TrustedUpdateKey().publicKey, false,
       "no valid expiry"},
      {"older version", release("1.0.0.4", "quillet", "2027-01-31"),
       sign(release("1.0.0.4", "quillet", "2027-01-31")), test::TrustedUpdateKey().publicKey, false,
       nullptr},
      {"replayed release of the installed version", release("1.0.0.5", "quillet", "2027-01-31"),
       sign(release("1.0.0.5", "quillet", "2027-01-31")), test::TrustedUpdateKey().publicKey, false,
       nullptr},
      {"replayed newer release past its day", release("1.0.0.6", "quillet", "2026-12-31"),
       sign(release("1.0.0.6", "quillet", "2026-12-31")), test::TrustedUpdateKey().publicKey, false,
       "has expired"},
      {"start program climbs out", release("1.0.0.6", "../evil", "2027-01-31"),
       sign(release("1.0.0.6", "../evil", "2027-01-31")), test::TrustedUpdateKey().publicKey, false,
       "outside"},
      {"start program absolute", release("1.0.0.6", "/bin/sh", "2027-01-31"),
       sign(release("1.0.0.6", "/bin/sh", "2027-01-31")), test::TrustedUpdateKey().publicKey, false,
       "outside"},
      {"start program climbs out later", release("1.0.0.6", "bin/../../evil", "2027-01-31"),
       sign(release("1.0.0.6", "bin/../../evil", "2027-01-31")), test::TrustedUpdateKey().publicKey,
       false, "outside"},
      {"start program escaped", release("1.0.0.6", "%2E%2E/evil", "2027-01-31"),
       sign(release("1.0.0.6", "%2E%2E/evil", "2027-01-31")), test::TrustedUpdateKey().publicKey,
       false, "outside"},
      {"start program with backslash", release("1.0.0.6", "..\\evil", "2027-01-31"),
       sign(release("1.0.0.6", "..\\evil", "2027-01-31")), test::TrustedUpdateKey().publicKey,
       false, "outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launcher.starts.clear();
    log.lines.clear();
    endCalls = 0;
    UpdateCheckServices services = Served(c.served, c.signature, "1.0.0.5");
    // Replaced for each case, so an empty key or a key of another kind can be tried.
    services.publicKey = c.publicKey;
    UpdateRecord record;
    const UpdateCheckOutcome outcome = CheckForUpdate(services, &record);
    EXPECT_EQ(outcome,
              c.handsOver ? UpdateCheckOutcome::kHandedOver : UpdateCheckOutcome::kNoUpdate);
    EXPECT_EQ(launcher.starts.size(), c.handsOver ? 1u : 0u);
    EXPECT_EQ(endCalls, c.handsOver ? 1 : 0);
    if (!c.handsOver) {
      // Nothing is recorded as a command line unless the updater was started.
      EXPECT_EQ(record[UpdateRecord::kCommandLine], "");
    }
    if (c.logged == nullptr) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      // Exactly one line per refusal, so one cause cannot be logged twice or hide behind another.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
    }
  }
}

TEST_F(UpdateCheckTest, WithoutAClockNothingIsCurrent) {
  UpdateCheckServices services = Services(Gbk("更新版本{2.0.0.0}启动软件{quillet}"), "1.0.0.0");
  // Without a clock the expiry cannot be checked, so even a newer signed release is not current.
  services.clock = nullptr;
  EXPECT_EQ(CheckForUpdate(services), UpdateCheckOutcome::kNoUpdate);
  EXPECT_TRUE(launcher.starts.empty());
}

}  // namespace
}  // namespace quillet
