#include "korvel_app/common/network_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/core/desktop/launch_policy.h"
#include "korvel_app/core/desktop/model.h"
#include "korvel_app/core/method.h"
#include "platform/async/timeout.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"
#include "platform/base/strings.h"
#include "platform/http/http_error.h"

namespace korvel::common {

namespace {

using Kind = Failure::Kind;
using http::HttpClientException;
using http::HttpProtocolError;
using http::SocketError;
using http::TlsError;

// C: the failure underneath the HTTP client's own.
std::optional<Kind> innerKind(const std::exception_ptr& inner) {
  if (!inner) return std::nullopt;
  try {
    std::rethrow_exception(inner);
  } catch (const TlsError&) {
    return Kind::tls;
  } catch (const async::TimeoutError&) {
    return Kind::timeout;
  } catch (const SocketError& e) {
    return std::string_view(e.what()).starts_with("Failed host lookup") ? Kind::hostLookup : Kind::connection;
  } catch (const HttpProtocolError&) {
    return Kind::connection;
  } catch (...) {
    return std::nullopt;
  }
}

// A: the HTTP client's failure, by its type.
Failure classifyHttpClient(const HttpClientException& e) {
  using Type = HttpClientException::Type;
  const auto text = [&]() -> std::optional<std::string> {
    if (std::string own(trimmed(e.what())); !own.empty()) return own;
    if (e.inner()) return describeError(e.inner());
    return std::nullopt;
  };
  switch (e.type()) {
    case Type::connectionTimeout:
    case Type::sendTimeout:
    case Type::receiveTimeout:
    case Type::responseTransformTimeout:
      return {.kind = Kind::timeout};
    case Type::badCertificate:
      return {.kind = Kind::tls};
    case Type::cancel:
      return {.kind = Kind::cancelled};
    case Type::badResponse:
      if (e.status()) return {.kind = Kind::httpStatus, .status = e.status()};
      return {.kind = Kind::unknown};
    case Type::connectionError:
      if (auto kind = innerKind(e.inner())) return {.kind = *kind};
      return {.kind = Kind::connection, .message = text()};
    case Type::unknown:
      if (auto kind = innerKind(e.inner())) return {.kind = *kind};
      return {.kind = Kind::unknown, .message = text()};
  }
  return {.kind = Kind::unknown};
}

std::optional<int> leadingNumber(const std::string& message) {
  const std::string word = message.substr(0, message.find(' '));
  std::string_view digits = word;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(word.data() + (word.front() == '+' ? 1 : 0), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// B: a request the core made for us.
std::optional<Failure> classifyCore(const core::CoreMethodException& e) {
  const Json& details = e.details().json();
  std::optional<std::string> reason;
  std::optional<int> status;
  if (details.is_object()) {
    if (auto it = details.find("reason"); it != details.end() && it->is_string()) reason = it->get<std::string>();
    if (auto it = details.find("statusCode"); it != details.end() && it->is_number_integer()) {
      status = it->get<int>();
    }
  }
  if (!status) status = leadingNumber(e.message());
  using core::CoreErrorCode;
  if (e.code() == CoreErrorCode::requestBadResponse && status) {
    return Failure{.kind = Kind::httpStatus, .status = status};
  }
  if (e.code() != CoreErrorCode::requestBadResponse && e.code() != CoreErrorCode::requestError) return std::nullopt;
  Kind kind = Kind::unknown;
  if (reason == "timeout") kind = Kind::timeout;
  if (reason == "dns") kind = Kind::hostLookup;
  if (reason == "tls") kind = Kind::tls;
  if (reason == "connection") kind = Kind::connection;
  return Failure{.kind = kind, .message = e.message()};
}

std::string statusText(int status, const TextLookup& texts) {
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403 || status == 407) {
    return localizedText(texts, "networkAccessDeniedError", {code},
                         "The server denied access (HTTP " + code +
                             "). The link may have expired, or the credentials are wrong");
  }
  if (status == 404 || status == 410) {
    return localizedText(texts, "networkNotFoundError", {code},
                         "Nothing was found at this address (HTTP " + code + "). Check that the URL is correct");
  }
  if (status == 429) {
    return localizedText(texts, "networkRateLimitedError", {},
                         "Too many requests (HTTP 429). Wait a moment and try again");
  }
  if (status >= 500 && status <= 599) {
    return localizedText(texts, "networkServerError", {code},
                         "The server ran into a problem (HTTP " + code + "). Try again later");
  }
  return localizedText(texts, "networkBadResponseError", {code}, "The server rejected the request (HTTP " + code + ")");
}

}  // namespace

namespace {

std::string davText(const std::string& method, const std::string& path, const std::optional<int>& statusCode,
                    const std::optional<std::string>& message) {
  std::string detail = statusCode ? std::to_string(*statusCode) : std::string();
  const std::string note = message ? std::string(trimmed(*message)) : std::string();
  if (!note.empty()) detail += (detail.empty() ? "" : " ") + note;
  if (detail.empty()) detail = "no response";
  return "WebDAV " + method + " " + path + " failed: " + detail;
}

}  // namespace

DAVException::DAVException(std::string method, std::string path, std::optional<int> statusCode,
                           std::optional<std::string> message)
    : std::runtime_error(davText(method, path, statusCode, message)),
      _method(std::move(method)),
      _path(std::move(path)),
      _statusCode(statusCode),
      _message(std::move(message)) {}

std::optional<Failure> classifyNetworkFailure(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientException& e) {
    return classifyHttpClient(e);
  } catch (const DAVException& e) {
    if (e.statusCode()) return Failure{.kind = Kind::httpStatus, .status = e.statusCode()};
    return Failure{.kind = Kind::connection};
  } catch (const core::CoreMethodException& e) {
    return classifyCore(e);
  } catch (...) {
    return std::nullopt;
  }
}

std::string failureText(const Failure& failure, const TextLookup& texts) {
  switch (failure.kind) {
    case Kind::timeout:
      return localizedText(texts, "networkTimeoutError", {},
                           "The request timed out. Check your network or proxy, then try again");
    case Kind::hostLookup:
      return localizedText(texts, "networkHostLookupError", {},
                           "Couldn't resolve the server address. Check that the URL is correct and DNS is working");
    case Kind::connection:
      return localizedText(texts, "networkConnectionError", {},
                           "Couldn't connect to the server. Check your network connection or proxy settings");
    case Kind::tls:
      return localizedText(texts, "networkTlsError", {},
                           "Secure connection failed. The server's certificate may be invalid, or the connection is "
                           "being intercepted");
    case Kind::httpStatus:
      return statusText(failure.status.value_or(0), texts);
    case Kind::cancelled:
      return localizedText(texts, "networkCancelledError", {}, "The request was cancelled");
    case Kind::unknown:
      if (failure.message && !failure.message->empty()) {
        return localizedText(texts, "networkRequestFailed", {*failure.message},
                             "Network request failed: " + *failure.message);
      }
      return localizedText(texts, "unknownNetworkError", {}, "Unknown network error");
  }
  return localizedText(texts, "unknownNetworkError", {}, "Unknown network error");
}

std::optional<std::string> networkFailureText(const std::exception_ptr& error, const TextLookup& texts) {
  const auto failure = classifyNetworkFailure(error);
  if (!failure) return std::nullopt;
  return failureText(*failure, texts);
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return text.find(word) != text.npos; });
}

bool endsPathWord(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || std::string_view("'\"`:)]>,;").find(c) != std::string_view::npos;
}

// An absolute path of the file system that a text names, and the file name at its end.
struct NamedPath {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string name;
};

// The first absolute path of the file system the text names from `from` on
// ("/Users/me/Library/Application Support/Vornix/profiles/1.yaml" names "1.yaml"): a "/" that
// starts a word, with a second "/" in it. A URL's "//" follows its ':'.
std::optional<NamedPath> pathIn(std::string_view text, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != '/' || (i > 0 && std::string_view(" \t\n'\"`([<=").find(text[i - 1]) == std::string_view::npos))
      continue;
    std::size_t end = i + 1;
    for (;;) {
      while (end < text.size() && !endsPathWord(text[end])) ++end;
      // A folder's name with a space in it: the path goes on where the next word holds a "/".
      if (end >= text.size() || text[end] != ' ' || end + 1 >= text.size() || text[end + 1] == '/') break;
      std::size_t next = end + 1;
      while (next < text.size() && !endsPathWord(text[next]) && text[next] != '/') ++next;
      if (next >= text.size() || text[next] != '/') break;
      end = next;
    }
    std::string_view path = text.substr(i, end - i);
    while (!path.empty() && (path.back() == '.' || path.back() == '/')) path.remove_suffix(1);
    if (path.find('/', 1) == std::string_view::npos) continue;
    return NamedPath{.start = i, .end = i + path.size(), .name = std::string(path.substr(path.rfind('/') + 1))};
  }
  return std::nullopt;
}

// A failure text that names a path of the file system is shown without it; the path stays in
// the log, which keeps the failure's own text. A file operation's failure, the program's own or
// the core's ("cannot read /…/profiles/1.yaml: No such file or directory"), is the sentence of
// what failed, naming the file alone; any other text (a core's "cannot decrypt /…/x: the key
// does not match") names the file alone in place of its path. Nothing for a text without one.
std::optional<std::string> fileFailureSentence(std::string_view text, const TextLookup& texts) {
  const std::optional<NamedPath> first = pathIn(text);
  if (!first) return std::nullopt;
  const std::string low = lowered(text);
  const std::string& name = first->name;
  if (containsAny(low, {"no space", "disk is full", "disk full", "quota exceeded"}))
    return localizedText(texts, "diskFullTip", {name}, "The disk is full, so the file " + name + " could not be saved");
  if (containsAny(low, {"no such file", "does not exist", "doesn't exist"}))
    return localizedText(texts, "fileNotFoundTip", {name}, "The file " + name + " was not found");
  if (containsAny(low, {"permission denied", "access denied", "not permitted", "read-only file system",
                        "readonly database"}))
    return localizedText(texts, "fileAccessDeniedTip", {name}, "Access to the file " + name + " was denied");
  if (containsAny(low, {"is a directory", "not a directory", "refers to a directory", "input/output error", "i/o error", "file exists",
                        "too many open files", "resource busy", "filesystem error"})) {
    if (low.find("database") != std::string::npos)
      return localizedText(texts, "databaseFailedTip", {}, "The database could not be read or saved");
    if (containsAny(low, {"writ", "save", "creat", "renam", "remov", "delet", "move", "copy"}))
      return localizedText(texts, "fileWriteFailedTip", {name}, "The file " + name + " could not be saved");
    return localizedText(texts, "fileReadFailedTip", {name}, "The file " + name + " could not be read");
  }
  std::string shown;
  std::size_t copied = 0;
  for (auto path = first; path; path = pathIn(text, path->end)) {
    shown.append(text.substr(copied, path->start - copied)).append(path->name);
    copied = path->end;
  }
  shown.append(text.substr(copied));
  return shown;
}

std::string errorSentence(const std::exception_ptr& error, const TextLookup& texts) {
  if (!error) return "unknown error";
  if (auto text = networkFailureText(error, texts)) return *text;
  if (auto hint = core::coreLaunchPolicyHint(error, texts)) return *hint;
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    if (e.code() == core::CoreErrorCode::ruleSetEmpty) {
      return localizedText(texts, "ruleSetEmptyTip", {}, "The rule set has no usable entries");
    }
    if (e.code() == core::CoreErrorCode::ruleSetMixed) {
      return localizedText(texts, "ruleSetMixedTip", {},
                           "The rule set mixes domains and IP ranges, so its type cannot be told");
    }
    if (e.code() == core::CoreErrorCode::ruleSetInvalid) {
      return localizedText(texts, "ruleSetInvalidTip", {}, "This mrs file cannot be read");
    }
    return fileFailureSentence(e.message(), texts).value_or(e.message());
  } catch (const ReleaseNotVerifiedException&) {
    return localizedText(texts, "updateNotVerified", {}, "The downloaded update could not be verified.");
  } catch (const UpdateDownloadException&) {
    return localizedText(texts, "updateDownloadFailed", {}, "The update could not be downloaded.");
  } catch (const AgeSecretKeyRequiredException&) {
    return localizedText(texts, "ageSecretKeyRequiredTip", {},
                         "This profile is encrypted with age and needs an age secret key to decrypt");
  } catch (const core::CoreExitedError& e) {
    const std::string code = std::to_string(e.exitCode());
    if (e.errorOutput().empty()) {
      return localizedText(texts, "coreExitedAtStart", {code}, "The core exited with code " + code + " before it connected");
    }
    const std::string output = fileFailureSentence(e.errorOutput(), texts).value_or(e.errorOutput());
    return localizedText(texts, "coreExitedAtStartSaying", {code, output},
                         "The core exited with code " + code + " before it connected: " + output);
  } catch (const core::DesktopCoreFailure& e) {
    // The failure's own text is a diagnostic record; the user is told what happened and why.
    const std::string cause = e.cause() ? localizedErrorText(e.cause(), texts) : std::string();
    const auto withCause = [&](const std::string& text) { return cause.empty() ? text : text + ": " + cause; };
    switch (e.code()) {
      case core::DesktopCoreFailureCode::startFailed:
        return withCause("The core could not be started");
      case core::DesktopCoreFailureCode::unexpectedDisconnect:
      case core::DesktopCoreFailureCode::transportFailed:
      case core::DesktopCoreFailureCode::sessionMismatch:
      case core::DesktopCoreFailureCode::peerPidMismatch:
        return withCause("The connection to the core was lost");
      case core::DesktopCoreFailureCode::stopFailed:
      case core::DesktopCoreFailureCode::processCleanupFailed:
      case core::DesktopCoreFailureCode::processExitUnconfirmed:
        return withCause("The core could not be stopped cleanly");
      case core::DesktopCoreFailureCode::lifecycleClosed:
        return withCause("The core has been shut down");
      case core::DesktopCoreFailureCode::lifecycleError:
        break;
    }
    return withCause("The core ran into a problem");
  } catch (...) {
  }
  std::string own = describeError(error);
  return fileFailureSentence(own, texts).value_or(std::move(own));
}

}  // namespace

std::string localizedErrorText(const std::exception_ptr& error, const TextLookup& texts) {
  // Whatever raised it, the text shown holds no token or password of a link or a key, and no
  // path of the file system.
  std::string text = errorSentence(error, texts);
  if (auto file = fileFailureSentence(text, texts)) return std::move(*file);
  return redactedText(text);
}

}  // namespace korvel::common
