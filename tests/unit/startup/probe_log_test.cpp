/*
 * Checks that LoggedProbeSteps wraps the probe steps so that a failure at any stage of
 * ProbeConnectivity leaves one log note. The note names the step, the address and the setting the
 * address came from, while a successful probe leaves no note. Steps builds fake steps from a fixed
 * connection answer and a fixed page body.
 */
#include "core/startup/probe_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct RecordingLog final : Log {
  void Note(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

ProbeSteps Steps(bool connects, const std::string& page) {
  ProbeSteps steps;
  // Both fakes ignore the address they are given.
  steps.checkConnection = [connects](const Text&) { return connects; };
  steps.fetchPage = [page](const Text&) { return Bytes(page.begin(), page.end()); };
  return steps;
}

// Fields in order: check address, page address, then the marker the page must contain.
const ProbeTarget kTarget{"https://probe.example", "https://probe.example/", "搜索一下"};

TEST(ProbeLogTest, ASuccessfulProbeLeavesNoNote) {
  RecordingLog log;
  EXPECT_TRUE(ProbeConnectivity(
      kTarget, LoggedProbeSteps(Steps(true, "<a>搜索一下</a>"), log, kTarget.marker)));
  EXPECT_THAT(log.lines, IsEmpty());
}

struct FailureCase {
  bool connects;
  std::string page;
  const char* note;
};

class ProbeLogFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProbeLogFailureTest, NamesTheStepTheAddressAndItsSetting) {
  RecordingLog log;
  EXPECT_FALSE(ProbeConnectivity(
      kTarget, LoggedProbeSteps(Steps(GetParam().connects, GetParam().page), log, kTarget.marker)));
  EXPECT_THAT(log.lines, ElementsAre(HasSubstr(GetParam().note)));
}

// One row per stage: no connection, an empty page, which counts as no page, and a page without the
// marker.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeLogFailureTest,
    ::testing::Values(
        FailureCase{false, "", "cannot connect to https://probe.example (probe-check-url)"},
        FailureCase{true, "", "no page from https://probe.example/ (probe-page-url)"},
        FailureCase{true, "<html>hotel login</html>",
                    "the page from https://probe.example/ does not carry the probe marker"}));

}  // namespace
}  // namespace quillet
