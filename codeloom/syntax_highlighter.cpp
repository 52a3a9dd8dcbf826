#include "codeloom/syntax_highlighter.h"

#include <optional>
#include <utility>

#include <QSet>

#include "platform/async/background.h"
#include "platform/async/detach.h"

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

namespace {

// Without "tag", tags take the style of "selector-tag", else of "name".
SyntaxTheme preparedThemeOf(SyntaxTheme theme) {
  const QString tag = QStringLiteral("tag");
  if (theme.contains(tag)) return theme;
  for (const QString& source : {QStringLiteral("selector-tag"), QStringLiteral("name")}) {
    if (const auto it = theme.find(source); it != theme.end()) {
      theme.emplace(tag, TextStyle(it->second));
      break;
    }
  }
  return theme;
}

}  // namespace

class LexerSyntaxHighlighter::Grammar {
 public:
  Grammar(Lexer lexer, const SyntaxTheme& theme) : _lexer(std::move(lexer)), _theme(preparedThemeOf(theme)) {}

  const SyntaxTheme& theme() const { return _theme; }

  // The styled runs of a line; a failing lexer leaves it in the base style.
  LineSpans highlight(const QString& text) const {
    LineSpans spans;
    if (text.isEmpty() || !_lexer) return spans;
    try {
      for (const HighlightToken& token : _lexer(text)) {
        TextStyle style;
        bool styled = false;
        for (const QString& className : token.classes) {
          if (const auto it = _theme.find(className); it != _theme.end()) {
            style = style.merged(it->second);
            styled = true;
          }
        }
        if (styled) spans.push_back({token.start, token.length, style});
      }
    } catch (...) {
      return {};
    }
    return spans;
  }

  std::vector<LineSpans> highlightAll(const QStringList& texts) const {
    std::vector<LineSpans> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) out.push_back(highlight(text));
    return out;
  }

 private:
  Lexer _lexer;
  SyntaxTheme _theme;
};

LexerSyntaxHighlighter::LexerSyntaxHighlighter(TextStyle textStyle, SyntaxTheme theme, QString language, Lexer lexer)
    : SyntaxHighlighter(std::move(textStyle), std::move(theme), std::move(language)), _lexer(std::move(lexer)) {}

LexerSyntaxHighlighter::~LexerSyntaxHighlighter() { *_alive = false; }

const std::shared_ptr<const LexerSyntaxHighlighter::Grammar>& LexerSyntaxHighlighter::grammar() {
  if (!_grammar) _grammar = std::make_shared<const Grammar>(_lexer, theme());
  return _grammar;
}

const SyntaxTheme& LexerSyntaxHighlighter::preparedTheme() { return grammar()->theme(); }

std::shared_ptr<const LineSpans> LexerSyntaxHighlighter::cachedSpans(const QString& text) const {
  if (text.size() > kMaxHighlightLength) return nullptr;
  if (text.isEmpty()) return plainSpans();
  const auto it = _cache.find(text);
  return it == _cache.end() ? nullptr : it->second;
}

std::shared_ptr<const LineSpans> LexerSyntaxHighlighter::spansFor(const QString& text) {
  if (auto cached = cachedSpans(text); cached || text.size() > kMaxHighlightLength) return cached;
  auto spans = std::make_shared<const LineSpans>(grammar()->highlight(text));
  store(text, spans);
  return spans;
}

void LexerSyntaxHighlighter::store(const QString& text, std::shared_ptr<const LineSpans> spans) {
  if (_cache.size() >= kCacheLimit) _cache.clear();
  _cache.insert_or_assign(text, std::move(spans));
}

void LexerSyntaxHighlighter::dispose() { _cache.clear(); }

void LexerSyntaxHighlighter::highlightLines(const QStringList& texts, std::function<void()> done) {
  if (_running) {
    if (done) _waiters.push_back(std::move(done));
    return;
  }
  QStringList missing;
  QSet<QString> seen;
  qsizetype total = 0;
  for (const QString& text : texts) {
    if (text.size() > kMaxHighlightLength || cachedSpans(text) || seen.contains(text)) continue;
    seen.insert(text);
    missing << text;
    total += text.size();
  }
  if (total < kBackgroundLength) {
    for (const QString& text : missing) spansFor(text);
    if (done) done();
    return;
  }
  _running = true;
  if (done) _waiters.push_back(std::move(done));
  async::detach(runInBackground(std::move(missing)));
}

QCoro::Task<> LexerSyntaxHighlighter::runInBackground(QStringList texts) {
  const std::weak_ptr<bool> alive = _alive;
  std::optional<std::vector<LineSpans>> results;
  // Worker and task are made apart from the await: temporaries inside a co_await expression
  // are not safe with this compiler.
  auto work = [grammar = grammar()](QStringList lines) { return grammar->highlightAll(lines); };
  try {
    auto task = async::runInBackground(std::move(work), texts);
    results = co_await std::move(task);
  } catch (...) {
    results.reset();
  }
  if (!alive.lock()) co_return;
  if (results) {
    for (qsizetype i = 0; i < texts.size() && i < static_cast<qsizetype>(results->size()); ++i) {
      store(texts[i], std::make_shared<const LineSpans>(std::move((*results)[static_cast<std::size_t>(i)])));
    }
  }
  _running = false;
  const std::vector<std::function<void()>> waiters = std::move(_waiters);
  _waiters.clear();
  for (const auto& waiter : waiters) {
    waiter();
    if (!alive.lock()) co_return;
  }
}

SyntaxHighlighterFactory grammarHighlighterFactory() {
  return [](const TextStyle& textStyle, const SyntaxTheme& theme,
            const QString& language) -> std::unique_ptr<SyntaxHighlighter> {
    const HighlightLanguage lexed = highlightLanguageOf(language);
    if (lexed == HighlightLanguage::plainText) return std::make_unique<PlainSyntaxHighlighter>(textStyle, theme, language);
    return std::make_unique<LexerSyntaxHighlighter>(textStyle, theme, language,
                                                    [lexed](QStringView line) { return lexLine(lexed, line); });
  };
}

}  // namespace korvel::codeloom
