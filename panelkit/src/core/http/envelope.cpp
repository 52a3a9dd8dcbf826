#include "panelkit/src/core/http/envelope.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>

#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The decoded form of a text body for the endpoint test: any JSON, else the text.
Json asJsonIfItIs(const Json& body) {
  if (!body.is_string()) return body;
  Json decoded = records::parseJson(body.get_ref<const std::string&>(), false);
  return decoded.is_discarded() ? body : decoded;
}

std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// The CDN's block page names its error in `type`, a link into the CDN's documentation.
constexpr std::string_view kCdnDocumentationHost = "developers.cloudflare.com";

bool isCdnBlockPage(const Json& map) {
  const auto flag = map.find("cloudflare_error");
  bool fromCdn = flag != map.end() && flag->is_boolean() && flag->get<bool>();
  if (!fromCdn) {
    if (const auto type = map.find("type"); type != map.end() && type->is_string()) {
      const QUrl url(QString::fromStdString(type->get<std::string>()));
      fromCdn = url.host().toStdString() == kCdnDocumentationHost;
    }
  }
  const auto code = map.find("error_code");
  return fromCdn && code != map.end() && textOf(*code) == "1034";
}

bool looksLikeHtml(std::string_view text) {
  static const QRegularExpression html(QStringLiteral(R"(<(?:!doctype\s+html|html|head|body)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
  return html.match(QString::fromUtf8(text.data(), qsizetype(text.size()))).hasMatch();
}

}  // namespace

Json decodeBody(std::string_view text, int status, const MalformedJsonReport& report) {
  const std::string_view body = trimmed(text);
  if (body.empty() || (body.front() != '{' && body.front() != '[')) return Json(std::string(text));
  try {
    return records::parseJson(body);
  } catch (const std::exception& error) {
    // The parser's message quotes the text it stopped at; only where it stopped is kept.
    if (report) {
      std::string reason = error.what();
      if (const auto quote = reason.find("; last read:"); quote != std::string::npos) reason.resize(quote);
      report(status, text.size(), reason);
    }
    return Json(std::string(text));
  }
}

bool isEndpointFailure(int status, const Json& rawBody) {
  if (status == 401 || status == 429) return false;
  const Json body = asJsonIfItIs(rawBody);
  if (status == 403 && body.is_object()) return isCdnBlockPage(body);
  if ((status >= 300 && status <= 399) || status == 405 || (status >= 500 && status <= 599)) return true;
  if (body.is_string() && looksLikeHtml(body.get_ref<const std::string&>())) return true;
  if (status >= 200 && status <= 299 && body.is_string()) return true;
  if (status == 404) return !body.is_object();
  return false;
}

Json normaliseEnvelope(const Json& body) {
  if (body.is_object() && body.contains("status")) {
    Json map = Json::object();
    map["success"] = body["status"] == "success";
    map["status"] = body["status"];
    map["message"] = body.contains("message") ? body["message"] : Json();
    if (body.contains("data")) map["data"] = body["data"];
    map["total"] = body.contains("total") ? body["total"] : Json();
    for (const char* key : {"code", "error", "errors"})
      if (body.contains(key)) map[key] = body[key];
    return map;
  }
  if (body.is_object() && body.contains("success")) return body;
  if (body.is_object() && body.contains("current_page") && body.contains("per_page") && body.contains("data")) {
    Json map = Json::object();
    map["success"] = true;
    for (const char* key : {"data", "total", "current_page", "per_page", "last_page"})
      map[key] = body.contains(key) ? body[key] : Json();
    return map;
  }
  Json map = Json::object();
  map["success"] = true;
  map["data"] = body;
  return map;
}

std::string errorMessageOf(int status, const Json& body) {
  std::string message = "请求失败 (状态码: " + std::to_string(status) + ")";
  if (body.is_object()) {
    if (const auto it = body.find("message"); it != body.end()) return textOf(*it);
    if (const auto it = body.find("error"); it != body.end() && (it->is_string() || it->is_object())) return textOf(*it);
    if (const auto it = body.find("data"); it != body.end() && it->is_string()) return it->get<std::string>();
  } else if (body.is_string() && !body.get_ref<const std::string&>().empty()) {
    return body.get<std::string>();
  }
  return message;
}

bool saysLoginMissing(std::string_view message) {
  const std::string text = lowered(message);
  for (std::string_view needle : {"未登录", "登陆已过期", "登录已过期", "unauthenticated", "token expired"})
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

std::optional<FieldErrors> validationErrorsOf(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  const auto errors = data.find("errors");
  if (errors == data.end() || !errors->is_object()) return std::nullopt;
  FieldErrors collected;
  for (auto it = errors->begin(); it != errors->end(); ++it) {
    if (it->is_array()) {
      std::vector<std::string>& messages = collected[it.key()];
      for (const Json& item : *it) messages.push_back(textOf(item));
    } else if (it->is_string()) {
      collected[it.key()] = {it->get<std::string>()};
    }
  }
  if (collected.empty()) return std::nullopt;
  return collected;
}

}  // namespace korvel::panelkit
