#pragma once

// The nodes tab on a shown panel window over the real sign-in state, the account read as the
// test answers it, and the core's groups set by hand.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::nodestest {

using namespace std::chrono_literals;

inline XbDomainSubscription account(std::int64_t used = 10, std::int64_t total = 100,
                                    std::optional<DateTime> expiredAt = std::nullopt) {
  XbDomainSubscription s;
  s.email = "alice@example.com";
  s.planId = 3;
  s.totalBytes = total;
  s.usedBytes = used;
  s.expiredAt = expiredAt;
  return s;
}

inline models::Group group(const std::string& name, std::vector<std::string> members, bool hidden = false) {
  models::Group g;
  g.name = name;
  g.hidden = hidden;
  std::vector<models::Proxy> all;
  for (auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

// What the fixture's container adds: the account read as `profile` says, and overrides the
// test gives.
struct AccountScript {
  std::optional<XbDomainSubscription> answer = account();
  bool fails = false;
  std::optional<async::Completer<void>> gate;
  int reads = 0;
};

inline container::Override accountReadOverride(AccountScript& script) {
  return userProfileProvider.overrideWithBuild([&script](container::Ref) -> QCoro::Task<XbDomainSubscription> {
    ++script.reads;
    if (script.gate) {
      auto gate = *script.gate;
      co_await gate;
    }
    if (script.fails || !script.answer) throw XbServer("down", 503);
    co_return XbDomainSubscription(*script.answer);
  });
}

struct TabHarness {
  korvel::testing::ManualClock& clock;
  container::ProviderContainer& container;
  std::unique_ptr<xbtest::PanelWindow> w;
  NodesTab* tab = nullptr;
  int logins = 0;

  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
  NodesTab* make(int width, NodesTab::Props props = {}, int height = 800) {
    w = std::make_unique<xbtest::PanelWindow>(QSize(width, height));
    if (!props.onLogin) props.onLogin = [this] { ++logins; };
    tab = new NodesTab(container, std::move(props), w->page, clock);
    tab->setGeometry(0, 0, width, height);
    tab->show();
    settle();
    return tab;
  }
  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  int generation() { return session()->sessionGeneration(); }
  void signIn(const std::string& token = "token-a") {
    ASSERT_TRUE(korvel::testing::runUntilComplete(session()->establish(std::nullopt, token)));
    settle();
  }
  void signOut() {
    korvel::testing::runUntilComplete(session()->clearSession(false));
    settle();
  }
  void setGroups(std::vector<models::Group> groups) {
    container.read(providers::groupsProvider.notifier())->setState(List<models::Group>(std::move(groups)));
    settle();
  }
  void setMode(models::Mode mode) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([mode](models::PatchClashConfig p) {
      p.mode = mode;
      return p;
    });
    settle();
  }
  void report(XbSyncOutcome outcome, std::optional<int> at = std::nullopt) {
    container.read(subscriptionSyncStatusProvider.notifier())->report(outcome, std::uint64_t(at.value_or(generation())));
    settle();
  }
  static QString toast() {
    QWidget* shown = XbCenterToast::current();
    return shown ? shown->accessibleName() : QString();
  }
  static void clearToast() {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
  }
  bool settleUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return korvel::testing::processEventsUntil(
        [&] {
          clock.advance(0ms);
          return done();
        },
        limit);
  }
};

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace korvel::xboard::nodestest
