/*
 * Keeps accounts, session tokens and verification codes in one SQLite database. Open makes the
 * file owner-only, switches it to WAL, creates the tables, brings older layouts up to date and
 * writes user_version; after that the account, session and code methods lock mutex_, check db_ and
 * run statements through the Statement wrapper. Errors reach the caller's sink through Failed, and
 * sqlite3_changes turns "no row touched" into kNotFound or kConflict. Changes that span several
 * statements run in one BEGIN IMMEDIATE transaction and roll back whole on any failure. Session
 * tokens are written and looked up only as TokenDigest values.
 */
#include "sqlite_account_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace quillet::server {
namespace {

// How long a statement waits on another connection's lock before failing with SQLITE_BUSY; Ping
// swaps in kPingTimeoutMs and then restores this value.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kPingTimeoutMs = 200;
// Tokens are 32 hexadecimal digits; their digests 64.
constexpr std::size_t kClearTokenLength = 32;

// The database holds password hashes and sessions: only its owner may read
// it. SQLite gives its WAL and shared-memory files the main file's mode, so
// making that one 0600 before SQLite opens it covers all three.
bool MakePrivate(const std::string& path, std::string* error) {
  // O_CREAT with mode 0600 makes a new file private from the start. Open passes no
  // SQLITE_OPEN_CREATE, so this call is also what creates a missing database file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Missing permission or a read-only filesystem gets a message that names the failed write; any
    // other errno yields the bare strerror text.
    if (errno == EACCES || errno == EROFS || errno == EPERM) {
      if (error) *error = std::string("cannot write the database: ") + std::strerror(errno);
    } else if (error) {
      *error = std::strerror(errno);
    }
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // The mode changes only when group or other bits are set, and "& 0700" keeps the owner's bits:
  // 0644 becomes 0600 and 0660 becomes 0600. An already private file is left as it is.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
  // errno comes from whichever of fstat or fchmod failed.
  if (!ok && error)
    *error = std::string("cannot make the database private: ") + std::strerror(errno);
  ::close(fd);
  return ok;
}

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, so ok() is false and the destructor finalises null, which
  // SQLite treats as a no-op.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may go away before the step. The
  // explicit length keeps embedded NUL bytes.
  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int index, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

  // Every column is read as a blob, so text and blob both come back as their exact bytes; a NULL
  // column yields an empty string.
  std::string Column(int index) const {
    const auto* p = sqlite3_column_blob(stmt_, index);
    const int n = sqlite3_column_bytes(stmt_, index);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
  }
  std::int64_t ColumnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
  // Reset rewinds the statement but keeps its bindings; callers that reuse it bind every parameter
  // again.
  void Reset() { sqlite3_reset(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// IF NOT EXISTS lets this run on every Open. tokens.last_used and verification_codes.tries also
// appear in Migrate, which adds them to tables that lack them.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS accounts ("
    " account TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " salt BLOB NOT NULL,"
    " hash BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " markcode TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '',"
    " created INTEGER NOT NULL,"
    " clock_days INTEGER NOT NULL DEFAULT 0,"
    " last_clock_day INTEGER NOT NULL DEFAULT -1,"
    " motions INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS accounts_email ON accounts(email);"
    "CREATE TABLE IF NOT EXISTS tokens ("
    " token TEXT PRIMARY KEY NOT NULL,"
    " account TEXT NOT NULL,"
    " created INTEGER NOT NULL,"
    " last_used INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS tokens_account ON tokens(account);"
    "CREATE TABLE IF NOT EXISTS verification_codes ("
    " email TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " code TEXT NOT NULL,"
    " expires INTEGER NOT NULL,"
    " tries INTEGER NOT NULL DEFAULT 0);";

// FindWhere reads the columns by position 0 to 8 in this order. The trailing space lets a WHERE
// clause be appended directly.
constexpr char kSelectColumns[] =
    "SELECT account, name, email, salt, hash, iterations, clock_days, last_clock_day, motions"
    " FROM accounts ";

}  // namespace

// The destructor closes through Close, so the WAL is checkpointed and truncated.
SqliteAccountStore::~SqliteAccountStore() { Close(); }

bool SqliteAccountStore::Open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  // A second Open returns true without looking at `path`.
  if (db_ != nullptr) return true;
  if (!MakePrivate(path, error)) return false;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed on every
    // failure.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A file it may read but not write would let the service start and then
  // fail every change: refuse at once. The version write below proves it.
  const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
  // The steps short-circuit in order: WAL before the schema, Migrate only once the tables exist,
  // and the user_version write last as proof that writing works. On any failure db_ is reset, so
  // Open can be called again.
  if (readOnly || !Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;") ||
      !Exec(kSchema) || !Migrate() || !Exec("PRAGMA user_version = 2;")) {
    // A read-only file leaves no SQLite error message to report, so it gets its own text.
    if (error) *error = readOnly ? "the database is read-only" : sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  path_ = path;
  return true;
}

void SqliteAccountStore::SetErrorSink(
    std::function<void(const std::string& operation, const std::string& cause)> sink) {
  std::lock_guard lock(mutex_);
  errorSink_ = std::move(sink);
}

void SqliteAccountStore::SetSessionLimits(SessionLimits limits) {
  std::lock_guard lock(mutex_);
  sessions_ = limits;
}

// Callers already hold mutex_, and the sink runs under it, so a sink that calls back into the
// store would block on that lock. Failed reads the connection's last error, so it must run before
// another statement replaces it.
StoreResult SqliteAccountStore::Failed(const char* what) {
  if (errorSink_) {
    const char* cause = db_ != nullptr ? sqlite3_errmsg(db_) : "database closed";
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : 0;
    errorSink_(what, std::string(cause) + " (sqlite " + std::to_string(code) + ")");
  }
  return StoreResult::kFailed;
}

void SqliteAccountStore::Close() {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return;
  // A TRUNCATE checkpoint copies the WAL into the main file and empties it before closing. Its
  // result is ignored.
  sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
  db_ = nullptr;
}

bool SqliteAccountStore::Ping(std::string* cause) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) {
    if (cause) *cause = "database closed";
    return false;
  }
  // Taking the write lock proves the file is there and nobody else holds
  // it; a health check must answer quickly, so it waits briefly only.
  sqlite3_busy_timeout(db_, kPingTimeoutMs);
  // BEGIN IMMEDIATE takes the write lock, waiting at most kPingTimeoutMs, and the SELECT reads the
  // schema table.
  const bool ok = Exec("BEGIN IMMEDIATE") && Exec("SELECT COUNT(*) FROM sqlite_master");
  if (!ok && cause) *cause = sqlite3_errmsg(db_);
  // ROLLBACK runs on success and on failure, so no transaction stays open. The normal busy timeout
  // is then restored for other callers.
  Exec("ROLLBACK");
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  return ok;
}

// Databases made by earlier versions lack newer columns; they are added in
// place, with defaults that keep every row's meaning.
bool SqliteAccountStore::Migrate() {
  // Preparing a SELECT of the column fails when the column or its table is missing. The statement
  // is never stepped.
  const auto hasColumn = [this](const char* table, const char* column) {
    Statement st(db_, (std::string("SELECT ") + column + " FROM " + table + " LIMIT 0").c_str());
    return st.ok();
  };
  if (!hasColumn("verification_codes", "tries") &&
      !Exec("ALTER TABLE verification_codes ADD COLUMN tries INTEGER NOT NULL DEFAULT 0")) {
    return false;
  }
  if (!hasColumn("tokens", "last_used") &&
      (!Exec("ALTER TABLE tokens ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0") ||
       !Exec("UPDATE tokens SET last_used = created"))) {
    return false;
  }
  // This runs on every Open. Once no 32-character tokens are left, its SELECT finds nothing and it
  // returns true without a transaction.
  return HashClearTokens();
}

// Earlier versions kept tokens in clear; their sessions go on, under their
// digests.
bool SqliteAccountStore::HashClearTokens() {
  std::vector<std::string> clear;
  {
    // The matching rows are collected before any update, so no row is rewritten while this
    // statement is still reading the table. length() counts the characters of a TEXT value.
    Statement st(db_, "SELECT token FROM tokens WHERE length(token) = ?1");
    if (!st.ok()) return false;
    st.Bind(1, static_cast<std::int64_t>(kClearTokenLength));
    while (sqlite3_step(st.get()) == SQLITE_ROW) clear.push_back(st.Column(0));
  }
  if (clear.empty()) return true;
  // All clear tokens are rewritten in one transaction, so either every one of them or none ends up
  // as a digest.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  Statement st(db_, "UPDATE tokens SET token = ?2 WHERE token = ?1");
  bool ok = st.ok();
  for (const std::string& token : clear) {
    if (!ok) break;
    st.Bind(1, token);
    st.Bind(2, TokenDigest(token));
    ok = sqlite3_step(st.get()) == SQLITE_DONE;
    st.Reset();
  }
  // A failed COMMIT also rolls back, and then Open fails.
  if (!ok || !Exec("COMMIT")) {
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

// Exec takes no lock; callers hold mutex_. A failure leaves its message on the connection for
// Failed.
bool SqliteAccountStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// email, the day counters and motions take their column defaults. A duplicate account name
// violates the primary key and yields kConflict.
StoreResult SqliteAccountStore::CreateAccount(const std::string& account, const std::string& name,
                                              const PasswordHash& password,
                                              const std::string& markcode, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  Statement st(db_,
               "INSERT INTO accounts (account, name, salt, hash, iterations, markcode, created)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st.ok()) return Failed(__func__);
  st.Bind(1, account);
  st.Bind(2, name);
  st.BindBlob(3, password.salt);
  st.BindBlob(4, password.hash);
  st.Bind(5, static_cast<std::int64_t>(password.iterations));
  st.Bind(6, markcode);
  st.Bind(7, now);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return StoreResult::kOk;
  // The low byte of an extended code is its primary code. For example SQLITE_CONSTRAINT_PRIMARYKEY
  // (1555) & 0xFF gives 19, which is SQLITE_CONSTRAINT.
  if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_CONSTRAINT) return StoreResult::kConflict;
  return Failed(__func__);
}

std::optional<AccountRecord> SqliteAccountStore::FindWhere(const char* where,
                                                           const std::string& key, bool* failed) {
  // *failed starts as true, so every early return reports a failure, including a closed database,
  // which is not passed to the sink. It becomes false only once the query has run, with or without
  // a row.
  if (failed != nullptr) *failed = true;
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return std::nullopt;
  // Only the fixed clauses from FindAccount and FindByEmail are appended here; the key itself is
  // always bound as ?1.
  Statement st(db_, (std::string(kSelectColumns) + where).c_str());
  if (!st.ok()) {
    Failed("reading an account");
    return std::nullopt;
  }
  st.Bind(1, key);
  // Only the first row is read. The email index is not unique, so an address shared by several
  // accounts returns one of them.
  if (const int rc = sqlite3_step(st.get()); rc != SQLITE_ROW) {
    if (rc != SQLITE_DONE) {
      Failed("reading an account");
      return std::nullopt;
    }
    if (failed != nullptr) *failed = false;
    return std::nullopt;
  }
  if (failed != nullptr) *failed = false;
  AccountRecord r;
  r.account = st.Column(0);
  r.name = st.Column(1);
  r.email = st.Column(2);
  r.password.salt = st.Column(3);
  r.password.hash = st.Column(4);
  // iterations is narrowed from the stored 64-bit integer to int.
  r.password.iterations = static_cast<int>(st.ColumnInt(5));
  r.clockDays = st.ColumnInt(6);
  r.lastClockDay = st.ColumnInt(7);
  r.motions = st.ColumnInt(8);
  return r;
}

std::optional<AccountRecord> SqliteAccountStore::FindAccount(const std::string& account,
                                                             bool* failed) {
  return FindWhere("WHERE account = ?1", account, failed);
}

std::optional<AccountRecord> SqliteAccountStore::FindByEmail(const std::string& email) {
  // Accounts without an address hold the default '', so an empty address would match any of them;
  // it returns nothing without a query.
  if (email.empty()) return std::nullopt;
  // No failed pointer is passed, so the caller sees a read error as "no match"; the error still
  // goes to the sink.
  return FindWhere("WHERE email = ?1 LIMIT 1", email);
}

// A closed database or a failed query returns 0, which looks the same as an empty table, and
// nothing is reported.
std::int64_t SqliteAccountStore::CountAccounts() {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return 0;
  Statement st(db_, "SELECT COUNT(*) FROM accounts");
  if (!st.ok() || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  return st.ColumnInt(0);
}

// The strings are bound as ?1, ?2, … in the order given. The result is kNotFound when the
// statement touched no row, for example for an unknown account.
StoreResult SqliteAccountStore::Change(const char* sql, std::initializer_list<std::string> texts) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  Statement st(db_, sql);
  if (!st.ok()) return Failed(__func__);
  int index = 1;
  for (const std::string& t : texts) st.Bind(index++, t);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_CONSTRAINT) return StoreResult::kConflict;
    return Failed(__func__);
  }
  return sqlite3_changes(db_) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult SqliteAccountStore::SetName(const std::string& account, const std::string& name) {
  return Change("UPDATE accounts SET name = ?2 WHERE account = ?1", {account, name});
}

// The new hash and the deletion of every session token of the account are one transaction: either
// both happen or neither does, so sessions never outlive a successful change.
StoreResult SqliteAccountStore::SetPassword(const std::string& account,
                                            const PasswordHash& password) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  if (!Exec("BEGIN IMMEDIATE")) return Failed(__func__);
  Statement st(db_, "UPDATE accounts SET salt = ?2, hash = ?3, iterations = ?4 WHERE account = ?1");
  Statement drop(db_, "DELETE FROM tokens WHERE account = ?1");
  bool ok = st.ok() && drop.ok();
  if (ok) {
    st.Bind(1, account);
    st.BindBlob(2, password.salt);
    st.BindBlob(3, password.hash);
    st.Bind(4, static_cast<std::int64_t>(password.iterations));
    ok = sqlite3_step(st.get()) == SQLITE_DONE;
  }
  // The row count is read right after the UPDATE and before the DELETE, which would replace
  // sqlite3_changes.
  const bool found = ok && sqlite3_changes(db_) > 0;
  if (ok) {
    drop.Bind(1, account);
    ok = sqlite3_step(drop.get()) == SQLITE_DONE;
  }
  if (!ok || !Exec("COMMIT")) {
    // Failed runs before ROLLBACK, so the sink reports the failing step and not the rollback.
    Failed(__func__);
    Exec("ROLLBACK");
    return StoreResult::kFailed;
  }
  return found ? StoreResult::kOk : StoreResult::kNotFound;
}

// This is a compare-and-set on the stored hash. If the hash is no longer `old`, for example after
// a SetPassword in between, nothing changes and the result is kNotFound. Unlike SetPassword, it
// leaves the sessions in place.
StoreResult SqliteAccountStore::ReplacePasswordHash(const std::string& account,
                                                    const PasswordHash& old,
                                                    const PasswordHash& stronger) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  Statement st(db_,
               "UPDATE accounts SET salt = ?2, hash = ?3, iterations = ?4"
               " WHERE account = ?1 AND hash = ?5");
  if (!st.ok()) return Failed(__func__);
  st.Bind(1, account);
  st.BindBlob(2, stronger.salt);
  st.BindBlob(3, stronger.hash);
  st.Bind(4, static_cast<std::int64_t>(stronger.iterations));
  st.BindBlob(5, old.hash);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return Failed(__func__);
  return sqlite3_changes(db_) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult SqliteAccountStore::SetEmail(const std::string& account, const std::string& email) {
  return Change("UPDATE accounts SET email = ?2 WHERE account = ?1", {account, email});
}

// The account row and its tokens move to the new name in one transaction. A new name that is
// already taken breaks the primary key and yields kConflict.
StoreResult SqliteAccountStore::RenameAccount(const std::string& account,
                                              const std::string& newAccount) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  if (!Exec("BEGIN IMMEDIATE")) return Failed(__func__);
  Statement st(db_, "UPDATE accounts SET account = ?2 WHERE account = ?1");
  Statement tokens(db_, "UPDATE tokens SET account = ?2 WHERE account = ?1");
  StoreResult result = StoreResult::kFailed;
  if (st.ok() && tokens.ok()) {
    st.Bind(1, account);
    st.Bind(2, newAccount);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) {
      // The result comes from the accounts UPDATE alone; the tokens UPDATE may touch no row
      // without changing it.
      result = sqlite3_changes(db_) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
      tokens.Bind(1, account);
      tokens.Bind(2, newAccount);
      if (sqlite3_step(tokens.get()) != SQLITE_DONE) result = StoreResult::kFailed;
    } else if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_CONSTRAINT) {
      result = StoreResult::kConflict;
    }
  }
  // Any result other than kOk rolls back. kConflict and kNotFound are expected answers and are not
  // reported. A failed COMMIT turns kOk into kFailed.
  if (result != StoreResult::kOk || !Exec("COMMIT")) {
    if (result != StoreResult::kConflict && result != StoreResult::kNotFound) Failed(__func__);
    Exec("ROLLBACK");
    return result == StoreResult::kOk ? StoreResult::kFailed : result;
  }
  return result;
}

// Counts at most one clock-in per day. With last_clock_day 19000, a day of 19000 changes nothing
// and yields kConflict, while 19001 adds 1 to clock_days. New rows start at -1, so their first day
// always counts. An unknown account also yields kConflict.
StoreResult SqliteAccountStore::ClockIn(const std::string& account, std::int64_t day) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  Statement st(db_,
               "UPDATE accounts SET clock_days = clock_days + 1, last_clock_day = ?2"
               " WHERE account = ?1 AND last_clock_day <> ?2");
  if (!st.ok()) return Failed(__func__);
  st.Bind(1, account);
  st.Bind(2, day);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return Failed(__func__);
  return sqlite3_changes(db_) > 0 ? StoreResult::kOk : StoreResult::kConflict;
}

StoreResult SqliteAccountStore::RecordMotion(const std::string& account) {
  return Change("UPDATE accounts SET motions = motions + 1 WHERE account = ?1", {account});
}

// On every kTokenPruneEvery-th call, sessions idle or too old are swept first. With now 10000 and
// idleSeconds 3600, rows with last_used < 6400 go. A failed sweep is reported but the insert still
// runs.
StoreResult SqliteAccountStore::AddToken(const std::string& token, const std::string& account,
                                         std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed("storing a session");
  // The counter lives only in this object and starts from 0 at each start of the process.
  if (++tokensSincePrune_ >= kTokenPruneEvery) {
    tokensSincePrune_ = 0;
    Statement sweep(db_, "DELETE FROM tokens WHERE last_used < ?1 OR created < ?2");
    if (sweep.ok()) {
      sweep.Bind(1, now - sessions_.idleSeconds);
      sweep.Bind(2, now - sessions_.lifetimeSeconds);
      if (sqlite3_step(sweep.get()) != SQLITE_DONE) Failed("removing ended sessions");
    }
  }
  Statement st(db_,
               "INSERT INTO tokens (token, account, created, last_used) VALUES (?1, ?2, ?3, ?3)");
  if (!st.ok()) return Failed("storing a session");
  // Only the digest is written; AccountOfToken hashes the presented token the same way to find the
  // row.
  st.Bind(1, TokenDigest(token));
  st.Bind(2, account);
  st.Bind(3, now);
  return sqlite3_step(st.get()) == SQLITE_DONE ? StoreResult::kOk : Failed("storing a session");
}

std::optional<std::string> SqliteAccountStore::AccountOfToken(const std::string& token,
                                                              std::int64_t now, bool* failed) {
  std::lock_guard lock(mutex_);
  // *failed is true only for a closed database or a read error. An unknown, empty or ended token
  // gives nullopt with *failed false.
  if (failed != nullptr) *failed = db_ == nullptr;
  if (db_ == nullptr || token.empty()) return std::nullopt;
  const std::string digest = TokenDigest(token);
  std::string account;
  std::int64_t created = 0;
  std::int64_t lastUsed = 0;
  {
    Statement st(db_, "SELECT account, created, last_used FROM tokens WHERE token = ?1");
    if (!st.ok()) {
      Failed("reading a session");
      if (failed != nullptr) *failed = true;
      return std::nullopt;
    }
    st.Bind(1, digest);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) {
      if (rc != SQLITE_DONE) {
        Failed("reading a session");
        if (failed != nullptr) *failed = true;
      }
      return std::nullopt;
    }
    account = st.Column(0);
    created = st.ColumnInt(1);
    lastUsed = st.ColumnInt(2);
  }
  const bool ended = SessionEnded(sessions_, now, created, lastUsed);
  // A session used again within kSessionUseEverySeconds of its recorded use is answered by the
  // read alone, so most lookups write nothing.
  if (!ended && now - lastUsed < kSessionUseEverySeconds) return account;
  // An ended session is deleted when it is found; a live one gets last_used set to now.
  Statement st(db_, ended ? "DELETE FROM tokens WHERE token = ?1"
                          : "UPDATE tokens SET last_used = ?2 WHERE token = ?1");
  if (st.ok()) {
    st.Bind(1, digest);
    if (!ended) st.Bind(2, now);
    // A failed write is reported, but the answer already found still stands.
    if (sqlite3_step(st.get()) != SQLITE_DONE) Failed("recording a session's use");
  }
  if (ended) return std::nullopt;
  return account;
}

// Each address holds one code. Another code for the same address replaces the type, code and
// expiry, and sets tries back to 0.
StoreResult SqliteAccountStore::PutVerificationCode(const std::string& email,
                                                    const std::string& type,
                                                    const std::string& code, std::int64_t expires) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Failed(__func__);
  Statement st(db_,
               "INSERT INTO verification_codes (email, type, code, expires) VALUES (?1, ?2, ?3, ?4)"
               " ON CONFLICT(email) DO UPDATE SET type = ?2, code = ?3, expires = ?4, tries = 0");
  if (!st.ok()) return Failed(__func__);
  st.Bind(1, email);
  st.Bind(2, type);
  st.Bind(3, code);
  st.Bind(4, expires);
  return sqlite3_step(st.get()) == SQLITE_DONE ? StoreResult::kOk : StoreResult::kFailed;
}

// The read and the write that follows are one IMMEDIATE transaction, which holds the write lock
// from the start, so no other connection changes the row between them. JudgeCode decides both the
// answer and whether the row is deleted or has its tries counted.
CodeCheck SqliteAccountStore::TakeVerificationCode(const std::string& email,
                                                   const std::string& type, const std::string& code,
                                                   std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return CodeCheck::kFailed;
  if (!Exec("BEGIN IMMEDIATE")) {
    Failed("checking a verification code");
    return CodeCheck::kFailed;
  }
  CodeCheck result = CodeCheck::kFailed;
  {
    Statement find(db_,
                   "SELECT type, code, expires, tries FROM verification_codes WHERE email = ?1");
    if (find.ok()) {
      find.Bind(1, email);
      const int rc = sqlite3_step(find.get());
      // With no code for the address the result is kNone, and the empty transaction commits.
      if (rc == SQLITE_DONE) {
        result = CodeCheck::kNone;
      } else if (rc == SQLITE_ROW) {
        const CodeVerdict verdict = JudgeCode(find.Column(0), find.Column(1), find.ColumnInt(2),
                                              find.ColumnInt(3), type, code, now);
        // The read statement is reset before the row is changed, which ends its read of the table.
        find.Reset();
        result = verdict.check;
        const char* sql = verdict.fate == CodeFate::kRemove
                              ? "DELETE FROM verification_codes WHERE email = ?1"
                              : "UPDATE verification_codes SET tries = tries + 1 WHERE email = ?1";
        Statement change(db_, sql);
        if (!change.ok()) {
          result = CodeCheck::kFailed;
        } else {
          change.Bind(1, email);
          if (sqlite3_step(change.get()) != SQLITE_DONE) result = CodeCheck::kFailed;
        }
      }
    }
  }
  // Without a failure the transaction commits, so an added try persists even when the code was
  // wrong.
  if (result == CodeCheck::kFailed || !Exec("COMMIT")) {
    Failed("checking a verification code");
    Exec("ROLLBACK");
    return CodeCheck::kFailed;
  }
  return result;
}

}  // namespace quillet::server
