#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "codeloom/controller.h"
#include "codeloom/scroll.h"
#include "codeloom/styling.h"
#include "codeloom/syntax_highlighter.h"
#include "codeloom/view_line_layout.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

class QInputMethodEvent;
class QKeyEvent;
class QPainter;
class QTextLayout;

namespace brisel {
class AnimationController;
}

namespace korvel::codeloom {

// What the view sets on the code field.
struct CodeFieldConfig {
  SyntaxTheme theme;
  QString language;
  TextStyle textStyle;
  QMarginsF textInsets;
  bool readOnly = false;
  bool lineWrap = false;
  GutterStyle gutterStyle;
  CodeSelectionStyle selectionStyle;
};

// What the code field hands to the view that hosts it. Every member may be left empty.
struct CodeFieldHooks {
  // Keys, input-method events and the input method's text queries belong to the view; the
  // field answers the geometry queries itself. keyPress answers whether it took the key.
  std::function<bool(QKeyEvent&)> keyPress;
  std::function<bool(QKeyEvent&)> keyRelease;
  std::function<void(QInputMethodEvent&)> inputMethodEvent;
  std::function<QVariant(Qt::InputMethodQuery, const QVariant& argument)> inputMethodQuery;
  std::function<void(bool focused)> focusChanged;
  // A press asks for the keyboard focus; without a hook the field takes it itself.
  std::function<void()> requestFocus;
  // Whether the editor holds the focus; the field's own focus without a hook.
  std::function<bool()> hasFocus;
  // Whether the editor's input connection is the platform's current one (true without a hook).
  std::function<bool()> inputConnectionActive;
  // A secondary press, at its position in the field.
  std::function<void(QPointF fieldPosition)> contextMenu;
  // A drag selection started (true) or ended (false).
  std::function<void(bool active)> selectionActiveChanged;
  // The caret's rectangle in the field while it lies inside the viewport, for the popup.
  std::function<void(std::optional<QRectF> caretRect)> caretRectChanged;
  // The completion popup: whether it shows suggestions, and closing it.
  std::function<bool()> suggestionsShown;
  std::function<void()> closeSuggestions;
};

// The block starting on `line`, or none; the default finds none.
using FoldDetector = std::function<std::optional<FoldRange>(const CodeLoomController& controller, std::int64_t line)>;

// The code field: lays out and paints the visible lines of the controller's document, with the
// gutter, selection, find matches, folds and the composition, and turns pointer input into
// selections and fold toggles. It is as large as its viewport: the two scroll controllers
// carry the offsets, and it reports the content's extent to them.
class CodeFieldRenderer : public QWidget {
 public:
  static constexpr qsizetype kChunkedLineLength = 4096;     // UTF-16 units
  static constexpr std::int64_t kTruncatedLineLength = 10000;  // code points
  static constexpr std::chrono::milliseconds kRewrapDelay{150};
  static constexpr std::chrono::milliseconds kBracketResumeDelay{500};
  static constexpr std::chrono::milliseconds kRevealDuration{300};
  static constexpr std::size_t kCachePruneThreshold = 3000;
  static constexpr std::int64_t kCacheWindow = 400;

  CodeFieldRenderer(CodeLoomController& controller, ScrollController& vertical, ScrollController& horizontal,
                    CodeFieldConfig config = {}, QWidget* parent = nullptr,
                    async::Clock& clock = async::Clock::system());
  ~CodeFieldRenderer() override;

  // Inputs.
  const CodeFieldConfig& config() const { return _config; }
  void setTheme(SyntaxTheme theme);
  void setLanguage(QString language);
  void setTextStyle(TextStyle style);
  void setTextInsets(QMarginsF insets);
  void setReadOnly(bool readOnly);
  void setLineWrap(bool lineWrap);
  void setGutterStyle(GutterStyle style);
  void setSelectionStyle(CodeSelectionStyle style);
  // The view owns both animations (500 ms blink, 800 ms flash); null leaves the caret shown.
  void setCaretBlink(brisel::AnimationController* blink);
  void setLineFlash(brisel::AnimationController* flash);
  void setHooks(CodeFieldHooks hooks);
  const CodeFieldHooks& hooks() const { return _hooks; }
  void setHighlighterFactory(SyntaxHighlighterFactory factory);
  void setFoldDetector(FoldDetector detector);

  // For the view.
  void ensureCaretVisible();
  // Once, after the next frame.
  void scheduleEnsureCaretVisible();
  void revealLine(std::int64_t line);
  // The document offset at a point in the field.
  std::int64_t offsetAt(QPointF fieldPoint);
  // The caret's top-left corner in the field.
  QPointF caretOffset();
  // The line at the top of the viewport.
  std::int64_t topLine();
  // The row of `offset` in the field: zero width at the offset's x, from the row's top, one
  // line high.
  QRectF offsetRect(std::int64_t offset);
  double gutterWidth() const { return _gutterWidth; }
  double lineHeight() const { return _lineHeight; }
  // The text area's left edge in the field (after the gutter and the left inset, scrolled).
  double textOriginX() const;

  // State, for the view and tests.
  ViewLineLayout& viewLineLayout();
  bool longLinesExpanded() const { return _longLinesExpanded; }
  bool isFolded(std::int64_t line) const;
  std::optional<FoldRange> foldAt(std::int64_t line);
  // Folds or unfolds the block starting on `line`; false when none starts there.
  bool toggleFold(std::int64_t line);
  // The lines of the last paint.
  const std::vector<std::int64_t>& visibleLines() const { return _visibleLines; }
  SyntaxHighlighter& highlighter() const { return *_highlighter; }
  // Lays out now what is pending, as a frame would.
  void layoutNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Paragraph;
  struct Chunk;
  struct Guide;

  CodeLoomController* _controller;
  ScrollController* _vertical;
  ScrollController* _horizontal;
  CodeFieldConfig _config;
  async::Clock* _clock;
  CodeFieldHooks _hooks;
  SyntaxHighlighterFactory _highlighterFactory;
  FoldDetector _foldDetector;
  std::unique_ptr<SyntaxHighlighter> _highlighter;
  brisel::AnimationController* _caretBlink = nullptr;
  brisel::AnimationController* _lineFlash = nullptr;

  double _lineHeight = kDefaultCodeFontSize * kDefaultLineHeightFactor;
  double _gutterWidth = 0;
  ViewLineLayout _layout;
  std::vector<std::int64_t> _visibleLines;
  bool _longLinesExpanded = false;
  std::map<std::int64_t, std::optional<FoldRange>> _folds;
};

}  // namespace korvel::codeloom
