#pragma once

// Completion in the extension scripts that transform a profile's configuration (the script
// gets it as the object `config`): configuration keys, entry fields and known values from the
// configuration schema, members of a few globals, keywords, globals and the document's words.
// An object literal pushed onto a list section of `config` (or set under a map section) is
// offered that section's entry fields and values. Only the caret line is read, and for an
// object literal at most 200 lines above it; the script is never parsed, so a half-typed one
// completes as well as a finished one.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QHash>
#include <QSet>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "codeloom/completion.h"

namespace korvel::screens {

class YamlSchema;

// The language's keywords and the globals a script sees, offered for a bare word.
std::span<const QLatin1StringView> scriptKeywords();
std::span<const QLatin1StringView> scriptGlobals();
// The functions offered after one of a few globals ("console", "JSON", "Math", …); empty for
// any other receiver.
std::span<const QLatin1StringView> staticMembers(QStringView receiver);

// Methods offered after any other receiver, by the type they belong to.
struct ScriptInstanceMembers {
  QLatin1StringView type;
  std::span<const QLatin1StringView> members;
};
std::span<const ScriptInstanceMembers> instanceMembers();

// Lines above the caret line by index, as a request gives them.
using ScriptLineReader = std::function<QString(std::int64_t)>;

// Not thread-safe: the tables are filled on first use.
class ScriptCompletionSource final : public codeloom::CompletionSource {
 public:
  // The lines above the caret come from the request's `lines`.
  std::optional<codeloom::CodeLoomCompletion> call(const codeloom::CodeLoomCompletionRequest& request) override;
  // The same with the lines above the caret read through `lineAbove`, which is asked only for
  // the 200 lines above the request's line.
  std::optional<codeloom::CodeLoomCompletion> call(const codeloom::CodeLoomCompletionRequest& request,
                                                   const ScriptLineReader& lineAbove);

 private:
  void _buildTables();
  void _visit(const YamlSchema& node, QSet<const YamlSchema*>& visited);
  std::optional<codeloom::CodeLoomCompletion> _memberCompletion(const QString& receiver, const QString& dotted,
                                                                const QString& member) const;
  // When `position` of the caret line stands in an object literal, the text before the
  // literal's brace; none in a block or outside any brace.
  std::optional<QString> _objectLiteralAt(const codeloom::CodeLoomCompletionRequest& request,
                                          const ScriptLineReader& lineAbove, qsizetype position) const;

  bool _built = false;
  // The root's keys, in schema order.
  QStringList _configKeys;
  // The keys of proxies, groups and providers, each at its first appearance with the schema
  // of its latest.
  std::vector<std::pair<QString, const YamlSchema*>> _entryFields;
  // Each key's known values from anywhere in the schema, in the order met, each once.
  QHash<QString, QStringList> _valuesByKey;
};

}  // namespace korvel::screens
