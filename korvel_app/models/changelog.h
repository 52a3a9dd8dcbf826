#pragma once

// The changelog that release notes may carry: a machine-readable one inside an HTML comment
// ("<!-- korvel:changelog:json ... -->") and a human-readable block between two marker
// comments whose bullet lines serve when the machine-readable one is missing or unreadable.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "platform/records/record.h"

namespace korvel::models {

inline constexpr std::string_view kChangelogBeginMarker = "<!-- korvel:changelog:begin -->";
inline constexpr std::string_view kChangelogEndMarker = "<!-- korvel:changelog:end -->";
inline constexpr std::string_view kChangelogJsonMarker = "<!-- korvel:changelog:json";

struct ChangelogEntry {
  std::string id;
  std::optional<std::string> scope;
  std::string text;
  KORVEL_JSON_RECORD(ChangelogEntry, id, scope, text)
  KORVEL_REQUIRED(id)
};

// A type outside the enumeration (or none) reads as `unknown`.
struct ChangelogGroup {
  ChangelogType type = ChangelogType::unknown;
  List<ChangelogEntry> entries;
  KORVEL_JSON_RECORD(ChangelogGroup, type, entries)

  // The two filters applied, in this order, before a group is shown.
  bool isKnown() const { return type != ChangelogType::unknown; }
  bool hasEntries() const { return !entries.empty(); }
};

struct ChangelogVersion {
  std::string version;
  std::string tag;
  std::string date;
  bool prerelease = false;
  List<ChangelogGroup> groups;
  KORVEL_JSON_RECORD(ChangelogVersion, version, tag, date, prerelease, groups)
  KORVEL_REQUIRED(version, tag)
};

struct Changelog {
  std::int64_t schemaVersion = 0;
  List<ChangelogVersion> versions;
  KORVEL_JSON_RECORD(Changelog, schemaVersion, versions)
};

// The only machine-readable schema the update dialog shows.
inline constexpr std::int64_t kChangelogSchemaVersion = 2;

// The human-readable block: after the begin marker up to the end marker (or the end of the
// text); the whole text when there is no begin marker.
std::string_view changelogBlock(std::string_view notes);

// The bullet lines of the block ("- text", indented or not), trimmed; empty ones dropped.
std::vector<std::string> changelogBullets(std::optional<std::string_view> notes);

// The first version of the machine-readable changelog of schema 2, or nothing. Never fails:
// an unreadable changelog or another schema is reported to `warn` ("changelog decode failed
// ..." / "changelog schema N is not supported") and gives nothing.
std::optional<ChangelogVersion> changelogFromReleaseNotes(std::optional<std::string_view> notes,
                                                          const std::function<void(std::string_view)>& warn);

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ChangelogGroup)
