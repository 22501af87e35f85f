#pragma once

// The account service's storage, whatever holds it: an SQLite file for one
// machine, a PostgreSQL database shared by several instances. Every change
// is committed before the call returns, so a stopped server loses nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "password_hash.h"
#include "seen_signs.h"
#include "throttle.h"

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

// What every store does; the service sees only this.
class AccountStore {
 public:
  virtual ~AccountStore() = default;

  // Opens or creates the store and migrates older layouts in place. False
  // with `error` set when it cannot, also when it can be read but not written.
  virtual bool Open(const std::string& where, std::string* error) = 0;

  // Called with the operation and the store's cause whenever a statement
  // fails; the service logs it.
  virtual void SetErrorSink(
      std::function<void(const std::string& operation, const std::string& cause)> sink) = 0;
  virtual void SetSessionLimits(SessionLimits limits) = 0;
  virtual void Close() = 0;

  // "sqlite" or "postgresql"
  virtual std::string Kind() const = 0;
  // True when the store can be written now; false with `cause` set when it
  // is closed, locked, unreachable or unreadable.
  virtual bool Ping(std::string* cause) = 0;

  virtual StoreResult CreateAccount(const std::string& account, const std::string& name,
                                    const PasswordHash& password, const std::string& markcode,
                                    std::int64_t now) = 0;
  // Nothing when there is no such account, or when the store could not be
  // read; then `failed` (when given) is set, so that a failure is not taken
  // for a wrong account.
  virtual std::optional<AccountRecord> FindAccount(const std::string& account,
                                                   bool* failed = nullptr) = 0;
  virtual std::optional<AccountRecord> FindByEmail(const std::string& email) = 0;
  virtual std::int64_t CountAccounts() = 0;

  virtual StoreResult SetName(const std::string& account, const std::string& name) = 0;
  // Also ends every session of the account.
  virtual StoreResult SetPassword(const std::string& account, const PasswordHash& password) = 0;
  // Replaces the hash by a stronger one of the same password, when it is
  // still `old` (a password change in between wins); sessions go on.
  virtual StoreResult ReplacePasswordHash(const std::string& account, const PasswordHash& old,
                                          const PasswordHash& stronger) = 0;
  virtual StoreResult SetEmail(const std::string& account, const std::string& email) = 0;
  virtual StoreResult RenameAccount(const std::string& account, const std::string& newAccount) = 0;
  // kConflict when the account clocked in on `day` already.
  virtual StoreResult ClockIn(const std::string& account, std::int64_t day) = 0;
  virtual StoreResult RecordMotion(const std::string& account) = 0;

  // Only a digest of the token is kept, so a copy of the database grants
  // no session. Ended sessions are removed now and then.
  virtual StoreResult AddToken(const std::string& token, const std::string& account,
                               std::int64_t now) = 0;
  // The account of a token, when its session has not ended by `now`; the
  // use keeps the session from ending idle. An ended one is removed. Nothing
  // also when the store could not be read; then `failed` (when given) is
  // set, so that a failure is not taken for an ended session.
  virtual std::optional<std::string> AccountOfToken(const std::string& token, std::int64_t now,
                                                    bool* failed = nullptr) = 0;

  virtual StoreResult PutVerificationCode(const std::string& email, const std::string& type,
                                          const std::string& code, std::int64_t expires) = 0;
  // Checks `code` against the one pending for `email`, asked for `type`.
  // A wrong code counts against the pending one, which is voided after
  // kMaxCodeTries wrong tries.
  virtual CodeCheck TakeVerificationCode(const std::string& email, const std::string& type,
                                         const std::string& code, std::int64_t now) = 0;

  // Counters of tries (see Throttle) and the replay memory (see SeenSigns):
  // what several instances on one store must share to act as one server.
  // An embedded store may keep them in memory; a shared one keeps them in
  // the database, counting concurrent attempts exactly once each.

  // One attempt of `key` under `policy`: 0 when counted, otherwise the
  // seconds to wait; empty when the store failed.
  virtual std::optional<std::int64_t> CountTry(const std::string& key, const ThrottlePolicy& policy,
                                               std::int64_t now) = 0;
  // The seconds `key` has to wait, or 0; empty when the store failed.
  virtual std::optional<std::int64_t> TryWait(const std::string& key, std::int64_t now) = 0;
  virtual void ClearTries(const std::string& key) = 0;

  virtual SeenSigns::Use OfferSign(const std::string& sign, std::int64_t expires, std::int64_t now,
                                   RememberedReply* earlier) = 0;
  virtual void RememberSign(const std::string& sign, const RememberedReply& reply) = 0;
  virtual void ForgetSign(const std::string& sign) = 0;
};

// Sign-ins between two sweeps of ended sessions.
inline constexpr unsigned kTokenPruneEvery = 256;
// A session's use is written at most this often: reads stay reads.
inline constexpr std::int64_t kSessionUseEverySeconds = 60;

// What is kept of a session token.
std::string TokenDigest(const std::string& token);

// Whether a session begun at `created` and last used at `lastUsed` has ended by `now`.
bool SessionEnded(const SessionLimits& limits, std::int64_t now, std::int64_t created,
                  std::int64_t lastUsed);

// What checking a pending code does to it.
enum class CodeFate { kRemove, kCountTry };
struct CodeVerdict {
  CodeCheck check;
  CodeFate fate;
};
// The verdict on `code` for `type` against the pending one.
CodeVerdict JudgeCode(const std::string& pendingType, const std::string& pendingCode,
                      std::int64_t expires, std::int64_t tries, const std::string& type,
                      const std::string& code, std::int64_t now);

// A PostgreSQL store for a libpq connection URI ("postgresql://..." or
// "postgres://..."), an SQLite one for a file path. Not opened yet.
std::unique_ptr<AccountStore> MakeAccountStore(const std::string& db);
bool IsPostgresUri(const std::string& db);
// `db` as it may be logged: a password in a connection URI is masked.
std::string LoggableDb(const std::string& db);

}  // namespace quillet::server
