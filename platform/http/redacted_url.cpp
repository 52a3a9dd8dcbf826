#include "platform/http/redacted_url.h"

#include <QUrl>

#include "platform/base/redact.h"

namespace korvel::http {

std::string redactedUrl(std::string_view url) { return ::korvel::redactedUrl(url); }

std::string redactedUrl(const QUrl& url) { return redactedUrl(url.toEncoded().toStdString()); }

}  // namespace korvel::http
