#include "korvel_app/screens/editor/completion_matcher.h"

#include <algorithm>
#include <tuple>

#include <QSet>

namespace korvel::screens {

using codeloom::CodeLoomCompletion;
using codeloom::CodeLoomSuggestion;

std::optional<CodeLoomCompletion> complete(const QString& typed, const std::vector<CodeLoomSuggestion>& candidates) {
  if (typed.isEmpty()) return std::nullopt;
  return CodeLoomCompletion{typed, rankSuggestions(typed, candidates)};
}

std::vector<CodeLoomSuggestion> rankSuggestions(const QString& typed, const std::vector<CodeLoomSuggestion>& candidates) {
  QSet<QString> seen;
  std::vector<std::tuple<int, std::size_t, const CodeLoomSuggestion*>> kept;
  for (const CodeLoomSuggestion& candidate : candidates) {
    // The first candidate with a label decides for every later one.
    if (seen.contains(candidate.label)) continue;
    seen.insert(candidate.label);
    if (candidate.label == typed && !candidate.snippet) continue;
    const std::optional<int> score = matchScore(candidate.label, typed);
    if (!score) continue;
    kept.emplace_back(*score, kept.size(), &candidate);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
  std::vector<CodeLoomSuggestion> out;
  const std::size_t n = std::min(kept.size(), kMaxCompletionSuggestions);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(*std::get<2>(kept[i]));
  return out;
}

bool isWordStart(const QString& label, qsizetype position) {
  if (position < 1 || position >= label.size()) return false;
  const QChar before = label[position - 1];
  if (before == QLatin1Char('-') || before == QLatin1Char('_') || before == QLatin1Char('.')) return true;
  return before.isLower() && label[position].isUpper();
}

std::optional<int> matchScore(const QString& label, const QString& typed) {
  if (typed.isEmpty()) return 0;
  const auto length = static_cast<int>(label.size());
  const QString lowerLabel = label.toLower();
  const QString lowerTyped = typed.toLower();
  if (lowerLabel.startsWith(lowerTyped)) return 3000 - length + (label.startsWith(typed) ? 100 : 0);
  for (qsizetype i = 1; i < label.size(); ++i) {
    if (isWordStart(label, i) && QStringView(lowerLabel).mid(i).startsWith(lowerTyped))
      return 2000 - static_cast<int>(i) - length;
  }
  if (lowerLabel.isEmpty() || lowerLabel[0] != lowerTyped[0]) return std::nullopt;
  qsizetype next = 1;
  for (qsizetype i = 1; i < lowerLabel.size() && next < lowerTyped.size(); ++i)
    if (lowerLabel[i] == lowerTyped[next]) ++next;
  if (next == lowerTyped.size()) return 1000 - length;
  return std::nullopt;
}

}  // namespace korvel::screens
