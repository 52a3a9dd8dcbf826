#include "korvel_app/providers/actions/mitm_modules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/common/task.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/background.h"
#include "platform/async/completer.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"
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

// Only the web is asked for resources: a module's text must not make the application read
// local files or other schemes.
bool isWebAddress(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url));
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

struct ModuleParse {
  std::string text;
  Map<std::string, std::string> values;
};

QCoro::Task<models::MitmModuleContent> parseModuleInWorker(std::string text, Map<std::string, std::string> values) {
  return async::runInBackground([](ModuleParse in) { return common::parseMitmModule(in.text, in.values); },
                                ModuleParse{std::move(text), std::move(values)});
}

std::unordered_set<std::string> scriptSetOf(const models::MitmModuleContent& content) {
  std::unordered_set<std::string> texts(content.scriptLines.begin(), content.scriptLines.end());
  texts.insert(content.scripts.begin(), content.scripts.end());
  return texts;
}

}  // namespace

namespace detail {

bool bringsNewScripts(const ScriptComparison& texts) {
  const auto after = scriptSetOf(common::parseMitmModule(texts.after, texts.values, texts.resourcesAfter));
  const auto before = scriptSetOf(common::parseMitmModule(texts.before, texts.values, texts.resourcesBefore));
  return std::any_of(after.begin(), after.end(), [&](const std::string& text) { return !before.contains(text); });
}

}  // namespace detail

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
      [](const models::MitmModule& module) { return std::vector<std::string>{module.fileName()}; },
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
    if (!isWebAddress(url)) throw std::runtime_error("not an http or https address");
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
  commonPrint().log("MITM resource " + redactedUrl(url) + ": " + describeError(failure), LogLevel::warning);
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
  const container::MountedFlag alive = mountedFlag();
  const std::string name = models::mitmResourceFileName(url, std::string_view(bytes.constData(), bytes.size()));
  addPendingName(name);
  std::exception_ptr failure;
  try {
    auto writing = _writeResource(name, std::move(bytes));
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The caller never learns the name, so it cannot release it.
    if (alive) removePendingName(name);
    std::rethrow_exception(failure);
  }
  co_return name;
}

QCoro::Task<> MitmModulesAction::_writeResource(std::string name, QByteArray bytes) {
  // Another download of the same content is writing it: its write is this one's.
  if (const auto writing = _writes.find(name); writing != _writes.end()) {
    async::Completer<void> written = writing->second;
    co_await written;
    co_return;
  }
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  const QString path = QDir(mitmResourcesPath(environment->dataDir())).filePath(QString::fromStdString(name));
  // The same name means the same content.
  if (QFileInfo::exists(path)) co_return;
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
}

std::optional<models::MitmModule> MitmModulesAction::_currentModule(std::int64_t id) const {
  const List<models::MitmModule> modules = ref().read(mitmModulesProvider.notifier())->currentValue();
  const auto found = std::find_if(modules.begin(), modules.end(), [id](const auto& module) { return module.id == id; });
  if (found == modules.end()) return std::nullopt;
  return *found;
}

QCoro::Task<models::MitmModule> MitmModulesAction::saveModule(models::MitmModule module, std::string text,
                                                             SaveFlags flags) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  const common::TextLookup texts = environment->state->texts();
  auto parsing = parseModuleInWorker(text, module.arguments);
  const models::MitmModuleContent content = co_await std::move(parsing);
  if (content.isEmpty() && !flags.edited) {
    throw common::MessageException(common::localizedText(
        texts, "mitmModuleInvalid", {},
        "This is not a Surge module, a Loon plugin, a Quantumult X snippet or a Stash override"));
  }
  if (!alive) co_return module;

  // The module's file and every resource this save uses stay through clean-ups until the
  // record that names them is stored.
  const std::string fileName = module.fileName();
  addPendingName(fileName);
  auto written = std::make_shared<std::vector<std::string>>();
  models::MitmModule answer = module;
  std::exception_ptr failure;
  try {
    const std::string dataDir = environment->dataDir().toStdString();
    const std::string path = module.filePath(dataDir);
    // An edit is compared with the stored text too: swapping one script for another keeps the
    // count but still runs code the user has not agreed to.
    std::optional<std::string> before;
    if (!flags.added) {
      auto reading = common::readTextFileInBackground(path);
      before = co_await std::move(reading);
    }
    auto fetching = downloadResources(content.remoteUrls, written, module.resources);
    const Map<std::string, std::string> fetched = co_await std::move(fetching);
    auto writing = common::writeFileAtomically(path, text, environment->fileWrites);
    co_await std::move(writing);
    if (!alive) co_return module;

    // The stored list is the one written over.
    auto loading = keepLoaded(ref().container(), mitmModulesProvider);
    const Subscription keepList = co_await std::move(loading);
    if (!alive) co_return module;
    const std::optional<models::MitmModule> current = flags.added ? module : _currentModule(module.id);
    if (current) {
      std::vector<std::pair<std::string, std::string>> resources = current->inlineResources().toVector();
      resources.insert(resources.end(), fetched.begin(), fetched.end());
      const Map<std::string, std::string> resourcesAfter(std::move(resources));

      bool bringsNew = false;
      if (before && current->enabled) {
        auto comparing = async::runInBackground(
            [](detail::ScriptComparison in) { return detail::bringsNewScripts(in); },
            detail::ScriptComparison{.after = text,
                                     .before = *before,
                                     .resourcesAfter = resourcesAfter,
                                     .resourcesBefore = current->resources,
                                     .values = current->arguments});
        bringsNew = co_await std::move(comparing);
      }
      if (!alive) co_return module;

      const auto declared = static_cast<std::int64_t>(content.scriptLines.size());
      models::MitmModule stored = *current;
      stored.name = content.name.value_or(current->name);
      stored.description = content.description.value_or(std::string());
      stored.system = content.system;
      stored.enabled = flags.added ? declared == 0 : current->enabled && !bringsNew && current->scripts >= declared;
      stored.scripts = declared;
      stored.lastUpdateTime = DateTime::now();
      stored.resources = resourcesAfter;
      auto storing = ref().read(mitmModulesProvider.notifier())->upsert(std::move(stored), flags.first);
      answer = co_await std::move(storing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) {
    for (const std::string& name : *written) removePendingName(name);
    removePendingName(fileName);
    auto cleaning = cleanQuietly();
    co_await std::move(cleaning);
  }
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

QCoro::Task<models::MitmModule> MitmModulesAction::createModule(std::string text) {
  const common::TextLookup texts = ref().read(actionEnvironmentProvider)->state->texts();
  models::MitmModule module{.id = common::snowflake().nextId(),
                            .name = common::localizedText(texts, "mitmModule", {}, "Module"),
                            .enabled = true,
                            .lastUpdateTime = DateTime::now()};
  auto saving = saveModule(std::move(module), std::move(text), {.added = true, .edited = true, .first = true});
  co_return co_await std::move(saving);
}

QCoro::Task<models::MitmModule> MitmModulesAction::attachFiles(
    models::MitmModule saved, std::vector<std::pair<std::string, QByteArray>> attachments) {
  const container::MountedFlag alive = mountedFlag();
  const common::TextLookup texts = ref().read(actionEnvironmentProvider)->state->texts();
  auto loading = keepLoaded(ref().container(), mitmModulesProvider);
  const Subscription keepList = co_await std::move(loading);
  for (auto& [attached, bytes] : attachments) {
    if (bytes.size() > kMaxResourceBytes) {
      const std::string megabytes = std::to_string(kMaxResourceBytes / (1024 * 1024));
      throw common::MessageException(common::localizedText(texts, "mitmFileTooLarge", {megabytes},
                                                           "The file is larger than " + megabytes + " MB"));
    }
    if (!alive) co_return saved;
    auto storing = storeResource(attached, std::move(bytes));
    const std::string name = co_await std::move(storing);
    std::exception_ptr failure;
    try {
      if (alive) {
        if (std::optional<models::MitmModule> current = _currentModule(saved.id)) {
          std::vector<std::pair<std::string, std::string>> resources = current->resources.toVector();
          resources.emplace_back(attached, name);
          current->resources = Map<std::string, std::string>(std::move(resources));
          auto writing = ref().read(mitmModulesProvider.notifier())->upsert(std::move(*current));
          saved = co_await std::move(writing);
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (alive) removePendingName(name);
    if (failure) std::rethrow_exception(failure);
  }
  co_return saved;
}

}  // namespace korvel::providers
