/*
 * Wraps the connectivity probe's check and fetch steps so that each failure leaves a log note,
 * while the results pass through unchanged.
 */
#include "core/startup/probe_log.h"

namespace quillet {

ProbeSteps LoggedProbeSteps(ProbeSteps steps, Log& log, std::string marker) {
  ProbeSteps out;
  out.checkConnection = [check = std::move(steps.checkConnection), &log](const Text& url) {
    // A missing step counts as a failed one: no check means not connected, and no fetch gives an
    // empty page.
    const bool connected = check && check(url);
    if (!connected) log.Note("connectivity probe: cannot connect to " + url + " (probe-check-url)");
    return connected;
  };
  out.fetchPage = [fetch = std::move(steps.fetchPage), &log,
                   marker = std::move(marker)](const Text& url) {
    Bytes page = fetch ? fetch(url) : Bytes();
    if (page.empty()) {
      log.Note("connectivity probe: no page from " + url + " (probe-page-url)");
    } else if (!BodyContainsMarker(page, marker)) {
      log.Note("connectivity probe: the page from " + url +
               " does not carry the probe marker (probe-marker)");
    }
    // The page is returned even when the marker is missing; the decision is left to the caller.
    return page;
  };
  return out;
}

}  // namespace quillet
