/*
 * Keeps accounts, session tokens, verification codes, try counters and replay signs in PostgreSQL,
 * so that several service instances can share them. Open connects once, brings the schema up to
 * date under an advisory lock, bounds statement time and prepares every statement in kStatements;
 * that connection seeds a small pool. Each operation takes a Lease, which borrows a connection
 * through Acquire (reconnecting and re-preparing when one was lost) and returns it through
 * Release, which rolls back any transaction left open. Operations run the prepared statements by
 * name, turn their results into StoreResult and similar verdicts, and report database errors to
 * the sink set by SetErrorSink. Steps that must not interleave with another instance run in one
 * transaction on the leased connection, using row locks or conditional updates.
 */
#include "postgres_account_store.h"

#include <sodium.h>

#include <chrono>
#include <memory>
#include <utility>

#include "core/text/digest.h"

namespace quillet::server {
namespace {

// Any fixed number: the instances agree on it to take turns migrating.
constexpr long long kMigrationLockKey = 0x5175696c6c6574;  // "Quillet"
// How long a request waits for a free connection before it fails.
constexpr auto kLeaseWait = std::chrono::seconds(10);
// SQLSTATE of a unique-constraint violation; IsUniqueViolation compares against it to turn a
// duplicate key into kConflict.
constexpr char kUniqueViolation[] = "23505";

// Each step brings the schema from the version before it to its own; a
// database at version N runs the steps after N only.
constexpr const char* kMigrations[] = {
    "CREATE TABLE accounts ("
    " account TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " salt BYTEA NOT NULL,"
    " hash BYTEA NOT NULL,"
    " iterations BIGINT NOT NULL,"
    " markcode TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '',"
    " created BIGINT NOT NULL,"
    " clock_days BIGINT NOT NULL DEFAULT 0,"
    " last_clock_day BIGINT NOT NULL DEFAULT -1,"
    " motions BIGINT NOT NULL DEFAULT 0);"
    "CREATE INDEX accounts_email ON accounts(email);"
    "CREATE TABLE tokens ("
    " token TEXT PRIMARY KEY NOT NULL,"
    " account TEXT NOT NULL,"
    " created BIGINT NOT NULL,"
    " last_used BIGINT NOT NULL);"
    "CREATE INDEX tokens_account ON tokens(account);"
    "CREATE TABLE verification_codes ("
    " email TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " code TEXT NOT NULL,"
    " expires BIGINT NOT NULL,"
    " tries BIGINT NOT NULL DEFAULT 0);",
    // Counters of tries and the replay memory, shared by the instances.
    "CREATE TABLE tries ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " attempts BIGINT NOT NULL,"
    " last_try BIGINT NOT NULL,"
    " wait_until BIGINT NOT NULL,"
    " forget_after BIGINT NOT NULL);"
    "CREATE TABLE seen_signs ("
    " sign TEXT PRIMARY KEY NOT NULL,"
    " seq BIGSERIAL NOT NULL,"
    " expires BIGINT NOT NULL,"
    " code BIGINT,"
    " reply BYTEA,"
    " account TEXT);"
    "CREATE INDEX seen_signs_expires ON seen_signs(expires);"
    "CREATE INDEX seen_signs_seq ON seen_signs(seq);",
};

// FindWhere reads these columns by position: 0 account, 1 name, 2 email, 3 salt, 4 hash, 5
// iterations, 6 clock_days, 7 last_clock_day, 8 motions. Changing the order means changing those
// indices too.
#define QUILLET_ACCOUNT_COLUMNS                                                              \
  "SELECT account, name, email, salt, hash, iterations, clock_days, last_clock_day, motions" \
  " FROM accounts "

// A statement name and its SQL; Prepare registers each pair on every connection, which is what
// lets Run call a statement by name.
struct Prepared {
  const char* name;
  const char* sql;
};

// Prepared on each new connection by Prepare, so a name passed to Run must appear here. The $n
// numbers fix the order of the parameters each caller passes.
constexpr Prepared kStatements[] = {
    {"create_account",
     "INSERT INTO accounts (account, name, salt, hash, iterations, markcode, created)"
     " VALUES ($1, $2, $3, $4, $5, $6, $7)"},
    {"find_account", QUILLET_ACCOUNT_COLUMNS "WHERE account = $1"},
    {"find_email", QUILLET_ACCOUNT_COLUMNS "WHERE email = $1 LIMIT 1"},
    {"count_accounts", "SELECT COUNT(*) FROM accounts"},
    {"set_name", "UPDATE accounts SET name = $2 WHERE account = $1"},
    {"set_email", "UPDATE accounts SET email = $2 WHERE account = $1"},
    {"record_motion", "UPDATE accounts SET motions = motions + 1 WHERE account = $1"},
    {"set_password",
     "UPDATE accounts SET salt = $2, hash = $3, iterations = $4 WHERE account = $1"},
    {"drop_tokens", "DELETE FROM tokens WHERE account = $1"},
    {"replace_hash",
     "UPDATE accounts SET salt = $2, hash = $3, iterations = $4 WHERE account = $1 AND hash = $5"},
    {"rename_account", "UPDATE accounts SET account = $2 WHERE account = $1"},
    {"rename_tokens", "UPDATE tokens SET account = $2 WHERE account = $1"},
    // One statement: a second clock-in the same day, from any instance,
    // finds the row already updated and changes nothing.
    {"clock_in",
     "UPDATE accounts SET clock_days = clock_days + 1, last_clock_day = $2"
     " WHERE account = $1 AND last_clock_day <> $2"},
    {"sweep_tokens", "DELETE FROM tokens WHERE last_used < $1 OR created < $2"},
    {"add_token",
     "INSERT INTO tokens (token, account, created, last_used) VALUES ($1, $2, $3, $3)"},
    {"find_token", "SELECT account, created, last_used FROM tokens WHERE token = $1"},
    {"drop_token", "DELETE FROM tokens WHERE token = $1"},
    {"touch_token", "UPDATE tokens SET last_used = $2 WHERE token = $1"},
    {"put_code",
     "INSERT INTO verification_codes (email, type, code, expires) VALUES ($1, $2, $3, $4)"
     " ON CONFLICT (email) DO UPDATE SET type = $2, code = $3, expires = $4, tries = 0"},
    {"find_code",
     "SELECT type, code, expires, tries FROM verification_codes WHERE email = $1 FOR UPDATE"},
    {"drop_code", "DELETE FROM verification_codes WHERE email = $1"},
    {"count_code_try", "UPDATE verification_codes SET tries = tries + 1 WHERE email = $1"},
    // The key's row, made when new, locked until the transaction ends: two
    // instances counting one key at once take turns.
    {"lock_try",
     "INSERT INTO tries (key, attempts, last_try, wait_until, forget_after)"
     " VALUES ($1, 0, 0, 0, $2) ON CONFLICT (key) DO UPDATE SET forget_after = $2"
     " RETURNING attempts, last_try, wait_until"},
    {"set_try", "UPDATE tries SET attempts = $2, last_try = $3, wait_until = $4 WHERE key = $1"},
    {"try_wait", "SELECT wait_until FROM tries WHERE key = $1"},
    {"clear_tries", "DELETE FROM tries WHERE key = $1"},
    {"sweep_tries", "DELETE FROM tries WHERE wait_until <= $1 AND $1 - last_try > forget_after"},
    {"count_tries", "SELECT COUNT(*) FROM tries"},
    {"drop_idle_tries", "DELETE FROM tries WHERE wait_until <= $1"},
    // A row comes back when the sign is new, or was seen so long ago that
    // its stamp expired: this use is the first.
    {"offer_sign",
     "INSERT INTO seen_signs (sign, expires) VALUES ($1, $2)"
     " ON CONFLICT (sign) DO UPDATE SET expires = $2, code = NULL, reply = NULL, account = NULL"
     " WHERE seen_signs.expires < $3 RETURNING 1"},
    {"find_sign", "SELECT code, reply, account FROM seen_signs WHERE sign = $1"},
    {"remember_sign", "UPDATE seen_signs SET code = $2, reply = $3, account = $4 WHERE sign = $1"},
    {"forget_sign", "DELETE FROM seen_signs WHERE sign = $1"},
    {"sweep_signs",
     "DELETE FROM seen_signs WHERE expires < $1"
     " OR seq <= (SELECT MAX(seq) FROM seen_signs) - $2"},
};

// One parameter: text, or bytes sent as binary (bytea).
struct Param {
  // Decimal text for numbers, raw bytes for bytea values.
  std::string value;
  // Selects binary format, so bytes with NUL or high values reach a bytea column unchanged.
  bool binary = false;
};

Param Text(std::string v) { return {std::move(v), false}; }
Param Bytes(std::string v) { return {std::move(v), true}; }
// Sends the number as decimal text, which the server converts to the column's BIGINT.
Param Int(std::int64_t v) { return {std::to_string(v), false}; }

// Frees the result with PQclear when a Result goes out of scope, on every return path.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The arrays point into the strings of `params`, so `params` must stay alive until PQexecPrepared
// returns. The length is passed for every parameter, and results are asked for in text format (the
// last argument, 0), which is why ByteaField has to unescape.
Result Run(PGconn* conn, const char* statement, const std::vector<Param>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param& p : params) {
    values.push_back(p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  return Result(PQexecPrepared(conn, statement, static_cast<int>(params.size()), values.data(),
                               lengths.data(), formats.data(), 0));
}

// Without parameters PQexec may run several statements joined by semicolons, which Migrate relies
// on for its setup and its steps.
Result Plain(PGconn* conn, const char* sql) { return Result(PQexec(conn, sql)); }

bool Ok(const Result& r) {
  // A null result, as when the connection was lost, counts as a fatal error.
  const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

bool IsUniqueViolation(const Result& r) {
  const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::string(state) == kUniqueViolation;
}

// PQcmdTuples gives the row count of an INSERT, UPDATE or DELETE as text and an empty string for
// other commands; empty or null reads as 0.
std::int64_t Affected(const Result& r) {
  const char* n = PQcmdTuples(r.get());
  return (n == nullptr || *n == '\0') ? 0 : std::stoll(n);
}

// Uses the reported length, so a value holding NUL bytes is copied whole; a NULL column comes back
// as an empty string.
std::string Field(const Result& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(r.get(), row, column)));
}

// Empty text, as from a NULL column, makes std::stoll throw std::invalid_argument.
std::int64_t IntField(const Result& r, int row, int column) {
  return std::stoll(Field(r, row, column));
}

// In text format a bytea value arrives escaped; PQunescapeBytea turns it back into raw bytes. If
// it cannot, the field reads as empty.
std::string ByteaField(const Result& r, int row, int column) {
  std::size_t length = 0;
  unsigned char* bytes = PQunescapeBytea(
      reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, column)), &length);
  if (bytes == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(bytes), length);
  PQfreemem(bytes);
  return out;
}

// Takes the result's message, falling back to the connection's, trims trailing newlines and
// spaces, and appends the state, for example "... (sqlstate 23505)" or "(sqlstate none)" when
// there is no result.
std::string Cause(PGconn* conn, const PGresult* result) {
  std::string message = result != nullptr ? PQresultErrorMessage(result) : "";
  if (message.empty() && conn != nullptr) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return message + " (sqlstate " + (state != nullptr ? state : "none") + ")";
}

// Stops at the first statement that fails and names it in `error`, so one bad SQL text makes the
// whole connection unusable.
bool Prepare(PGconn* conn, std::string* error) {
  for (const Prepared& s : kStatements) {
    Result r(PQprepare(conn, s.name, s.sql, 0, nullptr));
    if (!Ok(r)) {
      if (error) *error = std::string("preparing ") + s.name + ": " + Cause(conn, r.get());
      return false;
    }
  }
  return true;
}

// Brings the schema to the newest version, holding the advisory lock so a
// second instance starting at the same moment waits and then finds the
// work done.
bool Migrate(PGconn* conn, std::string* error) {
  // The key goes into the SQL as decimal text, because Plain takes no parameters.
  const std::string key = std::to_string(kMigrationLockKey);
  // A session-level advisory lock: this call blocks while another instance holds it, so only one
  // instance migrates at a time.
  if (!Ok(Plain(conn, ("SELECT pg_advisory_lock(" + key + ")").c_str()))) {
    if (error) *error = "cannot take the migration lock: " + Cause(conn, nullptr);
    return false;
  }
  bool ok = false;
  {
    // Creates the version table and gives it a single row of 0 only when it is empty, so a fresh
    // database starts at version 0 and a migrated one keeps its number.
    Result r = Plain(conn,
                     "SET client_min_messages TO warning;"
                     "CREATE TABLE IF NOT EXISTS quillet_schema (version BIGINT NOT NULL);"
                     "INSERT INTO quillet_schema SELECT 0"
                     " WHERE NOT EXISTS (SELECT 1 FROM quillet_schema)");
    // The version is read only if the setup succeeded; otherwise the null Result makes Ok fail
    // below.
    Result version = Ok(r) ? Plain(conn, "SELECT version FROM quillet_schema") : nullptr;
    if (!Ok(version) || PQntuples(version.get()) != 1) {
      if (error) *error = "cannot read the schema version: " + Cause(conn, version.get());
    } else {
      const std::int64_t have = IntField(version, 0, 0);
      // The number of steps is the newest version. With two steps: version 0 runs both and ends at
      // 2, version 2 runs none, and version 3 is refused as made by a newer build.
      const std::int64_t newest = std::size(kMigrations);
      ok = have <= newest;
      if (!ok && error)
        *error = "the database was made by a newer version (schema " + std::to_string(have) + ")";
      for (std::int64_t v = have; ok && v < newest; ++v) {
        // Each step and its version bump commit together, so a failure leaves the version at the
        // last completed step; a failing step 1 leaves version 1, and the next start retries from
        // there.
        const std::string step = std::string("BEGIN;") + kMigrations[v] +
                                 "UPDATE quillet_schema SET version = " + std::to_string(v + 1) +
                                 ";COMMIT;";
        Result applied = Plain(conn, step.c_str());
        ok = Ok(applied);
        if (!ok) {
          if (error)
            *error =
                "migrating to schema " + std::to_string(v + 1) + ": " + Cause(conn, applied.get());
          // Ends the failed transaction so the connection can still run the unlock below.
          Plain(conn, "ROLLBACK");
        }
      }
    }
  }
  // Runs whatever the outcome, so an instance waiting on the lock goes on and then sees the
  // version this one reached.
  Plain(conn, ("SELECT pg_advisory_unlock(" + key + ")").c_str());
  return ok;
}

// Signs are kept as digests and replies sealed with a key made from the
// sign itself: a reply may carry a session token, and a copy of the
// database must not grant sessions. Whoever holds the signed request can
// open its reply, which is what a repeat of it is answered with anyway.
std::string SignDigest(const std::string& sign) { return Sha256Hex("seen-sign:" + sign); }

// The key is a BLAKE2b hash of the sign with its own prefix. The row is looked up by SignDigest, a
// different hash that does not give this key, so only a holder of the sign can open the reply.
void ReplyKey(const std::string& sign, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
  const std::string material = "seen-reply:" + sign;
  crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(material.data()),
                     material.size(), nullptr, 0);
}

// The layout is nonce, then MAC and ciphertext: a 100-byte reply becomes 24 + 16 + 100 = 140
// bytes. If libsodium cannot start, the result is empty, and OpenReply later refuses it as too
// short.
std::string SealReply(const std::string& sign, const std::string& reply) {
  if (sodium_init() < 0) return {};
  unsigned char key[crypto_secretbox_KEYBYTES];
  ReplyKey(sign, key);
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + reply.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh random nonce for each seal, since every reply for one sign is sealed with the same
  // key.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(reply.data()), reply.size(), nonce,
                        key);
  sodium_memzero(key, sizeof key);
  return out;
}

std::optional<std::string> OpenReply(const std::string& sign, const std::string& sealed) {
  // Anything shorter than nonce plus MAC (40 bytes) is refused before the size arithmetic below
  // could wrap.
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  ReplyKey(sign, key);
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  // A 140-byte sealed value gives a 100-byte reply.
  std::string out(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const bool ok =
      crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce, key) == 0;
  sodium_memzero(key, sizeof key);
  // A wrong sign or altered bytes fail the MAC check, and the reply is not returned.
  if (!ok) return std::nullopt;
  return out;
}

// A database that accepts and never answers must not hold a worker: a
// connection is given up after kConnectSeconds and a statement after
// kStatementMilliseconds, unless the URI (or the database's own settings)
// says otherwise.
constexpr char kConnectSeconds[] = "5";
constexpr char kStatementMilliseconds[] = "5000";

PGconn* ConnectTo(const std::string& uri) {
  // Key words are read in order and the URI's are expanded in its place:
  // what it sets itself comes later and wins.
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  // The third argument of the call below, 1, makes libpq read the dbname value as a connection
  // string or URI and expand its settings in place.
  const char* values[] = {kConnectSeconds, uri.c_str(), nullptr};
  // The caller checks PQstatus; a failed connection still has to be released with PQfinish.
  return PQconnectdbParams(keywords, values, 1);
}

// Sets the statement time-out when the session has none of its own.
bool BoundStatements(PGconn* conn, std::string* error) {
  // A value of "0" means no time-out. Only then is 5000 ms set, so a time-out set by the URI or by
  // the database is kept.
  Result r = Plain(conn, "SHOW statement_timeout");
  if (Ok(r) && PQntuples(r.get()) == 1 && Field(r, 0, 0) == "0") {
    r = Plain(conn, (std::string("SET statement_timeout = ") + kStatementMilliseconds).c_str());
  }
  if (!Ok(r) && error) *error = "setting the statement time-out: " + Cause(conn, r.get());
  return Ok(r);
}

}  // namespace

// A connection borrowed from the pool for one operation.
class PostgresAccountStore::Lease {
 public:
  // conn_ is null when Acquire gave up or the store is closed; every operation checks get() before
  // using it.
  explicit Lease(PostgresAccountStore& store) : store_(store), conn_(store.Acquire()) {}
  ~Lease() {
    // A null connection was never counted, so only a real one goes back through Release.
    if (conn_ != nullptr) store_.Release(conn_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return conn_; }

 private:
  PostgresAccountStore& store_;
  PGconn* conn_;
};

PostgresAccountStore::~PostgresAccountStore() { Close(); }

// Grows or refills the pool. Unlike Open it does not migrate: Open already brought the schema up
// to date.
PGconn* PostgresAccountStore::Connect(std::string* error) {
  PGconn* conn = ConnectTo(uri_);
  if (PQstatus(conn) != CONNECTION_OK) {
    if (error) *error = Cause(conn, nullptr);
    PQfinish(conn);
    return nullptr;
  }
  // Each pooled connection needs the time-out and the prepared statements, since both belong to
  // the session.
  if (!BoundStatements(conn, error) || !Prepare(conn, error)) {
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

bool PostgresAccountStore::Open(const std::string& uri, std::string* error) {
  std::lock_guard lock(mutex_);
  // A second Open returns true and keeps the first URI; the new one is ignored.
  if (open_) return true;
  uri_ = uri;
  PGconn* conn = ConnectTo(uri_);
  if (PQstatus(conn) != CONNECTION_OK) {
    if (error) *error = Cause(conn, nullptr);
    PQfinish(conn);
    return false;
  }
  // Migrating may wait for another instance's migration: bounded after it.
  if (!Migrate(conn, error) || !BoundStatements(conn, error) || !Prepare(conn, error)) {
    PQfinish(conn);
    return false;
  }
  // connections_ counts idle and leased connections together; the first connection starts the pool
  // at 1.
  idle_.push_back(conn);
  connections_ = 1;
  open_ = true;
  return true;
}

void PostgresAccountStore::SetErrorSink(
    std::function<void(const std::string& operation, const std::string& cause)> sink) {
  std::lock_guard lock(mutex_);
  errorSink_ = std::move(sink);
}

void PostgresAccountStore::SetSessionLimits(SessionLimits limits) {
  std::lock_guard lock(mutex_);
  sessions_ = limits;
}

void PostgresAccountStore::Close() {
  std::unique_lock lock(mutex_);
  if (!open_) return;
  // Cleared first, so that waiting Acquire calls wake and return null, and Release finishes
  // connections coming back instead of pooling them.
  open_ = false;
  // Connections out on lease are finished when they come back.
  for (PGconn* conn : idle_) PQfinish(conn);
  connections_ -= idle_.size();
  idle_.clear();
  freed_.notify_all();
  // Waits at most kLeaseWait (10 s) for leased connections to come back, then returns even if some
  // are still out.
  freed_.wait_for(lock, kLeaseWait, [this] { return connections_ == 0; });
}

PGconn* PostgresAccountStore::Acquire() {
  std::unique_lock lock(mutex_);
  // A connection is usable when one is idle or the pool is below kPoolSize; a closed store also
  // ends the wait, and the check after it then returns null.
  const auto usable = [this] { return !open_ || !idle_.empty() || connections_ < kPoolSize; };
  if (!freed_.wait_for(lock, kLeaseWait, usable) || !open_) return nullptr;
  PGconn* conn = nullptr;
  if (!idle_.empty()) {
    conn = idle_.back();
    idle_.pop_back();
  } else {
    // Reserves a slot before connecting, so two threads cannot both pass the kPoolSize check and
    // open more connections than the cap.
    ++connections_;
  }
  // The lock is dropped before any network work, so a slow connect does not block other leases or
  // releases.
  lock.unlock();
  // A connection lost (the database restarted, a network fault) is made
  // again here, so the store recovers by itself once the database is back.
  if (conn != nullptr && PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    conn = nullptr;
  }
  std::string cause;
  if (conn == nullptr) conn = Connect(&cause);
  if (conn == nullptr) {
    // A failed connect gives its slot back and wakes one waiter. The sink is called while mutex_
    // is still held, so a sink must not call back into the store.
    lock.lock();
    --connections_;
    freed_.notify_one();
    if (errorSink_) errorSink_("connecting", cause);
  }
  return conn;
}

void PostgresAccountStore::Release(PGconn* conn) {
  // A transaction left open by a failure or an early answer must not leak
  // into the next use.
  if (PQtransactionStatus(conn) != PQTRANS_IDLE) Plain(conn, "ROLLBACK");
  std::lock_guard lock(mutex_);
  // A connection goes back to the idle list only while the store is open and the connection is
  // healthy.
  if (open_ && PQstatus(conn) == CONNECTION_OK) {
    idle_.push_back(conn);
  } else {
    // A lost connection usually means the database restarted: the idle ones
    // went with it, and dropping them now spares one failed request each.
    if (PQstatus(conn) != CONNECTION_OK) {
      for (PGconn* other : idle_) PQfinish(other);
      // Finished idle connections leave the count as well, so Acquire may open fresh ones up to
      // kPoolSize.
      connections_ -= idle_.size();
      idle_.clear();
    }
    PQfinish(conn);
    --connections_;
  }
  // Wakes every Acquire waiting for a connection or a slot, and Close waiting for connections_ to
  // reach 0.
  freed_.notify_all();
}

// Copies the sink under the lock and calls it outside, so a slow sink holds no lock. Always
// returns kFailed, so callers can return its result directly.
StoreResult PostgresAccountStore::Failed(const char* what, PGconn* conn, const PGresult* result) {
  std::function<void(const std::string&, const std::string&)> sink;
  {
    std::lock_guard lock(mutex_);
    sink = errorSink_;
  }
  if (sink) sink(what, conn == nullptr ? "no connection to the database" : Cause(conn, result));
  return StoreResult::kFailed;
}

bool PostgresAccountStore::Ping(std::string* cause) {
  Lease conn(*this);
  if (conn.get() == nullptr) {
    if (cause) *cause = "no connection to the database";
    return false;
  }
  // A cheap statement used only as a round trip to prove the connection and the prepared
  // statements work.
  Result r = Run(conn.get(), "count_accounts", {});
  if (!Ok(r)) {
    if (cause) *cause = Cause(conn.get(), r.get());
    return false;
  }
  return true;
}

StoreResult PostgresAccountStore::CreateAccount(const std::string& account, const std::string& name,
                                                const PasswordHash& password,
                                                const std::string& markcode, std::int64_t now) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  Result r = Run(conn.get(), "create_account",
                 {Text(account), Text(name), Bytes(password.salt), Bytes(password.hash),
                  Int(password.iterations), Text(markcode), Int(now)});
  if (Ok(r)) return StoreResult::kOk;
  // The account name is the primary key, so a second account with the same name is reported as
  // kConflict rather than as a failure.
  if (IsUniqueViolation(r)) return StoreResult::kConflict;
  return Failed(__func__, conn.get(), r.get());
}

std::optional<AccountRecord> PostgresAccountStore::FindWhere(const char* statement,
                                                             const std::string& key, bool* failed) {
  // Set first and cleared only after the query ran, so nullopt with *failed false means "no such
  // account" and nullopt with *failed true means a database error.
  if (failed != nullptr) *failed = true;
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("reading an account", nullptr, nullptr);
    return std::nullopt;
  }
  Result r = Run(conn.get(), statement, {Text(key)});
  if (!Ok(r)) {
    Failed("reading an account", conn.get(), r.get());
    return std::nullopt;
  }
  if (failed != nullptr) *failed = false;
  // Only the first row is read; find_email's LIMIT 1 keeps an address shared by several accounts
  // from matching more.
  if (PQntuples(r.get()) == 0) return std::nullopt;
  AccountRecord record;
  record.account = Field(r, 0, 0);
  record.name = Field(r, 0, 1);
  record.email = Field(r, 0, 2);
  record.password.salt = ByteaField(r, 0, 3);
  record.password.hash = ByteaField(r, 0, 4);
  record.password.iterations = static_cast<int>(IntField(r, 0, 5));
  record.clockDays = IntField(r, 0, 6);
  record.lastClockDay = IntField(r, 0, 7);
  record.motions = IntField(r, 0, 8);
  return record;
}

std::optional<AccountRecord> PostgresAccountStore::FindAccount(const std::string& account,
                                                               bool* failed) {
  return FindWhere("find_account", account, failed);
}

std::optional<AccountRecord> PostgresAccountStore::FindByEmail(const std::string& email) {
  // An empty address would match every account that has none, since the column defaults to ''.
  if (email.empty()) return std::nullopt;
  return FindWhere("find_email", email);
}

std::int64_t PostgresAccountStore::CountAccounts() {
  Lease conn(*this);
  // Any failure reads as 0, the same as an empty table.
  if (conn.get() == nullptr) return 0;
  Result r = Run(conn.get(), "count_accounts", {});
  if (!Ok(r) || PQntuples(r.get()) != 1) return 0;
  return IntField(r, 0, 0);
}

// Every parameter is sent as text. A change that touches no row, such as set_name for an unknown
// account, gives kNotFound, and a duplicate key gives kConflict.
StoreResult PostgresAccountStore::Change(const char* statement,
                                         std::initializer_list<std::string> texts) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(statement, nullptr, nullptr);
  std::vector<Param> params;
  for (const std::string& t : texts) params.push_back(Text(t));
  Result r = Run(conn.get(), statement, params);
  if (!Ok(r)) {
    if (IsUniqueViolation(r)) return StoreResult::kConflict;
    return Failed(statement, conn.get(), r.get());
  }
  return Affected(r) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult PostgresAccountStore::SetName(const std::string& account, const std::string& name) {
  return Change("set_name", {account, name});
}

StoreResult PostgresAccountStore::SetEmail(const std::string& account, const std::string& email) {
  return Change("set_email", {account, email});
}

StoreResult PostgresAccountStore::RecordMotion(const std::string& account) {
  return Change("record_motion", {account});
}

StoreResult PostgresAccountStore::SetPassword(const std::string& account,
                                              const PasswordHash& password) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  // The password change and the removal of every session of the account commit together, so a new
  // password always signs out the old sessions.
  Result r = Plain(conn.get(), "BEGIN");
  if (Ok(r))
    r = Run(conn.get(), "set_password",
            {Text(account), Bytes(password.salt), Bytes(password.hash), Int(password.iterations)});
  // Taken before drop_tokens replaces r, whose row count would then be the number of sessions
  // dropped.
  const bool found = Ok(r) && Affected(r) > 0;
  if (Ok(r)) r = Run(conn.get(), "drop_tokens", {Text(account)});
  if (Ok(r)) r = Plain(conn.get(), "COMMIT");
  // A failed step returns without COMMIT; Release rolls the transaction back.
  if (!Ok(r)) return Failed(__func__, conn.get(), r.get());
  return found ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult PostgresAccountStore::ReplacePasswordHash(const std::string& account,
                                                      const PasswordHash& old,
                                                      const PasswordHash& stronger) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  // Replaces the hash only while the row still holds `old`'s hash, so a password set in the
  // meantime by another request wins and this call gives kNotFound.
  Result r = Run(conn.get(), "replace_hash",
                 {Text(account), Bytes(stronger.salt), Bytes(stronger.hash),
                  Int(stronger.iterations), Bytes(old.hash)});
  if (!Ok(r)) return Failed(__func__, conn.get(), r.get());
  return Affected(r) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult PostgresAccountStore::RenameAccount(const std::string& account,
                                                const std::string& newAccount) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  // The account and its sessions are renamed in one transaction, so sessions always follow the
  // account.
  Result r = Plain(conn.get(), "BEGIN");
  if (Ok(r)) r = Run(conn.get(), "rename_account", {Text(account), Text(newAccount)});
  if (!Ok(r)) {
    if (IsUniqueViolation(r)) return StoreResult::kConflict;  // rolled back on release
    return Failed(__func__, conn.get(), r.get());
  }
  // An unknown account returns with the transaction still open; Release rolls it back.
  if (Affected(r) == 0) return StoreResult::kNotFound;
  r = Run(conn.get(), "rename_tokens", {Text(account), Text(newAccount)});
  if (Ok(r)) r = Plain(conn.get(), "COMMIT");
  if (!Ok(r)) return Failed(__func__, conn.get(), r.get());
  return StoreResult::kOk;
}

StoreResult PostgresAccountStore::ClockIn(const std::string& account, std::int64_t day) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  Result r = Run(conn.get(), "clock_in", {Text(account), Int(day)});
  if (!Ok(r)) return Failed(__func__, conn.get(), r.get());
  // kConflict when the account already clocked in on `day`; an unknown account also changes no row
  // and gives kConflict too.
  return Affected(r) > 0 ? StoreResult::kOk : StoreResult::kConflict;
}

StoreResult PostgresAccountStore::AddToken(const std::string& token, const std::string& account,
                                           std::int64_t now) {
  bool sweep = false;
  SessionLimits limits;
  {
    std::lock_guard lock(mutex_);
    limits = sessions_;
    // Every kTokenPruneEvery-th call sweeps ended sessions first; the counter sits under mutex_
    // because callers run on several threads.
    if (++tokensSincePrune_ >= kTokenPruneEvery) {
      tokensSincePrune_ = 0;
      sweep = true;
    }
  }
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed("storing a session", nullptr, nullptr);
  if (sweep) {
    Result r = Run(conn.get(), "sweep_tokens",
                   {Int(now - limits.idleSeconds), Int(now - limits.lifetimeSeconds)});
    // A failed sweep is only reported; the new session is still stored.
    if (!Ok(r)) Failed("removing ended sessions", conn.get(), r.get());
  }
  // Only the token's digest is stored, so a copy of the table does not contain usable tokens.
  Result r = Run(conn.get(), "add_token", {Text(TokenDigest(token)), Text(account), Int(now)});
  return Ok(r) ? StoreResult::kOk : Failed("storing a session", conn.get(), r.get());
}

std::optional<std::string> PostgresAccountStore::AccountOfToken(const std::string& token,
                                                                std::int64_t now, bool* failed) {
  // *failed is set only on database errors; an empty, unknown or ended token gives nullopt with
  // *failed false.
  if (failed != nullptr) *failed = false;
  if (token.empty()) return std::nullopt;
  SessionLimits limits;
  {
    std::lock_guard lock(mutex_);
    limits = sessions_;
  }
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("reading a session", nullptr, nullptr);
    if (failed != nullptr) *failed = true;
    return std::nullopt;
  }
  const std::string digest = TokenDigest(token);
  Result r = Run(conn.get(), "find_token", {Text(digest)});
  if (!Ok(r)) {
    Failed("reading a session", conn.get(), r.get());
    if (failed != nullptr) *failed = true;
    return std::nullopt;
  }
  if (PQntuples(r.get()) == 0) return std::nullopt;
  const std::string account = Field(r, 0, 0);
  const std::int64_t created = IntField(r, 0, 1);
  const std::int64_t lastUsed = IntField(r, 0, 2);
  const bool ended = SessionEnded(limits, now, created, lastUsed);
  // A live token used within kSessionUseEverySeconds of its last recorded use is answered without
  // a write, so busy sessions cost one read per request.
  if (!ended && now - lastUsed < kSessionUseEverySeconds) return account;
  // An ended session is deleted on sight; a live one gets its last use moved to `now`.
  Result change = ended ? Run(conn.get(), "drop_token", {Text(digest)})
                        : Run(conn.get(), "touch_token", {Text(digest), Int(now)});
  // A failed delete or touch is only reported: the answer still follows the check above.
  if (!Ok(change)) Failed("recording a session's use", conn.get(), change.get());
  if (ended) return std::nullopt;
  return account;
}

StoreResult PostgresAccountStore::PutVerificationCode(const std::string& email,
                                                      const std::string& type,
                                                      const std::string& code,
                                                      std::int64_t expires) {
  Lease conn(*this);
  if (conn.get() == nullptr) return Failed(__func__, nullptr, nullptr);
  // One code per address: a new code replaces the old one and sets tries back to 0.
  Result r = Run(conn.get(), "put_code", {Text(email), Text(type), Text(code), Int(expires)});
  return Ok(r) ? StoreResult::kOk : Failed(__func__, conn.get(), r.get());
}

CodeCheck PostgresAccountStore::TakeVerificationCode(const std::string& email,
                                                     const std::string& type,
                                                     const std::string& code, std::int64_t now) {
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("checking a verification code", nullptr, nullptr);
    return CodeCheck::kFailed;
  }
  // The row stays locked until the commit: two instances checking codes for
  // one address at once count every wrong try and hand a right one out once.
  Result r = Plain(conn.get(), "BEGIN");
  if (Ok(r)) r = Run(conn.get(), "find_code", {Text(email)});
  if (!Ok(r)) {
    Failed("checking a verification code", conn.get(), r.get());
    return CodeCheck::kFailed;
  }
  // No code for the address: the transaction is committed only to end it.
  if (PQntuples(r.get()) == 0) {
    Plain(conn.get(), "COMMIT");
    return CodeCheck::kNone;
  }
  // JudgeCode decides from the stored type, code, expiry and tries; its fate picks between
  // deleting the row and counting one more try.
  const CodeVerdict verdict = JudgeCode(Field(r, 0, 0), Field(r, 0, 1), IntField(r, 0, 2),
                                        IntField(r, 0, 3), type, code, now);
  r = Run(conn.get(), verdict.fate == CodeFate::kRemove ? "drop_code" : "count_code_try",
          {Text(email)});
  // Without this commit the row change is lost when Release rolls back, and the failure is
  // reported as kFailed.
  if (Ok(r)) r = Plain(conn.get(), "COMMIT");
  if (!Ok(r)) {
    Failed("checking a verification code", conn.get(), r.get());
    return CodeCheck::kFailed;
  }
  return verdict.check;
}

}  // namespace quillet::server

namespace quillet::server {

std::optional<std::int64_t> PostgresAccountStore::CountTry(const std::string& key,
                                                           const ThrottlePolicy& policy,
                                                           std::int64_t now) {
  bool sweep = false;
  {
    std::lock_guard lock(mutex_);
    // Every kThrottlePruneEvery-th call sweeps old try counters before counting.
    if (++triesSinceSweep_ >= kThrottlePruneEvery) {
      triesSinceSweep_ = 0;
      sweep = true;
    }
  }
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("counting a try", nullptr, nullptr);
    return std::nullopt;
  }
  if (sweep) {
    // Quiet keys go; beyond the cap, every key that makes nobody wait.
    Result r = Run(conn.get(), "sweep_tries", {Int(now)});
    if (Ok(r)) r = Run(conn.get(), "count_tries", {});
    // If the table still holds kThrottleMaxKeys rows or more after that, every key that makes
    // nobody wait now is dropped, active or not.
    if (Ok(r) && PQntuples(r.get()) == 1 &&
        IntField(r, 0, 0) >= static_cast<std::int64_t>(kThrottleMaxKeys)) {
      r = Run(conn.get(), "drop_idle_tries", {Int(now)});
    }
    if (!Ok(r)) Failed("removing forgotten tries", conn.get(), r.get());
  }
  Result r = Plain(conn.get(), "BEGIN");
  // Makes the key's row if new and locks it until COMMIT; each try also refreshes forget_after
  // from the policy.
  if (Ok(r)) r = Run(conn.get(), "lock_try", {Text(key), Int(policy.forgetAfter)});
  if (!Ok(r) || PQntuples(r.get()) != 1) {
    Failed("counting a try", conn.get(), r.get());
    return std::nullopt;  // rolled back on release
  }
  ThrottleEntry entry{IntField(r, 0, 0), IntField(r, 0, 1), IntField(r, 0, 2)};
  // ApplyAttempt updates `entry` and returns the wait; the row is written back only when it
  // returns 0.
  const std::int64_t wait = ApplyAttempt(policy, entry, now);
  if (wait == 0) {
    r = Run(conn.get(), "set_try",
            {Text(key), Int(entry.attempts), Int(entry.last), Int(entry.until)});
  }
  // When set_try is skipped, r still holds the successful lock_try result, so the commit still
  // runs and releases the row lock.
  if (Ok(r)) r = Plain(conn.get(), "COMMIT");
  if (!Ok(r)) {
    Failed("counting a try", conn.get(), r.get());
    return std::nullopt;
  }
  return wait;
}

std::optional<std::int64_t> PostgresAccountStore::TryWait(const std::string& key,
                                                          std::int64_t now) {
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("reading a count of tries", nullptr, nullptr);
    return std::nullopt;
  }
  Result r = Run(conn.get(), "try_wait", {Text(key)});
  if (!Ok(r)) {
    Failed("reading a count of tries", conn.get(), r.get());
    return std::nullopt;
  }
  // An unknown key makes nobody wait.
  if (PQntuples(r.get()) == 0) return 0;
  const std::int64_t until = IntField(r, 0, 0);
  // With until 130 and now 100 the wait is 30; a time already past gives 0.
  return until > now ? until - now : 0;
}

// The result is dropped; a database error still reaches the sink through Change.
void PostgresAccountStore::ClearTries(const std::string& key) { Change("clear_tries", {key}); }

SeenSigns::Use PostgresAccountStore::OfferSign(const std::string& sign, std::int64_t expires,
                                               std::int64_t now, RememberedReply* earlier) {
  bool sweep = false;
  {
    std::lock_guard lock(mutex_);
    // Every kSignSweepEvery-th call sweeps remembered signs first.
    if (++signsSinceSweep_ >= kSignSweepEvery) {
      signsSinceSweep_ = 0;
      sweep = true;
    }
  }
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("offering a sign", nullptr, nullptr);
    return SeenSigns::Use::kFailed;
  }
  if (sweep) {
    // Deletes expired signs and every sign more than kMaxSeenSigns behind the newest by seq: with
    // the highest seq at 1000 and a cap of 200, seq 800 and below go.
    Result r = Run(conn.get(), "sweep_signs", {Int(now), Int(kMaxSeenSigns)});
    if (!Ok(r)) Failed("removing expired signs", conn.get(), r.get());
  }
  const std::string digest = SignDigest(sign);
  // Returns a row when the sign is new or its earlier stamp has expired; an unexpired sign's row
  // is left alone and nothing comes back.
  Result r = Run(conn.get(), "offer_sign", {Text(digest), Int(expires), Int(now)});
  if (!Ok(r)) {
    Failed("offering a sign", conn.get(), r.get());
    return SeenSigns::Use::kFailed;
  }
  // A row came back, so this use is the first, and the caller should answer it and then call
  // RememberSign.
  if (PQntuples(r.get()) == 1) return SeenSigns::Use::kFirst;
  r = Run(conn.get(), "find_sign", {Text(digest)});
  if (!Ok(r)) {
    Failed("reading a sign", conn.get(), r.get());
    return SeenSigns::Use::kFailed;
  }
  // Gone in between (swept) or not answered yet: a repeat in flight.
  if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return SeenSigns::Use::kPending;
  // Opens with the sign itself; a reply sealed under a different sign, or altered, fails and is
  // reported as kFailed.
  const auto json = OpenReply(sign, ByteaField(r, 0, 1));
  if (!json) {
    Failed("reading a sign", conn.get(), nullptr);
    return SeenSigns::Use::kFailed;
  }
  // The caller gets the earlier status code, reply text and account to answer the repeat exactly
  // as the first.
  if (earlier) *earlier = RememberedReply{IntField(r, 0, 0), *json, Field(r, 0, 2)};
  return SeenSigns::Use::kRepeat;
}

void PostgresAccountStore::RememberSign(const std::string& sign, const RememberedReply& reply) {
  Lease conn(*this);
  if (conn.get() == nullptr) {
    Failed("remembering a reply", nullptr, nullptr);
    return;
  }
  // Fills the row that OfferSign made: the reply is sealed with a key from the sign, and only the
  // sign's digest identifies the row.
  Result r = Run(conn.get(), "remember_sign",
                 {Text(SignDigest(sign)), Int(reply.code), Bytes(SealReply(sign, reply.json)),
                  Text(reply.account)});
  if (!Ok(r)) Failed("remembering a reply", conn.get(), r.get());
}

void PostgresAccountStore::ForgetSign(const std::string& sign) {
  // Removes the sign's row, so the next use of the same sign counts as a first use again.
  Change("forget_sign", {SignDigest(sign)});
}

}  // namespace quillet::server
