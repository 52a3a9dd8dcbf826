#include "korvel_app/models/changelog.h"

#include <exception>

#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(ChangelogEntry)
KORVEL_RECORD_JSON_IMPL(ChangelogVersion)
KORVEL_RECORD_JSON_IMPL(Changelog)
KORVEL_RECORD_IMPL(ChangelogGroup)

Json ChangelogGroup::toJson() const { return records::recordToJson(*this); }

ChangelogGroup ChangelogGroup::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  auto type = json.find("type");
  if (type == json.end() || type->is_null() ||
      (type->is_string() && records::enumFromWire<ChangelogType>(type->get_ref<const std::string&>())))
    return records::recordFromJson<ChangelogGroup>(json);
  // A kind of change this version does not know is kept, but never shown.
  Json known = json;
  known["type"] = "unknown";
  return records::recordFromJson<ChangelogGroup>(known);
}

std::string_view changelogBlock(std::string_view notes) {
  auto begin = notes.find(kChangelogBeginMarker);
  if (begin == std::string_view::npos) return notes;
  std::string_view block = notes.substr(begin + kChangelogBeginMarker.size());
  auto end = block.find(kChangelogEndMarker);
  return end == std::string_view::npos ? block : block.substr(0, end);
}

std::vector<std::string> changelogBullets(std::optional<std::string_view> notes) {
  std::vector<std::string> bullets;
  if (!notes) return bullets;
  const std::string_view block = changelogBlock(*notes);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t pos = 0;
  while (pos <= block.size()) {
    // Lines end at line feeds and carriage returns, as "^" and "$" do in multi-line mode.
    std::size_t end = block.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '-') continue;
    ++i;
    if (i >= line.size() || !isBlank(line[i])) continue;
    std::string_view text = trimmed(line.substr(i));
    if (!text.empty()) bullets.emplace_back(text);
  }
  return bullets;
}

std::optional<ChangelogVersion> changelogFromReleaseNotes(std::optional<std::string_view> notes,
                                                          const std::function<void(std::string_view)>& warn) {
  if (!notes) return std::nullopt;
  auto marker = notes->find(kChangelogJsonMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kChangelogJsonMarker.size();
  auto close = notes->find("-->", start);
  if (close == std::string_view::npos) return std::nullopt;
  Changelog changelog;
  try {
    changelog = Changelog::fromJson(records::parseJson(notes->substr(start, close - start)));
  } catch (const std::exception& e) {
    std::string what = e.what();
    if (const auto* decode = dynamic_cast<const records::DecodeError*>(&e); decode && !decode->path().empty())
      what = decode->path() + ": " + what;
    if (warn) warn("changelog decode failed " + what);
    return std::nullopt;
  }
  if (changelog.schemaVersion != kChangelogSchemaVersion) {
    if (warn) warn("changelog schema " + std::to_string(changelog.schemaVersion) + " is not supported");
    return std::nullopt;
  }
  if (changelog.versions.empty()) return std::nullopt;
  return changelog.versions.front();
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ChangelogGroup)
