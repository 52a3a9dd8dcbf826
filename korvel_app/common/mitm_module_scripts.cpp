// Module scripts: "script" section lines in the Surge and the Loon form, Quantumult X task
// lines, and the writing of the core's script lines.

#include <QByteArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/common/mitm_module_text.h"
#include "korvel_app/models/text_util.h"

namespace korvel::common::detail {

using models::MitmModuleArgumentType;
using models::MitmModuleSkipReason;
using models::detail::isBlank;
using models::detail::lowerAscii;
using models::detail::trimmed;

namespace {

bool isLoonScriptWord(std::string_view word) {
  return isScriptKind(word) || word == "dns" || word == "rule" || word == "network-changed";
}

// "^[^\s"=]+(?:\s+[^\s"=]+)+(?=\s+[\w-]+\s*=)": an unquoted cron expression of two or more
// fields followed by a setting; the length of the expression.
std::optional<std::size_t> unquotedCronLength(std::string_view text) {
  const auto isField = [](char c) { return !isBlank(c) && c != '"' && c != '='; };
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = at;
    while (at < text.size() && isField(text[at])) ++at;
    if (at == start) break;
    ends.push_back(at);
    const std::size_t next = skipBlanks(text, at);
    if (next == at) break;
    at = next;
  }
  const auto settingFollows = [&](std::size_t end) {
    std::size_t i = skipBlanks(text, end);
    if (i == end) return false;
    const std::size_t key = i;
    while (i < text.size() && (isWordChar(text[i]) || text[i] == '-')) ++i;
    if (i == key) return false;
    i = skipBlanks(text, i);
    return i < text.size() && text[i] == '=';
  };
  for (std::size_t n = ends.size(); n >= 2; --n)
    if (settingFollows(ends[n - 1])) return ends[n - 1];
  return std::nullopt;
}

// A value of a script line, quoted when the core would read it apart.
void appendScriptValue(std::string& out, std::string_view value) {
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view(" \t\n\r\f\v,\"=[](){}")) table[c] = true;
    return table;
  }();
  const bool plain =
      std::none_of(value.begin(), value.end(), [](char c) { return kSpecial[static_cast<unsigned char>(c)]; });
  if (plain) {
    out += value;
    return;
  }
  out += '"';
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t quoteAt = std::min(value.find('"', at), value.size());
    out.append(value.substr(at, quoteAt - at));
    if (quoteAt == value.size()) break;
    out += "\\\"";
    at = quoteAt + 1;
  }
  out += '"';
}

// The last segment of the path of a script's address.
std::string lastPathSegment(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    const std::size_t path = url.find('/');
    url = path == std::string_view::npos ? std::string_view() : url.substr(path);
  }
  const std::size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Json numberOf(std::string_view text) {
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::int64_t whole = 0;
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (error == std::errc() && end == digits.data() + digits.size()) return whole;
  }
  return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace

std::optional<ScriptDeclaration> parseScriptLine(std::string_view text) {
  const std::size_t eq = text.find('=');
  std::optional<Params> settings;
  if (eq != std::string_view::npos && eq > 0) settings = parseParams(text.substr(eq + 1));
  const std::size_t blank = std::find_if(text.begin(), text.end(), isBlank) - text.begin();
  const std::string word = blank < text.size() ? lowerAscii(text.substr(0, blank)) : std::string();
  if ((!settings || !paramOf(*settings, "type")) && isLoonScriptWord(word)) {
    std::string_view rest = trimmed(text.substr(blank));
    std::optional<std::string> argument;
    std::optional<std::pair<std::string, std::size_t>> token;
    if (word == "cron")
      if (const auto length = unquotedCronLength(rest)) token.emplace(std::string(rest.substr(0, *length)), *length);
    if (!token)
      if (const auto tokens = tokenize(rest); tokens && !tokens->empty())
        token.emplace(tokens->front().text, tokens->front().end);
    if (token && (word.starts_with("http-") || token->first.find('=') == std::string::npos)) {
      argument = token->first;
      rest = rest.substr(token->second);
    }
    if (word.starts_with("http-") && !token) return std::nullopt;
    std::optional<Params> params = parseParams(rest);
    if (!params) return std::nullopt;
    const std::string* tag = paramOf(*params, "tag");
    ScriptDeclaration declaration{tag ? *tag : std::string(), std::move(*params), word};
    if (argument) {
      if (word == "http-request" || word == "http-response")
        setParam(declaration.settings, "pattern", *argument);
      else if (word == "cron")
        setParam(declaration.settings, "cronexp", *argument);
      else if (word == "event")
        setParam(declaration.settings, "event-name", *argument);
    }
    if (word == "network-changed") {
      setParam(declaration.settings, "event-name", "network-changed");
      declaration.kind = "event";
    } else if (word != "http-request" && word != "http-response" && word != "cron" && word != "event" &&
               declaration.name.empty() && argument) {
      declaration.name = *argument;
    }
    return declaration;
  }
  if (!settings) return std::nullopt;
  const std::string* type = paramOf(*settings, "type");
  std::string kind = type ? lowerAscii(*type) : "generic";
  return ScriptDeclaration{std::string(trimmed(text.substr(0, eq))), std::move(*settings), std::move(kind)};
}

void ModuleParser::addScriptSectionLine(const std::string& section, std::string_view text,
                                        std::string_view lineAsWritten,
                                        const std::optional<ScriptDeclaration>* written) {
  if (isConditionalLine(text) || isLoonScriptCall(text))
    return skip(section, std::string(text), MitmModuleSkipReason::conditional);
  std::optional<ScriptDeclaration> ownWritten;
  if (!written) {
    ownWritten = parseScriptLine(lineAsWritten);
    written = &ownWritten;
  }
  // Without placeholders the text is the line as written: its declaration is read once.
  const bool asWritten = text.data() == lineAsWritten.data() && text.size() == lineAsWritten.size();
  std::optional<ScriptDeclaration> substituted;
  if (!asWritten) substituted = parseScriptLine(text);
  const std::optional<ScriptDeclaration>& declaration = asWritten ? *written : substituted;
  if (!declaration) return skip(section, std::string(text), MitmModuleSkipReason::unreadable);
  const Params& settings = declaration->settings;
  if (!isScriptKind(declaration->kind)) return skip(section, std::string(text), MitmModuleSkipReason::scriptType);
  if (declaration->kind == "event") {
    const std::string* event = paramOf(settings, "event-name");
    if (!event || (*event != "network-changed" && *event != "engine-started" && *event != "profile-reloaded"))
      return skip(section, std::string(text), MitmModuleSkipReason::event);
  }
  if (const std::string* enable = paramOf(settings, "enable"); enable && lowerAscii(*enable) == "false")
    return skip(section, std::string(text), MitmModuleSkipReason::disabled);
  Settings options;
  options.reserve(6);
  for (const char* key : {"requires-body", "binary-body-mode", "max-size", "timeout", "full-header-mode"})
    if (const std::string* value = paramOf(settings, key)) options.emplace_back(key, *value);
  std::string argumentJsonText;
  if (const auto json = argumentJson(*written ? paramOf((*written)->settings, "argument") : nullptr)) {
    argumentJsonText = json->dump();
    options.emplace_back("argument-json", argumentJsonText);
  } else if (const std::string* argument = paramOf(settings, "argument")) {
    options.emplace_back("argument", *argument);
  }
  Settings head = {{"type", declaration->kind}};
  for (const char* key : {"pattern", "cronexp", "event-name"})
    if (const std::string* value = paramOf(settings, key)) head.emplace_back(key, *value);
  const std::string* path = paramOf(settings, "script-path");
  addScript(section, text, declaration->name, path ? *path : std::string(), head, options);
}

std::optional<Json> ModuleParser::argumentJson(const std::string* text) const {
  if (!text) return std::nullopt;
  const std::string_view list = trimmed(*text);
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return std::nullopt;
  Json out = Json::object();
  for (const std::string_view raw : models::detail::splitAt(list.substr(1, list.size() - 2), ',')) {
    const std::string_view piece = trimmed(raw);
    if (piece.size() < 3 || piece.front() != '{' || piece.back() != '}') return std::nullopt;
    const std::string_view name = piece.substr(1, piece.size() - 2);
    if (name.find_first_of("{}") != std::string_view::npos) return std::nullopt;
    const auto argument = std::find_if(_sectionArguments.begin(), _sectionArguments.end(),
                                       [&](const models::MitmModuleArgument& a) { return a.name == name; });
    Json value;
    if (argument != _sectionArguments.end()) {
      const std::string given = argumentValue(*argument);
      if (argument->type == MitmModuleArgumentType::toggle)
        value = given == "true";
      else if (argument->numeric && readsAsNumber(trimmed(given)))
        value = numberOf(trimmed(given));
      else
        value = given;
    }
    out[std::string(name)] = std::move(value);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

void ModuleParser::addScript(const std::string& section, std::string_view entry, std::string name,
                             const std::string& url, const Settings& head, const Settings& options) {
  const std::string* file = resolveResource(section, entry, url);
  if (!file) return;
  std::replace(name.begin(), name.end(), '=', ' ');
  std::replace(name.begin(), name.end(), ',', ' ');
  const std::string_view kept = trimmed(name);
  if (kept.size() != name.size()) name = std::string(kept);
  if (name.empty()) name = lastPathSegment(url);
  // The head, the file, then the options; an option of a key already set takes its place.
  std::vector<std::pair<std::string_view, std::string_view>> settings;
  settings.reserve(head.size() + options.size() + 1);
  const auto put = [&](std::string_view key, std::string_view value) {
    for (auto& setting : settings) {
      if (setting.first == key) {
        setting.second = value;
        return;
      }
    }
    settings.emplace_back(key, value);
  };
  for (const auto& [key, value] : head) put(key, value);
  put("script-path", *file);
  for (const auto& [key, value] : options) put(key, value);
  std::string line = std::move(name);
  std::size_t size = line.size() + 3;
  for (const auto& [key, value] : settings) size += key.size() + value.size() + 4;
  line.reserve(size);
  line += " = ";
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (i) line += ',';
    line += settings[i].first;
    line += '=';
    appendScriptValue(line, settings[i].second);
  }
  _scripts.push_back(std::move(line));
}

void ModuleParser::addQxTask(const std::string& text) {
  const std::string section = "task_local";
  const std::string lower = lowerAscii(text);
  const std::optional<CronPrefix> cron = parseCronPrefix(text);
  const bool network = lower.starts_with("event-network");
  std::string rest;
  if (network) {
    rest = std::string(trimmed(std::string_view(text).substr(13)));
  } else if (!cron) {
    return skip(section, text,
                lower.starts_with("event-") ? MitmModuleSkipReason::scriptType : MitmModuleSkipReason::unreadable);
  } else {
    rest = cron->rest;
  }
  const bool timed = cron && !network;
  addScriptLine(timed ? "cron" : "event", text);
  const std::size_t comma = rest.find(',');
  Params settings;
  if (comma != std::string::npos)
    if (auto params = parseParams(std::string_view(rest).substr(comma + 1))) settings = std::move(*params);
  if (const std::string* enabled = paramOf(settings, "enabled"); enabled && lowerAscii(*enabled) == "false")
    return skip(section, text, MitmModuleSkipReason::disabled);
  const Settings head = timed ? Settings{{"type", "cron"}, {"cronexp", cron->expression}}
                              : Settings{{"type", "event"}, {"event-name", "network-changed"}};
  const std::string* tag = paramOf(settings, "tag");
  addScript(section, text, tag ? *tag : std::string(), std::string(trimmed(std::string_view(rest).substr(0, comma))),
            head, {{"timeout", "120"}});
}

}  // namespace korvel::common::detail
