#pragma once

// Runs programs as a given account, the way a learner's own login would run
// them: root directly, an unprivileged user through setpriv when this test
// runs as root, or this process's own user when it does not.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::testing {

struct Account {
  std::string label;  // "root", "unprivileged"
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The accounts this test process can act as, each with why not when it
// cannot: root (only when running as root) and an unprivileged user
// ("nobody" when running as root, else ourselves).
struct AccountRow {
  std::optional<Account> account;
  std::string skipReason;
};
AccountRow RootAccount();
AccountRow UnprivilegedAccount();

struct RunResult {
  int status = -1;     // exit status; -1 when it did not end normally
  std::string output;  // standard output and standard error, interleaved
};

// Runs `argv` as `account` with only `environment` (env -i), standard input
// on /dev/null.
RunResult RunAs(const Account& account, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment);

// Makes `path` (a folder made by the test) belong to the account, with
// everything in it.
void GiveTo(const Account& account, const std::string& path);

}  // namespace quillet::testing
