/*
 * Runs test commands as a chosen account and reports what they printed and how they exited.
 * RootAccount and UnprivilegedAccount decide from the effective user id which accounts this
 * process can act as, giving a skip reason otherwise. RunAs builds an optional setpriv prefix,
 * then env -i with the given variables, then the program, and spawns it with standard input on
 * /dev/null and standard output and standard error sharing one pipe. It reads the pipe to end of
 * file before reaping the child. GiveTo hands a folder tree to a switched account so that account
 * can write in it.
 */
#include "account_runner.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace quillet::testing {

AccountRow RootAccount() {
  // Root is only available when the process already runs as root; nothing here gains privilege.
  if (geteuid() != 0) return {std::nullopt, "the test does not run as root"};
  return {Account{"root", false, 0, 0}, {}};
}

AccountRow UnprivilegedAccount() {
  // When the process is not root, its own effective ids serve as the unprivileged account, and
  // switchUser stays false, so RunAs starts commands directly.
  if (geteuid() != 0) return {Account{"unprivileged", false, geteuid(), getegid()}, {}};
  const passwd* pw = getpwnam("nobody");
  // A "nobody" entry mapped to uid 0 would not be unprivileged, so it is refused the same way as a
  // missing entry.
  if (pw == nullptr || pw->pw_uid == 0) return {std::nullopt, "there is no user \"nobody\""};
  if (access("/usr/bin/setpriv", X_OK) != 0 && access("/bin/setpriv", X_OK) != 0) {
    return {std::nullopt, "setpriv (util-linux) is not installed"};
  }
  return {Account{"unprivileged", true, pw->pw_uid, pw->pw_gid}, {}};
}

RunResult RunAs(const Account& account, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment) {
  // For uid 1000 and gid 1000 the command becomes setpriv --reuid=1000 --regid=1000 --clear-groups
  // -- env -i VAR=... prog args. Here setpriv drops ids and supplementary groups, then env -i
  // clears the inherited environment, so only `environment` reaches the program.
  std::vector<std::string> full;
  if (account.switchUser) {
    full = {"setpriv", "--reuid=" + std::to_string(account.uid),
            "--regid=" + std::to_string(account.gid), "--clear-groups", "--"};
  }
  full.push_back("env");
  full.push_back("-i");
  full.insert(full.end(), environment.begin(), environment.end());
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // The pointers point into the strings of `full`, so `full` must stay unchanged until
  // posix_spawnp has used them.
  for (std::string& a : full) args.push_back(a.data());
  args.push_back(nullptr);

  int fds[2];
  RunResult result;
  // O_CLOEXEC keeps both pipe ends out of the child except through the dup2 actions onto 1 and 2.
  // If the pipe fails, the default result (status -1, no output) is returned.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  // posix_spawnp looks up setpriv or env on this process's PATH using environ; `environment` is
  // applied later, by env -i.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or the read loop would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buffer[4096];
  // Reading continues until every holder of the write end has exited. EINTR retries; any other
  // error stops with the output gathered so far.
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // The child is reaped only after its output is drained, so a child that fills the pipe cannot
  // block against a parent waiting for it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1, the same value RunResult starts with.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void GiveTo(const Account& account, const std::string& path) {
  if (!account.switchUser) return;
  namespace fs = std::filesystem;
  // lchown changes a link itself, not its target. Failures are ignored, and the walk stops at the
  // first iteration error left in ec.
  lchown(path.c_str(), account.uid, account.gid);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    lchown(it->path().c_str(), account.uid, account.gid);
  }
}

}  // namespace quillet::testing
