#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "codeloom/highlight_lexers.h"
#include "codeloom/styling.h"

namespace korvel::codeloom {

// One styled run of a line, in UTF-16 positions of the line's text.
struct StyledSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  TextStyle style;
  bool operator==(const StyledSpan&) const = default;
};
using LineSpans = std::vector<StyledSpan>;

// Turns line texts into styled spans for the code field, keyed by the text (not the line), so
// that identical lines share one result and results stay valid when lines move. Lines longer
// than kMaxHighlightLength are never highlighted.
class SyntaxHighlighter {
 public:
  static constexpr qsizetype kMaxHighlightLength = 4096;

  SyntaxHighlighter(TextStyle textStyle, SyntaxTheme theme, QString language);
  virtual ~SyntaxHighlighter();
  SyntaxHighlighter(const SyntaxHighlighter&) = delete;
  SyntaxHighlighter& operator=(const SyntaxHighlighter&) = delete;

  // The spans already made for `text`; null when there are none yet (or never will be).
  virtual std::shared_ptr<const LineSpans> cachedSpans(const QString& text) const = 0;
  // The spans of `text`, made now when missing; null for a text that is too long.
  virtual std::shared_ptr<const LineSpans> spansFor(const QString& text) = 0;
  // Highlights the texts that are not cached yet, in the background where that pays; `done`
  // runs on the event loop when the run ends. A request while a run is in flight joins it.
  virtual void highlightLines(const QStringList& texts, std::function<void()> done) = 0;

  // True when `text` has spans, or is too long to get any.
  bool isReady(const QString& text) const;

  const TextStyle& textStyle() const { return _textStyle; }
  const SyntaxTheme& theme() const { return _theme; }
  const QString& language() const { return _language; }
  // The style of unstyled text: the base style over the theme's "root".
  TextStyle baseStyle() const;

 private:
  TextStyle _textStyle;
  SyntaxTheme _theme;
  QString _language;
};

// Everything in the "root" style; every text counts as highlighted.
class PlainSyntaxHighlighter final : public SyntaxHighlighter {
 public:
  using SyntaxHighlighter::SyntaxHighlighter;
  std::shared_ptr<const LineSpans> cachedSpans(const QString& text) const override;
  std::shared_ptr<const LineSpans> spansFor(const QString& text) override;
  void highlightLines(const QStringList& texts, std::function<void()> done) override;
};

// Spans from a line lexer through the theme, cached by line text. Batches of kBackgroundLength
// characters and more are lexed on a worker thread; their spans are stored on the event loop.
class LexerSyntaxHighlighter final : public SyntaxHighlighter {
 public:
  // The cache is emptied when it would grow past this.
  static constexpr std::size_t kCacheLimit = 8000;
  static constexpr qsizetype kBackgroundLength = 2000;
  // Classed runs of a line. Background runs call it on a worker thread: it must not share
  // state with anything else.
  using Lexer = std::function<std::vector<HighlightToken>(QStringView line)>;

  LexerSyntaxHighlighter(TextStyle textStyle, SyntaxTheme theme, QString language, Lexer lexer);
  ~LexerSyntaxHighlighter() override;

  std::shared_ptr<const LineSpans> cachedSpans(const QString& text) const override;
  std::shared_ptr<const LineSpans> spansFor(const QString& text) override;
  void highlightLines(const QStringList& texts, std::function<void()> done) override;

  // Empties the cache.
  void dispose();
  std::size_t cacheSize() const { return _cache.size(); }
  bool runInFlight() const { return _running; }
  // The theme spans are styled with: without "tag", it takes "selector-tag", else "name".
  const SyntaxTheme& preparedTheme();

 private:
  // The lexer with the prepared theme; immutable, so background runs share it.
  class Grammar;

  const std::shared_ptr<const Grammar>& grammar();
  void store(const QString& text, std::shared_ptr<const LineSpans> spans);
  QCoro::Task<> runInBackground(QStringList texts);

  Lexer _lexer;
  // Made on first use.
  std::shared_ptr<const Grammar> _grammar;
  std::unordered_map<QString, std::shared_ptr<const LineSpans>> _cache;
  bool _running = false;
  std::vector<std::function<void()>> _waiters;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

using SyntaxHighlighterFactory =
    std::function<std::unique_ptr<SyntaxHighlighter>(const TextStyle& textStyle, const SyntaxTheme& theme,
                                                     const QString& language)>;

// Highlighters of our own lexers for the language names "yaml", "javascript", "json", "ini",
// "xml" and "plaintext" (any letter case); any other name is plain text.
SyntaxHighlighterFactory grammarHighlighterFactory();

}  // namespace korvel::codeloom
