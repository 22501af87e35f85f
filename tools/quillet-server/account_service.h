#pragma once

// The account service: the twelve actions under /api.php?act=...&app=...,
// signed form bodies (optionally RC4-enciphered as "data="), accounts in
// an AccountStore. Replies are {"code":...,"msg":...}; 200 is success, every
// refusal has its own code and a Chinese message.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account_store.h"
#include "core/account/account_operations.h"
#include "http_exchange.h"
#include "password_hash.h"
#include "seen_signs.h"
#include "server_log.h"
#include "throttle.h"

namespace quillet::server {

struct AccountServiceConfig {
  std::string appId = "10000";
  std::string appKey;     // 32 letters and digits; checks the sign
  std::string cipherKey;  // empty: "data=" bodies are refused
  // How far a request's time stamp may be from the server's clock.
  std::int64_t timeToleranceSeconds = 300;
  // Of new password hashes; older or cheaper ones are replaced at sign-in.
  PasswordCost passwordCost;
  // Unix time in seconds; the system clock when empty.
  std::function<std::int64_t()> unixNow;
  // The local zone's offset from UTC in seconds; the machine's when empty.
  std::optional<std::int64_t> utcOffsetSeconds;
  // Where e-mail verification codes go; no mail is sent. Empty: nowhere,
  // unless devMailLog writes them into the log (for a local service only).
  std::function<void(const std::string& email, const std::string& code)> onVerificationCode;
  // Requests seen before within their time window are not acted on again
  // (see SeenSigns). Off only where a test drives a client faster than a
  // person, repeating requests within one second.
  bool answerRepeatsOnce = true;
  // When sessions end (see AccountStore).
  SessionLimits sessions;
  bool devMailLog = false;
  // Counted in the store, so instances sharing it count together.
  // Sign-ins, password changes and verification codes checked: per account
  // (or e-mail address) and per client address. Every try counts until it
  // succeeds; past the free ones the key waits, the wait doubling up to the
  // cap. The account's cap is short, so an attacker cannot keep its owner
  // out for long; the address's is long, so one address cannot guess much.
  ThrottlePolicy accountTries{5, 1, 60, 900};
  ThrottlePolicy addressTries{20, 1, 900, 3600};
  // Verification codes asked for, per e-mail address and per client address
  // (each request counts: a mail is sent each time).
  ThrottlePolicy emailCodeRequests{3, 60, 3600, 3600};
  ThrottlePolicy addressCodeRequests{10, 60, 3600, 3600};
};

// What a verification code may be used for, as asked for in "type".
inline constexpr char kCodeTypeBind[] = "1";
inline constexpr char kCodeTypeRecover[] = "2";
inline constexpr char kCodeTypeUnbind[] = "3";

// Codes of the replies besides 200.
enum AccountReplyCode : long {
  kCodeOk = 200,
  kCodeRefused = 201,     // the request is understood but not granted
  kCodeBadRequest = 400,  // missing or malformed fields
  kCodeBadSign = 401,
  kCodeStale = 402,  // time stamp too far from the server's clock
  kCodeBadToken = 403,
  kCodeUnknown = 404,  // unknown action or application
  kCodeTooMany = 429,  // too many tries: wait the seconds the message names
  kCodeServerError = 500,
};

// One reply and what the log line says about it.
struct AccountReply {
  std::string json;
  long code = 0;
  std::string account;  // the account concerned, when known
};

class AccountService {
 public:
  AccountService(AccountStore& store, AccountServiceConfig config, ServerLog& log);

  // Adds the api.php route.
  void Register(HttpRoutes& routes);

  // One request: the URL's act and app, the raw body, the client's address.
  AccountReply Handle(std::string_view action, std::string_view app, std::string_view body,
                      const std::string& client);

 private:
  struct Outcome;
  Outcome Dispatch(AccountAction action, const std::vector<std::string>& values,
                   const std::string& client);
  std::int64_t Now() const;
  std::int64_t UtcOffset() const;
  bool StampAcceptable(std::string_view stamp) const;
  // The last Unix second at which StampAcceptable still passes `stamp`.
  std::int64_t StampExpiry(std::string_view stamp) const;
  // 0 when `key` and `client` may try now (the try counts for `key` at
  // once, so concurrent guesses cannot slip past), otherwise the seconds to
  // wait; empty when the store could not count. The client address counts
  // wrong tries only (TryFailed): many people behind one address signing in
  // at once are no attack.
  std::optional<std::int64_t> AdmitTry(const std::string& key, const std::string& client,
                                       std::int64_t now);
  void TrySucceeded(const std::string& key);
  void TryFailed(const std::string& client, std::int64_t now);
  // The same work whether the account exists or not, so that timing does not
  // tell which accounts exist.
  bool PasswordMatches(const std::optional<AccountRecord>& record, std::string_view password) const;

  AccountStore& store_;
  AccountServiceConfig config_;
  ServerLog& log_;
  PasswordHash dummyHash_;
};

}  // namespace quillet::server
