#pragma once

// A GET whose body stops at a byte limit: the mirrors and download sources are outside
// servers, and a body without end must not fill the memory.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <QUrl>
#include <qcoro/qcorotask.h>

#include "platform/http/http_client.h"

namespace korvel::xboard {

class ResponseTooLargeException : public std::runtime_error {
 public:
  explicit ResponseTooLargeException(std::int64_t maxBytes);
  std::int64_t maxBytes() const { return _maxBytes; }

 private:
  std::int64_t _maxBytes;
};

// The answer to GET `uri`, whatever its status, with at most `maxBytes` decoded bytes of body
// (exactly that many is accepted). A larger body fails with ResponseTooLargeException; a
// cancelled `token` with the client's cancellation. On any failure nothing is kept and
// `token` is cancelled, which ends the stream; the failure is passed on as it came.
QCoro::Task<http::HttpResponse> readBounded(http::HttpClient& client, QUrl uri, http::CancelToken token,
                                            std::int64_t maxBytes,
                                            std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt,
                                            std::optional<std::chrono::milliseconds> sendTimeout = std::nullopt,
                                            http::HttpRequestOptions base = {});

}  // namespace korvel::xboard
