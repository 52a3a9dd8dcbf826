#include "korvel_app/models/resources.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "korvel_app/models/digest.h"
#include "platform/records/json.h"

namespace korvel::models {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool startsWithWebScheme(std::string_view key) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
  };
  const std::string head = lower(key.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

// The path part of a URI reference, or nothing when the text is no valid reference (a "%"
// that starts no escape).
std::optional<std::string_view> uriPath(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return std::nullopt;
  std::string_view rest = text.substr(0, text.find_first_of("?#"));
  // scheme ":" when the text opens with one
  if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    std::size_t i = 1;
    while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) || rest[i] == '+' ||
                               rest[i] == '-' || rest[i] == '.'))
      ++i;
    if (i < rest.size() && rest[i] == ':') rest.remove_prefix(i + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  return rest;
}

std::string resourceExtension(std::string_view source) {
  std::string_view path = uriPath(source).value_or(source);
  std::string_view segment;
  while (!path.empty()) {
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!last.empty()) {
      segment = last;
      break;
    }
    path = path.substr(0, slash);
  }
  auto dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = segment.substr(dot);
  if (ext.size() < 2 || ext.size() > 9) return {};
  std::string out(".");
  for (char c : ext.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 0x7f) return {};
    out += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::string pathBelow(std::string_view directory, std::string_view relative) {
  std::string out(directory);
  if (!out.empty() && out.back() != '/') out += '/';
  out += relative;
  return out;
}

KORVEL_RECORD_JSON_IMPL(Script)
KORVEL_RECORD_JSON_IMPL(IconSetIcon)
KORVEL_RECORD_IMPL(IconSet)
KORVEL_RECORD_IMPL(MitmModule)
KORVEL_RECORD_IMPL(MitmModuleUpsert)
KORVEL_RECORD_IMPL(MitmModuleArgument)
KORVEL_RECORD_IMPL(MitmModuleSkip)
KORVEL_RECORD_IMPL(MitmModuleContent)
KORVEL_RECORD_IMPL(UpdatingMessage)
KORVEL_RECORD_IMPL(FileInfo)
KORVEL_RECORD_IMPL(Field)

std::string Script::updatingKey() const { return "script_" + std::to_string(id); }

std::string Script::filePath(std::string_view dataDirectory) const {
  return pathBelow(dataDirectory, "scripts/" + std::to_string(id) + ".js");
}

bool scriptLabelTaken(const List<Script>& scripts, std::string_view label, const std::optional<Script>& except) {
  return std::any_of(scripts.begin(), scripts.end(), [&](const Script& script) {
    return (!except || script.id != except->id) && script.label == label;
  });
}

std::string IconSet::coverIconUrl() const { return icons.empty() ? std::string() : icons.front().url; }

std::string_view stripExtension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string iconLabelOf(const IconSetIcon& icon) {
  std::string label(stripExtension(icon.name));
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

MitmModuleUpsert upsertMitmModule(const List<MitmModule>& modules, const MitmModule& module, bool first) {
  std::vector<MitmModule> list = modules.toVector();
  const auto same = std::find_if(list.begin(), list.end(), [&](const MitmModule& m) { return m.id == module.id; });
  if (same != list.end()) {
    *same = module;
    return {.modules = std::move(list), .written = {module}};
  }
  if (!first) {
    MitmModule appended = module;
    appended.order = static_cast<std::int64_t>(list.size());
    list.push_back(appended);
    return {.modules = std::move(list), .written = {appended}};
  }
  list.insert(list.begin(), module);
  std::vector<MitmModule> written;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto position = static_cast<std::int64_t>(i);
    // The new module has no row yet: it is written even when its order already fits.
    if (list[i].order == position && i != 0) continue;
    list[i].order = position;
    written.push_back(list[i]);
  }
  return {.modules = std::move(list), .written = std::move(written)};
}

List<std::string> MitmModuleContent::allEntries() const {
  std::vector<std::string> out;
  for (const List<std::string>* lines :
       {&insertedHostnames, &hostnames, &urlRewrites, &headerRewrites, &bodyRewrites, &mapLocals, &scripts})
    out.insert(out.end(), lines->begin(), lines->end());
  return out;
}

bool MitmModuleContent::isEmpty() const {
  return allEntries().empty() && rules.empty() && remoteUrls.empty() && skips.empty();
}

Map<std::string, std::string> MitmModule::inlineResources() const {
  if (url) return {};
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, file] : resources)
    if (!startsWithWebScheme(key)) out.emplace_back(key, file);
  return out;
}

std::string MitmModule::fileName() const { return std::to_string(id) + ".txt"; }

std::string MitmModule::filePath(std::string_view dataDirectory) const {
  return pathBelow(dataDirectory, "mitm/modules/" + fileName());
}

std::string mitmResourceFileName(std::string_view source, std::string_view bytes) {
  return sha256Hex(bytes) + resourceExtension(source);
}

}  // namespace korvel::models
