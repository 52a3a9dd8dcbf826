#include "panelkit/src/core/http/envelope.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

std::string_view trimmedOfSpace(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string asciiLowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// A text body decoded for the endpoint test, when the text is JSON; none otherwise (the body is
// then tested as it is, without a copy of what may be a large answer).
std::optional<Json> jsonOfText(const Json& body) {
  if (!body.is_string()) return std::nullopt;
  Json decoded = records::parseJson(body.get_ref<const std::string&>(), false);
  if (decoded.is_discarded()) return std::nullopt;
  return decoded;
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
  const std::string_view body = trimmedOfSpace(text);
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
  const std::optional<Json> fromText = jsonOfText(rawBody);
  const Json& body = fromText ? *fromText : rawBody;
  if (status == 403 && body.is_object()) return isCdnBlockPage(body);
  if ((status >= 300 && status <= 399) || status == 405 || (status >= 500 && status <= 599)) return true;
  if (body.is_string() && looksLikeHtml(body.get_ref<const std::string&>())) return true;
  if (status >= 200 && status <= 299 && body.is_string()) return true;
  if (status == 404) return !body.is_object();
  return false;
}

Json normaliseEnvelope(Json body) {
  // The answer's parts are moved, not copied: an order list may hold thousands of entries.
  const auto take = [&body](const char* key) { return body.contains(key) ? std::move(body[key]) : Json(); };
  if (body.is_object() && body.contains("status")) {
    Json map = Json::object();
    map["success"] = body["status"] == "success";
    map["status"] = take("status");
    map["message"] = take("message");
    if (body.contains("data")) map["data"] = take("data");
    map["total"] = take("total");
    for (const char* key : {"code", "error", "errors"})
      if (body.contains(key)) map[key] = take(key);
    // Marks of one page of a longer list stay, so that a reader needing the whole list can tell.
    for (const char* key : {"current_page", "last_page", "per_page", "next_page_url", "page", "page_size", "has_more",
                            "cursor", "links", "meta"})
      if (body.contains(key)) map[key] = take(key);
    return map;
  }
  if (body.is_object() && body.contains("success")) return body;
  if (body.is_object() && body.contains("current_page") && body.contains("per_page") && body.contains("data")) {
    Json map = Json::object();
    map["success"] = true;
    for (const char* key : {"data", "total", "current_page", "per_page", "last_page"}) map[key] = take(key);
    return map;
  }
  Json map = Json::object();
  map["success"] = true;
  map["data"] = std::move(body);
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
  const std::string text = asciiLowered(message);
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
