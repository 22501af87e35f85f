// What an operator relies on: the health page, and log lines that say what
// happened without giving away anything that grants access.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "account_test_support.h"
#include "core/script/json_object.h"
#include "server_log.h"

namespace quillet::test {
namespace {

// A log whose lines the test can read.
struct CapturedLog {
  // Held through shared_ptr so that the sink lambda keeps the mutex and lines alive even when the
  // log outlives this CapturedLog.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();

  // Every line the ServerLog passes its level filter is appended under the mutex. The lock guards
  // lines arriving from server threads while the test reads them.
  std::shared_ptr<server::ServerLog> Make(server::LogLevel level) const {
    return std::make_shared<server::ServerLog>(
        level, [mutex = mutex, lines = lines](std::string_view line) {
          std::lock_guard lock(*mutex);
          lines->emplace_back(line);
        });
  }
  // Concatenation of all lines. Each captured line already ends in a newline, as the line shape
  // below requires.
  std::string All() const {
    std::lock_guard lock(*mutex);
    std::string all;
    for (const auto& line : *lines) all += line;
    return all;
  }
  // A copy taken under the lock, so the test can iterate over it while the server keeps writing.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(*mutex);
    return *lines;
  }
};

// Reads one text member from a JSON reply, for example the token from a sign-in response.
Text MemberOf(const Text& json, const char* name) {
  JsonObject object;
  object.Parse(json);
  return object.GetText(name);
}

TEST(HealthPage, AnswersOkAndUnavailableWhenTheStoreCannotBeWritten) {
  ServerUnderTest server;
  ASSERT_TRUE(server.ok());
  httplib::Client http("127.0.0.1", server.server().Port());
  auto res = http.Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The body names the store kind and ends with a newline.
  EXPECT_EQ(res->body, "{\"status\":\"ok\",\"store\":\"sqlite\"}\n");

  // Another process holding the database's write lock leaves the service
  // unable to store anything: a load balancer must hear about it at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(server.DbPath().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  res = http.Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->body, "{\"status\":\"unavailable\",\"store\":\"sqlite\"}\n");

  // Releasing the lock restores 200 without restarting the server.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  res = http.Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The health probes, failed ones included, must not have created any account.
  EXPECT_EQ(server.server().Store().CountAccounts(), 0);
}

TEST(HealthPage, ClosedStoreIsUnavailable) {
  ServerUnderTest server;
  ASSERT_TRUE(server.ok());
  // Closing the store under a running server must also read as 503.
  server.server().Store().Close();
  httplib::Client http("127.0.0.1", server.server().Port());
  const auto res = http.Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
}

// A registration, sign-ins (right and wrong), a code request and its use:
// every request leaves one line with time, level, client, action and code,
// and no password, token or code appears anywhere, unless the development
// mail log is on, which writes codes and nothing else.
TEST(ServerLogLines, OneLinePerRequestAndNoSecrets) {
  // Runs the whole flow twice, with the development mail log off and on. Only the code check
  // changes between the two runs.
  for (const bool devMailLog : {false, true}) {
    CapturedLog captured;
    server::AccountServiceConfig account;
    account.devMailLog = devMailLog;
    ServerUnderTest server({}, account, captured.Make(server::LogLevel::kInfo));
    ASSERT_TRUE(server.ok());
    const AccountClient client = server.MakeClient();
    const std::string password = "Pa55-word&x=1";
    const std::string wrongPassword = "not-the-pa55word";
    Text message;
    ASSERT_EQ(client.RegisterUser("123456789", password, "", "", &message), 200);
    // A wrong password is answered with 201, which the expected actions below also record.
    ASSERT_EQ(client.LogOn("123456789", wrongPassword, &message), 201);
    ASSERT_EQ(client.LogOn("123456789", password, &message), 200);
    const std::string token = MemberOf(message, "token");
    ASSERT_EQ(client.RequestVerificationCode("learner@example.com", "1", &message), 200);
    // The code is fetched through the test helper, not from the log, so both runs can bind the
    // email.
    const std::string code = server.CodeFor("learner@example.com");
    ASSERT_EQ(client.BindEmail(token, "learner@example.com", code, &message), 200);
    server.server().Stop();

    const std::string all = captured.All();
    for (const std::string& secret : {password, wrongPassword, token}) {
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    }
    // code=<code> must appear in the log exactly when devMailLog is on.
    EXPECT_EQ(all.find("code=" + code) != std::string::npos, devMailLog) << all;

    // A UTC timestamp with milliseconds, then level, client address, action and code, then
    // optional extra fields. Group 2 is the client, 3 the action and 4 the code.
    const std::regex shape(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (error|warn|info|debug) (\S+) (\S+) (\S+)( .*)?\n)");
    std::vector<std::string> actions;
    for (const std::string& line : captured.Lines()) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
      // dev-mail lines appear only in the second run and are skipped, so both runs expect the same
      // request sequence.
      if (match[3] == "dev-mail") continue;
      EXPECT_EQ(match[2], "127.0.0.1") << line;
      actions.push_back(match[3].str() + " " + match[4].str());
    }
    // One entry per request in order: registration, wrong and right sign-in, the verification code
    // request as afcrc, then the email binding.
    const std::vector<std::string> expected = {"user_reg 200", "user_logon 201", "user_logon 200",
                                               "afcrc 200", "email_bind 200"};
    EXPECT_EQ(actions, expected) << all;
  }
}

TEST(ServerLogLines, FieldsFromTheNetworkCannotForgeLines) {
  CapturedLog captured;
  const auto log = captured.Make(server::LogLevel::kInfo);
  // The action carries a newline followed by a forged log line, and the code carries a space, as a
  // client could send.
  log->Write(server::LogLevel::kInfo, "127.0.0.1", "act\n2026-01-01T00:00:00.000Z error - forged",
             "200 x");
  const auto lines = captured.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The newline is escaped as \x0a, so the forged text stays inside the one line.
  EXPECT_NE(lines[0].find("act\\x0a2026"), std::string::npos) << lines[0];
  // The space inside the code is escaped too, keeping each field a single token, which the line
  // shape relies on.
  EXPECT_NE(lines[0].find(" 200\\x20x\n"), std::string::npos) << lines[0];
}

TEST(ServerLogLines, LevelFiltersLines) {
  CapturedLog captured;
  const auto log = captured.Make(server::LogLevel::kWarn);
  // With the level at warn, the info and debug events are dropped and only the error one is
  // written. Event puts - where a client address goes.
  log->Event(server::LogLevel::kInfo, "listen", "ok");
  log->Event(server::LogLevel::kDebug, "detail", "ok");
  log->Event(server::LogLevel::kError, "store", "failed");
  const auto lines = captured.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" error - store failed"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace quillet::test
