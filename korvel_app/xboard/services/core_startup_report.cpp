#include "korvel_app/xboard/services/core_startup_report.h"

#include <utility>

#include "platform/records/enums.h"

namespace korvel::xboard {

CoreStartupReportBudget::CoreStartupReportBudget(Read read, Write write, Clock clock)
    : _read(std::move(read)), _write(std::move(write)), _clock(std::move(clock)) {}

QCoro::Task<bool> CoreStartupReportBudget::tryConsume(std::string reason) {
  return _tail.enqueue([this, reason = std::move(reason)]() -> QCoro::Task<bool> { return _consume(reason); });
}

std::optional<std::map<std::string, std::int64_t>> CoreStartupReportBudget::parse(const std::string& text) {
  if (text.size() > kMaxTextLength) return std::nullopt;
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object() || document.size() > kMaxReasons) return std::nullopt;
  std::map<std::string, std::int64_t> entries;
  for (const auto& [key, value] : document.items()) {
    if (!value.is_number_integer()) return std::nullopt;
    entries[key] = value.get<std::int64_t>();
  }
  return entries;
}

QCoro::Task<bool> CoreStartupReportBudget::_consume(std::string reason) {
  try {
    if (!_cache) {
      auto reading = _read();
      const std::optional<std::string> text = co_await std::move(reading);
      // An unreadable text counts as empty, so that the next write replaces it instead of
      // blocking every later report.
      _cache = text ? parse(*text).value_or(std::map<std::string, std::int64_t>{})
                    : std::map<std::string, std::int64_t>{};
    }
    const std::int64_t now = _clock();
    std::map<std::string, std::int64_t> kept;
    for (const auto& [key, at] : *_cache) {
      if (at > now - kWindowMs) kept.emplace(key, at);
    }
    if (kept.contains(reason) || kept.size() >= kMaxReasons) co_return false;
    kept[reason] = now;
    auto writing = _write(nlohmann::json(kept).dump());
    if (!co_await std::move(writing)) co_return false;
    _cache = std::move(kept);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

CrashEvent coreStartupFailureEvent(const core::CoreStartupDiagnostic& diagnostic,
                                   const std::map<std::string, std::string>& baseTags) {
  const std::string reason(records::enumName(diagnostic.reason));
  CrashEvent event;
  event.message = "Desktop Core startup failed";
  event.level = CrashLevel::error;
  event.fingerprint = {"desktop_core_start", reason};
  event.tags = baseTags;
  event.tags["core.event"] = "desktop_core_start";
  event.tags["core.reason"] = reason;
  event.tags["core.stage"] = std::string(records::enumName(diagnostic.stage));
  event.tags["core.launcher"] = diagnostic.owner ? std::string(records::enumName(*diagnostic.owner)) : "unknown";
  nlohmann::json context = {{"elapsed_ms", diagnostic.elapsedMs}, {"lease_acquired", diagnostic.leaseAcquired}};
  if (diagnostic.ipcReadyMs) context["ipc_ready_ms"] = *diagnostic.ipcReadyMs;
  if (diagnostic.leaseAcquiredMs) context["lease_acquired_ms"] = *diagnostic.leaseAcquiredMs;
  if (diagnostic.ipcPeerSeenMs) context["ipc_peer_seen_ms"] = *diagnostic.ipcPeerSeenMs;
  if (diagnostic.osError) context["os_error"] = *diagnostic.osError;
  if (diagnostic.exitCode) context["exit_code"] = *diagnostic.exitCode;
  event.contexts["desktop_core_start"] = std::move(context);
  return event;
}

}  // namespace korvel::xboard
