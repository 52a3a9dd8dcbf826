#include "host/state_file.h"

#include <QFile>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "platform/base/subscription_group.h"
#include "platform/container/container.h"
#include "platform/records/enums.h"

namespace vornix {

namespace {

// Written beside the target and moved over it, so a reader never sees half a document. Not
// synced to the disk: a lost summary after a power cut costs nothing, while a sync on every
// state change stalls the event loop (tens of milliseconds before the first frame).
void writeDocument(const QString& path, const nlohmann::json& document) {
  const QString temporary = path + QStringLiteral(".tmp");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  const QByteArray bytes = QByteArray::fromStdString(document.dump());
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
    QFile::remove(temporary);
}

}  // namespace

struct StateFile::Private {
  korvel::container::ProviderContainer& container;
  QString path;
  korvel::SubscriptionGroup listening;
  bool scheduled = false;
  std::vector<std::string> banners;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void schedule() {
    if (scheduled) return;
    scheduled = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive)] {
      if (alive.expired()) return;
      scheduled = false;
      write();
    });
  }

  void write() {
    using namespace korvel::providers;
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& group : container.read(groupsProvider)) groups.push_back(group.name);
    const auto profileId = container.read(currentProfileIdProvider);
    const nlohmann::json document{
        {"init", container.read(initProvider)},
        {"coreStatus", std::string(korvel::records::enumName(container.read(coreStatusProvider)))},
        {"currentProfileId", profileId ? nlohmann::json(*profileId) : nlohmann::json(nullptr)},
        {"groups", groups},
        {"mode", std::string(korvel::records::enumName(container.read(patchClashConfigProvider).mode))},
        {"banners", banners},
    };
    writeDocument(path, document);
  }
};

StateFile::StateFile(std::unique_ptr<Private> d) : _d(std::move(d)) {}
StateFile::~StateFile() = default;

void StateFile::addBanner(std::string text) {
  _d->banners.push_back(std::move(text));
  _d->schedule();
}

void StateFile::writeFailure(const std::string& text) {
  const QString path = qEnvironmentVariable(kVariable);
  if (!path.isEmpty()) writeDocument(path, nlohmann::json{{"failure", text}});
}

std::unique_ptr<StateFile> StateFile::fromEnvironment(korvel::container::ProviderContainer& container) {
  const QString path = qEnvironmentVariable(kVariable);
  if (path.isEmpty()) return nullptr;
  auto d = std::make_unique<Private>(Private{.container = container, .path = path});
  using namespace korvel::providers;
  Private* self = d.get();
  self->listening += container.listen(initProvider, [self](const auto&) { self->schedule(); }, true);
  self->listening += container.listen(coreStatusProvider, [self](const auto&) { self->schedule(); });
  self->listening += container.listen(groupsProvider, [self](const auto&) { self->schedule(); });
  self->listening += container.listen(currentProfileIdProvider, [self](const auto&) { self->schedule(); });
  self->listening += container.listen(patchClashConfigProvider, [self](const auto&) { self->schedule(); });
  return std::unique_ptr<StateFile>(new StateFile(std::move(d)));
}

}  // namespace vornix
