#include "korvel_app/providers/actions/scripts.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"

namespace korvel::providers {

const container::NotifierProvider<ScriptsAction> scriptsActionProvider("scriptsActionProvider");

namespace {

std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::string> readScriptText(const models::Script& script, const std::string& dataDir) {
  QFile file(QString::fromStdString(script.filePath(dataDir)));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Cannot read " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
  }
  return file.readAll().toStdString();
}

std::string importedScriptLabel(std::string_view nameBase, std::string_view fallback, const List<models::Script>& scripts) {
  return common::uniqueLabel(models::stripExtension(nameBase), fallback, [&scripts](const std::string& label) {
    return models::scriptLabelTaken(scripts, label);
  });
}

std::vector<ScriptChangeLine> scriptChangeLines(std::string_view before, std::string_view after) {
  const std::vector<std::string_view> old = textLines(before);
  const std::vector<std::string_view> next = textLines(after);
  std::size_t head = 0;
  while (head < old.size() && head < next.size() && old[head] == next[head]) ++head;
  std::size_t tail = 0;
  while (tail < old.size() - head && tail < next.size() - head && old[old.size() - 1 - tail] == next[next.size() - 1 - tail])
    ++tail;
  std::vector<ScriptChangeLine> lines;
  for (std::size_t i = head; i < old.size() - tail; ++i) lines.push_back({'-', std::string(old[i])});
  for (std::size_t i = head; i < next.size() - tail; ++i) lines.push_back({'+', std::string(next[i])});
  return lines;
}

std::string ScriptsAction::_dataDir() { return ref().read(actionEnvironmentProvider)->dataDir().toStdString(); }

void ScriptsAction::putScript(models::Script script) {
  const std::int64_t id = script.id;
  ref().read(scriptsProvider.notifier())->put(std::move(script));
  const std::optional<models::Profile> profile = ref().read(currentProfileProvider);
  if (profile && profile->extendType == models::ExtendType::script && profile->scriptId == id) {
    ref().read(setupActionProvider.notifier())->applyProfileDebounce();
  }
}

QCoro::Task<models::Script> ScriptsAction::writeContent(models::Script script, std::string text) {
  const auto environment = ref().read(actionEnvironmentProvider);
  auto writing = common::writeFileAtomically(script.filePath(_dataDir()), std::move(text), environment->fileWrites);
  co_await std::move(writing);
  script.lastUpdateTime = DateTime::now();
  co_return script;
}

QCoro::Task<bool> ScriptsAction::syncScript(models::Script script) {
  const container::MountedFlag alive = mountedFlag();
  auto keys = ref().read(updatingKeysProvider.notifier());
  const std::string key = script.updatingKey();
  const std::int64_t token = keys->begin(key);
  try {
    if (!script.url || script.url->empty()) throw std::invalid_argument(script.label + " has no URL");
    const auto environment = ref().read(actionEnvironmentProvider);
    common::Request& requests = environment->request ? *environment->request : common::request();
    auto downloading = requests.getTextResponseForUrl(*script.url);
    const http::HttpResponse response = co_await std::move(downloading);
    if (!alive) throw std::runtime_error("The application is closing");
    // A script deleted while it downloaded stays deleted.
    // Kept: the pointer below points into it.
    const auto scripts = ref().read(scriptsProvider);
    if (const List<models::Script>* current = scripts.valueOrNull()) {
      if (std::none_of(current->begin(), current->end(), [&](const models::Script& s) { return s.id == script.id; })) {
        keys->end(key, token);
        co_return false;
      }
    }
    std::string text = response.body.toStdString();
    const std::optional<std::string> stored = readScriptText(script, _dataDir());
    // Replacing what the user has with code from elsewhere is shown first.
    if (stored && !stored->empty() && *stored != text) {
      if (!environment->confirmScriptChange) {
        throw common::MessageException(common::localizedText(
            environment->state->texts(), "scriptChangeUnconfirmedTip", {script.label},
            "The download changes " + script.label + "; sync it from the Script page to review the change"));
      }
      auto asking = environment->confirmScriptChange({.label = script.label, .before = *stored, .after = text});
      const bool accepted = co_await std::move(asking);
      if (!alive) throw std::runtime_error("The application is closing");
      if (!accepted) {
        keys->end(key, token);
        co_return false;
      }
    }
    auto writing = writeContent(script, std::move(text));
    models::Script written = co_await std::move(writing);
    if (alive) putScript(std::move(written));
  } catch (...) {
    keys->end(key, token);
    throw;
  }
  keys->end(key, token);
  co_return true;
}

void ScriptsAction::deleteScript(const models::Script& script) {
  ref().read(scriptsProvider.notifier())->remove(script.id);
  QFile::remove(QString::fromStdString(script.filePath(_dataDir())));
}

}  // namespace korvel::providers
