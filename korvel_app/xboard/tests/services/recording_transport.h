#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/crash_report_client.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard::testing {

using Events = std::vector<nlohmann::json>;

// Keeps every event it is given, as JSON.
class RecordingTransport final : public CrashTransport {
 public:
  explicit RecordingTransport(std::shared_ptr<Events> events) : _events(std::move(events)) {}
  void send(nlohmann::json event) override { _events->push_back(std::move(event)); }

 private:
  std::shared_ptr<Events> _events;
};

// A fresh SentryBootstrap whose client sends into `events`; the platform is macOS unless a test
// says otherwise.
class ReportingTest : public ::testing::Test {
 protected:
  static constexpr const char* kDsn = "https://public@crash.example/42";

  void SetUp() override {
    SentryBootstrap::resetForTesting();
    SentryBootstrap::setTransportFactory(
        [events = events](const CrashClientOptions&) { return std::make_unique<RecordingTransport>(events); });
    SentryBootstrap::setPlatformTagsForTesting(
        std::map<std::string, std::string>{{"xb.platform", "macos"}, {"xb.arch", "amd64"}});
  }
  void TearDown() override {
    SentryBootstrap::resetForTesting();
    startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
  }

  static startup::XboardConfig config(const std::string& dsn = kDsn) {
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.crashReportDsn = dsn;
    return config;
  }
  static SentryBootstrap::PreferenceReader reader(bool enabled) {
    return [enabled]() -> QCoro::Task<bool> { co_return enabled; };
  }
  void start(const std::string& dsn = kDsn, bool enabled = true) {
    korvel::testing::runUntilComplete(SentryBootstrap::startEarly(config(dsn), reader(enabled), true));
  }
  // The breadcrumbs of `event` in one category.
  static std::vector<nlohmann::json> crumbs(const nlohmann::json& event, const std::string& category) {
    std::vector<nlohmann::json> found;
    for (const auto& crumb : event.at("breadcrumbs")) {
      if (crumb.at("category") == category) found.push_back(crumb);
    }
    return found;
  }

  std::shared_ptr<Events> events = std::make_shared<Events>();
};

}  // namespace korvel::xboard::testing
