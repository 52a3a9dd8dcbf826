#pragma once

// A provider container signed in to the stand-in panel the way the application is after a
// sign-in: the session's token in the container's token storage, the library set, the session
// established over it and the bootstrap done.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/clock.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard::testing {

// `sdk` holds a session already; `overrides` go into the container, whose clock is `clock`.
inline std::unique_ptr<container::ProviderContainer> signedInContainer(
    panelkit::XBoardSDK& sdk, async::Clock& clock, const std::shared_ptr<panelkit::MemoryTokenStorage>& tokens,
    std::vector<container::Override> overrides = {}) {
  korvel::testing::runUntilComplete(tokens->writeToken(korvel::testing::runUntilComplete(sdk.getToken()).value_or("")));
  auto container = std::make_unique<container::ProviderContainer>(std::move(overrides), nullptr, &clock);
  container->read(xboardSdkProvider.notifier())->set(std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), &sdk));
  container->read(injectedTokenStorageProvider.notifier())->set(tokens);
  const std::shared_ptr<AuthStateNotifier> session = container->read(authStateProvider.notifier())->session();
  session->bindSdkSessions(sdk);
  EXPECT_TRUE(korvel::testing::runUntilComplete(session->establish()));
  container->read(bootstrapReadyProvider.notifier())->set(true);
  return container;
}

}  // namespace korvel::xboard::testing
