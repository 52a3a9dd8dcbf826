#include "korvel_app/xboard/models/bootstrap_payload.h"

#include <QString>

#include "korvel_app/xboard/util/base64_text.h"
#include "panelkit/src/core/models/panel_json.h"
#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_IMPL(BootstrapEndpoint)
KORVEL_RECORD_IMPL(BootstrapPayload)

namespace {

std::string lowerText(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

List<BootstrapEndpoint> endpointsOf(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_array()) return {};
  std::vector<BootstrapEndpoint> out;
  out.reserve(it->size());
  for (const Json& element : *it) {
    try {
      out.push_back(BootstrapEndpoint::fromDynamic(element));
    } catch (const records::DecodeError& e) {
      throw e.within(key);
    }
  }
  return List<BootstrapEndpoint>(std::move(out));
}

Json endpointsJson(const List<BootstrapEndpoint>& endpoints) {
  Json out = Json::array();
  for (const auto& e : endpoints) out.push_back(e.toJson());
  return out;
}

}  // namespace

Json BootstrapEndpoint::toJson() const {
  Json json = Json::object();
  json["url"] = url;
  json["region"] = std::string(records::enumName(region));
  return json;
}

BootstrapEndpoint BootstrapEndpoint::fromDynamic(const Json& value) {
  if (value.is_string()) {
    panelkit::checkPanelTextBounds(value, "url");
    return {.url = value.get<std::string>()};
  }
  if (!value.is_object()) return {};
  const auto url = value.find("url");
  if (url == value.end() || !url->is_string()) throw records::DecodeError("expected text", "url");
  panelkit::checkPanelTextBounds(*url, "url");
  BootstrapEndpoint endpoint{.url = url->get<std::string>()};
  const auto region = value.find("region");
  if (region != value.end() && !region->is_null()) {
    if (!region->is_string()) throw records::DecodeError("expected text", "region");
    panelkit::checkPanelTextBounds(*region, "region");
    const std::string name = lowerText(region->get<std::string>());
    if (name == "overseas") endpoint.region = BootstrapRegion::overseas;
    else if (name == "cn") endpoint.region = BootstrapRegion::cn;
  }
  return endpoint;
}

Json BootstrapPayload::toJson() const {
  Json json = Json::object();
  json["api_endpoints"] = endpointsJson(apiEndpoints);
  json["subscription_endpoints"] = endpointsJson(subscriptionEndpoints);
  Json next = Json::array();
  for (const auto& url : nextBootstrapUrls) next.push_back(url);
  json["next_bootstrap_urls"] = std::move(next);
  return json;
}

BootstrapPayload BootstrapPayload::fromJson(const Json& json) {
  if (!json.is_object()) throw records::DecodeError("expected an object");
  BootstrapPayload payload{.apiEndpoints = endpointsOf(json, "api_endpoints"),
                           .subscriptionEndpoints = endpointsOf(json, "subscription_endpoints")};
  const auto next = json.find("next_bootstrap_urls");
  if (next != json.end() && !next->is_null()) {
    if (!next->is_array()) throw records::DecodeError("expected a list", "next_bootstrap_urls");
    std::vector<std::string> urls;
    for (const Json& url : *next) {
      if (!url.is_string()) throw records::DecodeError("expected text", "next_bootstrap_urls");
      panelkit::checkPanelTextBounds(url, "next_bootstrap_urls");
      urls.push_back(url.get<std::string>());
    }
    payload.nextBootstrapUrls = List<std::string>(std::move(urls));
  }
  return payload;
}

BootstrapPayload BootstrapPayload::normalized() const {
  const auto normalise = [](const List<BootstrapEndpoint>& endpoints) {
    std::vector<BootstrapEndpoint> out;
    for (const auto& e : endpoints) {
      std::string url = normalizeEndpointUrl(e.url);
      if (!url.empty()) out.push_back({.url = std::move(url), .region = e.region});
    }
    return List<BootstrapEndpoint>(std::move(out));
  };
  std::vector<std::string> next;
  for (const auto& url : nextBootstrapUrls) {
    std::string trimmed = trimmedUnicode(url);
    if (!trimmed.empty()) next.push_back(std::move(trimmed));
  }
  return {.apiEndpoints = normalise(apiEndpoints),
          .subscriptionEndpoints = normalise(subscriptionEndpoints),
          .nextBootstrapUrls = List<std::string>(std::move(next))};
}

bool BootstrapPayload::hasValidEndpoints() const {
  const auto anyUrl = [](const List<BootstrapEndpoint>& endpoints) {
    for (const auto& e : endpoints)
      if (!e.url.empty()) return true;
    return false;
  };
  return anyUrl(apiEndpoints) && anyUrl(subscriptionEndpoints);
}

std::string normalizeEndpointUrl(std::string_view url) {
  std::string out = trimmedUnicode(url);
  if (out.empty()) return out;
  const auto scheme = out.find("://");
  const std::size_t floor = scheme == std::string::npos ? 0 : scheme + 3;
  while (out.size() > floor && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace korvel::xboard
