#include "korvel_app/providers/global_state.h"

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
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
    const std::string_view trimmed = trimmedAscii(*globalUa);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::string(trimmedAscii(appUserAgent(packageInfo())));
}

void GlobalState::reportFailure(const std::exception_ptr& failure, const std::optional<std::string>& title,
                                 bool silence) {
  const std::string error = common::describeError(failure);
  _sink.log(title ? *title + " ===> " + error : error, models::LogLevel::warning);
  if (_presenter) _presenter(ErrorNotice{.message = error, .title = title, .silence = silence});
}

void GlobalState::_loadingStart(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->start(); }

void GlobalState::_loadingStop(models::LoadingTag tag) { container().read(loadingProvider(tag).notifier())->stop(); }

GlobalState& globalState() {
  // Never destroyed: the log sink may still deliver lines while the process tears down.
  static auto* instance = new GlobalState();
  return *instance;
}

}  // namespace korvel::providers
