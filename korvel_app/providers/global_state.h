#pragma once

// The one process-wide object through which code outside the provider tree reaches the
// application state: the container, the package information, start-up facts and the facts
// of the applied configuration, and the helpers that run a task with error reporting and
// loading marks. It also connects the log sink to the logs buffer once the start-up
// bootstrap has completed.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/task.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/print.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/resources.h"
#include "platform/container/container.h"

namespace korvel::models {
struct UpdatingMessage;
}

namespace korvel::providers {

// What the platform tells about the application package.
struct PackageInfo {
  std::string appName;
  std::string version;
  std::string buildNumber;
};

// Counts of the configuration the core runs.
using AppliedConfigCounts = common::ConfigCounts;

// How a failed task is shown to the user: as an error banner (`silence`) or as a dialog
// under `title`. `message` is the localized sentence for the failure, never the technical
// description that the log gets. The application's shell installs the presenter; without
// one a failure is only logged.
struct ErrorNotice {
  std::string message;
  std::optional<std::string> title;
  bool silence = true;
  // The message made again in the language in effect; empty for a message that stays as made.
  std::function<std::string()> remake;
};
using ErrorPresenter = std::function<void(const ErrorNotice&)>;
// An information banner's text, and how to make it again as ErrorNotice::remake.
using InfoPresenter = std::function<void(const std::string& text, const std::function<std::string()>& remake)>;

struct SafeRunOptions {
  std::function<void()> onStart;
  std::function<void()> onEnd;
  bool silence = true;
  std::optional<std::string> title;
};

// One load of a batch update: what it updates (shown with its failure) and the load itself.
struct BatchUpdateItem {
  std::string label;
  std::function<QCoro::Task<void>()> load;
};

// Shows the failures of a batch update (each a label and its localized failure).
using UpdateFailuresPresenter = std::function<void(const std::vector<models::UpdatingMessage>&)>;

// The default user agent: "Vornix/v<version> clash-verge Platform/macos".
std::string appUserAgent(const PackageInfo& packageInfo);

// A field that is set once at start-up and must not be read before.
template <class T>
class SetOnce {
 public:
  explicit SetOnce(const char* name) : _name(name) {}
  const T& get() const {
    if (!_value) throw std::logic_error(std::string(_name) + " was read before the start-up set it");
    return *_value;
  }
  void set(T value) {
    if (_value) throw std::logic_error(std::string(_name) + " is set once");
    _value.emplace(std::move(value));
  }
  bool isSet() const { return _value.has_value(); }

 private:
  const char* _name;
  std::optional<T> _value;
};

class GlobalState {
 public:
  // Lines of `sink` reach the logs buffer once bootstrapped.
  explicit GlobalState(common::CommonPrint& sink = common::commonPrint());
  ~GlobalState();
  GlobalState(const GlobalState&) = delete;
  GlobalState& operator=(const GlobalState&) = delete;

  // The build channel; "stable" in released builds.
  const std::string& appEnv() const { return _appEnv.get(); }
  void setAppEnv(std::string env) { _appEnv.set(std::move(env)); }

  const PackageInfo& packageInfo() const { return _packageInfo.get(); }
  void setPackageInfo(PackageInfo info) { _packageInfo.set(std::move(info)); }

  container::ProviderContainer& container() const { return *_container.get(); }
  void setContainer(std::unique_ptr<container::ProviderContainer> container);

  // True until the first run request that initialises the proxy.
  bool startupRunPending = true;
  std::optional<std::string> appliedConfigMd5;
  std::optional<AppliedConfigCounts> appliedConfigCounts;

  // From the moment the bootstrap has completed, every line of the log sink is also added to
  // the logs buffer (any level; the sink has no filter). Before, lines reach the console only.
  bool bootstrapped() const { return _bootstrapped; }
  void setBootstrapped();

  // The user agent of the application's own requests: the patch's global user agent when it
  // is not blank, else the default one.
  std::string ua() const;

  void setErrorPresenter(ErrorPresenter presenter) { _presenter = std::move(presenter); }
  // The localized texts of the failure sentences; without them the English ones stand.
  void setTextLookup(common::TextLookup texts) { _texts = std::move(texts); }
  const common::TextLookup& texts() const { return _texts; }

  // Shows a sentence that is already meant for the user as an error banner; logs nothing. A
  // sentence of the catalogue follows a change of language while it shows.
  void showErrorBanner(const std::string& text) const;
  void showErrorBanner(const common::Sentence& sentence) const;
  // Shows a sentence as an information banner; without a presenter it is logged.
  void setInfoPresenter(InfoPresenter presenter) { _infoPresenter = std::move(presenter); }
  void showInfoBanner(const std::string& text) const;
  void showInfoBanner(const common::Sentence& sentence) const;

  template <class T>
  using SafeResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

  // Runs `task` between onStart and onEnd (onEnd exactly once, before the caller resumes). A
  // failure of onStart or the task is logged at warning ("<title> ===> <description>", or the
  // description alone), shown through the presenter as its localized sentence, and answered
  // with none (false for a task without a value); onEnd runs after the report, and a failing
  // onStart keeps the task from running. Only a failure of the report itself reaches the
  // caller, after onEnd.
  // A state that goes while the task runs is not reached again: the run answers none.
  template <class T>
  QCoro::Task<SafeResult<T>> safeRun(std::function<QCoro::Task<T>()> task, SafeRunOptions options = {}) {
    const std::weak_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    try {
      if (options.onStart) options.onStart();
      if constexpr (std::is_void_v<T>) {
        co_await task();
        value.emplace();
      } else {
        value.emplace(co_await task());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (alive.expired()) co_return SafeResult<T>{};
    if (failure) {
      try {
        reportFailure(failure, options.title, options.silence);
      } catch (...) {
        if (options.onEnd) options.onEnd();
        throw;
      }
    }
    if (options.onEnd) options.onEnd();
    if (failure) co_return SafeResult<T>{};
    if constexpr (std::is_void_v<T>) co_return true;
    else co_return SafeResult<T>(std::move(*value));
  }

  // safeRun with the loading mark of `tag` on while the task runs (none: no mark). Failures
  // show as a dialog unless `silence`.
  template <class T>
  QCoro::Task<SafeResult<T>> loadingRun(std::function<QCoro::Task<T>()> task, std::optional<models::LoadingTag> tag,
                                        bool silence = false, std::optional<std::string> title = std::nullopt) {
    SafeRunOptions options{.silence = silence, .title = std::move(title)};
    if (tag) {
      options.onStart = [this, tag = *tag] { _loadingStart(tag); };
      options.onEnd = [this, tag = *tag] { _loadingStop(tag); };
    }
    return safeRun<T>(std::move(task), std::move(options));
  }

  static constexpr int kBatchUpdateConcurrency = 4;

  // Runs the loads, at most four at a time, with the loading mark of `tag` on until all have
  // ended; a failing load is logged ("<label> ===> <description>") and does not stop the
  // others. The failures are shown together at the end (showUpdateFailures). Never fails.
  QCoro::Task<void> runBatchUpdate(std::optional<models::LoadingTag> tag, std::vector<BatchUpdateItem> items);

  void setUpdateFailuresPresenter(UpdateFailuresPresenter presenter) { _failuresPresenter = std::move(presenter); }
  // Nothing for none; through the presenter when one is set, else as an error banner: one
  // failure as "<label>: <message>", several as "<n> items failed. Tap to view".
  void showUpdateFailures(const std::vector<models::UpdatingMessage>& failures) const;

  // Logs a failure at warning ("<title> ===> <description>", or the description alone) and
  // shows its localized sentence through the presenter: a banner when `silence` (none for an
  // empty sentence), else a dialog under `title` or "Tip". C++ failures carry no stack trace;
  // where one knows the place it arose (DescribedException), its description names it.
  void reportFailure(const std::exception_ptr& failure, const std::optional<std::string>& title, bool silence);
  // Logs a failure as reportFailure does and answers its localized sentence instead of showing
  // it, for a form that says it beside what was entered; empty where it has none.
  std::string refusalOf(const std::exception_ptr& failure, const std::optional<std::string>& title);

 private:
  void _loadingStart(models::LoadingTag tag);
  void _loadingStop(models::LoadingTag tag);

  common::CommonPrint& _sink;
  SetOnce<std::string> _appEnv{"appEnv"};
  SetOnce<PackageInfo> _packageInfo{"packageInfo"};
  SetOnce<std::unique_ptr<container::ProviderContainer>> _container{"container"};
  bool _bootstrapped = false;
  ErrorPresenter _presenter;
  UpdateFailuresPresenter _failuresPresenter;
  InfoPresenter _infoPresenter;
  common::TextLookup _texts;
  // Runs still in flight hold it weakly; it goes with the state.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The process-wide global state, created on first use.
GlobalState& globalState();

}  // namespace korvel::providers
