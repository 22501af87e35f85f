#include "account_service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "core/account/rc4_cipher.h"
#include "core/account/request_protocol.h"
#include "core/text/digest.h"
#include "core/text/encodings.h"
#include "form_fields.h"
#include "json_reply.h"

namespace quillet::server {
namespace {

constexpr std::string_view kSignMarker = "&sign=";
constexpr std::string_view kDataPrefix = "data=";
constexpr std::int64_t kStampBaseOffsetSeconds = 8 * 3600;
constexpr std::int64_t kVerificationCodeLifetime = 10 * 60;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxPasswordBytes = 128;
constexpr std::size_t kMaxEmailBytes = 128;

bool IsAccountNumber(std::string_view s) {
  if (s.size() < 5 || s.size() > 12) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsEmail(std::string_view s) {
  if (s.empty() || s.size() > kMaxEmailBytes) return false;
  const std::size_t at = s.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= s.size()) return false;
  // Like names, addresses travel back in replies that the client reads as a
  // script literal: no quote or backslash.
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Field values arrive as code page 936 bytes (the client's texts); the
// server keeps UTF-8.
std::string Utf8FromClient(std::string_view gbk) { return ConvertCharset(gbk, "CP936", "UTF-8"); }

// A name travels back inside the JSON replies, which the client reads as a
// script string literal before parsing: a double quote or a backslash would
// not survive that, nor would control characters.
bool IsStorableName(std::string_view utf8) {
  if (utf8.size() > kMaxNameBytes) return false;
  for (unsigned char c : utf8) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string WaitText(std::int64_t seconds) {
  return "尝试次数过多，请 " + std::to_string(seconds) + " 秒后再试";
}

bool IsCodeType(std::string_view type) {
  return type == kCodeTypeBind || type == kCodeTypeRecover || type == kCodeTypeUnbind;
}

// Throttle keys: one name space for every counter in the store, so each
// counter has a prefix of its own; accounts and e-mail addresses never
// collide.
std::string AccountKey(const std::string& account) { return "tries:account:" + account; }
std::string EmailKey(const std::string& email) { return "tries:email:" + email; }
std::string AddressTriesKey(const std::string& client) { return "tries-from:" + client; }
std::string EmailCodesKey(const std::string& email) { return "codes:email:" + email; }
std::string AddressCodesKey(const std::string& client) { return "codes-from:" + client; }

}  // namespace

AccountService::AccountService(AccountStore& store, AccountServiceConfig config, ServerLog& log)
    : store_(store),
      config_(std::move(config)),
      log_(log),
      dummyHash_(HashPassword("", config_.passwordCost)) {}

struct AccountService::Outcome {
  long code = kCodeOk;
  std::string text;        // UTF-8, when the message is a text
  std::string objectJson;  // when the message is an object
  std::string account;     // for the log
};

std::optional<std::int64_t> AccountService::AdmitTry(const std::string& key,
                                                     const std::string& client, std::int64_t now) {
  const auto wait = store_.TryWait(AddressTriesKey(client), now);
  if (!wait || *wait != 0) return wait;
  return store_.CountTry(key, config_.accountTries, now);
}

void AccountService::TrySucceeded(const std::string& key) { store_.ClearTries(key); }

void AccountService::TryFailed(const std::string& client, std::int64_t now) {
  // A failure is logged by the store; the wrong try was answered anyway.
  (void)store_.CountTry(AddressTriesKey(client), config_.addressTries, now);
}

bool AccountService::PasswordMatches(const std::optional<AccountRecord>& record,
                                     std::string_view password) const {
  const bool match = VerifyPassword(password, record ? record->password : dummyHash_);
  return record && match;
}

std::int64_t AccountService::Now() const {
  if (config_.unixNow) return config_.unixNow();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t AccountService::UtcOffset() const {
  if (config_.utcOffsetSeconds) return *config_.utcOffsetSeconds;
  const std::time_t now = static_cast<std::time_t>(Now());
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// The client counts seconds from 1970-01-01 08:00:00 on its wall clock; with
// the server-clock option it adds 8 hours to a web server's GMT date, which is
// plain Unix time. Both readings of this server's clock are accepted.
bool AccountService::StampAcceptable(std::string_view stamp) const {
  if (stamp.size() != 10 || !IsDigits(stamp)) return false;
  const std::int64_t t = std::stoll(std::string(stamp));
  const std::int64_t unix = Now();
  const std::int64_t wall = unix + UtcOffset() - kStampBaseOffsetSeconds;
  const auto near = [&](std::int64_t reference) {
    const std::int64_t d = t - reference;
    return d <= config_.timeToleranceSeconds && -d <= config_.timeToleranceSeconds;
  };
  return near(unix) || near(wall);
}

std::int64_t AccountService::StampExpiry(std::string_view stamp) const {
  const std::int64_t t = std::stoll(std::string(stamp));
  const std::int64_t wallAhead = UtcOffset() - kStampBaseOffsetSeconds;
  return std::max(t, t - wallAhead) + config_.timeToleranceSeconds;
}

void AccountService::Register(HttpRoutes& routes) {
  routes.Post("/api.php", [this](const HttpRequest& request, HttpResponse& response) {
    const std::string action = request.QueryValue("act");
    AccountReply reply;
    try {
      reply = Handle(action, request.QueryValue("app"), request.body, request.client);
    } catch (const std::exception& e) {
      reply.code = kCodeServerError;
      reply.json = ReplyText(kCodeServerError, JsonString("服务器内部错误"));
      response.detail = "error=" + LogField(e.what(), 160);
    }
    response.contentType = "application/json; charset=utf-8";
    response.body = std::move(reply.json);
    response.action = action.empty() ? "api" : action;
    response.outcome = std::to_string(reply.code);
    if (!reply.account.empty()) {
      response.detail = "account=" + LogField(reply.account, 24) +
                        (response.detail.empty() ? "" : " " + response.detail);
    }
  });
}

AccountReply AccountService::Handle(std::string_view action, std::string_view app,
                                    std::string_view body, const std::string& client) {
  const auto reply = [](long code, const char* text) {
    return AccountReply{ReplyText(code, JsonString(text)), code, {}};
  };
  const AccountOperation* op = FindOperation(action);
  if (op == nullptr) return reply(kCodeUnknown, "未知的操作");
  if (app != config_.appId) return reply(kCodeUnknown, "应用不存在");

  // The enciphered form carries the whole signed form text, sign included,
  // and the sign once more in the clear.
  std::string plain(body);
  bool enciphered = false;
  std::string outerSign;
  if (body.substr(0, kDataPrefix.size()) == kDataPrefix) {
    if (config_.cipherKey.empty()) return reply(kCodeBadRequest, "服务器未启用加密传输");
    const std::string_view rest = body.substr(kDataPrefix.size());
    const std::size_t signAt = rest.find(kSignMarker);
    if (signAt == std::string_view::npos) return reply(kCodeBadSign, "缺少签名");
    outerSign = std::string(rest.substr(signAt + kSignMarker.size()));
    plain = DecipherText(rest.substr(0, signAt), config_.cipherKey);
    enciphered = true;
  }

  const std::size_t signAt = plain.rfind(kSignMarker);
  if (signAt == std::string::npos) return reply(kCodeBadSign, "缺少签名");
  const std::string signedText = plain.substr(0, signAt);
  const std::string sign = LowerAscii(plain.substr(signAt + kSignMarker.size()));
  const std::string expected = SignFormText(signedText, config_.appKey);
  if (expected.empty() || sign != expected || (enciphered && LowerAscii(outerSign) != sign)) {
    return reply(kCodeBadSign, "签名校验失败");
  }

  std::vector<std::string_view> names(op->Fields().begin(), op->Fields().end());
  names.push_back("t");
  const auto values = ReadOrderedFields(signedText, names);
  if (!values) return reply(kCodeBadRequest, "参数不完整");
  if (!StampAcceptable(values->back())) return reply(kCodeStale, "请求已过期，请校准系统时间");
  // A repeat of a request that reads (get_info) or only says "still here"
  // (motion) gives an eavesdropper nothing the first reply did not, and is
  // answered afresh; every other action grants or changes something and is
  // done once: a repeat gets the first reply again.
  const bool repeatable = !config_.answerRepeatsOnce || op->action == AccountAction::kGetInfo ||
                          op->action == AccountAction::kMotion;
  if (!repeatable) {
    RememberedReply earlier;
    switch (store_.OfferSign(sign, StampExpiry(values->back()), Now(), &earlier)) {
      case SeenSigns::Use::kFirst:
        break;
      case SeenSigns::Use::kRepeat:
        return AccountReply{std::move(earlier.json), earlier.code, std::move(earlier.account)};
      case SeenSigns::Use::kPending:
        return reply(kCodeStale, "重复的请求已被拒绝");
      case SeenSigns::Use::kFailed:
        return reply(kCodeServerError, "服务器内部错误");
    }
  }

  const Outcome outcome = Dispatch(op->action, *values, client);
  std::string msgJson;
  if (enciphered) {
    // The client deciphers the message into its code page 936 text.
    const std::string plainMessage =
        outcome.objectJson.empty() ? Utf8ToAnsi(outcome.text) : outcome.objectJson;
    msgJson = JsonString(EncipherText(plainMessage, config_.cipherKey));
  } else {
    msgJson = outcome.objectJson.empty() ? JsonString(outcome.text) : outcome.objectJson;
  }
  AccountReply result{ReplyText(outcome.code, msgJson), outcome.code, outcome.account};
  if (!repeatable) {
    if (outcome.code == kCodeServerError) {
      store_.ForgetSign(sign);
    } else {
      store_.RememberSign(sign, RememberedReply{result.code, result.json, result.account});
    }
  }
  return result;
}

AccountService::Outcome AccountService::Dispatch(AccountAction action,
                                                 const std::vector<std::string>& v,
                                                 const std::string& client) {
  const auto refuse = [](long code, const char* text) { return Outcome{code, text, {}, {}}; };
  const auto done = [](const char* text) { return Outcome{kCodeOk, text, {}, {}}; };
  const std::int64_t now = Now();
  const auto tooMany = [](std::int64_t wait) {
    return Outcome{kCodeTooMany, WaitText(wait), {}, {}};
  };
  // Refused (not empty) when a counter makes the client wait or cannot be
  // read: without the count no guess is let through.
  const auto mustWait = [&](const std::optional<std::int64_t>& wait) -> std::optional<Outcome> {
    if (!wait) return refuse(kCodeServerError, "服务器内部错误");
    if (*wait != 0) return tooMany(*wait);
    return std::nullopt;
  };
  // A verification code checked for `email`, as asked for `type`; refused
  // (not empty) when wrong, unknown or too many tries were made.
  const auto checkCode = [&](const std::string& email, const char* type,
                             const std::string& code) -> std::optional<Outcome> {
    const std::string key = EmailKey(email);
    if (auto refused = mustWait(AdmitTry(key, client, now))) return refused;
    switch (store_.TakeVerificationCode(email, type, code, now)) {
      case CodeCheck::kTaken:
        TrySucceeded(key);
        return std::nullopt;
      case CodeCheck::kFailed:
        return refuse(kCodeServerError, "服务器内部错误");
      default:
        TryFailed(client, now);
        return refuse(kCodeRefused, "验证码错误或已过期");
    }
  };

  // The record of `account` when `password` opens it, or the refusal
  // (`wrong` for a wrong account or password). A database that cannot be read
  // is no wrong password: answering so would count it against the client and
  // lock people out.
  const auto checkPassword = [&](const std::string& account, const std::string& password,
                                 const char* wrong,
                                 AccountRecord& record) -> std::optional<Outcome> {
    const std::string key = AccountKey(account);
    if (auto refused = mustWait(AdmitTry(key, client, now))) return refused;
    bool unreadable = false;
    auto found = store_.FindAccount(account, &unreadable);
    if (unreadable) return refuse(kCodeServerError, "服务器内部错误");
    if (!PasswordMatches(found, password)) {
      TryFailed(client, now);
      return refuse(kCodeRefused, wrong);
    }
    TrySucceeded(key);
    record = std::move(*found);
    return std::nullopt;
  };
  // The account signed in with `token`, or the refusal. A store that cannot
  // be read is a server error, not an ended session: that answer would send
  // the learner back to the sign-in window over a database restart.
  const auto signedIn = [&](const std::string& token,
                            std::string& account) -> std::optional<Outcome> {
    bool unreadable = false;
    auto found = store_.AccountOfToken(token, now, &unreadable);
    if (unreadable) return refuse(kCodeServerError, "服务器内部错误");
    if (!found) return refuse(kCodeBadToken, "登录状态已失效，请重新登录");
    account = std::move(*found);
    return std::nullopt;
  };
  // The same, with the account's record.
  const auto signedInRecord = [&](const std::string& token,
                                  AccountRecord& record) -> std::optional<Outcome> {
    std::string account;
    if (auto refused = signedIn(token, account)) return refused;
    bool unreadable = false;
    auto found = store_.FindAccount(account, &unreadable);
    if (unreadable) return refuse(kCodeServerError, "服务器内部错误");
    if (!found) return refuse(kCodeBadToken, "登录状态已失效，请重新登录");
    record = std::move(*found);
    return std::nullopt;
  };

  switch (action) {
    case AccountAction::kRegisterUser: {
      // name, user, password, inv, markcode
      const std::string& user = v[1];
      const std::string& password = v[2];
      std::string name = Utf8FromClient(v[0]);
      if (!IsAccountNumber(user)) return refuse(kCodeBadRequest, "账号格式错误");
      if (password.empty() || password.size() > kMaxPasswordBytes) {
        return refuse(kCodeBadRequest, "密码长度不符合要求");
      }
      if (!IsStorableName(name)) return refuse(kCodeBadRequest, "昵称过长或含有不允许的字符");
      if (name.empty()) name = user;
      const PasswordHash hash = HashPassword(password, config_.passwordCost);
      switch (store_.CreateAccount(user, name, hash, v[4], now)) {
        case StoreResult::kOk:
          return done("注册成功");
        case StoreResult::kConflict:
          return refuse(kCodeRefused, "该账号已被注册");
        default:
          return refuse(kCodeServerError, "服务器内部错误");
      }
    }
    case AccountAction::kLogOn: {
      // account, password, markcode
      AccountRecord record;
      if (auto refused = checkPassword(v[0], v[1], "账号或密码错误", record)) return *refused;
      if (NeedsRehash(record.password, config_.passwordCost)) {
        // Only now is the clear password at hand to make the stronger hash;
        // a failure leaves the old one, which still works.
        store_.ReplacePasswordHash(record.account, record.password,
                                   HashPassword(v[1], config_.passwordCost));
      }
      const std::string token = RandomHex(16);
      if (store_.AddToken(token, record.account, now) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return Outcome{
          kCodeOk,
          {},
          JsonObjectText({{"token", token}, {"name", record.name}, {"account", record.account}}),
          record.account};
    }
    case AccountAction::kAlterName: {
      // token, name, markcode
      std::string account;
      if (auto refused = signedIn(v[0], account)) return *refused;
      const std::string name = Utf8FromClient(v[1]);
      if (name.empty() || !IsStorableName(name)) {
        return refuse(kCodeBadRequest, "昵称为空、过长或含有不允许的字符");
      }
      if (store_.SetName(account, name) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("昵称修改成功");
    }
    case AccountAction::kAlterPassword: {
      // user, password, newpassword, markcode
      AccountRecord record;
      if (auto refused = checkPassword(v[0], v[1], "账号或原密码错误", record)) return *refused;
      if (v[2].empty() || v[2].size() > kMaxPasswordBytes) {
        return refuse(kCodeBadRequest, "新密码长度不符合要求");
      }
      const PasswordHash hash = HashPassword(v[2], config_.passwordCost);
      if (store_.SetPassword(record.account, hash) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("密码修改成功");
    }
    case AccountAction::kGetInfo: {
      // token, markcode
      AccountRecord record;
      if (auto refused = signedInRecord(v[0], record)) return *refused;
      return Outcome{kCodeOk,
                     {},
                     JsonObjectText({{"account", record.account},
                                     {"name", record.name},
                                     {"email", record.email},
                                     {"clock_days", std::to_string(record.clockDays)}}),
                     record.account};
    }
    case AccountAction::kClockIn: {
      // token, markcode
      std::string account;
      if (auto refused = signedIn(v[0], account)) return *refused;
      const std::int64_t local = now + UtcOffset();
      const std::int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
      switch (store_.ClockIn(account, day)) {
        case StoreResult::kOk:
          return done("打卡成功");
        case StoreResult::kConflict:
          return refuse(kCodeRefused, "今天已经打过卡了");
        default:
          return refuse(kCodeServerError, "服务器内部错误");
      }
    }
    case AccountAction::kMotion: {
      // token
      std::string account;
      if (auto refused = signedIn(v[0], account)) return *refused;
      if (store_.RecordMotion(account) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("在线状态已更新");
    }
    case AccountAction::kRequestVerificationCode: {
      // email, type
      if (!IsEmail(v[0])) return refuse(kCodeBadRequest, "邮箱格式错误");
      if (!IsCodeType(v[1])) return refuse(kCodeBadRequest, "验证码用途错误");
      if (auto refused = mustWait(
              store_.CountTry(AddressCodesKey(client), config_.addressCodeRequests, now))) {
        return *refused;
      }
      if (auto refused =
              mustWait(store_.CountTry(EmailCodesKey(v[0]), config_.emailCodeRequests, now))) {
        return *refused;
      }
      const std::string code = RandomDigits(6);
      if (store_.PutVerificationCode(v[0], v[1], code, now + kVerificationCodeLifetime) !=
          StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      if (config_.onVerificationCode) config_.onVerificationCode(v[0], code);
      if (config_.devMailLog) {
        log_.Write(LogLevel::kInfo, client, "dev-mail", "sent",
                   "to=" + LogField(v[0]) + " code=" + code);
      }
      return done("验证码已发送");
    }
    case AccountAction::kBindEmail: {
      // token, email, crc
      std::string account;
      if (auto refused = signedIn(v[0], account)) return *refused;
      if (!IsEmail(v[1])) return refuse(kCodeBadRequest, "邮箱格式错误");
      const auto holder = store_.FindByEmail(v[1]);
      if (holder && holder->account != account) {
        return refuse(kCodeRefused, "该邮箱已被其他账号绑定");
      }
      if (auto refused = checkCode(v[1], kCodeTypeBind, v[2])) return *refused;
      if (store_.SetEmail(account, v[1]) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("邮箱绑定成功");
    }
    case AccountAction::kUnbindEmail: {
      // token, email, crc
      AccountRecord record;
      if (auto refused = signedInRecord(v[0], record)) return *refused;
      if (record.email.empty() || record.email != v[1]) {
        return refuse(kCodeRefused, "该邮箱未绑定此账号");
      }
      if (auto refused = checkCode(v[1], kCodeTypeUnbind, v[2])) return *refused;
      if (store_.SetEmail(record.account, "") != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("邮箱解绑成功");
    }
    case AccountAction::kRecoverPassword: {
      // email, crc, newpassword. The code is checked before the address is
      // looked up, so that the reply does not tell which addresses are bound.
      if (v[2].empty() || v[2].size() > kMaxPasswordBytes) {
        return refuse(kCodeBadRequest, "新密码长度不符合要求");
      }
      if (auto refused = checkCode(v[0], kCodeTypeRecover, v[1])) return *refused;
      const auto record = store_.FindByEmail(v[0]);
      if (!record) return refuse(kCodeRefused, "该邮箱未绑定任何账号");
      const PasswordHash hash = HashPassword(v[2], config_.passwordCost);
      if (store_.SetPassword(record->account, hash) != StoreResult::kOk) {
        return refuse(kCodeServerError, "服务器内部错误");
      }
      return done("密码重置成功");
    }
    case AccountAction::kSetUpAccount: {
      // token, user, password: moves the account to a new number and, when
      // a password is given, sets it.
      std::string account;
      if (auto refused = signedIn(v[0], account)) return *refused;
      if (!IsAccountNumber(v[1])) return refuse(kCodeBadRequest, "账号格式错误");
      if (v[2].size() > kMaxPasswordBytes) return refuse(kCodeBadRequest, "密码长度不符合要求");
      if (v[1] != account) {
        switch (store_.RenameAccount(account, v[1])) {
          case StoreResult::kOk:
            break;
          case StoreResult::kConflict:
            return refuse(kCodeRefused, "该账号已被注册");
          default:
            return refuse(kCodeServerError, "服务器内部错误");
        }
      }
      if (!v[2].empty()) {
        const PasswordHash hash = HashPassword(v[2], config_.passwordCost);
        if (store_.SetPassword(v[1], hash) != StoreResult::kOk) {
          return refuse(kCodeServerError, "服务器内部错误");
        }
      }
      return done("账号设置成功");
    }
  }
  return refuse(kCodeUnknown, "未知的操作");
}

}  // namespace quillet::server
