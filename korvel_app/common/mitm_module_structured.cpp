// Stash overrides: the YAML form of modules, read from its map into the same content as the
// line form, with "${args.name}" references to its own arguments.

#include <QByteArray>
#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/common/mitm_module_text.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"

namespace korvel::common::detail {

using models::MitmModuleArgument;
using models::MitmModuleArgumentType;
using models::MitmModuleSkipReason;
using models::detail::lowerAscii;
using models::detail::trimmed;

namespace {

// A value's text form: nothing is the empty text.
std::string textFormOf(const Json& value) { return value.is_null() ? std::string() : models::plainText(value); }

const Json* memberOf(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

bool isIgnoredTopKey(std::string_view key) {
  for (std::string_view ignored : {"icon", "category", "author", "homepage", "openUrl", "manual", "date", "version",
                                   "arguments-version", "name", "desc", "arguments", "script-providers"})
    if (key == ignored) return true;
  return false;
}

// Patterns of the YAML rewrite entries; "\z" is the end of the text even before a final line feed.
const QRegularExpression& headerRewritePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\S+)\\s+(request|response)-(add|del|replace|replace-regex)\\s+(.+)\\z"));
  return pattern;
}

const QRegularExpression& bodyRewritePattern() {
  static const QRegularExpression pattern(QStringLiteral("^(\\S+)\\s+(request|response)-(\\S+)\\s+(.+)\\z"));
  return pattern;
}

std::string groupOf(const QRegularExpressionMatch& match, int group) { return match.captured(group).toStdString(); }

}  // namespace

std::string ModuleParser::_substituteStashArgs(const Json& value) const {
  const std::string text = textFormOf(value);
  constexpr std::string_view kOpen = "${args.";
  if (text.find(kOpen) == std::string::npos) return text;
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
    // "(\$?)\$\{args\.(\w+)(\|json)?\}"
    std::size_t end = at + kOpen.size();
    const std::size_t nameStart = end;
    while (end < text.size() && isWordChar(text[end])) ++end;
    if (end == nameStart) continue;
    const std::string name = text.substr(nameStart, end - nameStart);
    const bool json = std::string_view(text).substr(end).starts_with("|json");
    if (json) end += 5;
    if (end >= text.size() || text[end] != '}') continue;
    ++end;
    const bool doubled = at > copied && text[at - 1] == '$';
    const std::size_t matchStart = doubled ? at - 1 : at;
    out.append(text, copied, matchStart - copied);
    const auto argument = std::find_if(_structuredArguments.begin(), _structuredArguments.end(),
                                       [&](const MitmModuleArgument& a) { return a.name == name; });
    if (doubled || argument == _structuredArguments.end()) {
      out.append(text, at, end - at);
    } else {
      const std::string given = argumentValue(*argument);
      if (!json)
        out += given;
      else if (argument->type == MitmModuleArgumentType::toggle)
        out += given == "true" ? "true" : "false";
      else if (argument->numeric && readsAsNumber(trimmed(given)))
        out += given;
      else
        out += Json(given).dump();
    }
    copied = end;
    at = end - 1;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

void ModuleParser::_readStructuredArguments(const Json& value) {
  if (!value.is_object()) return;
  for (const auto& [name, settings] : value.items()) {
    if (!settings.is_object()) continue;
    MitmModuleArgument argument{.name = name};
    const Json* type = memberOf(settings, "type");
    const std::string typeText = type && type->is_string() ? type->get<std::string>() : std::string();
    argument.type = typeText == "select"   ? MitmModuleArgumentType::select
                    : typeText == "switch" ? MitmModuleArgumentType::toggle
                                           : MitmModuleArgumentType::input;
    std::vector<std::string> options;
    bool allWhole = true;
    if (const Json* list = memberOf(settings, "options"); list && list->is_array()) {
      for (const Json& item : *list) {
        const Json* option = &item;
        if (item.is_object()) {
          const Json* inner = memberOf(item, "value");
          if (!inner) continue;
          option = inner;
        }
        if (option->is_null()) continue;
        allWhole = allWhole && option->is_number_integer();
        options.push_back(textFormOf(*option));
      }
    }
    if (const Json* given = memberOf(settings, "default"); given && !given->is_null()) {
      argument.defaultValue = textFormOf(*given);
    } else if (argument.type == MitmModuleArgumentType::toggle) {
      argument.defaultValue = "false";
    } else if (!options.empty()) {
      argument.defaultValue = options.front();
    }
    const auto nonEmptyText = [&](const char* key) -> std::optional<std::string> {
      const Json* v = memberOf(settings, key);
      if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
      return v->get<std::string>();
    };
    argument.title = nonEmptyText("title");
    argument.description = nonEmptyText("description");
    const Json* valueType = memberOf(settings, "value-type");
    argument.numeric =
        (valueType && valueType->is_string() && *valueType == "integer") || (!options.empty() && allWhole);
    if (argument.type == MitmModuleArgumentType::select) argument.options = std::move(options);
    _structuredArguments.push_back(std::move(argument));
  }
}

models::MitmModuleContent ModuleParser::parseStructured(const Json& map, std::string_view text) {
  for (const char* key : {"name", "desc"}) {
    const Json* value = memberOf(map, key);
    if (!value || value->is_null()) continue;
    const auto existing = std::find_if(_header.begin(), _header.end(), [&](const auto& e) { return e.first == key; });
    if (existing != _header.end())
      existing->second = textFormOf(*value);
    else
      _header.emplace_back(key, textFormOf(*value));
  }
  _readHeaders(moduleLinesOf(text));
  if (const Json* arguments = memberOf(map, "arguments")) _readStructuredArguments(*arguments);
  const Json* declared = memberOf(map, "script-providers");
  const Json providers = declared && declared->is_object() ? *declared : Json::object();
  for (const auto& [key, value] : map.items()) {
    if (key == "http" && value.is_object()) {
      _addStructuredHttp(value, providers);
    } else if (key == "cron" && value.is_object()) {
      for (const auto& [name, entries] : value.items()) {
        if (name != "script" || !entries.is_array()) {
          skip("cron", name, MitmModuleSkipReason::setting);
          continue;
        }
        for (const Json& item : entries) _addStructuredScript("cron", item, providers);
      }
    } else if (key == "rules" && value.is_array()) {
      for (const Json& item : value) addRuleLine("rules", _substituteStashArgs(item), entryText(item));
    } else if (!isIgnoredTopKey(key)) {
      skip(key, key, MitmModuleSkipReason::section);
    }
  }
  return _toContent();
}

void ModuleParser::_addStructuredHttp(const Json& http, const Json& providers) {
  for (const auto& [key, value] : http.items()) {
    const bool known = key == "mitm" || key == "url-rewrite" || key == "rewrite" || key == "header-rewrite" ||
                       key == "body-rewrite" || key == "mock" || key == "script";
    if (!known || !value.is_array()) {
      skip("http", key, MitmModuleSkipReason::setting);
      continue;
    }
    for (const Json& item : value) {
      if (key == "mock") {
        _addStructuredMock(key, item);
        continue;
      }
      if (key == "script") {
        _addStructuredScript(key, item, providers);
        continue;
      }
      std::string text = _substituteStashArgs(item);
      if (key == "mitm") {
        if (text.ends_with(":*")) text.resize(text.size() - 2);
        if (const std::string_view host = trimmed(text); !host.empty()) _hostnames.emplace_back(host);
      } else if (key == "header-rewrite") {
        _addStructuredHeaderRewrite(key, text);
      } else if (key == "body-rewrite") {
        _addStructuredBodyRewrite(key, text);
      } else {
        _addStructuredUrlRewrite(key, text);
      }
    }
  }
}

void ModuleParser::_addStructuredUrlRewrite(const std::string& section, const std::string& text) {
  const auto tokens = tokenize(text);
  const std::string kind = tokens && !tokens->empty() ? lowerAscii(tokens->back().text) : std::string();
  if (!tokens || tokens->size() < 2 || kind.empty()) return skip(section, text, MitmModuleSkipReason::unreadable);
  const std::vector<Token>& t = *tokens;
  if (isRejectRewrite(kind)) {
    _urlRewrites.push_back(quoteIfNeeded(t[0].text) + " " + kind);
  } else if (t.size() == 3 && (kind == "302" || kind == "307" || kind == "transparent")) {
    _urlRewrites.push_back(quoteIfNeeded(t[0].text) + " " + quoteIfNeeded(t[1].text) + " " +
                           (kind == "transparent" ? std::string("header") : kind));
  } else {
    skip(section, text, MitmModuleSkipReason::unreadable);
  }
}

void ModuleParser::_addStructuredHeaderRewrite(const std::string& section, const std::string& text) {
  const QRegularExpressionMatch match = headerRewritePattern().match(QString::fromStdString(text));
  if (!match.hasMatch()) return skip(section, text, MitmModuleSkipReason::unreadable);
  _headerRewrites.push_back("http-" + groupOf(match, 2) + " " + quoteIfNeeded(groupOf(match, 1)) + " header-" +
                            groupOf(match, 3) + " " + groupOf(match, 4));
}

void ModuleParser::_addStructuredBodyRewrite(const std::string& section, const std::string& text) {
  const QRegularExpressionMatch match = bodyRewritePattern().match(QString::fromStdString(text));
  const std::string kind = match.hasMatch() ? groupOf(match, 3) : std::string();
  if (kind == "replace-regex") {
    _bodyRewrites.push_back("http-" + groupOf(match, 2) + " " + quoteIfNeeded(groupOf(match, 1)) + " " +
                            groupOf(match, 4));
  } else if (kind == "jq") {
    skip(section, text, MitmModuleSkipReason::jq);
  } else if (kind.starts_with("json-")) {
    skip(section, text, MitmModuleSkipReason::jsonBody);
  } else {
    skip(section, text, MitmModuleSkipReason::unreadable);
  }
}

void ModuleParser::_addStructuredMock(const std::string& section, const Json& entry) {
  const Json* match = memberOf(entry, "match");
  if (!match) return skip(section, entryText(entry), MitmModuleSkipReason::unreadable);
  const std::string pattern = _substituteStashArgs(*match);
  const Json* given = memberOf(entry, "text");
  const std::string text = given ? _substituteStashArgs(*given) : std::string();
  Params settings;
  if (const Json* base64 = memberOf(entry, "base64"); base64 && !base64->is_null()) {
    settings = {{"data-type", "base64"}, {"data", _substituteStashArgs(*base64)}};
  } else if (text.find_first_of("\r\n") != std::string::npos) {
    settings = {{"data-type", "base64"}, {"data", QByteArray::fromStdString(text).toBase64().toStdString()}};
  } else {
    settings = {{"data-type", "text"}, {"data", text}};
  }
  if (const Json* status = memberOf(entry, "status-code"))
    settings.emplace_back("status-code", _substituteStashArgs(*status));
  if (const Json* headers = memberOf(entry, "headers"); headers && headers->is_object() && !headers->empty()) {
    std::string header;
    for (const auto& [name, value] : headers->items()) {
      if (!header.empty()) header += '|';
      header += name + ":" + _substituteStashArgs(value);
    }
    settings.emplace_back("header", std::move(header));
  }
  addMapLocal(section, entryText(entry), pattern, std::move(settings));
}

void ModuleParser::_addStructuredScript(const std::string& section, const Json& entry, const Json& providers) {
  const std::string shown = entryText(entry);
  if (!entry.is_object()) return skip(section, shown, MitmModuleSkipReason::unreadable);
  const bool timed = section == "cron";
  const Json* typeValue = memberOf(entry, "type");
  const auto kindOf = [](std::string type) {
    if (type == "request") return std::string("http-request");
    if (type == "response") return std::string("http-response");
    return type;
  };
  addScriptLine(timed ? "cron" : kindOf(lowerAscii(typeValue ? textFormOf(*typeValue) : std::string())), shown);
  std::string type = "cron";
  if (!timed) {
    type = lowerAscii(typeValue ? _substituteStashArgs(*typeValue) : std::string());
    if (type != "request" && type != "response") return skip(section, shown, MitmModuleSkipReason::scriptType);
    type = kindOf(type);
  }
  const Json* nameValue = memberOf(entry, "name");
  const std::string name = nameValue ? _substituteStashArgs(*nameValue) : std::string();
  std::string url;
  if (const Json* provider = memberOf(providers, name.c_str()); provider && provider->is_object()) {
    const Json* address = memberOf(*provider, "url");
    url = address ? _substituteStashArgs(*address) : std::string();
  }
  Params head = {{"type", type}};
  if (const Json* value = memberOf(entry, timed ? "cron" : "match"))
    head.emplace_back(timed ? "cronexp" : "pattern", _substituteStashArgs(*value));
  Params options;
  for (const auto& [from, to] :
       {std::pair{"require-body", "requires-body"}, std::pair{"binary-mode", "binary-body-mode"},
        std::pair{"max-size", "max-size"}, std::pair{"timeout", "timeout"}})
    if (const Json* value = memberOf(entry, from)) options.emplace_back(to, _substituteStashArgs(*value));
  if (const Json* value = memberOf(entry, "argument"))
    if (std::string argument = _substituteStashArgs(*value); !argument.empty())
      options.emplace_back("argument", std::move(argument));
  addScript(section, shown, name, url, viewsOf(head), viewsOf(options));
}

}  // namespace korvel::common::detail
