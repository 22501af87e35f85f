/*
 * Test helpers for the account tests. The clocks read the machine's time shifted by an offset, and
 * that offset lives in a shared atomic so that a server configuration and a client can see the
 * same moved time. TempFolder gives each server its own database folder. ServerUnderTest starts
 * QuilletServer in-process on port 0 with the test app id, key and cipher key, and collects the
 * verification codes the server hands out in a mutex-guarded shared map. Its MakeClient returns
 * clients set up to sign with that same key, so their requests pass the server's checks.
 */
#include "account_test_support.h"

#include <sys/time.h>

#include <ctime>
#include <map>
#include <mutex>

#include "core/script/json_object.h"

namespace quillet::test {

namespace {

// Breaks the current time plus the offset down into local time. The milliseconds come from the
// unshifted microseconds.
LocalDateTime LocalAt(std::int64_t offsetSeconds) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  const std::time_t seconds = tv.tv_sec + offsetSeconds;
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(tv.tv_usec / 1000)};
}

}  // namespace

LocalDateTime AdvancingClock::LocalNow() const {
  // When ticking, fetch_add returns the old offset and then adds one. The first reading is
  // unshifted, the next is one second later, and so on.
  return LocalAt(ticking_ ? offset_->fetch_add(1) : offset_->load());
}

std::int64_t AdvancingClock::UnixNow() const {
  // Unix readings never tick; only local readings move the offset.
  return static_cast<std::int64_t>(std::time(nullptr)) + offset_->load();
}

std::function<std::int64_t()> AdvancingClock::UnixSource() const {
  // The lambda holds its own shared_ptr to the offset. It keeps working after the clock is gone
  // and sees every later Advance or tick.
  return
      [offset = offset_] { return static_cast<std::int64_t>(std::time(nullptr)) + offset->load(); };
}

LocalDateTime LocalWallClock::LocalNow() const { return LocalAt(0); }

server::AccountServiceConfig ConfigWithClock(const AdvancingClock& clock) {
  server::AccountServiceConfig config;
  config.unixNow = clock.UnixSource();
  return config;
}

Text JsonMember(const Text& json, const char* name) {
  JsonObject object;
  object.Parse(json);
  return object.GetText(name);
}

TempFolder::TempFolder() {
  // Two random numbers name the folder, so concurrent runs do not share one.
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("quillet_account_" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

ServerUnderTest::ServerUnderTest(const std::string& cipherKey, server::AccountServiceConfig account,
                                 std::shared_ptr<server::ServerLog> log, const std::string& db)
    : codes_(std::make_shared<std::map<std::string, std::string>>()),
      codesMutex_(std::make_shared<std::mutex>()),
      cipherKey_(cipherKey) {
  server::ServerConfig config;
  config.port = 0;
  // folder_ is declared before server_, so the folder already exists when the default database
  // path is taken.
  config.dbPath = db.empty() ? DbPath().string() : db;
  config.log = log ? std::move(log) : std::make_shared<server::ServerLog>(server::LogLevel::kWarn);
  config.account = std::move(account);
  config.account.appKey = kTestAppKey;
  config.account.appId = kTestAppId;
  config.account.cipherKey = cipherKey;
  // The tests sign in a thousand times; the cost itself has its own cases.
  const server::PasswordCost standard;
  // Only the default cost is replaced; a cost the caller set is kept.
  if (config.account.passwordCost.memoryBytes == standard.memoryBytes &&
      config.account.passwordCost.passes == standard.passes) {
    config.account.passwordCost = server::CheapestPasswordCost();
  }
  // The hook holds its own copies of the shared map and mutex, so it does not depend on this
  // object's address. It may be called on server threads, hence the lock.
  auto codes = codes_;
  auto mutex = codesMutex_;
  config.account.onVerificationCode = [codes, mutex](const std::string& email,
                                                     const std::string& code) {
    std::lock_guard lock(*mutex);
    (*codes)[email] = code;
  };
  server_ = std::make_unique<server::QuilletServer>(config);
  std::string error;
  // Start failure is kept for ok(); the error text is dropped.
  started_ = server_->Start(&error);
}

// Stop is called even if Start failed.
ServerUnderTest::~ServerUnderTest() { server_->Stop(); }

std::string ServerUnderTest::CodeFor(const std::string& email) const {
  std::lock_guard lock(*codesMutex_);
  const auto it = codes_->find(email);
  // Gives an empty string for an address that has no code yet.
  return it == codes_->end() ? std::string() : it->second;
}

AccountClient ServerUnderTest::MakeClient(const Clock* clock, long useServerTime) const {
  AccountClient client(
      AccountServices{clock != nullptr ? clock : &wallClock_, &identity_, server_->BaseUrl()});
  // Signing is on, and the cipher key matches the server's, so requests pass unless a test changes
  // them.
  client.Configure(server_->BaseUrl(), kTestAppId, kTestAppKey, cipherKey_, kTestMachineCode, 1,
                   useServerTime);
  return client;
}

}  // namespace quillet::test
