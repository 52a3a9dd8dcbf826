#include "korvel_app/xboard/services/bounded_response_reader.h"

#include <exception>
#include <string>

#include "platform/http/http_error.h"
#include "platform/http/redacted_url.h"

namespace korvel::xboard {

namespace {

constexpr const char* kBoundedReaderFinished = "Bounded response reader finished";

http::HttpClientException cancelled(const QUrl& uri, const http::CancelToken& token) {
  const std::string& reason = token.reason();
  return http::HttpClientException({.type = http::HttpClientErrorType::cancel,
                                    .message = reason.empty() ? "The request was cancelled" : reason,
                                    .url = http::redactedUrl(uri)});
}

bool isBodyLimit(const http::HttpClientException& e) {
  if (!e.inner()) return false;
  try {
    std::rethrow_exception(e.inner());
  } catch (const http::BodyLimitError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

ResponseTooLargeException::ResponseTooLargeException(std::int64_t maxBytes)
    : std::runtime_error("Response exceeds " + std::to_string(maxBytes) + " decoded bytes"), _maxBytes(maxBytes) {}

QCoro::Task<http::HttpResponse> readBounded(http::HttpClient& client, QUrl uri, http::CancelToken token,
                                            std::int64_t maxBytes, std::optional<std::chrono::milliseconds> receiveTimeout,
                                            std::optional<std::chrono::milliseconds> sendTimeout,
                                            http::HttpRequestOptions options) {
  if (maxBytes < 1) throw std::invalid_argument("maxBytes must be at least 1");
  if (token.isCancelled()) throw cancelled(uri, token);
  options.maxBodyBytes = maxBytes;
  options.cancelToken = token;
  options.validateStatus = [](int) { return true; };
  if (receiveTimeout) options.receiveTimeout = receiveTimeout;
  if (sendTimeout) options.sendTimeout = sendTimeout;
  std::exception_ptr failure;
  try {
    http::HttpResponse response = co_await client.get(uri, std::move(options));
    if (!token.isCancelled()) co_return response;
    failure = std::make_exception_ptr(cancelled(uri, token));
  } catch (const http::HttpClientException& e) {
    failure = isBodyLimit(e) ? std::make_exception_ptr(ResponseTooLargeException(maxBytes)) : std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  token.cancel(kBoundedReaderFinished);
  std::rethrow_exception(failure);
}

}  // namespace korvel::xboard
