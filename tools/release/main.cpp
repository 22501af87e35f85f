// quillet-release: makes the key pair update descriptions are signed with and
// publishes a release into a folder that "quillet-server --update-dir" serves.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "publish.h"
#include "release_keys.h"

namespace {

namespace fs = std::filesystem;
using quillet::release::PublishRequest;

// Printed on --help and after usage errors; it documents the two commands that main dispatches to.
constexpr char kUsage[] =
    "usage:\n"
    "  quillet-release keygen --out DIR\n"
    "      writes DIR/update-signing-key.pem (private, mode 0600) and\n"
    "      DIR/update-signing-key.pub.pem, and prints the value of the\n"
    "      update-public-key setting (QUILLET_UPDATE_PUBLIC_KEY)\n"
    "  quillet-release publish --key KEY --version V --notes TEXT --start NAME\n"
    "                          [--expires YYYY-MM-DD] --out DIR FILES...\n"
    "      FILE is PATH (named by its last part) or NAME=PATH; the release\n"
    "      expires after 30 days unless --expires says otherwise\n";

// Writes the message to stderr with the tool's name in front and returns exit status 1, for the
// caller to return.
int Fail(const std::string& message) {
  std::cerr << "quillet-release: " << message << "\n";
  return 1;
}

bool WritePrivate(const fs::path& path, const std::string& bytes) {
  // Created 0600 from the start: the key is never readable by others, not
  // even for a moment.
  std::FILE* file = nullptr;
  // O_CREAT with O_EXCL fails when the name already exists, even as a symbolic link, so an
  // existing file is never overwritten or written through a link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || (file = ::fdopen(fd, "wb")) == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes buffered data, so its result counts as much as fwrite's.
  return std::fclose(file) == 0 && ok;
}

// Takes exactly "--out DIR" and refuses to run when either key file already exists, so an existing
// pair is left as it is.
int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--out")
    return Fail("keygen takes --out DIR\n" + std::string(kUsage));
  const fs::path out(args[1]);
  std::error_code ec;
  // A failure here is not reported; it shows up when the private key file cannot be created.
  fs::create_directories(out, ec);
  const fs::path privatePath = out / "update-signing-key.pem";
  const fs::path publicPath = out / "update-signing-key.pub.pem";
  if (fs::exists(privatePath) || fs::exists(publicPath)) {
    return Fail(out.string() + " already holds a key pair; it is not replaced");
  }
  const auto pair = quillet::release::GenerateKeyPair();
  if (!pair) return Fail("cannot make a key pair");
  if (!WritePrivate(privatePath, pair->privatePem))
    return Fail("cannot write " + privatePath.string());
  // The public half is written with a plain ofstream and the default creation mode.
  std::ofstream(publicPath, std::ios::binary) << pair->publicPem;
  std::cout << "private key: " << privatePath.string() << "\n"
            << "public key:  " << publicPath.string() << "\n"
            << "update-public-key = " << quillet::release::PublicKeySetting(pair->publicPem)
            << "\n";
  return 0;
}

// Gives the UTC date days*24 hours from now as YYYY-MM-DD; its 10 characters plus the NUL fit in
// text.
std::string DaysFromNow(int days) {
  const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                                std::chrono::hours(24 * days));
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Options may appear in any order and mixed with file arguments. Any other argument starting with
// "--" is an error, and every remaining argument is a file.
int PublishCommand(const std::vector<std::string>& args) {
  PublishRequest request;
  // This default expiry is replaced when --expires is given; its format is not checked here.
  request.expiry = DaysFromNow(30);
  std::string keyPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and advances i past it; false when the option
    // is the last argument.
    const auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--key") {
      ok = value(&keyPath);
    } else if (arg == "--version") {
      ok = value(&request.version);
    } else if (arg == "--notes") {
      ok = value(&request.notesUtf8);
    } else if (arg == "--start") {
      ok = value(&request.startProgram);
    } else if (arg == "--expires") {
      ok = value(&request.expiry);
    } else if (arg == "--out") {
      ok = value(&request.outDirectory);
    } else if (arg.rfind("--", 0) == 0) {
      return Fail("unknown option " + arg + "\n" + kUsage);
    } else {
      request.files.push_back(quillet::release::PublishFileArgument(arg));
    }
    if (!ok) return Fail(arg + " needs a value");
  }
  // --notes and --expires may be left out, which leaves the notes empty and the expiry at its
  // default.
  if (keyPath.empty() || request.version.empty() || request.startProgram.empty() ||
      request.outDirectory.empty()) {
    return Fail("publish needs --key, --version, --start and --out\n" + std::string(kUsage));
  }
  std::ifstream key(keyPath, std::ios::binary);
  if (!key) return Fail("cannot read " + keyPath);
  // The key file is read whole as bytes. Whether it holds an Ed25519 key is found out only when
  // Publish signs.
  request.privatePem.assign(std::istreambuf_iterator<char>(key), std::istreambuf_iterator<char>());
  std::string error;
  if (!quillet::release::Publish(request, &error)) return Fail(error);
  std::cout << "published " << request.version << " (" << request.files.size() << " files, expires "
            << request.expiry << ") in " << request.outDirectory << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's name, is dropped.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    // Running with no arguments prints usage and exits 2; asking for help exits 0.
    return args.empty() ? 2 : 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "keygen") return Keygen(rest);
  if (args[0] == "publish") return PublishCommand(rest);
  return Fail("unknown command " + args[0] + "\n" + kUsage);
}
