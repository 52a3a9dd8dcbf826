#pragma once

// How the panel library's records behave, on top of platform/records: a record lists its fields
// once (KORVEL_RECORD) and so compares, hashes and prints in that order; lists and maps are the
// immutable collections, so a field hands out a read-only view. This header adds what the panel
// does differently: times as Unix seconds, flags sent as 0/1 or booleans, snake_case keys, and
// the secrets a record may hold (masked in every text form).
//
//   // user_info.h                                  // user_info.cpp
//   struct UserInfo {                               KORVEL_RECORD_IMPL(UserInfo)
//     std::string email;                            Json UserInfo::toJson() const { return panelRecordToJson(*this); }
//     bool banned = false;                          UserInfo UserInfo::fromJson(const Json& json) {
//     std::optional<DateTime> createdAt;              const PanelJsonReader read(json);
//     KORVEL_RECORD(UserInfo, email, banned,          return {.email = read.required<std::string>("email"),
//                   createdAt)                                .banned = read.flag("banned"),
//     Json toJson() const;                                    .createdAt = read.time("created_at")};
//     static UserInfo fromJson(const Json& json);   }
//   };
//
// Reading and writing JSON is in panel_json.h, for .cpp files only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/records/record.h"

namespace korvel::panelkit {

// ---- times ----

// The local date-time of `seconds` since 1970-01-01 UTC.
DateTime dateTimeFromSeconds(std::int64_t seconds);
// Whole seconds since the epoch, rounded down.
std::int64_t secondsOf(const DateTime& time);

// ---- a URL whose last path segment is a secret ----

// The subscription address carries its token as the last segment of its path: the text form
// shows it through redactedUrl without that segment; JSON and `value` give it whole.
class TokenPathUrl {
 public:
  TokenPathUrl() = default;
  explicit TokenPathUrl(std::string url) : _url(std::move(url)) {}

  const std::string& value() const { return _url; }
  std::string toString() const;
  friend bool operator==(const TokenPathUrl&, const TokenPathUrl&) = default;
  std::size_t contentHash() const { return std::hash<std::string>{}(_url); }

 private:
  std::string _url;
};

}  // namespace korvel::panelkit
