// The line form of modules: the two passes, header lines, arguments and placeholders, the
// section table, hostname lines, the lines outside sections, the shared text helpers and the
// resolution of script and data files.

#include "korvel_app/common/mitm_module_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "korvel_app/common/mitm_module_text.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"

namespace korvel::common {

using models::MitmModuleArgument;
using models::MitmModuleArgumentType;
using models::MitmModuleContent;
using models::MitmModuleSkip;
using models::MitmModuleSkipReason;
using models::detail::isBlank;
using models::detail::lowerAscii;
using models::detail::trimmed;

Json loadPlainYaml(std::string_view text) {
  models::YamlReadLimits limits;
  limits.mergedKeysLast = true;
  return models::readYaml(text, limits);
}

std::optional<Json> detectStructuredModule(std::string_view text) {
  for (const std::string_view line : detail::moduleLinesOf(text))
    if (detail::sectionNameOf(trimmed(line))) return std::nullopt;
  Json document;
  try {
    document = loadPlainYaml(text);
  } catch (const models::YamlError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  for (const char* key : {"http", "script-providers", "cron", "rules", "tiles"})
    if (document.contains(key)) return document;
  return std::nullopt;
}

models::MitmModuleContent parseMitmModule(const std::string& text, const StringMap& values,
                                          const StringMap& resources) {
  detail::ModuleParser parser(resources, values);
  if (std::optional<Json> map = detectStructuredModule(text)) return parser.parseStructured(*map, text);
  return parser.parse(text);
}

namespace detail {

std::vector<std::string_view> moduleLinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 48 + 1);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin;
  while (true) {
    // Line feeds end almost every line; a carriage return is looked for within the line only.
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    const char* stop = feed ? feed : end;
    const auto* ret = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(stop - start)));
    if (ret) {
      lines.emplace_back(start, static_cast<std::size_t>(ret - start));
      start = ret + 1 < end && ret[1] == '\n' ? ret + 2 : ret + 1;
      continue;
    }
    lines.emplace_back(start, static_cast<std::size_t>(stop - start));
    if (!feed) break;
    start = feed + 1;
  }
  return lines;
}

std::optional<std::string_view> sectionNameOf(std::string_view line) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view name = line.substr(1, line.size() - 2);
  if (name.find(']') != std::string_view::npos) return std::nullopt;
  return name;
}

std::optional<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    std::string buffer;
    char open = 0;
    while (i < n) {
      const char c = text[i];
      if (!open) {
        if (c == ' ' || c == '\t') break;
        if (c == '"' || (c == '\'' && (i == start || text[i - 1] == '='))) {
          open = c;
          ++i;
          continue;
        }
        buffer += c;
        ++i;
        continue;
      }
      if (open == '"' && c == '\\' && i + 1 < n && text[i + 1] == '"') {
        buffer += '"';
        i += 2;
        continue;
      }
      if (c == open) {
        open = 0;
        ++i;
        continue;
      }
      buffer += c;
      ++i;
    }
    if (open) return std::nullopt;
    tokens.push_back(Token{std::move(buffer), i});
  }
  return tokens;
}

std::vector<std::string_view> splitTopLevelViews(std::string_view text, bool nested) {
  static constexpr auto kMarks = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view("\"(),")) table[c] = true;
    return table;
  }();
  std::vector<std::string_view> pieces;
  bool inQuotes = false;
  long depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (i < text.size() && !kMarks[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (inQuotes) {
      continue;
    } else if (nested && c == '(') {
      ++depth;
    } else if (nested && c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      pieces.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(trimmed(text.substr(start)));
  return pieces;
}

std::vector<std::string> splitTopLevel(std::string_view text, bool nested) {
  const std::vector<std::string_view> views = splitTopLevelViews(text, nested);
  return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> splitArgumentList(std::string_view text) {
  std::vector<std::string> pieces = splitTopLevel(text, false);
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  return pieces;
}

const std::string* paramOf(const Params& params, std::string_view key) {
  for (const auto& [k, v] : params)
    if (k == key) return &v;
  return nullptr;
}

void setParam(Params& params, std::string key, std::string value) {
  for (auto& [k, v] : params) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  params.emplace_back(std::move(key), std::move(value));
}

Settings viewsOf(const Params& params) { return Settings(params.begin(), params.end()); }

std::optional<Params> parseParams(std::string_view text) {
  Params params;
  params.reserve(8);
  const auto take = [&](std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    std::string_view value = trimmed(piece.substr(eq + 1));
    std::string key = lowerAscii(trimmed(piece.substr(0, eq)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      setParam(params, std::move(key), replaceAll(value.substr(1, value.size() - 2), "\\\"", "\""));
    else
      setParam(params, std::move(key), std::string(value));
  };
  // Only these characters change the state; runs of others are passed over at once.
  static constexpr auto kMarks = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view("\\\"[](){},")) table[c] = true;
    return table;
  }();
  bool inQuotes = false;
  bool inBrackets = false;
  long depth = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && !kMarks[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= n) break;
    const char c = text[i];
    if (inQuotes) {
      if (c == '\\' && i + 1 < n && text[i + 1] == '"') {
        i += 2;
        continue;
      }
      if (c == '"') inQuotes = false;
      ++i;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '"') {
      inQuotes = true;
    } else if (inBrackets) {
      if (c == ']') inBrackets = false;
    } else if (c == '[') {
      inBrackets = true;
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      take(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  if (inQuotes) return std::nullopt;
  take(text.substr(std::min(start, n)));
  return params;
}

std::string unquote(std::string_view text) {
  if (text.size() < 2) return std::string(text);
  if ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\''))
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string quote(std::string_view text) { return "\"" + replaceAll(text, "\"", "\\\"") + "\""; }

std::string quoteIfNeeded(std::string_view text) {
  const bool plain =
      !text.empty() && std::none_of(text.begin(), text.end(), [](char c) { return isBlank(c) || c == '"'; });
  return plain ? std::string(text) : quote(text);
}

std::optional<CronPrefix> parseCronPrefix(std::string_view text) {
  // The runs of non-blank characters, with where each starts.
  std::vector<std::pair<std::size_t, std::string_view>> parts;
  for (std::size_t i = 0; i < text.size();) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    parts.emplace_back(start, text.substr(start, i - start));
  }
  const auto isField = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '?' ||
             c == '/' || c == ',' || c == '-' || c == '#';
    });
  };
  // The expression must start the text: the rest is cut where the fields' match ends.
  if (parts.empty() || parts.front().first != 0) return std::nullopt;
  for (const std::size_t n : {std::size_t{5}, std::size_t{6}}) {
    if (parts.size() <= n) continue;
    if (!std::all_of(parts.begin(), parts.begin() + static_cast<long>(n),
                     [&](const auto& p) { return isField(p.second); }))
      continue;
    const std::string_view next = parts[n].second;
    if (next.find("://") == std::string_view::npos && next.find(".js") == std::string_view::npos) continue;
    std::string expression;
    for (std::size_t k = 0; k < n; ++k) {
      if (k) expression += ' ';
      expression += parts[k].second;
    }
    return CronPrefix{std::move(expression), std::string(text.substr(parts[n].first))};
  }
  return std::nullopt;
}

std::string entryText(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// ---- the parser ----

ModuleParser::ModuleParser(StringMap resources, StringMap values)
    : _values(std::move(values)), _resources(std::move(resources)) {}

void ModuleParser::skip(std::string section, std::string entry, MitmModuleSkipReason reason) {
  _skips.push_back(MitmModuleSkip{.section = std::move(section), .entry = std::move(entry), .reason = reason});
}

void ModuleParser::addScriptLine(std::string_view kind, const std::string& text) {
  if (isScriptKind(kind) || kind.find('{') != std::string_view::npos) _scriptLines.push_back(text);
}

const std::string* ModuleParser::resolveResource(const std::string& section, std::string_view entry,
                                                 const std::string& target) {
  const bool remote = isRemoteTarget(target);
  if (remote && _remoteUrlSet.insert(target).second) _remoteUrls.push_back(target);
  if (const std::string* file = _resources.find(target)) return file;
  skip(section, std::string(entry), remote ? MitmModuleSkipReason::notDownloaded : MitmModuleSkipReason::relativeData);
  return nullptr;
}

std::string ModuleParser::argumentValue(const MitmModuleArgument& argument) const {
  if (const std::string* value = _values.find(argument.name)) return *value;
  return argument.defaultValue;
}

std::string ModuleParser::substituteArguments(std::string_view line) const {
  std::string out(line);
  if (out.find('{') == std::string::npos) return out;
  // A placeholder without a name would be "{}", which JSON in a line holds.
  for (const auto& argument : _headerArguments)
    if (!argument.name.empty()) out = replaceAll(out, "{{{" + argument.name + "}}}", argumentValue(argument));
  for (const auto& argument : _sectionArguments) {
    if (argument.name.empty()) continue;
    const std::string value = argumentValue(argument);
    out = replaceAll(out, "${" + argument.name + "}", value);
    out = replaceAll(out, "{" + argument.name + "}", value);
  }
  return out;
}

void ModuleParser::_readHeaders(const std::vector<std::string_view>& lines) {
  bool inArguments = false;
  for (const std::string_view raw : lines) {
    const std::string_view line = trimmed(raw);
    if (const auto name = sectionNameOf(line)) {
      inArguments = lowerAscii(trimmed(*name)) == "argument";
      continue;
    }
    if (line.starts_with("#!")) {
      _readHeaderLine(line.substr(2));
      continue;
    }
    if (inArguments && !line.empty() && !isCommentLine(line))
      if (auto argument = _parseArgumentLine(line)) _sectionArguments.push_back(std::move(*argument));
  }
  const std::string* declared = nullptr;
  for (const auto& [key, value] : _header)
    if (key == "arguments") declared = &value;
  if (!declared) return;
  for (const std::string& piece : splitArgumentList(*declared)) {
    const std::size_t colon = piece.find(':');
    std::string name(trimmed(std::string_view(piece).substr(0, colon)));
    if (name.empty()) continue;
    std::string value =
        colon == std::string::npos ? std::string() : unquote(trimmed(std::string_view(piece).substr(colon + 1)));
    const bool toggle = value == "true" || value == "false";
    _headerArguments.push_back(
        MitmModuleArgument{.name = std::move(name),
                           .defaultValue = std::move(value),
                           .type = toggle ? MitmModuleArgumentType::toggle : MitmModuleArgumentType::input});
  }
}

void ModuleParser::_readHeaderLine(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  std::string key = lowerAscii(trimmed(text.substr(0, eq)));
  std::string value(trimmed(text.substr(eq + 1)));
  if (key == "input") {
    _sectionArguments.push_back(MitmModuleArgument{.name = std::move(value)});
    return;
  }
  if (key == "select") {
    std::vector<std::string> pieces = splitArgumentList(value);
    if (pieces.size() < 2) return;
    for (auto& piece : pieces) piece = unquote(piece);
    _sectionArguments.push_back(
        MitmModuleArgument{.name = pieces[0],
                           .defaultValue = pieces[1],
                           .type = MitmModuleArgumentType::select,
                           .options = std::vector<std::string>(pieces.begin() + 1, pieces.end())});
    return;
  }
  for (const auto& entry : _header)
    if (entry.first == key) return;
  _header.emplace_back(std::move(key), std::move(value));
}

std::optional<MitmModuleArgument> ModuleParser::_parseArgumentLine(std::string_view text) const {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  std::string name(trimmed(text.substr(0, eq)));
  const std::vector<std::string> parts = splitArgumentList(text.substr(eq + 1));
  if (name.empty() || parts.empty()) return std::nullopt;
  MitmModuleArgument argument{.name = std::move(name)};
  const std::string kind = lowerAscii(parts[0]);
  argument.type = kind == "select"   ? MitmModuleArgumentType::select
                  : kind == "switch" ? MitmModuleArgumentType::toggle
                                     : MitmModuleArgumentType::input;
  std::vector<std::string> options;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::optional<std::string_view> property;
    std::string_view value;
    for (const std::string_view name : {std::string_view("tag"), std::string_view("desc"), std::string_view("type")}) {
      if (!part.starts_with(name)) continue;
      std::size_t at = name.size();
      while (at < part.size() && isBlank(part[at])) ++at;
      if (at >= part.size() || part[at] != '=') continue;
      property = name;
      value = trimmed(std::string_view(part).substr(at + 1));
      break;
    }
    if (!property) {
      options.push_back(unquote(part));
    } else if (*property == "tag") {
      argument.title = unquote(value);
    } else if (*property == "desc") {
      argument.description = unquote(value);
    } else {
      argument.numeric = lowerAscii(value) == "number";
    }
  }
  if (argument.type == MitmModuleArgumentType::toggle) {
    const auto flag =
        std::find_if(options.begin(), options.end(), [](const std::string& o) { return o == "true" || o == "false"; });
    argument.defaultValue = flag == options.end() ? "false" : *flag;
  } else {
    argument.defaultValue = options.empty() ? std::string() : options.front();
  }
  if (argument.type == MitmModuleArgumentType::select) argument.options = std::move(options);
  if (argument.title && argument.title->empty()) argument.title.reset();
  if (argument.description && argument.description->empty()) argument.description.reset();
  return argument;
}

MitmModuleContent ModuleParser::parse(std::string_view text) {
  const std::vector<std::string_view> lines = moduleLinesOf(text);
  _readHeaders(lines);
  std::optional<std::string> section;
  SectionKind kind = SectionKind::other;
  for (const std::string_view raw : lines) {
    const std::string_view line = trimmed(raw);
    if (const auto name = sectionNameOf(line)) {
      section = std::string(trimmed(*name));
      kind = sectionKindOf(*section);
      continue;
    }
    if (line.empty() || isCommentLine(line)) continue;
    if (!section) {
      _parseLooseLine(std::string(line));
      continue;
    }
    const bool placeholders = line.find('{') != std::string_view::npos;
    std::optional<ScriptDeclaration> written;
    if (kind == SectionKind::script) {
      written = parseScriptLine(line);
      if (placeholders || (written && isScriptKind(written->kind))) _scriptLines.emplace_back(line);
    }
    if (!placeholders) {
      _dispatchSectionLine(kind, *section, line, line, &written);
      continue;
    }
    const std::string substituted = substituteArguments(line);
    const std::string_view entry = trimmed(substituted);
    if (entry.empty() || isCommentLine(entry)) continue;
    _dispatchSectionLine(kind, *section, entry, line, &written);
  }
  return _toContent();
}

ModuleParser::SectionKind ModuleParser::sectionKindOf(std::string_view name) {
  const std::string lower = lowerAscii(name);
  if (lower == "argument") return SectionKind::argument;
  if (lower == "rule") return SectionKind::rule;
  if (lower == "url rewrite") return SectionKind::urlRewrite;
  if (lower == "header rewrite") return SectionKind::headerRewrite;
  if (lower == "body rewrite") return SectionKind::bodyRewrite;
  if (lower == "map local") return SectionKind::mapLocal;
  if (lower == "rewrite") return SectionKind::rewrite;
  if (lower == "mitm") return SectionKind::mitm;
  if (lower == "script") return SectionKind::script;
  if (lower == "rewrite_local" || lower == "filter_local" || lower == "task_local") return SectionKind::loose;
  return SectionKind::other;
}

void ModuleParser::_dispatchSectionLine(SectionKind kind, const std::string& section, std::string_view text,
                                        std::string_view lineAsWritten,
                                        const std::optional<ScriptDeclaration>* written) {
  switch (kind) {
    case SectionKind::argument:
      return;
    case SectionKind::rule:
      return addRuleLine(section, text);
    case SectionKind::urlRewrite:
      return _urlRewrites.emplace_back(text), void();
    case SectionKind::headerRewrite:
      return _headerRewrites.emplace_back(text), void();
    case SectionKind::bodyRewrite:
      if (isJqBodyRewrite(text)) return skip(section, std::string(text), MitmModuleSkipReason::jq);
      return _bodyRewrites.emplace_back(text), void();
    case SectionKind::mapLocal:
      return addMapLocalLine(section, std::string(text));
    case SectionKind::rewrite:
      return addRewriteLine(section, std::string(text));
    case SectionKind::mitm:
      return _addHostnameLine(section, std::string(text));
    case SectionKind::script:
      return addScriptSectionLine(section, text, lineAsWritten, written);
    case SectionKind::loose:
      if (!_parseLooseLine(std::string(text))) skip(section, std::string(text), MitmModuleSkipReason::unreadable);
      return;
    case SectionKind::other:
      return skip(section, std::string(text), MitmModuleSkipReason::section);
  }
}

void ModuleParser::_addHostnameLine(const std::string& section, const std::string& text) {
  const std::size_t eq = text.find('=');
  const std::string key =
      eq == std::string::npos ? std::string() : lowerAscii(trimmed(std::string_view(text).substr(0, eq)));
  if (key != "hostname") return skip(section, text, MitmModuleSkipReason::setting);
  std::string_view value = trimmed(std::string_view(text).substr(eq + 1));
  std::vector<std::string>* target = &_hostnames;
  if (value.starts_with("%INSERT%")) {
    value.remove_prefix(8);
    target = &_insertedHostnames;
  } else if (value.starts_with("%APPEND%")) {
    value.remove_prefix(8);
  }
  for (const std::string_view piece : models::detail::splitAt(value, ','))
    if (const std::string_view host = trimmed(piece); !host.empty()) target->emplace_back(host);
}

bool ModuleParser::_parseLooseLine(const std::string& text) {
  const std::string lower = lowerAscii(text);
  if (isHostnameSetting(lower)) {
    _addHostnameLine("mitm", text);
    return true;
  }
  if (isQxFilterLine(lower)) {
    addQxFilter(text);
    return true;
  }
  if (!lower.starts_with("event-") && !parseCronPrefix(text)) {
    if (!isQxRewriteLine(text)) return false;
    addQxRewrite(text);
    return true;
  }
  addQxTask(text);
  return true;
}

MitmModuleContent ModuleParser::_toContent() {
  const auto headerValue = [&](std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : _header) {
      if (k != key) continue;
      std::string value(trimmed(replaceAll(v, "\\n", "\n")));
      if (value.empty()) return std::nullopt;
      return value;
    }
    return std::nullopt;
  };
  std::vector<MitmModuleArgument> arguments = std::move(_headerArguments);
  arguments.insert(arguments.end(), std::make_move_iterator(_sectionArguments.begin()),
                   std::make_move_iterator(_sectionArguments.end()));
  arguments.insert(arguments.end(), std::make_move_iterator(_structuredArguments.begin()),
                   std::make_move_iterator(_structuredArguments.end()));
  return MitmModuleContent{.name = headerValue("name"),
                           .description = headerValue("desc"),
                           .system = headerValue("system"),
                           .argumentsDescription = headerValue("arguments-desc"),
                           .arguments = std::move(arguments),
                           .insertedHostnames = std::move(_insertedHostnames),
                           .hostnames = std::move(_hostnames),
                           .urlRewrites = std::move(_urlRewrites),
                           .headerRewrites = std::move(_headerRewrites),
                           .bodyRewrites = std::move(_bodyRewrites),
                           .mapLocals = std::move(_mapLocals),
                           .scripts = std::move(_scripts),
                           .scriptLines = std::move(_scriptLines),
                           .rules = std::move(_rules),
                           .remoteUrls = std::move(_remoteUrls),
                           .skips = std::move(_skips)};
}

}  // namespace detail
}  // namespace korvel::common
