#include "korvel_app/providers/global_state.h"

#include "korvel_app/common/network_error.h"
#include "korvel_app/common/task_pool.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "platform/async/race.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"
#include "platform/base/strings.h"

namespace korvel::providers {

std::string appUserAgent(const PackageInfo& packageInfo) {
  return "Vornix/v" + packageInfo.version + " clash-verge Platform/macos";
}

GlobalState::GlobalState(common::CommonPrint& sink) : _sink(sink) {}

GlobalState::~GlobalState() {
  if (_bootstrapped) _sink.setHistoryConsumer({});
}

void GlobalState::setContainer(std::unique_ptr<container::ProviderContainer> container) {
  _container.set(std::move(container));
}

void GlobalState::setBootstrapped() {
  if (_bootstrapped) return;
  _bootstrapped = true;
  _sink.setHistoryConsumer([this](common::LogLevel level, const std::string& line, const std::string& dateTime) {
    if (!_container.isSet()) return;
    // Ignored by the buffer once it is disposed.
    container().read(logsProvider.notifier())->add(models::Log{.logLevel = level, .payload = line, .dateTime = dateTime});
  });
}

std::string GlobalState::ua() const {
  const auto globalUa = container().read(patchClashConfigProvider).globalUa;
  if (globalUa) {
    const std::string_view own = trimmed(*globalUa);
    if (!own.empty()) return std::string(own);
  }
  return std::string(trimmed(appUserAgent(packageInfo())));
}

void GlobalState::reportFailure(const std::exception_ptr& failure, const std::optional<std::string>& title,
                                 bool silence) {
  // The log keeps the technical description; the user reads the sentence meant for them.
  const std::string description = describeError(failure);
  _sink.log(title ? *title + " ===> " + description : description, models::LogLevel::warning);
  if (_presenter) {
    // An error that falls back to its own text may quote parser input, which can be a secret.
    _presenter(ErrorNotice{
        .message = withoutQuotedInput(common::localizedErrorText(failure, _texts)), .title = title, .silence = silence});
  }
}

void GlobalState::showErrorBanner(const std::string& text) const {
  if (_presenter) _presenter(ErrorNotice{.message = text, .title = std::nullopt, .silence = true});
}

void GlobalState::showInfoBanner(const std::string& text) const {
  if (_infoPresenter) {
    _infoPresenter(text);
  } else {
    _sink.log(text);
  }
}

void GlobalState::showUpdateFailures(const std::vector<models::UpdatingMessage>& failures) const {
  if (failures.empty()) return;
  if (failures.size() == 1) {
    const auto& failure = failures.front();
    showErrorBanner(common::localizedText(_texts, "failedItem", {failure.label, failure.message},
                                          failure.label + ": " + failure.message));
    return;
  }
  const std::string count = std::to_string(failures.size());
  showErrorBanner(common::localizedText(_texts, "failedCount", {count}, count + " items failed. Tap to view"));
}

QCoro::Task<> GlobalState::runBatchUpdate(std::optional<models::LoadingTag> tag, std::vector<BatchUpdateItem> items) {
  auto pool = std::make_shared<common::TaskPool>(4);
  auto failed = std::make_shared<std::vector<std::optional<models::UpdatingMessage>>>(items.size());
  std::function<QCoro::Task<>()> all = [this, pool, failed, items]() -> QCoro::Task<> {
    std::vector<async::Completer<void>> running;
    running.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const BatchUpdateItem& item = items[i];
      running.push_back(async::settled(pool->run([this, failed, i, item]() -> QCoro::Task<> {
        try {
          auto loading = item.load();
          co_await std::move(loading);
        } catch (...) {
          const std::exception_ptr failure = std::current_exception();
          _sink.log(item.label + " ===> " + describeError(failure), models::LogLevel::warning);
          (*failed)[i] = models::UpdatingMessage{.label = item.label,
                                                .message = common::localizedErrorText(failure, _texts)};
        }
      })));
    }
    for (auto& done : running) co_await done;
  };
  auto running = loadingRun<void>(std::move(all), tag, true);
  co_await std::move(running);
  std::vector<models::UpdatingMessage> failures;
  for (auto& slot : *failed)
    if (slot) failures.push_back(std::move(*slot));
  showUpdateFailures(failures);
}

void GlobalState::_loadingStart(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->start(); }

void GlobalState::_loadingStop(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->stop(); }

GlobalState& globalState() {
  // Never destroyed: the log sink may still deliver lines while the process tears down.
  static auto* instance = new GlobalState();
  return *instance;
}

}  // namespace korvel::providers
