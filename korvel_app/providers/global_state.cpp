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
  std::string message = refusalOf(failure, title);
  if (!_presenter) return;
  if (silence && message.empty()) return;
  std::optional<std::string> shownTitle = title;
  if (!silence && !shownTitle) shownTitle = common::localizedText(_texts, "tip", {}, "Tip");
  _presenter(ErrorNotice{.message = std::move(message),
                         .title = std::move(shownTitle),
                         .silence = silence,
                         .remake = [failure, texts = _texts] {
                           return withoutQuotedInput(common::localizedErrorText(failure, texts));
                         }});
}

std::string GlobalState::refusalOf(const std::exception_ptr& failure, const std::optional<std::string>& title) {
  const std::string description = describeError(failure);
  _sink.log(title ? *title + " ===> " + description : description, models::LogLevel::warning);
  // An error that falls back to its own text may quote parser input, which can be a secret.
  return withoutQuotedInput(common::localizedErrorText(failure, _texts));
}

namespace {

// One load of a batch: its failure becomes the item's message.
QCoro::Task<std::optional<models::UpdatingMessage>> runBatchItem(common::TaskPool& pool, BatchUpdateItem item,
                                                                  common::CommonPrint& sink,
                                                                  common::TextLookup texts) {
  try {
    auto running = pool.run(item.load);
    co_await std::move(running);
    co_return std::nullopt;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    sink.log(item.label + " ===> " + describeError(failure), models::LogLevel::warning);
    co_return models::UpdatingMessage{
        .label = item.label, .message = withoutQuotedInput(common::localizedErrorText(failure, texts))};
  }
}

}  // namespace

QCoro::Task<void> GlobalState::runBatchUpdate(std::optional<models::LoadingTag> tag,
                                              std::vector<BatchUpdateItem> items) {
  const std::weak_ptr<bool> alive = _alive;
  if (tag) _loadingStart(*tag);
  common::TaskPool pool(kBatchUpdateConcurrency);
  std::vector<QCoro::Task<std::optional<models::UpdatingMessage>>> running;
  running.reserve(items.size());
  // Every item is started at once; the pool lets four run and queues the others in order.
  for (auto& item : items) running.push_back(runBatchItem(pool, std::move(item), _sink, _texts));
  std::vector<models::UpdatingMessage> failures;
  for (auto& task : running) {
    auto outcome = co_await std::move(task);
    if (outcome) failures.push_back(std::move(*outcome));
  }
  if (alive.expired()) co_return;
  if (tag) _loadingStop(*tag);
  showUpdateFailures(failures);
}

void GlobalState::showUpdateFailures(const std::vector<models::UpdatingMessage>& failures) const {
  if (failures.empty()) return;
  if (_failuresPresenter) {
    _failuresPresenter(failures);
    return;
  }
  if (failures.size() == 1) {
    const auto& only = failures.front();
    showErrorBanner(common::Sentence{"failedItem", {only.label, only.message}, only.label + ": " + only.message});
    return;
  }
  const std::string count = std::to_string(failures.size());
  showErrorBanner(common::Sentence{"failedCount", {count}, count + " items failed. Tap to view"});
}

void GlobalState::showErrorBanner(const std::string& text) const {
  if (_presenter) _presenter(ErrorNotice{.message = text, .title = std::nullopt, .silence = true});
}

void GlobalState::showErrorBanner(const common::Sentence& sentence) const {
  if (!_presenter) return;
  _presenter(ErrorNotice{.message = sentence.in(_texts),
                         .title = std::nullopt,
                         .silence = true,
                         .remake = [sentence, texts = _texts] { return sentence.in(texts); }});
}

void GlobalState::showInfoBanner(const std::string& text) const {
  if (_infoPresenter) {
    _infoPresenter(text, {});
  } else {
    _sink.log(text);
  }
}

void GlobalState::showInfoBanner(const common::Sentence& sentence) const {
  if (!_infoPresenter) {
    _sink.log(sentence.in(_texts));
    return;
  }
  _infoPresenter(sentence.in(_texts), [sentence, texts = _texts] { return sentence.in(texts); });
}

void GlobalState::_loadingStart(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->start(); }

void GlobalState::_loadingStop(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->stop(); }

GlobalState& globalState() {
  // Never destroyed: the log sink may still deliver lines while the process tears down.
  static auto* instance = new GlobalState();
  return *instance;
}

}  // namespace korvel::providers
