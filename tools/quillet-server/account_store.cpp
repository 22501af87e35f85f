#include "account_store.h"

#include "core/text/digest.h"
#include "postgres_account_store.h"
#include "sqlite_account_store.h"

namespace quillet::server {

std::string TokenDigest(const std::string& token) { return Sha256Hex(token); }

bool SessionEnded(const SessionLimits& limits, std::int64_t now, std::int64_t created,
                  std::int64_t lastUsed) {
  return now - lastUsed > limits.idleSeconds || now - created > limits.lifetimeSeconds;
}

CodeVerdict JudgeCode(const std::string& pendingType, const std::string& pendingCode,
                      std::int64_t expires, std::int64_t tries, const std::string& type,
                      const std::string& code, std::int64_t now) {
  if (expires < now || tries >= kMaxCodeTries) return {CodeCheck::kNone, CodeFate::kRemove};
  if (!code.empty() && pendingType == type && pendingCode == code)
    return {CodeCheck::kTaken, CodeFate::kRemove};
  // The last wrong try voids the code at once.
  return {CodeCheck::kWrong, tries + 1 >= kMaxCodeTries ? CodeFate::kRemove : CodeFate::kCountTry};
}

bool IsPostgresUri(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string LoggableDb(const std::string& db) {
  if (!IsPostgresUri(db)) return db;
  std::string out = db;
  // postgresql://user:secret@host/... keeps the user, masks the secret.
  const std::size_t start = out.find("://") + 3;
  const std::size_t at = out.find('@', start);
  const std::size_t slash = out.find('/', start);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    const std::size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // ...?password=secret&... likewise.
  for (std::size_t p = out.find("password="); p != std::string::npos;
       p = out.find("password=", p + 1)) {
    const std::size_t from = p + 9;
    const std::size_t end = out.find('&', from);
    out.replace(from, (end == std::string::npos ? out.size() : end) - from, "***");
  }
  return out;
}

std::unique_ptr<AccountStore> MakeAccountStore(const std::string& db) {
  if (IsPostgresUri(db)) return std::make_unique<PostgresAccountStore>();
  return std::make_unique<SqliteAccountStore>();
}

}  // namespace quillet::server
