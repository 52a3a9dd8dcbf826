#pragma once

// Small doubles of what the subscription sync reaches: the application's profile side over
// real files, the panel facade's two reads, a scripted download.

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/xboard/services/profile_sync_port.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "platform/async/completer.h"

namespace korvel::xboard::testing {

class FakeProfileHost : public ProfileSyncHost {
 public:
  explicit FakeProfileHost(std::filesystem::path dir) : dir(std::move(dir)) {}

  std::filesystem::path dir;
  std::map<std::int64_t, models::Profile> rows;
  std::optional<std::int64_t> current;
  bool running = false;
  bool isAlive = true;
  int applies = 0;
  int stops = 0;
  std::vector<std::string> reports;
  // What the host was told, in order: "stop", "select <id or none>", "delete <id>".
  std::vector<std::string> log;
  // Rows whose deletion fails.
  std::set<std::int64_t> refusedDeletes;
  // Answers the validation; empty: fine.
  std::function<QCoro::Task<std::optional<std::string>>(std::string path)> validator;

  bool alive() const override { return isAlive; }
  QCoro::Task<List<models::Profile>> profiles() override {
    std::vector<models::Profile> out;
    for (const auto& [id, p] : rows) out.push_back(p);
    co_return List<models::Profile>(std::move(out));
  }
  std::filesystem::path profilePath(std::int64_t id) const override { return dir / (std::to_string(id) + ".yaml"); }
  QCoro::Task<std::optional<std::string>> validate(std::string path, std::string) override {
    if (!validator) co_return std::nullopt;
    auto answer = validator(path);
    co_return co_await std::move(answer);
  }
  QCoro::Task<void> upsertProfileRow(models::Profile profile) override {
    rows[profile.id] = profile;
    co_return;
  }
  QCoro::Task<void> deleteProfileRow(std::int64_t id) override {
    if (refusedDeletes.contains(id)) throw std::runtime_error("database is locked");
    log.push_back("delete " + std::to_string(id));
    rows.erase(id);
    co_return;
  }
  void invalidateProfiles() override {}
  std::optional<std::int64_t> currentProfileId() const override { return current; }
  void setCurrentProfileId(std::optional<std::int64_t> id) override {
    log.push_back("select " + (id ? std::to_string(*id) : std::string("none")));
    current = id;
  }
  void applyChangedProfile() override { ++applies; }
  bool proxyRunning() const override { return running; }
  QCoro::Task<void> stopProxy() override {
    ++stops;
    log.push_back("stop");
    running = false;
    co_return;
  }
  void report(std::exception_ptr, std::string where) override { reports.push_back(where); }
};

class FakePanel : public SubscriptionPanelReader {
 public:
  std::optional<XbResult<std::string>> url;
  std::optional<XbResult<XbDomainSubscription>> subscription;
  int urlReads = 0;
  // When set, the URL read waits for it.
  std::optional<async::Completer<void>> urlGate;

  QCoro::Task<XbResult<std::string>> getSubscribeUrl() override {
    ++urlReads;
    if (urlGate) {
      auto gate = *urlGate;
      co_await gate;
    }
    co_return XbResult<std::string>(*url);  // a copy: co_return moves from an lvalue
  }
  QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() override { co_return XbResult<XbDomainSubscription>(*subscription); }
};

inline XbFailure networkFailure() {
  return XbFailure{std::make_shared<XbNetwork>("offline", panelkit::NetworkErrorKind::connectionFailed)};
}
inline XbFailure unauthorizedFailure() { return XbFailure{std::make_shared<XbUnauthorized>("expired")}; }

}  // namespace korvel::xboard::testing
