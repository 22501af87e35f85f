/*
 * Holds the table of settings that can be changed and the checks their values must pass. Each
 * entry ties a name to a Kind and a member pointer into Settings. ApplySetting finds the entry by
 * name, checks the value by its kind with Check, and only then writes it through the pointer.
 * SettingValue reads back through the same pointer. SettingNames turns the table, in its order,
 * into the public list, marking the application key secret.
 */
#include "core/settings/setting_names.h"

#include <algorithm>
#include <optional>

#include "core/text/digest.h"

namespace quillet {

namespace {

enum class Kind { kAccountUrl, kUrl, kAppId, kAppKey, kMarker, kPublicKey, kFile };

struct Entry {
  const char* name;
  const char* valueName;
  const char* help;
  Kind kind;
  // The member of Settings the value is written to and read from.
  std::string Settings::*field;
};

// The names follow the build variables (QUILLET_ACCOUNT_BASE_URL is
// account-url, QUILLET_UPDATE_SERVER_URL is update-url).
const Entry kEntries[] = {
    {"account-url", "URL", "account server, ends with \"/\"", Kind::kAccountUrl,
     &Settings::accountBaseUrl},
    {"app-id", "ID", "application id sent with every account request", Kind::kAppId,
     &Settings::appId},
    {"app-key", "KEY", "application key, 32 letters and digits", Kind::kAppKey, &Settings::appKey},
    {"community-url", "URL", "community site home page", Kind::kUrl, &Settings::communityUrl},
    {"update-url", "URL", "update server (update.txt is under /QuilletUpdate/)", Kind::kUrl,
     &Settings::updateServerUrl},
    {"update-public-key", "BASE64",
     "Ed25519 key the update description must be signed with (Base64 of its DER form)",
     Kind::kPublicKey, &Settings::updatePublicKey},
    {"update-ca-file", "FILE",
     "PEM certificate authorities an HTTPS update server must verify with", Kind::kFile,
     &Settings::updateCaFile},
    {"time-site-url", "URL", "plain-HTTP site whose Date header is the server clock", Kind::kUrl,
     &Settings::timeSiteUrl},
    {"probe-check-url", "URL", "connectivity check address, no trailing \"/\"", Kind::kUrl,
     &Settings::probeCheckUrl},
    {"probe-page-url", "URL", "page the connectivity probe fetches", Kind::kUrl,
     &Settings::probePageUrl},
    {"probe-marker", "TEXT", "text the probe page must carry (UTF-8)", Kind::kMarker,
     &Settings::probeMarker},
};

// Exact, case-sensitive comparison, one entry after another.
const Entry* Find(std::string_view name) {
  for (const Entry& entry : kEntries) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// Enough of the value to recognise it in a message, never a whole runaway line.
std::string Shown(std::string_view value) {
  // A 100-character value shows its first 80 characters followed by "...".
  constexpr std::size_t kLongest = 80;
  std::string shown = "\"";
  shown += value.substr(0, kLongest);
  if (value.size() > kLongest) shown += "...";
  return shown + "\"";
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
  });
}

// An absolute http:// or https:// address with a host, in printable ASCII
// (other characters are percent-encoded in an address).
std::string CheckUrl(std::string_view value) {
  std::size_t rest = 0;
  if (StartsWithNoCase(value, "http://")) {
    rest = 7;
  } else if (StartsWithNoCase(value, "https://")) {
    rest = 8;
  } else {
    return Shown(value) + " is not an http:// or https:// address";
  }
  if (rest >= value.size() || value[rest] == '/' || value[rest] == '?' || value[rest] == '#') {
    return Shown(value) + " has no host name";
  }
  // The whole value is checked byte by byte, scheme included, so a space, a control character, DEL
  // or any non-ASCII byte fails.
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      return Shown(value) + " holds a space or a character that must be percent-encoded";
    }
  }
  return {};
}

std::string Check(Kind kind, std::string_view value) {
  switch (kind) {
    case Kind::kAccountUrl: {
      std::string problem = CheckUrl(value);
      // CheckUrl has already passed, so the value holds at least a scheme and one character, and
      // back() is never taken on an empty value.
      if (problem.empty() && value.back() != '/') problem = Shown(value) + " must end with \"/\"";
      return problem;
    }
    case Kind::kUrl:
      return CheckUrl(value);
    case Kind::kAppId: {
      // One to 18 decimal digits: "10000" passes, while an empty value, a sign or 19 digits fail.
      const bool digits =
          !value.empty() && value.size() <= 18 &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      return digits ? std::string() : Shown(value) + " is not a number";
    }
    case Kind::kAppKey: {
      const bool alnum = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
      // The key signs every request: the message never repeats it.
      if (value.size() != 32 || !alnum) {
        // A 31-character key gives "...has 31 characters)", with ", not all of them" added when
        // other characters are present too.
        return "must be exactly 32 letters and digits (the value given has " +
               std::to_string(value.size()) + " characters" + (alnum ? "" : ", not all of them") +
               ")";
      }
      return {};
    }
    case Kind::kPublicKey: {
      // Whether it is an Ed25519 key is the update check's business; here
      // only its form, so that a typing slip is reported at start.
      const std::optional<Text> der = Base64Decode(value);
      // A value that decodes to nothing counts as not Base64 as well.
      return der && !der->empty() ? std::string() : Shown(value) + " is not Base64";
    }
    case Kind::kFile:
    case Kind::kMarker: {
      if (value.empty()) return "must not be empty";
      // Tab and DEL count as control characters. Bytes above 0x7F pass, so a UTF-8 marker or a
      // non-ASCII file name is accepted.
      const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      });
      return control ? Shown(value) + " holds a control character" : std::string();
    }
  }
  // Reached only for a Kind value outside the listed enumerators.
  return {};
}

}  // namespace

const std::vector<SettingName>& SettingNames() {
  // Built once, on the first call; C++ makes that start-up of a local static thread-safe, and the
  // reference stays valid until the program ends.
  static const std::vector<SettingName> names = [] {
    std::vector<SettingName> out;
    for (const Entry& entry : kEntries) {
      // Only the application key kind is marked secret.
      out.push_back({entry.name, entry.valueName, entry.help, entry.kind == Kind::kAppKey});
    }
    return out;
  }();
  return names;
}

bool IsSettingName(std::string_view name) { return Find(name) != nullptr; }

std::string ApplySetting(Settings& settings, std::string_view name, std::string_view value) {
  const Entry* entry = Find(name);
  if (entry == nullptr) return "unknown setting \"" + std::string(name) + "\"";
  std::string problem = Check(entry->kind, value);
  // A failed check leaves the setting as it was.
  if (!problem.empty()) return problem;
  settings.*(entry->field) = std::string(value);
  return {};
}

std::string SettingValue(const Settings& settings, std::string_view name) {
  const Entry* entry = Find(name);
  return entry != nullptr ? settings.*(entry->field) : std::string();
}

}  // namespace quillet
