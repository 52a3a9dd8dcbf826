#include "korvel_app/xboard/services/crash_report_client.h"

#include <cxxabi.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/xboard/services/crash_scrub.h"
#include "platform/base/describe_error.h"

namespace korvel::xboard {

struct CrashReportClient::Ring {
  std::mutex mutex;
  std::deque<CrashBreadcrumb> items;
  std::size_t capacity = 100;

  void push(CrashBreadcrumb breadcrumb) {
    std::lock_guard lock(mutex);
    if (capacity == 0) return;
    while (items.size() >= capacity) items.pop_front();
    items.push_back(std::move(breadcrumb));
  }
  std::vector<CrashBreadcrumb> snapshot() {
    std::lock_guard lock(mutex);
    return {items.begin(), items.end()};
  }
};

namespace {

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::string isoTime(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();
}

std::string typeNameOf(const std::exception_ptr& error) {
  if (!error) return "unknown";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    std::free(demangled);
    return name;
  } catch (...) {
    return "unknown";
  }
}

// Writes each console line on, then keeps it as a breadcrumb. Holds the ring, not the client,
// so that a line written while the client goes away finds a live ring.
struct ConsoleCrumbs {
  std::shared_ptr<CrashReportClient::Ring> ring;
  common::CommonPrint::ConsoleWriter next;

  void operator()(common::LogLevel level, std::string_view line) const {
    if (next) next(level, line);
    ring->push({.message = scrubbedReportText(line), .category = "console", .type = "debug",
                .level = CrashLevel::debug, .timestampMs = nowMs()});
  }
};

}  // namespace

std::string crashLevelName(CrashLevel level) {
  switch (level) {
    case CrashLevel::debug: return "debug";
    case CrashLevel::info: return "info";
    case CrashLevel::warning: return "warning";
    case CrashLevel::error: return "error";
    case CrashLevel::fatal: return "fatal";
  }
  return "error";
}

nlohmann::json CrashBreadcrumb::toJson() const {
  return {{"timestamp", isoTime(timestampMs)}, {"message", message}, {"category", category},
          {"type", type},                      {"level", crashLevelName(level)}, {"data", data}};
}

nlohmann::json CrashEvent::toJson() const {
  nlohmann::json out = {{"event_id", eventId},     {"timestamp", isoTime(timestampMs)},
                        {"level", crashLevelName(level)}, {"release", release},
                        {"environment", environment}, {"tags", tags},
                        {"contexts", contexts}};
  if (message) out["message"] = *message;
  if (exception) {
    out["exception"] = {{"type", exception->type}, {"value", exception->value}, {"stacktrace", exception->stackTrace}};
  }
  nlohmann::json crumbs = nlohmann::json::array();
  for (const CrashBreadcrumb& breadcrumb : breadcrumbs) crumbs.push_back(breadcrumb.toJson());
  out["breadcrumbs"] = std::move(crumbs);
  if (!fingerprint.empty()) out["fingerprint"] = fingerprint;
  return out;
}

std::string newCrashId(std::size_t digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(digits);
  for (std::size_t i = 0; i < digits; ++i) id.push_back(kHex[QRandomGenerator::system()->bounded(16)]);
  return id;
}

CrashReportClient::CrashReportClient(CrashClientOptions options, std::unique_ptr<CrashTransport> transport)
    : _options(std::move(options)), _transport(std::move(transport)), _breadcrumbs(std::make_shared<Ring>()) {
  _breadcrumbs->capacity = _options.maxBreadcrumbs;
  if (_options.consoleBreadcrumbs) {
    common::CommonPrint& print = common::commonPrint();
    // The writer in place is kept as the next one, so the console still gets every line.
    common::CommonPrint::ConsoleWriter next = print.setConsoleWriter({});
    print.setConsoleWriter(ConsoleCrumbs{_breadcrumbs, std::move(next)});
    _consoleHooked = true;
  }
}

CrashReportClient::~CrashReportClient() { close(); }

void CrashReportClient::close() {
  if (!std::exchange(_consoleHooked, false)) return;
  common::CommonPrint& print = common::commonPrint();
  common::CommonPrint::ConsoleWriter current = print.setConsoleWriter({});
  const auto* ours = current.target<ConsoleCrumbs>();
  // Another writer installed after ours stays in place.
  print.setConsoleWriter(ours && ours->ring == _breadcrumbs ? ours->next : std::move(current));
}

void CrashReportClient::setTag(const std::string& key, const std::string& value) { _tags[key] = value; }

void CrashReportClient::addBreadcrumb(CrashBreadcrumb breadcrumb) {
  breadcrumb.message = scrubbedReportText(breadcrumb.message);
  _breadcrumbs->push(std::move(breadcrumb));
}

void CrashReportClient::captureException(const std::exception_ptr& error, const std::string& stackTrace,
                                         const std::optional<std::string>& message, CrashLevel level,
                                         const std::optional<std::string>& where) {
  CrashEvent event;
  event.level = level;
  if (message) event.message = *message;
  event.exception = CrashEvent::Exception{typeNameOf(error), error ? describeError(error) : "unknown", stackTrace};
  if (where) event.tags["swallowed.where"] = *where;
  _capture(std::move(event), true);
}

void CrashReportClient::captureMessage(const std::string& message, CrashLevel level) {
  CrashEvent event;
  event.level = level;
  event.message = message;
  _capture(std::move(event), true);
}

void CrashReportClient::captureIsolated(CrashEvent event) {
  event.contexts["trace"] = {{"trace_id", newCrashId(32)}, {"span_id", newCrashId(16)}};
  _capture(std::move(event), false);
}

void CrashReportClient::_capture(CrashEvent event, bool withScope) {
  if (!_transport) return;
  event.eventId = newCrashId();
  event.timestampMs = nowMs();
  event.release = _options.release;
  event.environment = _options.environment;
  if (withScope) {
    // The event's own tags win over the scope's.
    for (const auto& [key, value] : _tags) event.tags.emplace(key, value);
    event.breadcrumbs = _breadcrumbs->snapshot();
  }
  if (event.message) event.message = scrubbedReportText(*event.message);
  if (event.exception) {
    event.exception->value = scrubbedReportText(event.exception->value);
    event.exception->stackTrace = scrubbedReportText(event.exception->stackTrace, false);
  }
  for (auto& [key, value] : event.tags) value = scrubbedReportText(value);
  _transport->send(event.toJson());
}

}  // namespace korvel::xboard
