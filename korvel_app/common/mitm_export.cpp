#include "korvel_app/common/mitm_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cctype>
#include <vector>
#include <nlohmann/json.hpp>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/common/mitm_module.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/text_util.h"

namespace korvel::common {

namespace {

using OrderedJson = nlohmann::ordered_json;

using models::detail::equalsIgnoringCase;

OrderedJson headerList(const Map<std::string, List<std::string>>& headers) {
  OrderedJson list = OrderedJson::array();
  for (const auto& [name, values] : headers)
    for (const auto& value : values) list.push_back(OrderedJson{{"name", name}, {"value", value}});
  return list;
}

OrderedJson queryList(const std::string& url) {
  OrderedJson list = OrderedJson::array();
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return list;
  for (const auto& [name, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded))
    list.push_back(OrderedJson{{"name", name.toStdString()}, {"value", value.toStdString()}});
  return list;
}

// The body's bytes; nothing when its data is not Base64 after all.
std::optional<std::string> bytesOf(const models::MitmBody& body) {
  try {
    return decodeMitmBase64(body.data);
  } catch (const MitmBodyError&) {
    return std::nullopt;
  }
}

std::optional<std::string> printableBody(const models::MitmBody& body, bool truncated) {
  const std::optional<std::string> bytes = bytesOf(body);
  return bytes ? printableText(*bytes, truncated) : std::nullopt;
}

// The HAR "text" of a body and, when that is Base64, "encoding"; "comment" when cut short.
OrderedJson harContent(const models::MitmBody& body, bool withComment) {
  OrderedJson content = OrderedJson::object();
  std::optional<std::string> text;
  if (body.encoding.empty()) text = printableBody(body, false);
  if (text) {
    content["text"] = *text;
  } else {
    content["text"] = body.data;
    content["encoding"] = "base64";
  }
  if (withComment && body.truncated) content["comment"] = "truncated";
  return content;
}

std::string withHeadersAndBody(std::string first, const Map<std::string, List<std::string>>& headers,
                               const std::optional<models::MitmBody>& body) {
  for (const auto& [name, values] : headers)
    for (const auto& value : values) first += "\n" + name + ": " + value;
  if (body && !body->data.empty()) first += "\n\n" + mitmBodyCopyText(*body);
  return first;
}

std::string quotedValue(const std::string& value) {
  const bool plain = !value.empty() && std::none_of(value.begin(), value.end(), [](unsigned char c) {
    return std::isspace(c) || c == '"';
  });
  if (plain) return value;
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// The value in single quotes, each quote inside closed, escaped and reopened.
std::string shellQuoted(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Host and port as the URL writes them: between "//" and the path, without user info.
std::string authorityAsWritten(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::string authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  return at == std::string::npos ? authority : authority.substr(at + 1);
}

}  // namespace

std::string headerValue(const Map<std::string, List<std::string>>& headers, const std::string& name) {
  for (const auto& [key, values] : headers)
    if (!values.empty() && equalsIgnoringCase(key, name)) return values[0];
  return {};
}

std::string mitmBodyCopyText(const models::MitmBody& body) {
  if (!body.encoding.empty()) return body.data;
  std::optional<std::string> text = printableBody(body, body.truncated);
  return text ? *text : body.data;
}

std::string mitmHar(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& request,
                    const std::optional<models::MitmBody>& response, const std::string& appVersion) {
  OrderedJson requestJson = OrderedJson::object();
  requestJson["method"] = exchange.method;
  requestJson["url"] = exchange.url;
  requestJson["httpVersion"] = exchange.proto;
  requestJson["cookies"] = OrderedJson::array();
  requestJson["headers"] = headerList(exchange.requestHeader);
  requestJson["queryString"] = queryList(exchange.url);
  requestJson["headersSize"] = -1;
  requestJson["bodySize"] = exchange.requestSize;
  if (request && !request->data.empty()) {
    const OrderedJson content = harContent(*request, false);
    OrderedJson postData = OrderedJson::object();
    postData["mimeType"] = headerValue(exchange.requestHeader, "Content-Type");
    postData["text"] = content["text"];
    if (content.contains("encoding")) postData["_encoding"] = content["encoding"];
    requestJson["postData"] = std::move(postData);
  }

  OrderedJson content = OrderedJson::object();
  content["size"] = response ? static_cast<std::int64_t>(bytesOf(*response).value_or("").size()) : exchange.responseSize;
  const std::string mimeType = headerValue(exchange.responseHeader, "Content-Type");
  content["mimeType"] = mimeType.empty() ? "x-unknown" : mimeType;
  if (response) {
    const OrderedJson bodyContent = harContent(*response, true);
    for (const auto& [key, value] : bodyContent.items()) content[key] = value;
  }

  OrderedJson responseJson = OrderedJson::object();
  responseJson["status"] = exchange.status;
  responseJson["statusText"] = "";
  responseJson["httpVersion"] = exchange.proto;
  responseJson["cookies"] = OrderedJson::array();
  responseJson["headers"] = headerList(exchange.responseHeader);
  responseJson["content"] = std::move(content);
  responseJson["redirectURL"] = headerValue(exchange.responseHeader, "Location");
  responseJson["headersSize"] = -1;
  responseJson["bodySize"] = exchange.responseSize;

  const std::int64_t wait = exchange.ttfb >= 1 ? exchange.ttfb : exchange.duration;
  OrderedJson timings = OrderedJson::object();
  timings["send"] = 0;
  timings["wait"] = wait;
  timings["receive"] = exchange.duration > wait ? exchange.duration - wait : 0;

  OrderedJson entry = OrderedJson::object();
  entry["startedDateTime"] = exchange.start.toUtc().toIso8601();
  entry["time"] = exchange.duration;
  entry["request"] = std::move(requestJson);
  entry["response"] = std::move(responseJson);
  entry["cache"] = OrderedJson::object();
  entry["timings"] = std::move(timings);
  if (!exchange.connection.empty()) entry["connection"] = exchange.connection;

  OrderedJson log = OrderedJson::object();
  log["version"] = "1.2";
  log["creator"] = OrderedJson{{"name", "Vornix"}, {"version", appVersion}};
  log["entries"] = OrderedJson::array({std::move(entry)});
  OrderedJson document = OrderedJson::object();
  document["log"] = std::move(log);
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string mitmRequestTarget(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.authority().isEmpty()) return text;
  std::string target = url.path(QUrl::FullyEncoded).toStdString();
  if (target.empty()) target = "/";
  if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toStdString();
  return target;
}

std::string mitmRawRequest(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body) {
  return withHeadersAndBody(exchange.method + " " + mitmRequestTarget(exchange.url) + " " + exchange.proto,
                            exchange.requestHeader, body);
}

std::string mitmRawResponse(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body) {
  return withHeadersAndBody(exchange.proto + " " + std::to_string(exchange.status), exchange.responseHeader, body);
}

std::string mitmCurl(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& body) {
  std::optional<std::string> bytes;
  if (body && !body->data.empty()) bytes = bytesOf(*body);
  if (bytes && bytes->empty()) bytes.reset();
  std::vector<std::string> arguments;
  // A URL read as an option would change what curl does: it is named as the URL then.
  const bool optionLike = !exchange.url.empty() && exchange.url.front() == '-';
  arguments.push_back((optionLike ? "--url " : "") + shellQuoted(exchange.url));
  if (exchange.method == "HEAD") {
    arguments.push_back("--head");
  } else if (!(exchange.method == "POST" && bytes) && !(exchange.method == "GET" && !bytes)) {
    arguments.push_back("-X " + shellQuoted(exchange.method));
  }
  const std::string authority = authorityAsWritten(exchange.url);
  bool acceptsEncoding = false;
  for (const auto& [name, values] : exchange.requestHeader) {
    for (const std::string& value : values) {
      if (equalsIgnoringCase(name, "content-length")) continue;
      if (equalsIgnoringCase(name, "host") && value == authority) continue;
      if (equalsIgnoringCase(name, "content-encoding") && bytes && body->encoding.empty()) continue;
      if (equalsIgnoringCase(name, "accept-encoding")) acceptsEncoding = true;
      arguments.push_back("-H " + shellQuoted(name + ": " + value));
    }
  }
  if (acceptsEncoding) arguments.push_back("--compressed");
  std::string front;
  if (bytes) {
    if (const std::optional<std::string> text = printableText(*bytes, false)) {
      arguments.push_back("--data-raw " + shellQuoted(*text));
    } else {
      const QByteArray encoded = QByteArray::fromStdString(*bytes).toBase64();
      front = "printf '%s' '" + encoded.toStdString() + "' | base64 --decode | ";
      arguments.push_back("--data-binary @-");
    }
  }
  std::string command = front + "curl ";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) command += " \\\n  ";
    command += arguments[i];
  }
  return command;
}

std::string urlMatchPattern(const std::string& url) {
  const std::string base = url.substr(0, url.find_first_of("?#"));
  static const std::string_view kSpecial = ".*+?^${}()|[]\\";
  std::string out = "^";
  for (const char c : base) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + R"((\?|$))";
}

std::string rejectRuleLine(const std::string& url) { return quotedValue(urlMatchPattern(url)) + " reject"; }

std::string mapLocalRuleLine(const std::string& url, const std::string& contentType,
                             const std::optional<std::string>& fileName, std::int64_t status) {
  std::string line = quotedValue(urlMatchPattern(url));
  line += " data-type=" + quotedValue(fileName ? "file" : "text");
  line += " data=" + quotedValue(fileName.value_or(""));
  if (status > 200 && status <= 999) line += " status-code=" + quotedValue(std::to_string(status));
  if (!contentType.empty()) line += " header=" + quotedValue("Content-Type:" + contentType);
  return line;
}

std::string bodyFileNameFor(const std::string& url, const Set<std::string>& taken) {
  std::string segment;
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (parsed.isValid()) {
    const QStringList segments = parsed.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) segment = segments.last().toStdString();
  }
  std::string name;
  // Every byte of a multi-byte character is outside the allowed set, as each code unit is.
  const QString decoded = QString::fromStdString(segment);
  for (const QChar c : decoded) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                         u == '_' || u == '-';
    name += allowed ? static_cast<char>(u) : '_';
  }
  if (name.empty() || name.front() == '.') name = "response" + name;
  if (!taken.contains(name)) return name;
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int n = 2;; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + extension;
    if (!taken.contains(candidate)) return candidate;
  }
}

std::string mapLocalBodyBytes(const std::optional<models::MitmBody>& response) {
  if (!response || response->truncated || !response->encoding.empty()) return {};
  return bytesOf(*response).value_or("");
}

std::string mitmHarFileName(const models::MitmExchange& exchange) {
  const QString host = QUrl(QString::fromStdString(exchange.url)).host();
  return (host.isEmpty() ? std::string("Vornix") : host.toStdString()) + "-" + std::to_string(exchange.id) + ".har";
}

std::string withModuleRuleLine(const std::string& text, const std::string& section, const std::string& line) {
  return insertLineInModuleSection(text, section, line).value_or(text);
}

}  // namespace korvel::common
