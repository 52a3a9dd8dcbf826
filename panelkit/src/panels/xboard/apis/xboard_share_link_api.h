#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

class XBoardShareLinkApi {
 public:
  explicit XBoardShareLinkApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/guest/share/url (replayable): the settings object, stepping once into a nested
  // "data" when the object has no "enabled"; nothing when no object is published.
  QCoro::Task<std::optional<Json>> fetchShareLink(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
