#pragma once

// Completion as the editor controller offers it: what a source is asked, what it answers, and
// the suggestions the popup shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "codeloom/snippet.h"

namespace korvel::codeloom {

class DocumentLines;
struct DirtyLines;

struct CodeLoomSuggestion {
  // Shown, and inserted when there is no snippet.
  QString label;
  QString detail;
  // Expanded instead of inserting the label.
  std::optional<CodeLoomSnippet> snippet;
  bool operator==(const CodeLoomSuggestion&) const = default;
};

struct CodeLoomCompletion {
  // The text before the caret that an accepted suggestion replaces.
  QString prefix;
  std::vector<CodeLoomSuggestion> suggestions;
  bool operator==(const CodeLoomCompletion&) const = default;
};

// The caret's place in the document when completion was asked for.
struct CodeLoomCompletionRequest {
  std::shared_ptr<DocumentLines> lines;
  // The controller's version when the request was made.
  std::int64_t version = 0;
  // The lines changed since an older version, merged; none when that is not known or nothing
  // changed.
  std::function<std::optional<DirtyLines>(std::int64_t olderVersion)> changesSince;
  std::int64_t line = 0;
  QString lineText;
  // The caret's UTF-16 position in lineText.
  qsizetype column = 0;
  // The document's words while word completion is on, else empty.
  QStringList words;
};

// Where completions come from for a language; one per editor, so it may keep caches.
class CompletionSource {
 public:
  virtual ~CompletionSource() = default;
  virtual std::optional<CodeLoomCompletion> call(const CodeLoomCompletionRequest& request) = 0;
};

// The word before `column` of `lineText` that document words complete: a run of word
// characters that starts with one that is not a digit; empty otherwise.
QString wordBeforeCaret(const QString& lineText, qsizetype column);

// The document words that extend `prefix` (not the prefix itself), shorter first, then in
// string order.
std::vector<CodeLoomSuggestion> matchingWords(const QStringList& words, const QString& prefix);

}  // namespace korvel::codeloom
