#include "korvel_app/core/desktop/model.h"

#include <QRandomGenerator>
#include <cstdio>

#include "korvel_app/common/print.h"
#include "platform/records/enums.h"

namespace korvel::core {

namespace {

template <class E>
std::string enumText(std::string_view type, E value) {
  return std::string(type) + "." + std::string(records::enumName(value));
}

template <class T, class Show>
std::string orNull(const std::optional<T>& value, Show show) {
  return value ? show(*value) : std::string("null");
}

}  // namespace

CoreExitedError::CoreExitedError(CoreProcessExit exit)
    : std::runtime_error(exit.errorOutput.empty()
                             ? "The core exited with code " + std::to_string(exit.code) + " before it connected"
                             : "The core exited with code " + std::to_string(exit.code) +
                                   " before it connected: " + exit.errorOutput),
      _exit(std::move(exit)) {}

DesktopCorePhase DesktopCoreState::phase() const {
  struct Phase {
    DesktopCorePhase operator()(const DesktopCoreIdle&) const { return DesktopCorePhase::idle; }
    DesktopCorePhase operator()(const DesktopCoreStarting&) const { return DesktopCorePhase::starting; }
    DesktopCorePhase operator()(const DesktopCoreRunning&) const { return DesktopCorePhase::running; }
    DesktopCorePhase operator()(const DesktopCoreStopping&) const { return DesktopCorePhase::stopping; }
    DesktopCorePhase operator()(const DesktopCoreFailed&) const { return DesktopCorePhase::failed; }
    DesktopCorePhase operator()(const DesktopCoreClosed&) const { return DesktopCorePhase::closed; }
  };
  return std::visit(Phase{}, _value);
}

const DesktopCoreSession* DesktopCoreState::session() const {
  const auto* running = std::get_if<DesktopCoreRunning>(&_value);
  return running ? &running->session : nullptr;
}

DesktopCoreFailure::DesktopCoreFailure(const Fields& fields)
    : _code(fields.code), _phase(fields.phase), _revision(fields.revision), _cause(fields.cause) {
  const DesktopCoreSession* session = fields.session;
  const CoreProcessLease* lease = fields.lease;
  const CoreProcessLease* source = session && session->lease ? session->lease.get() : lease;
  if (session) {
    _session = session->id;
    _generation = session->generation;
  } else if (lease) {
    _session = lease->sessionId();
  }
  if (source) {
    _owner = source->owner();
    _pid = source->pid();
  }
  const auto text = [](const auto& v) { return std::string(v); };
  const auto number = [](auto v) { return std::to_string(v); };
  _text = "DesktopCoreFailure(" + std::string(records::enumWireName(_code)) + ", " +
          enumText("DesktopCorePhase", _phase) +
          ", revision: " + std::to_string(_revision) + ", session: " + orNull(_session, text) +
          ", owner: " + orNull(_owner, [](CoreProcessOwner o) { return enumText("CoreProcessOwner", o); }) +
          ", pid: " + orNull(_pid, number) + ", generation: " + orNull(_generation, number) +
          ", cause: " + (_cause ? describeError(_cause) : std::string("null")) + ")";
}

std::string createCoreSessionId() {
  std::string id;
  id.reserve(32);
  for (int i = 0; i < 16; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", QRandomGenerator::system()->bounded(256));
    id += digits;
  }
  return id;
}

}  // namespace korvel::core
