#pragma once

// The crash-report client of our own: a scope (tags and a bounded ring of breadcrumbs),
// events built from errors and messages, and a transport that sends each event as JSON.
// Every text an event or breadcrumb carries passes scrubbedReportText first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::xboard {

enum class CrashLevel { debug, info, warning, error, fatal };
std::string crashLevelName(CrashLevel level);

struct CrashBreadcrumb {
  std::string message;
  std::string category;
  std::string type;
  CrashLevel level = CrashLevel::info;
  // Milliseconds since the epoch (UTC).
  std::int64_t timestampMs = 0;
  nlohmann::json data = nlohmann::json::object();
  nlohmann::json toJson() const;
};

struct CrashEvent {
  struct Exception {
    std::string type;
    std::string value;
    std::string stackTrace;
  };
  std::string eventId;
  std::int64_t timestampMs = 0;
  CrashLevel level = CrashLevel::error;
  std::optional<std::string> message;
  std::optional<Exception> exception;
  std::map<std::string, std::string> tags;
  std::vector<CrashBreadcrumb> breadcrumbs;
  std::vector<std::string> fingerprint;
  nlohmann::json contexts = nlohmann::json::object();
  std::string release;
  std::string environment;
  nlohmann::json toJson() const;
};

// Where events go. Sending never fails its caller.
class CrashTransport {
 public:
  virtual ~CrashTransport() = default;
  virtual void send(nlohmann::json event) = 0;
};

struct CrashClientOptions {
  std::string dsn;
  std::string release;
  std::string environment;
  // No performance traces, screenshots, view hierarchies or personal data are ever produced.
  double tracesSampleRate = 0.0;
  bool sendDefaultPii = false;
  bool attachScreenshot = false;
  bool attachViewHierarchy = false;
  // Console lines become breadcrumbs.
  bool consoleBreadcrumbs = true;
  std::size_t maxBreadcrumbs = 100;
};

class CrashReportClient {
 public:
  // The breadcrumbs; shared with the console writer, which may run on any thread.
  struct Ring;

  CrashReportClient(CrashClientOptions options, std::unique_ptr<CrashTransport> transport);
  ~CrashReportClient();
  CrashReportClient(const CrashReportClient&) = delete;
  CrashReportClient& operator=(const CrashReportClient&) = delete;

  const CrashClientOptions& options() const { return _options; }

  void setTag(const std::string& key, const std::string& value);
  // The oldest breadcrumb goes when the ring is full.
  void addBreadcrumb(CrashBreadcrumb breadcrumb);
  // `where`, when given, is the event's own tag "swallowed.where".
  void captureException(const std::exception_ptr& error, const std::string& stackTrace,
                        const std::optional<std::string>& message, CrashLevel level,
                        const std::optional<std::string>& where);
  void captureMessage(const std::string& message, CrashLevel level);
  // Sends `event` with an emptied scope: none of the scope's tags or breadcrumbs, a fresh
  // trace context.
  void captureIsolated(CrashEvent event);

  // Stops taking console lines; later captures still go out until the client is destroyed.
  void close();

 private:
  void _capture(CrashEvent event, bool withScope);

  CrashClientOptions _options;
  std::unique_ptr<CrashTransport> _transport;
  std::map<std::string, std::string> _tags;
  std::shared_ptr<Ring> _breadcrumbs;
  bool _consoleHooked = false;
};

// A random 32-digit hexadecimal identifier.
std::string newCrashId(std::size_t digits = 32);

}  // namespace korvel::xboard
