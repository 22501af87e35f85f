/*
 * Copies the build's compiled-in constants into a fresh Settings, one per member. The result is
 * the starting value that settings files and command-line arguments may later override.
 */
#include "core/settings/settings.h"

#include "quillet/build_settings.h"

namespace quillet {

Settings BuildSettings() {
  Settings s;
  s.accountBaseUrl = build::kAccountBaseUrl;
  s.appId = build::kAppId;
  s.appKey = build::kAppKey;
  s.probeCheckUrl = build::kProbeCheckUrl;
  s.probePageUrl = build::kProbePageUrl;
  s.probeMarker = build::kProbeMarkerUtf8;
  s.communityUrl = build::kCommunityUrl;
  s.updateServerUrl = build::kUpdateServerUrl;
  s.updatePublicKey = build::kUpdatePublicKey;
  s.updateCaFile = build::kUpdateCaFile;
  s.timeSiteUrl = build::kTimeSiteUrl;
  return s;
}

}  // namespace quillet
