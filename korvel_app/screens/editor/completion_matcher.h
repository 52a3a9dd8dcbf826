#pragma once

// The one ranking step of the editor's completion sources: a fuzzy match of the typed text
// against each candidate's label, a fixed score, and the best 60.

#include <optional>
#include <vector>

#include <QString>

#include "codeloom/completion.h"

namespace korvel::screens {

inline constexpr std::size_t kMaxCompletionSuggestions = 60;

// None for empty typed text; otherwise the typed text as prefix and the ranked candidates (a
// completion without suggestions keeps the popup closed).
std::optional<codeloom::CodeLoomCompletion> complete(const QString& typed,
                                                     const std::vector<codeloom::CodeLoomSuggestion>& candidates);

// The candidates that match, best first (equal scores in arrival order), at most 60; a label
// met before is skipped, and so is one equal to the typed text without a snippet.
std::vector<codeloom::CodeLoomSuggestion> rankSuggestions(const QString& typed,
                                                          const std::vector<codeloom::CodeLoomSuggestion>& candidates);

// Higher is better: a prefix scores 3000 less the label's length (100 more when the case
// matches too), a word of the label that starts with the typed text 2000 less its position and
// the length, a subsequence from the same first character 1000 less the length; none when
// the label does not match.
std::optional<int> matchScore(const QString& label, const QString& typed);

// Whether a word of the label starts at `position` (≥ 1): after "-", "_" or ".", or at a
// camel-case hump.
bool isWordStart(const QString& label, qsizetype position);

}  // namespace korvel::screens
