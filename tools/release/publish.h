#pragma once

// Publishing a release into a folder that "quillet-server --update-dir"
// serves: the files under their names, update.txt listing them with sizes
// and SHA-256, and update.txt.sig, its detached signature.

#include <string>
#include <vector>

namespace quillet::release {

struct PublishFile {
  std::string name;  // in the program's folder, e.g. "quillet" or "lib/x.so"
  std::string path;  // where the file is now
};

struct PublishRequest {
  std::string privatePem;
  std::string version;
  std::string notesUtf8;
  std::string startProgram;
  std::string expiry;  // YYYY-MM-DD
  std::vector<PublishFile> files;
  std::string outDirectory;  // made when missing
};

// "NAME=PATH" names the file NAME; a bare PATH is named by its last part.
PublishFile PublishFileArgument(const std::string& argument);

// False with `error` set when anything is wrong; the description and its
// signature are written last, so a failed run never leaves a signed list of
// files that are not there.
bool Publish(const PublishRequest& request, std::string* error);

}  // namespace quillet::release
