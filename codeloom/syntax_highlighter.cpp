#include "codeloom/syntax_highlighter.h"

#include <utility>

namespace korvel::codeloom {

SyntaxHighlighter::SyntaxHighlighter(TextStyle textStyle, SyntaxTheme theme, QString language)
    : _textStyle(std::move(textStyle)), _theme(std::move(theme)), _language(std::move(language)) {}

SyntaxHighlighter::~SyntaxHighlighter() = default;

bool SyntaxHighlighter::isReady(const QString& text) const {
  return text.size() > kMaxHighlightLength || cachedSpans(text) != nullptr;
}

TextStyle SyntaxHighlighter::baseStyle() const {
  const auto root = _theme.find(QStringLiteral("root"));
  TextStyle style = root == _theme.end() ? TextStyle{} : root->second;
  style.backgroundColor.reset();
  return style.merged(_textStyle);
}

namespace {

// No spans: the whole text in the base style.
std::shared_ptr<const LineSpans> plainSpans() {
  static const auto spans = std::make_shared<const LineSpans>();
  return spans;
}

}  // namespace

std::shared_ptr<const LineSpans> PlainSyntaxHighlighter::cachedSpans(const QString& text) const {
  return text.size() > kMaxHighlightLength ? nullptr : plainSpans();
}

std::shared_ptr<const LineSpans> PlainSyntaxHighlighter::spansFor(const QString& text) { return cachedSpans(text); }

void PlainSyntaxHighlighter::highlightLines(const QStringList&, std::function<void()> done) {
  if (done) done();
}

SyntaxHighlighterFactory grammarHighlighterFactory() {
  return [](const TextStyle& textStyle, const SyntaxTheme& theme, const QString& language) {
    return std::make_unique<PlainSyntaxHighlighter>(textStyle, theme, language);
  };
}

}  // namespace korvel::codeloom
