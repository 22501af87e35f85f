#pragma once

#include <string>

#include "core/text/text.h"

namespace quillet {

// The peers and keys the program talks to. The build gives the defaults
// (BuildSettings); settings files and the command line may change them
// (run_settings.h). Start-up makes one value and hands it down; tests make
// their own (a test server's port, say).
struct Settings {
  Text accountBaseUrl;       // plain HTTP, ends with "/"
  Text appId;                // "10000"
  Text appKey;               // 32 letters and digits; signs requests, never sent
  Text probeCheckUrl;        // HTTPS, without trailing slash
  Text probePageUrl;         // the same host followed by "/"
  std::string probeMarker;   // UTF-8 bytes the probe page must carry
  Text communityUrl;         // community site home page
  Text updateServerUrl;      // update server; "/QuilletUpdate/update.txt" follows
  Text updatePublicKey;      // Ed25519, Base64 of DER; signs the update description
  std::string updateCaFile;  // PEM authorities an HTTPS update server is checked against
  Text timeSiteUrl;          // plain-HTTP site whose Date header is the server clock
};

Settings BuildSettings();

}  // namespace quillet
