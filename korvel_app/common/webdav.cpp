#include "korvel_app/common/webdav.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "korvel_app/common/print.h"
#include "platform/base/describe_error.h"

namespace korvel::common {

struct DAVConnectionController::State {
  PasswordReader readPassword;
  std::optional<bool> value;
  bool unauthorized = false;
  std::vector<std::pair<std::uint64_t, Listener>> listeners;
  std::uint64_t nextListener = 0;
  std::shared_ptr<DAVClient> client;
  std::optional<models::DAVProps> lastProps;
  bool seen = false;
  // Counts probes: only the newest publishes.
  std::uint64_t generation = 0;
  // Counts updates: one whose password read was overtaken by a newer update drops out.
  std::uint64_t updates = 0;
  bool disposed = false;
  // Ends the checks still under way once the controller is disposed: nothing would take their answer.
  http::CancelToken checks;

  void set(std::optional<bool> next, bool refused = false) {
    if (disposed || (value == next && unauthorized == refused)) return;
    value = next;
    unauthorized = refused;
    // A listener may unsubscribe itself or others while it is called.
    const auto listening = listeners;
    for (const auto& [id, listener] : listening) {
      const bool stillThere = std::any_of(listeners.begin(), listeners.end(), [id](const auto& e) { return e.first == id; });
      if (stillThere && !disposed) listener(value);
    }
  }
};

namespace {

std::optional<models::DAVProps> davKeyOf(std::optional<models::DAVProps> props) {
  if (props) props->fileName = "";
  return props;
}

}  // namespace

DAVConnectionController::DAVConnectionController(PasswordReader readPassword) : _state(std::make_shared<State>()) {
  _state->readPassword = std::move(readPassword);
}

DAVConnectionController::~DAVConnectionController() { dispose(); }

std::optional<bool> DAVConnectionController::value() const { return _state->value; }

bool DAVConnectionController::authenticationFailed() const { return _state->unauthorized; }

Subscription DAVConnectionController::listen(Listener listener) {
  const std::uint64_t id = _state->nextListener++;
  _state->listeners.emplace_back(id, std::move(listener));
  return Subscription([weak = std::weak_ptr<State>(_state), id] {
    if (const auto state = weak.lock()) {
      std::erase_if(state->listeners, [id](const auto& entry) { return entry.first == id; });
    }
  });
}

std::shared_ptr<DAVClient> DAVConnectionController::client() const { return _state->client; }

QCoro::Task<> DAVConnectionController::update(std::optional<models::DAVProps> props) {
  return _update(_state, std::move(props));
}

QCoro::Task<> DAVConnectionController::_update(std::shared_ptr<State> state, std::optional<models::DAVProps> props) {
  if (state->disposed) co_return;
  const std::uint64_t ticket = ++state->updates;
  if (props && state->readPassword) {
    try {
      auto reading = state->readPassword();
      props->password = co_await std::move(reading);
    } catch (...) {
      // Signs in without it; the check then says whether the server still answers.
      commonPrint().log("dav password read error " + describeError(std::current_exception()), LogLevel::warning);
    }
  }
  if (state->disposed || ticket != state->updates) co_return;

  // Always replaced, so that a new file name is used at once.
  state->client = props ? std::make_shared<DAVClient>(*props) : nullptr;
  const bool unchanged = state->seen && davKeyOf(props) == davKeyOf(state->lastProps);
  state->lastProps = props;
  state->seen = true;
  if (unchanged) co_return;

  const std::uint64_t generation = ++state->generation;
  state->set(std::nullopt);
  // Held for the probe: a newer update may replace the controller's client meanwhile.
  const std::shared_ptr<DAVClient> client = state->client;
  DAVCheck outcome = DAVCheck::unreachable;
  if (client) {
    auto probe = client->check(state->checks);
    outcome = co_await std::move(probe);
  }
  if (!state->disposed && generation == state->generation)
    state->set(outcome == DAVCheck::reachable, outcome == DAVCheck::unauthorized);
}

void DAVConnectionController::dispose() {
  if (_state->disposed) return;
  _state->disposed = true;
  ++_state->generation;
  _state->listeners.clear();
  _state->checks.cancel("The WebDAV check was dropped");
}

bool DAVConnectionController::disposed() const { return _state->disposed; }

}  // namespace korvel::common
