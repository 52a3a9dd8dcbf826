#include "korvel_app/common/search_query.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

namespace korvel::common {

namespace {

const QRegularExpression& termSeparator() {
  // Unicode white space too, so that an ideographic space separates words.
  static const QRegularExpression pattern = [] {
    QRegularExpression p(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    p.optimize();
    return p;
  }();
  return pattern;
}

void appendUtf8(QString& out, std::string_view text) {
  out += QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Range>
std::string preparedText(const Range& values) {
  QString joined;
  bool first = true;
  for (const auto& value : values) {
    if (!value) continue;
    if (!first) joined += QLatin1Char('\n');
    first = false;
    appendUtf8(joined, *value);
  }
  return joined.toLower().toStdString();
}

}  // namespace

SearchQuery::SearchQuery(std::string_view text) {
  QString lower;
  appendUtf8(lower, text);
  lower = lower.toLower();
  for (const QString& term : lower.split(termSeparator(), Qt::SkipEmptyParts)) {
    _terms.push_back(term.toStdString());
  }
}

std::string SearchQuery::prepare(std::initializer_list<std::optional<std::string_view>> values) {
  return preparedText(values);
}

std::string SearchQuery::prepare(const std::vector<std::optional<std::string>>& values) { return preparedText(values); }

bool SearchQuery::matches(std::initializer_list<std::optional<std::string_view>> values) const {
  return _terms.empty() || matchesPrepared(prepare(values));
}

bool SearchQuery::matches(const std::vector<std::optional<std::string>>& values) const {
  return _terms.empty() || matchesPrepared(prepare(values));
}

bool SearchQuery::matchesPrepared(std::string_view text) const {
  // Terms and text are both valid UTF-8, so a byte match is a character match.
  return std::all_of(_terms.begin(), _terms.end(),
                     [text](const std::string& term) { return text.find(term) != std::string_view::npos; });
}

}  // namespace korvel::common
