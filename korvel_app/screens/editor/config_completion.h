#pragma once

// Completion for the core's YAML configuration: keys and values from the page's schema, rule
// types and payloads, and the names of proxies, groups, providers and sub-rule sets read from
// the document. The caret's place comes from single lines near it; the names come from an
// index that edits outside the name sections only shift, so a keystroke never reparses the
// whole document.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "codeloom/completion.h"
#include "korvel_app/screens/editor/yaml_schema.h"

namespace korvel::codeloom {
struct DirtyLines;
}

namespace korvel::screens {

class YamlBlockIndex;
class YamlDocumentLines;

struct RuleTarget {
  static const QStringList& baseTargetNames();
  // The base names and "GLOBAL".
  static const QStringList& ruleTargetNames();
};

namespace detail {

// The names a configuration defines, in document order.
struct DocumentNames {
  struct Section {
    std::int64_t line = 0;
    // Whether the key is one of the sections that define names.
    bool names = false;
    bool operator==(const Section&) const = default;
  };

  // Name to type (empty when none); the first definition of a name wins.
  std::vector<std::pair<QString, QString>> groups;
  std::vector<std::pair<QString, QString>> proxies;
  QStringList proxyProviders;
  QStringList ruleProviders;
  QStringList subRules;
  // One per top-level line.
  std::vector<Section> sections;

  // Reads every line once; lines that cannot define a name are not parsed.
  static DocumentNames build(std::int64_t length, const std::function<QString(std::int64_t)>& line);

  // Applies an edit that cannot have changed a name (only section lines shift); false, and
  // nothing changed, when it may have, so the caller builds anew. `length` and `line` are the
  // edited document.
  bool update(const codeloom::DirtyLines& change, std::int64_t length,
              const std::function<QString(std::int64_t)>& line);
};

}  // namespace detail

class ClashCompletionSource : public codeloom::CompletionSource {
 public:
  explicit ClashCompletionSource(const YamlSchema& schema);
  ~ClashCompletionSource() override;

  std::optional<codeloom::CodeLoomCompletion> call(const codeloom::CodeLoomCompletionRequest& request) override;

  const YamlSchema& schema;

 private:
  using Suggestions = std::vector<codeloom::CodeLoomSuggestion>;

  const YamlDocumentLines& _linesFor(const codeloom::CodeLoomCompletionRequest& request);
  const detail::DocumentNames& _namesFor(const codeloom::CodeLoomCompletionRequest& request);

  std::optional<codeloom::CodeLoomCompletion> _valueCompletion(const codeloom::CodeLoomCompletionRequest& request,
                                                               const YamlSchema& child, const QString& value);
  std::optional<codeloom::CodeLoomCompletion> _scalarValueCompletion(
      const codeloom::CodeLoomCompletionRequest& request, const YamlSchema& node, const QString& typed);
  std::optional<codeloom::CodeLoomCompletion> _scalarCompletion(const codeloom::CodeLoomCompletionRequest& request,
                                                                const YamlSchema& node, const QString& typed);
  std::optional<codeloom::CodeLoomCompletion> _ruleCompletion(const codeloom::CodeLoomCompletionRequest& request,
                                                              const QString& typed, bool fullRule);
  std::optional<codeloom::CodeLoomCompletion> _rulePartCompletion(
      const codeloom::CodeLoomCompletionRequest& request, const QString& text, bool fullRule, bool nested);
  Suggestions _policyNames(const codeloom::CodeLoomCompletionRequest& request, bool withGlobal);

  std::int64_t _linesVersion = -1;
  std::unique_ptr<YamlDocumentLines> _lines;
  // Kept across versions like the names, so a keystroke reads only the lines it changed.
  std::int64_t _blocksVersion = -1;
  std::unique_ptr<YamlBlockIndex> _blocks;
  std::int64_t _namesVersion = -1;
  std::unique_ptr<detail::DocumentNames> _names;
};

}  // namespace korvel::screens
