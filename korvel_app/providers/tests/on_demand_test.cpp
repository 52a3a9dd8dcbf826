#include "korvel_app/providers/on_demand.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "platform/channels/method_channel.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using korvel::testing::runUntilComplete;
using P = WifiSsidPermission;

// A host that answers the scripted values and counts its calls.
struct ScriptedHost {
  P checked = P::denied;
  std::optional<P> requested =
      P::granted; // none: the request fails with a platform error
  int checks = 0;
  int requests = 0;

  LocationPermissions::Host host() {
    return {.check = [this]() -> QCoro::Task<P> {
              ++checks;
              co_return checked;
            },
            .request = [this]() -> QCoro::Task<P> {
              ++requests;
              if (!requested)
                throw channels::PlatformError("denied_by_policy", "no");
              co_return *requested;
            }};
  }
};

struct Case {
  const char *name;
  bool safeMode;
  bool excluding;
  P stored;
  P checked;
  P expected;
  int requests;
};

TEST(LocationPermissions,
     ARefreshStoresTheAnswerAndAsksOnlyWhileNamesAreExcluded) {
  const std::vector<Case> cases{
      {"safe mode leaves it alone", true, true, P::denied, P::granted,
       P::denied, 0},
      {"a grant is stored", false, false, P::denied, P::granted, P::granted, 0},
      {"no excluded names: a denial is not asked", false, false, P::granted,
       P::denied, P::denied, 0},
      {"excluded names: a denial is asked", false, true, P::granted, P::denied,
       P::granted, 1},
      {"a permanent denial gives way only to a grant", false, false,
       P::permanentlyDenied, P::denied, P::permanentlyDenied, 0},
      {"a permanent denial is asked no more", false, true, P::permanentlyDenied,
       P::permanentlyDenied, P::permanentlyDenied, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ProviderContainer container(
        {safeModeProvider.overrideWithBuild([&c](Ref) { return c.safeMode; })});
    if (c.excluding)
      container.read(excludeSSIDsProvider.notifier())
          ->setState(List<std::string>({"Office"}));
    ScriptedHost host{.checked = c.checked};
    auto permissions = container.read(locationPermissionsProvider.notifier());
    permissions->setHost(host.host());
    permissions->setPermission(c.stored);
    runUntilComplete(permissions->refresh());
    EXPECT_EQ(container.read(locationPermissionsProvider), c.expected);
    EXPECT_EQ(host.checks, c.safeMode ? 0 : 1);
    EXPECT_EQ(host.requests, c.requests);
  }
}

TEST(LocationPermissions,
     TheRefreshAsksOnceWhileTheListStaysAndAgainAfterItEmptied) {
  ProviderContainer container(
      {safeModeProvider.overrideWithBuild([](Ref) { return false; })});
  auto exclude = container.read(excludeSSIDsProvider.notifier());
  exclude->setState(List<std::string>({"Office"}));
  ScriptedHost host{.checked = P::denied, .requested = P::denied};
  auto permissions = container.read(locationPermissionsProvider.notifier());
  permissions->setHost(host.host());
  runUntilComplete(permissions->refresh());
  runUntilComplete(permissions->refresh());
  EXPECT_EQ(host.requests, 1) << "the user said no once";
  exclude->setState(List<std::string>());
  runUntilComplete(permissions->refresh());
  exclude->setState(List<std::string>({"Home"}));
  runUntilComplete(permissions->refresh());
  EXPECT_EQ(host.requests, 2);
}

TEST(LocationPermissions, FailuresAreLoggedAndARequestRunsOneAtATime) {
  common::testing::LogCapture log;
  ProviderContainer container(
      {safeModeProvider.overrideWithBuild([](Ref) { return false; })});
  container.read(excludeSSIDsProvider.notifier())
      ->setState(List<std::string>({"Office"}));
  ScriptedHost host{.checked = P::denied, .requested = std::nullopt};
  auto permissions = container.read(locationPermissionsProvider.notifier());
  permissions->setHost(host.host());
  runUntilComplete(permissions->refresh());
  EXPECT_FALSE(permissions->askedByRefresh()) << "no answer came back";

  LocationPermissions::Host failing = host.host();
  failing.check = []() -> QCoro::Task<P> { throw std::runtime_error("gone"); };
  permissions->setHost(failing);
  runUntilComplete(permissions->refresh());
  EXPECT_EQ(host.requests, 1) << "a failed check ends the refresh";

  std::vector<std::string> warnings;
  for (const auto &line : log.lines())
    if (line.level == common::LogLevel::warning)
      warnings.push_back(line.text);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("requestPermission error "), std::string::npos);
  EXPECT_NE(warnings[1].find("checkPermission error "), std::string::npos);

  permissions->setRequesting(true);
  EXPECT_EQ(runUntilComplete(permissions->request()), std::nullopt)
      << "another request runs";
  EXPECT_EQ(host.requests, 1);
}

} // namespace
} // namespace korvel::providers
