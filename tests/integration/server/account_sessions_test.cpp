// Sessions that end, tokens kept as digests, private database files, and
// databases of earlier versions opened in place: the server started
// in-process with the test's clock.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "account_test_support.h"
#include "password_hash.h"
#include "sqlite_account_store.h"

namespace quillet::test {
namespace {

constexpr char kAccount[] = "123456789";
constexpr char kPassword[] = "right-password";
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    Text message;
    ASSERT_EQ(client_.RegisterUser(kAccount, kPassword, "", "", &message), 200) << message;
    ASSERT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << message;
    token_ = JsonMember(message, "token");
    ASSERT_EQ(token_.size(), 32u);
  }
  long Info() {
    Text message;
    return client_.GetInfo(token_, &message);
  }

  AdvancingClock clock_;
  ServerUnderTest server_{{}, ConfigWithClock(clock_)};
  AccountClient client_ = server_.MakeClient(&clock_);
  Text token_;
};

// A day without use ends a session; use keeps it going.
TEST_F(SessionTest, SessionEndsAfterADayIdle) {
  clock_.Advance(23 * kHour);
  EXPECT_EQ(Info(), 200);
  clock_.Advance(23 * kHour);
  EXPECT_EQ(Info(), 200);
  clock_.Advance(kDay + 60);
  EXPECT_EQ(Info(), 403);
  clock_.Advance(1);
  EXPECT_EQ(Info(), 403) << "an ended session stays ended";
}

// However often it is used, a session ends thirty days after sign-in.
TEST_F(SessionTest, SessionEndsThirtyDaysAfterSignIn) {
  for (int i = 0; i < 59; ++i) {
    clock_.Advance(12 * kHour);
    ASSERT_EQ(Info(), 200) << i;
  }
  clock_.Advance(12 * kHour + 60);
  EXPECT_EQ(Info(), 403);
  Text message;
  EXPECT_EQ(client_.LogOn(kAccount, kPassword, &message), 200) << "signing in again works";
}

// Neither the database nor its WAL holds a token: a copy of the files
// grants no session. All three files are the owner's alone.
TEST_F(SessionTest, TokensAreKeptAsDigestsInPrivateFiles) {
  EXPECT_EQ(Info(), 200);
  const std::filesystem::path db = server_.DbPath();
  const std::filesystem::path wal = db.string() + "-wal";
  const std::filesystem::path shm = db.string() + "-shm";
  for (const auto& file : {db, wal, shm}) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(ModeOf(file), 0600u) << file;
    EXPECT_EQ(FileBytes(file).find(token_), std::string::npos) << file;
  }
}

// A database written by an earlier version: clear tokens, no tries count
// on codes, files readable by everyone. It opens in place and keeps its
// accounts, sessions and pending codes.
TEST(StoreMigration, EarlierDatabaseKeepsWorking) {
  TempFolder folder;
  const std::filesystem::path db = folder.path() / "old.db";
  const server::PasswordHash hash = server::HashPasswordPbkdf2("old-secret", 1000);
  const std::int64_t now = std::time(nullptr);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE accounts (account TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL,"
        " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,"
        " markcode TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',"
        " created INTEGER NOT NULL, clock_days INTEGER NOT NULL DEFAULT 0,"
        " last_clock_day INTEGER NOT NULL DEFAULT -1, motions INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE tokens (token TEXT PRIMARY KEY NOT NULL, account TEXT NOT NULL,"
        " created INTEGER NOT NULL);"
        "CREATE TABLE verification_codes (email TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL,"
        " code TEXT NOT NULL, expires INTEGER NOT NULL);";
    ASSERT_EQ(sqlite3_exec(raw, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "INSERT INTO accounts (account, name, salt, hash, iterations,"
                                 " email, created) VALUES ('987654321', 'old', ?1, ?2, ?3,"
                                 " 'old@example.com', ?4)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(st, 1, hash.salt.data(), static_cast<int>(hash.salt.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 2, hash.hash.data(), static_cast<int>(hash.hash.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 3, hash.iterations);
    sqlite3_bind_int64(st, 4, now);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    const std::string rows =
        "INSERT INTO tokens VALUES ('0123456789abcdef0123456789abcdef', '987654321', " +
        std::to_string(now - 60) +
        ");"
        "INSERT INTO verification_codes VALUES ('old@example.com', '2', '424242', " +
        std::to_string(now + 600) + ");";
    ASSERT_EQ(sqlite3_exec(raw, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    std::filesystem::permissions(db, std::filesystem::perms(0644));
  }

  server::SqliteAccountStore store;
  std::string error;
  ASSERT_TRUE(store.Open(db.string(), &error)) << error;
  EXPECT_EQ(ModeOf(db), 0600u);
  const auto record = store.FindAccount("987654321");
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(server::VerifyPassword("old-secret", record->password));
  EXPECT_EQ(store.AccountOfToken("0123456789abcdef0123456789abcdef", now),
            std::optional<std::string>("987654321"));
  EXPECT_EQ(store.TakeVerificationCode("old@example.com", "2", "000000", now),
            server::CodeCheck::kWrong);
  EXPECT_EQ(store.TakeVerificationCode("old@example.com", "2", "424242", now),
            server::CodeCheck::kTaken);
  store.Close();
  EXPECT_EQ(FileBytes(db).find("0123456789abcdef0123456789abcdef"), std::string::npos);

  // Opening again changes nothing more.
  ASSERT_TRUE(store.Open(db.string(), &error)) << error;
  EXPECT_EQ(store.AccountOfToken("0123456789abcdef0123456789abcdef", now),
            std::optional<std::string>("987654321"));
}

// New hashes are Argon2id at 2 passes over 64 MiB; they check the right
// password only.
TEST(PasswordHashes, NewHashesAreArgon2idAtTheStandardCost) {
  const server::PasswordHash hash = server::HashPassword("pa55word", server::PasswordCost{});
  EXPECT_EQ(hash.hash.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << hash.hash;
  EXPECT_TRUE(server::VerifyPassword("pa55word", hash));
  EXPECT_FALSE(server::VerifyPassword("pa55worD", hash));
  EXPECT_FALSE(server::VerifyPassword("", hash));
  EXPECT_FALSE(server::NeedsRehash(hash, server::PasswordCost{}));
  EXPECT_TRUE(server::NeedsRehash(hash, server::CheapestPasswordCost()));
  EXPECT_TRUE(
      server::NeedsRehash(server::HashPasswordPbkdf2("pa55word", 10), server::PasswordCost{}));
  EXPECT_FALSE(server::VerifyPassword("pa55word", server::PasswordHash{"", "$argon2id$junk", 0}));
}

// An account stored by an earlier version (PBKDF2) signs in as before; the
// right password replaces its hash by an Argon2id one, and its sessions go on.
TEST(PasswordHashes, OlderHashIsReplacedAtTheNextSignIn) {
  AdvancingClock clock;
  ServerUnderTest server({}, ConfigWithClock(clock));
  ASSERT_TRUE(server.ok());
  server::AccountStore& store = server.server().Store();
  ASSERT_EQ(store.CreateAccount(kAccount, "old", server::HashPasswordPbkdf2(kPassword, 1000), "m",
                                std::time(nullptr)),
            server::StoreResult::kOk);
  const AccountClient client = server.MakeClient(&clock);
  Text message;
  EXPECT_EQ(client.LogOn(kAccount, "wrong", &message), 201);
  EXPECT_EQ(store.FindAccount(kAccount)->password.iterations, 1000);
  ASSERT_EQ(client.LogOn(kAccount, kPassword, &message), 200) << message;
  const Text token = JsonMember(message, "token");
  const auto record = store.FindAccount(kAccount);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->password.hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(record->password.iterations, 0);
  EXPECT_EQ(client.GetInfo(token, &message), 200) << "the session goes on";
  EXPECT_EQ(client.LogOn(kAccount, "wrong2", &message), 201);
  clock.Advance(1);  // (the same request again within its second is a replay)
  EXPECT_EQ(client.LogOn(kAccount, kPassword, &message), 200) << message;
  EXPECT_EQ(store.FindAccount(kAccount)->password.hash, record->password.hash) << "once only";
}

}  // namespace
}  // namespace quillet::test
