/*
 * Declares the SQLite-backed AccountStore: one connection, db_, guarded by mutex_, opened by Open
 * and closed by Close or the destructor. Accounts, sessions and verification codes live in the
 * database. Throttle counters and remembered signs stay in the in-memory tries_ and seenSigns_
 * members and end with the process. The store cannot be copied because it owns the connection.
 */
#pragma once

// The embedded store: one SQLite database (WAL) behind a mutex, prepared
// statements only.

#include <sqlite3.h>

#include <mutex>

#include "account_store.h"

namespace quillet::server {

class SqliteAccountStore final : public AccountStore {
 public:
  // A new store is closed; until Open succeeds, its database methods fail or return nothing.
  SqliteAccountStore() = default;
  ~SqliteAccountStore() override;
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  // Opens or creates the database file (mode 0600, and so its WAL and shared
  // memory files; an existing file readable by others is narrowed to 0600).
  // Refused when the file can be read but not written.
  bool Open(const std::string& path, std::string* error) override;

  // Failures carry SQLite's message and extended code.
  void SetErrorSink(
      std::function<void(const std::string& operation, const std::string& cause)> sink) override;
  // Empty until Open succeeds.
  const std::string& Path() const { return path_; }
  void SetSessionLimits(SessionLimits limits) override;
  void Close() override;

  std::string Kind() const override { return "sqlite"; }
  // Takes the write lock briefly to show the file can be written; on failure *cause holds SQLite's
  // message.
  bool Ping(std::string* cause) override;

  StoreResult CreateAccount(const std::string& account, const std::string& name,
                            const PasswordHash& password, const std::string& markcode,
                            std::int64_t now) override;
  std::optional<AccountRecord> FindAccount(const std::string& account,
                                           bool* failed = nullptr) override;
  std::optional<AccountRecord> FindByEmail(const std::string& email) override;
  std::int64_t CountAccounts() override;

  StoreResult SetName(const std::string& account, const std::string& name) override;
  StoreResult SetPassword(const std::string& account, const PasswordHash& password) override;
  StoreResult ReplacePasswordHash(const std::string& account, const PasswordHash& old,
                                  const PasswordHash& stronger) override;
  StoreResult SetEmail(const std::string& account, const std::string& email) override;
  StoreResult RenameAccount(const std::string& account, const std::string& newAccount) override;
  StoreResult ClockIn(const std::string& account, std::int64_t day) override;
  StoreResult RecordMotion(const std::string& account) override;

  StoreResult AddToken(const std::string& token, const std::string& account,
                       std::int64_t now) override;
  std::optional<std::string> AccountOfToken(const std::string& token, std::int64_t now,
                                            bool* failed = nullptr) override;

  StoreResult PutVerificationCode(const std::string& email, const std::string& type,
                                  const std::string& code, std::int64_t expires) override;
  CodeCheck TakeVerificationCode(const std::string& email, const std::string& type,
                                 const std::string& code, std::int64_t now) override;

  // One process uses the file: counters and the replay memory stay in it.
  std::optional<std::int64_t> CountTry(const std::string& key, const ThrottlePolicy& policy,
                                       std::int64_t now) override {
    // The optional always holds a value here: 0 when the key may try, else the seconds it must
    // wait. tries_ has its own lock, so mutex_ is not taken.
    return tries_.Attempt(key, policy, now);
  }
  std::optional<std::int64_t> TryWait(const std::string& key, std::int64_t now) override {
    return tries_.Wait(key, now);
  }
  void ClearTries(const std::string& key) override { tries_.Clear(key); }
  // Passed straight to seenSigns_ without taking mutex_.
  SeenSigns::Use OfferSign(const std::string& sign, std::int64_t expires, std::int64_t now,
                           RememberedReply* earlier) override {
    return seenSigns_.Offer(sign, expires, now, earlier);
  }
  void RememberSign(const std::string& sign, const RememberedReply& reply) override {
    seenSigns_.Remember(sign, reply);
  }
  void ForgetSign(const std::string& sign) override { seenSigns_.Forget(sign); }

 private:
  // Exec, Migrate, HashClearTokens and Failed expect mutex_ to be held already, by Open or by the
  // method calling them. FindWhere and Change take it themselves.
  bool Exec(const char* sql);
  bool Migrate();
  bool HashClearTokens();
  // Reports the last error of the connection for `what`; returns kFailed.
  StoreResult Failed(const char* what);
  std::optional<AccountRecord> FindWhere(const char* sql, const std::string& key,
                                         bool* failed = nullptr);
  StoreResult Change(const char* sql, std::initializer_list<std::string> texts);

  // Serialises every use of db_, and also guards errorSink_, sessions_ and tokensSincePrune_.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string path_;
  std::function<void(const std::string&, const std::string&)> errorSink_;
  // These hold their default limits until SetSessionLimits is called. AddToken's sweep and
  // AccountOfToken read them.
  SessionLimits sessions_;
  // AddToken calls since its last sweep of ended sessions.
  unsigned tokensSincePrune_ = 0;
  Throttle tries_;
  SeenSigns seenSigns_;
};

}  // namespace quillet::server
