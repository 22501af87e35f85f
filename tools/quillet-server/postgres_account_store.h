#pragma once

// The shared store: one PostgreSQL database that several instances of the
// service use at once. A small pool of connections, each with every
// statement prepared once; a reply that rests on more than one statement
// runs in one transaction. The schema is created and migrated by whichever
// instance starts first, under an advisory lock, so instances starting
// together do not trip over each other.

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "account_store.h"

namespace quillet::server {

class PostgresAccountStore final : public AccountStore {
 public:
  // Connections kept open at most; a request waits for a free one.
  static constexpr std::size_t kPoolSize = 4;

  PostgresAccountStore() = default;
  ~PostgresAccountStore() override;
  PostgresAccountStore(const PostgresAccountStore&) = delete;
  PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

  // `uri` is any libpq connection URI. Connects, migrates the schema and
  // prepares the statements; false with `error` set when any of it fails.
  bool Open(const std::string& uri, std::string* error) override;

  // Failures carry libpq's message and the SQLSTATE.
  void SetErrorSink(
      std::function<void(const std::string& operation, const std::string& cause)> sink) override;
  void SetSessionLimits(SessionLimits limits) override;
  void Close() override;

  std::string Kind() const override { return "postgresql"; }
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

  // In tables of their own. Counters: one row per key, locked while an
  // attempt is counted; every kThrottlePruneEvery attempts (per instance)
  // keys quiet past their forget time are deleted, and beyond
  // kThrottleMaxKeys rows every key that makes nobody wait. Signs: kept as
  // digests, replies sealed (a sign-in's carries its token); every
  // kSignSweepEvery offers the expired ones are deleted, and those more than
  // kMaxSeenSigns offers old.
  static constexpr unsigned kSignSweepEvery = 256;
  static constexpr std::int64_t kMaxSeenSigns = std::int64_t{1} << 18;
  std::optional<std::int64_t> CountTry(const std::string& key, const ThrottlePolicy& policy,
                                       std::int64_t now) override;
  std::optional<std::int64_t> TryWait(const std::string& key, std::int64_t now) override;
  void ClearTries(const std::string& key) override;
  SeenSigns::Use OfferSign(const std::string& sign, std::int64_t expires, std::int64_t now,
                           RememberedReply* earlier) override;
  void RememberSign(const std::string& sign, const RememberedReply& reply) override;
  void ForgetSign(const std::string& sign) override;

  class Lease;

 private:
  PGconn* Acquire();
  void Release(PGconn* conn);
  PGconn* Connect(std::string* error);
  StoreResult Failed(const char* what, PGconn* conn, const PGresult* result);
  std::optional<AccountRecord> FindWhere(const char* statement, const std::string& key,
                                         bool* failed = nullptr);
  StoreResult Change(const char* statement, std::initializer_list<std::string> texts);

  std::mutex mutex_;
  std::condition_variable freed_;
  bool open_ = false;
  std::string uri_;
  std::vector<PGconn*> idle_;
  std::size_t connections_ = 0;
  std::function<void(const std::string&, const std::string&)> errorSink_;
  SessionLimits sessions_;
  unsigned tokensSincePrune_ = 0;
  std::size_t triesSinceSweep_ = 0;
  unsigned signsSinceSweep_ = 0;
};

}  // namespace quillet::server
