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
#include <QFont>

#include "brisel_ui/text/text_loupe.h"
#include "codeloom/controller.h"
#include "codeloom/folding.h"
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
  // Puts what the input method composes into the text: a press in the text does so first.
  std::function<void()> commitComposition;
  // While a finger drags the selection: where the magnifier looks; none once the drag ends.
  std::function<void(std::optional<brisel::MagnifierInfo> info)> magnifierInfoChanged;
};

// The block starting on `line`, or none; the default finds bracket and indentation blocks
// (detectFoldBlock). Documents above kNativeFoldLineCount lines take the library's blocks instead.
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
  static constexpr std::chrono::milliseconds kFoldRefreshDelay{300};
  // Guides are drawn only while fewer lines than this show.
  static constexpr std::int64_t kGuideLineLimit = 200;
  // Cached folds this far above the first visible line still draw their guide.
  static constexpr std::int64_t kGuideLookBehind = 500;

  // A vertical guide from below `startLine` down to `endLine`, `guideX` from the text origin.
  struct IndentGuide {
    std::int64_t endLine = 0;
    double guideX = 0;
    std::int64_t indentLevel = 0;
    std::int64_t startLine = 0;
    bool operator==(const IndentGuide&) const = default;
  };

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
  // Without one, the field highlights with our own lexers (grammarHighlighterFactory).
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
  // The guides of the last paint; none while too many lines show.
  const std::vector<IndentGuide>& indentGuides() const { return _paintedGuides; }
  SyntaxHighlighter& highlighter() const { return *_highlighter; }
  // Lays out now what is pending, as a frame would.
  void layoutNow();

  // The caret's geometry; other queries go to the view's hook.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Tests look at the caches through it.
  friend class CodeFieldRendererProbe;

  // A laid-out line: its text as laid out, whether it was highlighted.
  struct Paragraph {
    bool highlighted = false;
    std::shared_ptr<QTextLayout> layout;
    QString text;
    int rows = 1;
    // Without surrogate pairs, code-point columns and UTF-16 positions are the same.
    bool plain = true;
  };
  // The drawn part of a line too long to lay out whole: UTF-16 [start, end), code points
  // [scalarStart, scalarEnd), drawn at `origin` in line coordinates; reused while `cover`
  // holds the visible part of the line.
  struct Chunk {
    QRectF cover;
    qsizetype end = 0;
    QPointF origin;
    std::shared_ptr<QTextLayout> paragraph;
    std::int64_t scalarEnd = 0;
    std::int64_t scalarStart = 0;
    qsizetype start = 0;
    QString text;
  };
  struct CaretInfo {
    qsizetype columnIndex = 0;
    double height = 0;
    std::int64_t lineIndex = 0;
    QPointF offset;
  };
  // The geometry of a UTF-16 position of a line's drawn text, in line coordinates.
  struct TextPoint {
    double x = 0;
    int row = 0;
  };

  // renderer.cpp
  void _onControllerChange();
  void moveCachesForEdit(const DirtyLines& dirty);
  void rebuildHighlighter(bool layoutReset);
  void clearCaches(bool layoutReset);
  void resetWrapMeasurements();
  void scheduleRelayout();
  void relayout();
  // Runs `action` once the current event (the frame) is done, while the field lives.
  void afterFrame(std::function<void()> action);
  void suspendBracketMatching();
  bool editorFocused() const;
  bool blinkVisible() const;
  void _onCaretBlink();
  void _onScroll();
  void reportExtents();

  // renderer_layout.cpp
  void updateMetrics();
  void _updateGutterWidth();
  const QFont& codeFont() const { return _codeFont; }
  double charAdvance() const;
  bool truncationActive() const;
  const QString& lineText(std::int64_t line);
  bool isTruncated(std::int64_t line);
  bool isLongLine(const QString& text) const { return text.size() > kChunkedLineLength; }
  Paragraph& _paragraphForLine(std::int64_t line);
  std::shared_ptr<QTextLayout> buildParagraph(const QString& text, const LineSpans* spans, double wrapWidth) const;
  double measureLine(std::int64_t line);
  int longLineRows(const QString& text) const;
  void measureWrapped(std::int64_t line);
  void performLayout();
  void ensureLayout();
  void runWrapEstimate();
  void scanWidestLines();
  double lineViewHeight(std::int64_t line);
  void computeVisibleLines();
  void pruneCaches();
  void expandLongLines();
  Chunk& chunkForLine(std::int64_t line);
  TextPoint pointOf(std::int64_t line, qsizetype index);
  qsizetype indexAt(std::int64_t line, QPointF linePoint);
  double textEndX(std::int64_t line);
  // Code-point columns of a line's drawn text to UTF-16 positions and back.
  qsizetype indexOfColumn(std::int64_t line, std::int64_t column);
  std::int64_t columnOfIndex(std::int64_t line, qsizetype index);
  double textAreaWidth() const;

  // renderer_caret.cpp
  CaretInfo caretInfo();
  void _updateCaretRect();
  void updateInputMethodGeometry();
  QRectF imeCursorRect() const;
  double screenY(double contentY) const;

  // renderer_highlights.cpp
  void paintSearchHighlights(QPainter& painter);
  void paintRangeBoxes(QPainter& painter, std::int64_t line, qsizetype from, qsizetype to, const QColor& color);
  void paintLineFlash(QPainter& painter);
  void paintFoldedTint(QPainter& painter);
  void paintSelection(QPainter& painter);
  void paintLineTexts(QPainter& painter);
  void paintBrackets(QPainter& painter);
  void paintComposition(QPainter& painter);
  void paintCaret(QPainter& painter);
  // The caret as it is drawn, in the field.
  QRectF paintedCaretRect(const CaretInfo& info) const;
  std::shared_ptr<QTextLayout> markerParagraph(bool folded);
  // `text` laid out unwrapped in the code font and one colour, on the line's middle.
  std::shared_ptr<QTextLayout> singleLine(const QString& text, const QColor& color) const;

  // renderer_gutter.cpp
  void paintGutter(QPainter& painter);
  double gutterFontSize() const;
  QColor codeColor() const;
  QColor backgroundColor() const;

  // renderer_folding.cpp
  std::optional<FoldRange> detectFold(std::int64_t line) const;
  bool isValidFold(const FoldRange& range) const;
  void foldRange(FoldRange range);
  void unfoldRange(FoldRange range);
  void unfoldAround(std::int64_t line);
  void syncFolds();
  void refreshHiddenLines();
  void adjustFoldsForEdit(const DirtyLines& dirty);
  void takeOverControllerFolds();
  std::int64_t lineRangeEnd(std::int64_t line);
  bool nativeFolding() const;
  void scheduleNativeFolds();
  void runNativeFolds();
  QCoro::Task<> refreshNativeFolds(std::int64_t version);
  void scheduleUnfoldedRefresh();
  void computeIndentGuides();
  void addGuide(std::int64_t startLine, std::int64_t endLine, std::int64_t leadingColumns, std::int64_t indentLevel,
                const QString& lineText);
  double measureLeadingIndentWidth(const QString& text, std::int64_t columns) const;
  void paintIndentGuides(QPainter& painter);

  // renderer_pointer.cpp
  QPointF contentPoint(QPointF fieldPoint) const;
  std::optional<std::int64_t> foldMarkerHit(QPointF fieldPoint, bool* inText = nullptr);
  void extendByLines(std::int64_t line);
  void selectWordAt(QPointF fieldPoint);
  void endDrag();
  void updateCursorShape(QPointF fieldPoint);
  void publishMagnifier(QPointF globalGesture);
  void clearMagnifier();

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

  // Metrics.
  double _fontSize = kDefaultCodeFontSize;
  QFont _codeFont;
  double _lineHeight = kDefaultCodeFontSize * kDefaultLineHeightFactor;
  double _gutterPadding = kDefaultCodeFontSize;
  double _gutterWidth = 0;
  double _charAdvance = 0;
  bool _asciiInCells = false;
  double _fontAscent = 0;
  double _fontHeight = 0;

  ViewLineLayout _layout;
  TextSelection _seenSelection;
  // The line being typed on: the controller's line buffer holds it until its next flush.
  std::optional<std::int64_t> _typingLine;
  double _wrapWidth = 0;  // infinite when not wrapping
  double _widestWidth = 0;
  std::int64_t _lineCountSeen = 0;
  bool _needsWrapEstimate = true;
  bool _relayoutScheduled = false;
  bool _layoutPending = true;
  bool _layoutResetPending = false;
  bool _longLinesExpanded = false;
  bool _bracketMatchingSuspended = false;
  bool _foldToggleInProgress = false;
  bool _ensureVisibleScheduled = false;
  bool _foldsDirty = true;
  bool _anyLineFolded = false;
  // The hidden spans the layout holds; stale when the layout lost them (reset or splice).
  std::vector<std::pair<std::int64_t, std::int64_t>> _hiddenSpans;
  std::int64_t _hiddenSpansLineCount = -1;
  bool _hiddenSpansStale = true;
  bool _blinkShown = true;
  double _pendingWrapWidth = 0;
  Subscription _rewrapTimer;
  Subscription _bracketTimer;

  // Caches by line.
  std::unordered_map<std::int64_t, QString> _texts;
  std::unordered_map<std::int64_t, double> _widths;
  std::unordered_map<std::int64_t, Paragraph> _paragraphs;
  std::unordered_map<std::int64_t, Chunk> _chunks;
  std::map<std::int64_t, std::optional<FoldRange>> _folds;
  std::unordered_map<std::int64_t, std::vector<IndentGuide>> _guides;
  std::unordered_map<std::int64_t, std::int64_t> _indentLevels;
  std::vector<IndentGuide> _paintedGuides;
  bool _nativeFoldsRunning = false;
  std::int64_t _nativeFoldsVersion = -1;
  Subscription _nativeFoldTimer;
  Subscription _unfoldedRefreshTimer;
  MatchingBracketCache _bracketMatches;
  std::unordered_map<std::int64_t, CaretInfo> _caretInfos;
  std::shared_ptr<QTextLayout> _truncatedMarker;
  std::shared_ptr<QTextLayout> _foldedMarker;
  std::int64_t _caretMemoOffset = -1;
  std::int64_t _caretMemoLine = 0;
  std::int64_t _caretMemoLineStart = 0;

  // Input-method geometry sent last.
  std::optional<QRectF> _sentCaretRect;
  std::optional<QRectF> _sentComposingRect;
  QSize _sentSize;
  double _composingCursorX = 0;
  double _composingWidth = 0;
  std::optional<QRectF> _publishedCaretRect;

  // Pointer input.
  QPointF _lastPointer;
  struct Drag {
    std::int64_t anchor = 0;
    QPointF press;
  };
  std::optional<Drag> _drag;
  std::optional<std::pair<std::int64_t, std::int64_t>> _lineDrag;
  bool _foldMarkerPress = false;
  // The drag is a finger's (a touch, or a mouse event made from one): it shows the magnifier.
  bool _touchDrag = false;
  bool _magnifierPublished = false;
  QRectF _startHandleRect;
  QRectF _endHandleRect;

  // Line flash.
  std::optional<std::int64_t> _flashedLine;
  // The drawn text of the current find match, by line (UTF-16 [start, end) of a laid-out line),
  // redrawn in a colour that reads on its fill.
  struct MatchRun {
    std::int64_t line;
    qsizetype start;
    qsizetype end;
  };
  std::vector<MatchRun> _currentMatchRuns;

  std::vector<std::int64_t> _visibleLines;
  Subscription _controllerListener;
  Subscription _verticalListener;
  Subscription _horizontalListener;
  Subscription _blinkListener;
  Subscription _flashListener;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::codeloom
