#pragma once

// Reading traffic-inspection modules written for other proxy clients: Surge modules, Loon
// plugins and Quantumult X snippets (line based) and Stash overrides (YAML). Every line the
// core can use is rewritten into the core's own syntax; every line it cannot use becomes a
// skip with its reason. Reading never fails on content.
//
// The parser holds no shared state: it may run in any worker, one parser per text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvel_app/models/resources.h"
#include "platform/records/any_value.h"
#include "platform/records/collections.h"

namespace korvel::common {

using StringMap = Map<std::string, std::string>;

// The text as one YAML document of plain values. Merge keys ("<<") add the keys the mapping
// lacks after its own keys, the earliest source winning; alias expansion is capped. Fails with
// models::YamlError when the text is not YAML or goes past a cap.
Json loadPlainYaml(std::string_view text);

// The top-level map of a Stash override, or nothing when the text is to be read line by line:
// a text with a section line, a text that is not YAML, and a map without any of the keys
// "http", "script-providers", "cron", "rules" and "tiles".
std::optional<Json> detectStructuredModule(std::string_view text);

// Parses a module with the user's argument values; `resources` maps a script or data URL, or
// an attached file's name, to the stored file that holds it.
models::MitmModuleContent parseMitmModule(const std::string& text, const StringMap& values,
                                          const StringMap& resources = {});

namespace detail {

// The lines of a text split at "\r\n", a lone "\r" or a lone "\n".
std::vector<std::string_view> moduleLinesOf(std::string_view text);
// Group 1 of "^\[([^\]]+)\]$" on the (trimmed) line.
std::optional<std::string_view> sectionNameOf(std::string_view line);

struct Token {
  std::string text;     // quotes removed, escaped quotes resolved
  std::size_t end = 0;  // index just after the token in the input
};
// Blank- and tab-separated tokens with double- and single-quoted runs; nothing when a run is
// left open.
std::optional<std::vector<Token>> tokenize(std::string_view text);
// Pieces between commas outside double quotes (and, nested, outside parentheses), trimmed;
// the rest after the last comma is always the last piece.
std::vector<std::string> splitTopLevel(std::string_view text, bool nested);
// The same pieces as views into the text.
std::vector<std::string_view> splitTopLevelViews(std::string_view text, bool nested);
// splitTopLevel without nesting, empty pieces dropped.
std::vector<std::string> splitArgumentList(std::string_view text);

// Settings in their first order; a repeated key keeps its place and takes the later value.
using Params = std::vector<std::pair<std::string, std::string>>;
const std::string* paramOf(const Params& params, std::string_view key);
void setParam(Params& params, std::string key, std::string value);
// Settings as views into texts their caller holds.
using Settings = std::vector<std::pair<std::string_view, std::string_view>>;
Settings viewsOf(const Params& params);
// "key=value" pieces separated by commas outside quotes, brackets and parentheses; keys
// lower-cased. Nothing when a quote is left open.
std::optional<Params> parseParams(std::string_view text);

std::string unquote(std::string_view text);
std::string quote(std::string_view text);
std::string quoteIfNeeded(std::string_view text);

// "address/prefix" of an IPv4 or IPv6 address with an optional prefix, or nothing.
std::optional<std::string> normalizeCidr(std::string_view text);
// Port numbers and ranges joined by "/", each at most 65535.
bool validPorts(std::string_view text);

struct CronPrefix {
  std::string expression;  // five or six fields joined by single blanks
  std::string rest;
};
// A cron expression at the start of a Quantumult X task line.
std::optional<CronPrefix> parseCronPrefix(std::string_view text);

struct ScriptDeclaration {
  std::string name;
  Params settings;
  std::string kind;
};
// The name, settings and kind of a "script" section line in the Surge or the Loon form.
std::optional<ScriptDeclaration> parseScriptLine(std::string_view text);

struct ConvertedRule {
  std::string text;
  bool noResolve = false;
};

// One parse. Created for one text and read once.
class ModuleParser {
 public:
  ModuleParser(StringMap resources, StringMap values);

  models::MitmModuleContent parse(std::string_view text);
  models::MitmModuleContent parseStructured(const Json& map, std::string_view text);

  // Shared by the converters.
  void skip(std::string section, std::string entry, models::MitmModuleSkipReason reason);
  void addScriptLine(std::string_view kind, const std::string& text);
  // The stored file of the target, or null when there is none (the skip is recorded).
  const std::string* resolveResource(const std::string& section, std::string_view entry, const std::string& target);
  std::string substituteArguments(std::string_view line) const;
  std::string argumentValue(const models::MitmModuleArgument& argument) const;

  // Rule lines.
  void addRuleLine(const std::string& section, std::string_view line,
                   const std::optional<std::string>& shown = std::nullopt);
  static std::optional<ConvertedRule> convertRule(std::string_view type, std::string_view payload,
                                                  const std::vector<std::string_view>& options, bool nested = false);
  void addQxFilter(const std::string& line);

  // Rewrites, map-local and mock lines.
  void addRewriteLine(const std::string& section, const std::string& text);
  void addMapLocalLine(const std::string& section, const std::string& text);
  void addQxRewrite(const std::string& text);
  void addMapLocal(const std::string& section, const std::string& entry, const std::string& pattern, Params settings);

  // Scripts.
  // `written` is the declaration of the line as written when the caller has read it already.
  void addScriptSectionLine(const std::string& section, std::string_view text, std::string_view lineAsWritten,
                            const std::optional<ScriptDeclaration>* written = nullptr);
  std::optional<Json> argumentJson(const std::string* text) const;
  void addScript(const std::string& section, std::string_view entry, std::string name, const std::string& url,
                 const Settings& head, const Settings& options = {});
  void addQxTask(const std::string& text);

 private:
  struct Lines;

  // Line form.
  void _readHeaders(const std::vector<std::string_view>& lines);
  void _readHeaderLine(std::string_view text);
  std::optional<models::MitmModuleArgument> _parseArgumentLine(std::string_view text) const;
  enum class SectionKind {
    argument,
    rule,
    urlRewrite,
    headerRewrite,
    bodyRewrite,
    mapLocal,
    rewrite,
    mitm,
    script,
    loose,
    other
  };
  static SectionKind sectionKindOf(std::string_view name);
  void _dispatchSectionLine(SectionKind kind, const std::string& section, std::string_view text,
                            std::string_view lineAsWritten, const std::optional<ScriptDeclaration>* written);
  void _addHostnameLine(const std::string& section, const std::string& text);
  bool _parseLooseLine(const std::string& text);
  void _addMockResponse(const std::string& section, const std::string& line, const std::string& pattern,
                        const std::vector<Token>& tokens, std::size_t from);

  // YAML form.
  void _readStructuredArguments(const Json& value);
  void _addStructuredHttp(const Json& http, const Json& providers);
  void _addStructuredScript(const std::string& section, const Json& entry, const Json& providers);
  void _addStructuredUrlRewrite(const std::string& section, const std::string& text);
  void _addStructuredHeaderRewrite(const std::string& section, const std::string& text);
  void _addStructuredBodyRewrite(const std::string& section, const std::string& text);
  void _addStructuredMock(const std::string& section, const Json& entry);
  std::string _substituteStashArgs(const Json& value) const;

  models::MitmModuleContent _toContent();

  StringMap _values;
  StringMap _resources;
  std::vector<std::pair<std::string, std::string>> _header;
  std::vector<models::MitmModuleArgument> _headerArguments;
  std::vector<models::MitmModuleArgument> _sectionArguments;
  std::vector<models::MitmModuleArgument> _structuredArguments;
  std::vector<std::string> _insertedHostnames;
  std::vector<std::string> _hostnames;
  std::vector<std::string> _urlRewrites;
  std::vector<std::string> _headerRewrites;
  std::vector<std::string> _bodyRewrites;
  std::vector<std::string> _mapLocals;
  std::vector<std::string> _scripts;
  std::vector<std::string> _scriptLines;
  std::vector<std::string> _rules;
  std::vector<std::string> _remoteUrls;
  std::unordered_set<std::string> _remoteUrlSet;
  std::vector<models::MitmModuleSkip> _skips;
};

// A YAML entry as a skip shows it: a text itself, any other value its JSON encoding.
std::string entryText(const Json& value);

}  // namespace detail
}  // namespace korvel::common
