#pragma once

// The account service's storage: one SQLite database (WAL) behind a mutex,
// prepared statements only. Every change is committed before the call
// returns, so a stopped server loses nothing.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "password_hash.h"

namespace quillet::server {

struct AccountRecord {
  std::string account;
  std::string name;  // UTF-8
  std::string email;
  PasswordHash password;
  std::int64_t clockDays = 0;      // clock-ins so far
  std::int64_t lastClockDay = -1;  // day number of the last clock-in
  std::int64_t motions = 0;
};

enum class StoreResult { kOk, kNotFound, kConflict, kFailed };

// What checking a verification code found.
enum class CodeCheck {
  kTaken,  // right code for the purpose, not expired: removed, good for this one use
  kWrong,  // a code is pending but this is not it (or it was asked for another purpose)
  kNone,   // no code pending (never asked, used, expired or voided)
  kFailed  // the store could not be read or written
};

// Wrong tries a verification code survives; the next wrong one voids it.
inline constexpr int kMaxCodeTries = 5;

// How long a session lasts: ended after `idleSeconds` without use, and
// `lifetimeSeconds` after sign-in whatever the use.
struct SessionLimits {
  std::int64_t idleSeconds = 24 * 3600;
  std::int64_t lifetimeSeconds = 30 * 24 * 3600;
};

class AccountStore {
 public:
  AccountStore() = default;
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Opens or creates the database (mode 0600, and so its WAL and shared
  // memory files; an existing file readable by others is narrowed to 0600)
  // and migrates older layouts in place. False with `error` set when it
  // cannot, also when the file can be read but not written.
  bool Open(const std::string& path, std::string* error);

  // Called with the operation and SQLite's cause (message and extended
  // code) whenever a statement fails; the service logs it with Path().
  void SetErrorSink(
      std::function<void(const std::string& operation, const std::string& cause)> sink);
  const std::string& Path() const { return path_; }
  void SetSessionLimits(SessionLimits limits);
  void Close();

  // "sqlite"
  std::string Kind() const { return "sqlite"; }
  // True when the store can be written now; false with `cause` set when it
  // is closed, locked by another process or unreadable.
  bool Ping(std::string* cause);

  StoreResult CreateAccount(const std::string& account, const std::string& name,
                            const PasswordHash& password, const std::string& markcode,
                            std::int64_t now);
  std::optional<AccountRecord> FindAccount(const std::string& account);
  std::optional<AccountRecord> FindByEmail(const std::string& email);
  std::int64_t CountAccounts();

  StoreResult SetName(const std::string& account, const std::string& name);
  // Also ends every session of the account.
  StoreResult SetPassword(const std::string& account, const PasswordHash& password);
  // Replaces the hash by a stronger one of the same password, when it is
  // still `old` (a password change in between wins); sessions go on.
  StoreResult ReplacePasswordHash(const std::string& account, const PasswordHash& old,
                                  const PasswordHash& stronger);
  StoreResult SetEmail(const std::string& account, const std::string& email);
  StoreResult RenameAccount(const std::string& account, const std::string& newAccount);
  // kConflict when the account clocked in on `day` already.
  StoreResult ClockIn(const std::string& account, std::int64_t day);
  StoreResult RecordMotion(const std::string& account);

  // Only a digest of the token is kept, so a copy of the database grants
  // no session. Ended sessions are removed now and then.
  StoreResult AddToken(const std::string& token, const std::string& account, std::int64_t now);
  // The account of a token, when its session has not ended by `now`; the
  // use keeps the session from ending idle. An ended one is removed.
  std::optional<std::string> AccountOfToken(const std::string& token, std::int64_t now);

  StoreResult PutVerificationCode(const std::string& email, const std::string& type,
                                  const std::string& code, std::int64_t expires);
  // Checks `code` against the one pending for `email`, asked for `type`.
  // A wrong code counts against the pending one, which is voided after
  // kMaxCodeTries wrong tries.
  CodeCheck TakeVerificationCode(const std::string& email, const std::string& type,
                                 const std::string& code, std::int64_t now);

 private:
  bool Exec(const char* sql);
  bool Migrate();
  bool HashClearTokens();
  // Reports the last error of the connection for `what`; returns kFailed.
  StoreResult Failed(const char* what);
  std::optional<AccountRecord> FindWhere(const char* sql, const std::string& key);
  StoreResult Change(const char* sql, std::initializer_list<std::string> texts);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string path_;
  std::function<void(const std::string&, const std::string&)> errorSink_;
  SessionLimits sessions_;
  unsigned tokensSincePrune_ = 0;
};

}  // namespace quillet::server
