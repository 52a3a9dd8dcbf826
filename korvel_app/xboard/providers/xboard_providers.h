#pragma once

// The small holders that the panel module fills at start-up. Screens and services read the
// panel objects from here and never keep them themselves.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::panelkit {
class TokenStorage;
class XBoardSDK;
struct AppUpdateModel;
}  // namespace korvel::panelkit

namespace korvel::xboard {

class EndpointRaceController;

// A settable text: the panel address in use for one purpose, "" until start-up sets it.
class EndpointText : public container::Notifier<std::string> {
 public:
  std::string build() override { return {}; }
  // Stores the address and answers it.
  std::string set(std::string url) {
    setState(url);
    return url;
  }
};
class SubscriptionEndpoint final : public EndpointText {};
class ApiEndpoint final : public EndpointText {};

// A flag that start-up raises once.
class StartupFlag : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool value) { setState(value); }
};
class FirstLaunch final : public StartupFlag {};
class BootstrapReady final : public StartupFlag {};

// Sets the flag and answers true.
bool markFlagSet(StartupFlag& flag);

// Holds what it is given, or nothing.
template <class T>
class InjectedHolder : public container::Notifier<std::shared_ptr<T>> {
 public:
  std::shared_ptr<T> build() override { return nullptr; }
  void set(std::shared_ptr<T> value) { this->setState(std::move(value)); }
};
// The library is process-wide (or a test's own); the holder does not own it.
class XboardSdk final : public InjectedHolder<panelkit::XBoardSDK> {};
class InjectedTokenStorage final : public InjectedHolder<panelkit::TokenStorage> {};
class InjectedRaceController final : public InjectedHolder<EndpointRaceController> {};

// The newest update the panel offered, and the one still to be offered to the user.
struct AvailableUpdateState {
  std::shared_ptr<const panelkit::AppUpdateModel> update;
  std::shared_ptr<const panelkit::AppUpdateModel> prompt;
  // Moves with every prompt, so that offering the same update again is heard.
  std::uint64_t promptCount = 0;
  bool operator==(const AvailableUpdateState&) const = default;
};
class AvailableUpdate final : public container::Notifier<AvailableUpdateState> {
 public:
  AvailableUpdateState build() override { return {}; }
  void publish(std::shared_ptr<const panelkit::AppUpdateModel> update, bool prompt = true);
  void clear() { publish(nullptr); }
};

extern const container::NotifierProvider<SubscriptionEndpoint> subscriptionEndpointProvider;
extern const container::NotifierProvider<ApiEndpoint> apiEndpointProvider;
extern const container::NotifierProvider<FirstLaunch> firstLaunchProvider;
extern const container::NotifierProvider<BootstrapReady> bootstrapReadyProvider;
extern const container::NotifierProvider<XboardSdk> xboardSdkProvider;
extern const container::NotifierProvider<InjectedTokenStorage> injectedTokenStorageProvider;
extern const container::NotifierProvider<InjectedRaceController> injectedRaceControllerProvider;
extern const container::NotifierProvider<AvailableUpdate> availableUpdateProvider;

}  // namespace korvel::xboard
