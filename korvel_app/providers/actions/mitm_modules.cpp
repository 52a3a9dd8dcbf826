#include "korvel_app/providers/actions/mitm_modules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/print.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "platform/async/completer.h"
#include "platform/base/describe_error.h"
#include "platform/http/http_client.h"

namespace korvel::providers {

const container::NotifierProvider<MitmModulesAction> mitmModulesActionProvider("mitmModulesActionProvider");

namespace {

using common::commonPrint;
using common::LogLevel;

// A name that stays inside the resource folder when joined to it.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

QString mitmModulesPath(const QString& dataDir) { return QDir(dataDir).filePath(QStringLiteral("mitm/modules")); }

QString mitmResourcesPath(const QString& dataDir) { return QDir(dataDir).filePath(QStringLiteral("mitm/resources")); }

void MitmModulesAction::addPendingName(const std::string& name) { ++_pending[name]; }

void MitmModulesAction::removePendingName(const std::string& name) {
  const auto it = _pending.find(name);
  if (it != _pending.end() && --it->second <= 0) _pending.erase(it);
}

QCoro::Task<> MitmModulesAction::clean() {
  const container::MountedFlag alive = mountedFlag();
  database::Database* db = ref().read(databaseBindingProvider).db;
  const QString dataDir = ref().read(actionEnvironmentProvider)->dataDir();
  auto reading = db->mitmModulesDao().selectAll().get();
  const List<models::MitmModule> modules = co_await std::move(reading);
  if (!alive) co_return;
  sweep(
      mitmModulesPath(dataDir),
      [](const models::MitmModule& module) { return std::vector<std::string>{std::to_string(module.id) + ".txt"}; },
      modules);
  sweep(
      mitmResourcesPath(dataDir),
      [](const models::MitmModule& module) {
        std::vector<std::string> names;
        for (const auto& [source, name] : module.resources) names.push_back(name);
        return names;
      },
      modules);
}

QCoro::Task<> MitmModulesAction::cleanQuietly() {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    auto cleaning = clean();
    co_await std::move(cleaning);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && alive) commonPrint().log("MITM module clean: " + describeError(failure), LogLevel::warning);
}

void MitmModulesAction::sweep(const QString& directory, const NamesOf& namesOf,
                              const List<models::MitmModule>& modules) {
  if (!QFileInfo(directory).isDir() || !mounted()) return;
  static const QRegularExpression kTemporarySuffix(QStringLiteral("\\.\\d+\\.tmp$"));
  // The modules the views list now may hold one that is not stored yet.
  const auto listed = ref().read(mitmModulesProvider);
  QDirIterator entries(directory, QDir::Files | QDir::Hidden | QDir::System);
  while (entries.hasNext()) {
    const QString path = entries.next();
    if (!mounted()) return;
    const std::string name = entries.fileName().remove(kTemporarySuffix).toStdString();
    if (isPending(name)) continue;
    const auto uses = [&](const models::MitmModule& module) {
      const std::vector<std::string> names = namesOf(module);
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (std::any_of(modules.begin(), modules.end(), uses)) continue;
    if (const auto* current = listed.valueOrNull(); current && std::any_of(current->begin(), current->end(), uses))
      continue;
    if (!QFile::remove(path) && QFileInfo::exists(path))
      throw std::runtime_error("Cannot delete " + path.toStdString());
  }
}

QCoro::Task<Map<std::string, std::string>> MitmModulesAction::downloadResources(
    Set<std::string> urls, std::shared_ptr<std::vector<std::string>> written, Map<std::string, std::string> previous) {
  std::vector<std::pair<std::string, QCoro::Task<std::optional<std::string>>>> downloads;
  for (const std::string& url : urls) {
    std::optional<std::string> previousName;
    if (const std::string* name = previous.find(url)) previousName = *name;
    downloads.emplace_back(url, _download(url, written, std::move(previousName)));
  }
  std::vector<std::pair<std::string, std::string>> stored;
  for (auto& [url, download] : downloads) {
    std::optional<std::string> name = co_await std::move(download);
    if (name) stored.emplace_back(url, std::move(*name));
  }
  co_return Map<std::string, std::string>(std::move(stored));
}

QCoro::Task<std::optional<std::string>> MitmModulesAction::_download(std::string url,
                                                                     std::shared_ptr<std::vector<std::string>> written,
                                                                     std::optional<std::string> previousName) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  std::exception_ptr failure;
  try {
    auto getting = environment->downloadFile(url);
    http::HttpResponse response = co_await std::move(getting);
    if (response.body.isNull() || response.body.size() > kMaxResourceBytes) throw std::runtime_error("too large");
    if (!alive) co_return std::nullopt;
    auto storing = storeResource(url, std::move(response.body));
    std::string name = co_await std::move(storing);
    written->push_back(name);
    co_return name;
  } catch (...) {
    failure = std::current_exception();
  }
  commonPrint().log("MITM resource " + url + ": " + describeError(failure), LogLevel::warning);
  // A name from the database is used only as the plain file name it should be.
  if (!previousName || !isPlainFileName(*previousName)) co_return std::nullopt;
  written->push_back(*previousName);
  if (alive) addPendingName(*previousName);
  if (!QFileInfo::exists(
          QDir(mitmResourcesPath(environment->dataDir())).filePath(QString::fromStdString(*previousName))))
    co_return std::nullopt;
  co_return previousName;
}

QCoro::Task<std::string> MitmModulesAction::storeResource(std::string url, QByteArray bytes) {
  const std::string name = models::mitmResourceFileName(url, std::string_view(bytes.constData(), bytes.size()));
  addPendingName(name);
  // Another download of the same content is writing it: its write is this one's.
  if (const auto writing = _writes.find(name); writing != _writes.end()) {
    async::Completer<void> written = writing->second;
    co_await written;
    co_return name;
  }
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  const QString path = QDir(mitmResourcesPath(environment->dataDir())).filePath(QString::fromStdString(name));
  // The same name means the same content.
  if (QFileInfo::exists(path)) co_return name;
  async::Completer<void> written;
  _writes.emplace(name, written);
  std::exception_ptr failure;
  try {
    auto writing = common::writeFileAtomically(path.toStdString(), bytes.toStdString(), environment->fileWrites);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) _writes.erase(name);
  if (failure) {
    written.completeError(failure);
    std::rethrow_exception(failure);
  }
  written.complete();
  co_return name;
}

}  // namespace korvel::providers
