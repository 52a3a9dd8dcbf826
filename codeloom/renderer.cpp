#include "codeloom/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

#include "brisel_ui/motion/animation_controller.h"

namespace korvel::codeloom {

CodeFieldRenderer::CodeFieldRenderer(CodeLoomController& controller, ScrollController& vertical,
                                     ScrollController& horizontal, CodeFieldConfig config, QWidget* parent,
                                     async::Clock& clock)
    : QWidget(parent),
      _controller(&controller),
      _vertical(&vertical),
      _horizontal(&horizontal),
      _config(std::move(config)),
      _clock(&clock),
      _foldDetector(detectFoldBlock) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  _wrapWidth = std::numeric_limits<double>::infinity();
  updateMetrics();
  _highlighter = grammarHighlighterFactory()(_config.textStyle, _config.theme, _config.language);
  _layout = ViewLineLayout(_lineHeight);
  _layout.reset(_controller->lineCount());
  _hiddenSpansStale = true;
  _updateGutterWidth();
  _lineCountSeen = _controller->lineCount();
  (void)_controller->takeChange();
  _verticalListener = _vertical->addListener([this] { _onScroll(); });
  _horizontalListener = _horizontal->addListener([this] { _onScroll(); });
  _controllerListener = _controller->addListener([this] { _onControllerChange(); });
  _seenSelection = _controller->selection();
  takeOverControllerFolds();
  if (nativeFolding()) scheduleNativeFolds();
}

CodeFieldRenderer::~CodeFieldRenderer() { *_alive = false; }

// Inputs.

void CodeFieldRenderer::setTheme(SyntaxTheme theme) {
  if (theme == _config.theme) return;
  _config.theme = std::move(theme);
  rebuildHighlighter(false);
}

void CodeFieldRenderer::setLanguage(QString language) {
  if (language == _config.language) return;
  _config.language = std::move(language);
  rebuildHighlighter(false);
}

void CodeFieldRenderer::setTextStyle(TextStyle style) {
  if (style == _config.textStyle) return;
  _config.textStyle = std::move(style);
  updateMetrics();
  _updateGutterWidth();
  rebuildHighlighter(true);
}

void CodeFieldRenderer::setTextInsets(QMarginsF insets) {
  if (insets == _config.textInsets) return;
  _config.textInsets = insets;
  relayout();
}

void CodeFieldRenderer::setReadOnly(bool readOnly) {
  _config.readOnly = readOnly;
  update();
}

void CodeFieldRenderer::setLineWrap(bool lineWrap) {
  if (lineWrap == _config.lineWrap) return;
  _config.lineWrap = lineWrap;
  _wrapWidth = std::numeric_limits<double>::infinity();
  _rewrapTimer.cancel();
  clearCaches(true);
  relayout();
}

void CodeFieldRenderer::setGutterStyle(GutterStyle style) {
  if (style == _config.gutterStyle) return;
  _config.gutterStyle = std::move(style);
  _updateGutterWidth();
  relayout();
}

void CodeFieldRenderer::setSelectionStyle(CodeSelectionStyle style) {
  _config.selectionStyle = std::move(style);
  update();
}

void CodeFieldRenderer::setCaretBlink(brisel::AnimationController* blink) {
  _caretBlink = blink;
  _blinkListener = blink ? blink->addListener([this] { _onCaretBlink(); }) : Subscription{};
  _blinkShown = blinkVisible();
  update();
}

void CodeFieldRenderer::setLineFlash(brisel::AnimationController* flash) {
  _lineFlash = flash;
  _flashListener = flash ? flash->addListener([this] {
    if (_flashedLine) update();
  })
                         : Subscription{};
}

void CodeFieldRenderer::setHooks(CodeFieldHooks hooks) { _hooks = std::move(hooks); }

void CodeFieldRenderer::setHighlighterFactory(SyntaxHighlighterFactory factory) {
  _highlighterFactory = std::move(factory);
  rebuildHighlighter(false);
}

void CodeFieldRenderer::setFoldDetector(FoldDetector detector) {
  _foldDetector = std::move(detector);
  _folds.clear();
  takeOverControllerFolds();
  _foldsDirty = true;
  relayout();
}

void CodeFieldRenderer::rebuildHighlighter(bool layoutReset) {
  _highlighter.reset();
  // Our own lexers unless the view brings its own.
  const SyntaxHighlighterFactory& factory = _highlighterFactory ? _highlighterFactory : grammarHighlighterFactory();
  _highlighter = factory(_config.textStyle, _config.theme, _config.language);
  if (!_highlighter) {
    _highlighter = std::make_unique<PlainSyntaxHighlighter>(_config.textStyle, _config.theme, _config.language);
  }
  clearCaches(layoutReset);
  relayout();
}

// Caches.

void CodeFieldRenderer::clearCaches(bool layoutReset) {
  _paragraphs.clear();
  _chunks.clear();
  _texts.clear();
  _widths.clear();
  _guides.clear();
  _indentLevels.clear();
  _bracketMatches.clear();
  _truncatedMarker.reset();
  _foldedMarker.reset();
  _caretInfos.clear();
  _caretMemoOffset = -1;
  if (layoutReset) {
    resetWrapMeasurements();
    _widestWidth = 0;
  }
}

void CodeFieldRenderer::resetWrapMeasurements() {
  _layout.setLineHeight(_lineHeight);
  _layout.setDefaultCount(1);
  _layout.clearMeasurements();
  _needsWrapEstimate = true;
}

void CodeFieldRenderer::moveCachesForEdit(const DirtyLines& dirty) {
  const std::int64_t s = dirty.line;
  const std::int64_t r = dirty.removed;
  const std::int64_t shift = dirty.inserted - dirty.removed;
  std::unordered_map<std::int64_t, Paragraph> moved;
  moved.reserve(_paragraphs.size());
  for (auto& [line, paragraph] : _paragraphs) {
    if (line < s) {
      moved.emplace(line, std::move(paragraph));
    } else if (line > s + r) {
      moved.emplace(line + shift, std::move(paragraph));
    }
  }
  _paragraphs = std::move(moved);
  std::erase_if(_texts, [s](const auto& entry) { return entry.first >= s; });
  std::erase_if(_widths, [s](const auto& entry) { return entry.first >= s; });
  std::erase_if(_chunks, [s](const auto& entry) { return entry.first >= s; });
  std::erase_if(_guides, [s](const auto& entry) { return entry.first >= s; });
  std::erase_if(_indentLevels, [s](const auto& entry) { return entry.first >= s; });
  _bracketMatches.clear();
  _caretInfos.clear();
  _caretMemoOffset = -1;
}

// Layout requests: a relayout happens at the next paint, or earlier when a query needs it.

void CodeFieldRenderer::relayout() {
  _layoutPending = true;
  update();
}

void CodeFieldRenderer::afterFrame(std::function<void()> action) {
  QMetaObject::invokeMethod(
      this,
      [alive = std::weak_ptr<bool>(_alive), action = std::move(action)] {
        if (alive.lock()) action();
      },
      Qt::QueuedConnection);
}

void CodeFieldRenderer::scheduleRelayout() {
  if (_relayoutScheduled) return;
  _relayoutScheduled = true;
  afterFrame([this] {
    _relayoutScheduled = false;
    relayout();
  });
}

void CodeFieldRenderer::layoutNow() { ensureLayout(); }

ViewLineLayout& CodeFieldRenderer::viewLineLayout() {
  ensureLayout();
  return _layout;
}

void CodeFieldRenderer::suspendBracketMatching() {
  _bracketMatchingSuspended = true;
  _bracketTimer = _clock->startTimer(kBracketResumeDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    if (!alive.lock()) return;
    _bracketMatchingSuspended = false;
    update();
  });
}

// Controller changes.

void CodeFieldRenderer::_onControllerChange() {
  const CodeLoomChange change = _controller->takeChange();
  const TextSelection selection = _controller->selection();
  if (change.documentReplaced) {
    _seenSelection = selection;
    _typingLine.reset();
    _lineCountSeen = _controller->lineCount();
    _layout.reset(_lineCountSeen);
    _hiddenSpansStale = true;
    _layoutResetPending = false;
    clearCaches(true);
    _updateGutterWidth();
    _folds.clear();
    _foldsDirty = true;
    _nativeFoldsVersion = -1;
    if (nativeFolding()) scheduleNativeFolds();
    relayout();
    if (editorFocused()) scheduleEnsureCaretVisible();
    return;
  }
  const bool focused = editorFocused();
  if (change.dirtyLines) {
    _typingLine.reset();
    const DirtyLines& dirty = *change.dirtyLines;
    suspendBracketMatching();
    moveCachesForEdit(dirty);
    const std::int64_t lines = _controller->lineCount();
    if (dirty.removed == 0 && dirty.inserted == 0 && _layout.lineCount() == lines) {
      // One line changed in place: its paragraph is laid out again and measured when drawn.
    } else if (!_layoutResetPending && _layout.lineCount() + dirty.inserted - dirty.removed == lines) {
      _layout.splice(dirty.line, dirty.removed + 1, dirty.inserted + 1);
      _hiddenSpansStale = true;
      _foldsDirty = true;
    } else {
      _layoutResetPending = true;
      _needsWrapEstimate = true;
    }
    adjustFoldsForEdit(dirty);
    if (lines != _lineCountSeen) {
      _lineCountSeen = lines;
      _widestWidth = 0;
      _updateGutterWidth();
      relayout();
      scheduleEnsureCaretVisible();
    } else if (!_config.lineWrap) {
      const double width = measureLine(dirty.line);
      if (width > textAreaWidth() || width > _widestWidth) {
        _widestWidth = std::max(_widestWidth, width);
        relayout();
        if (focused) scheduleEnsureCaretVisible();
      }
    } else {
      relayout();
    }
  }
  if (change.lineEdited) {
    // Typing in the line buffer reports no lines: the edited line is the caret's.
    for (const std::int64_t offset : {selection.extent, _seenSelection.extent}) {
      const std::int64_t line = _controller->lineOf(std::clamp<std::int64_t>(offset, 0, _controller->charCount()));
      _texts.erase(line);
      _widths.erase(line);
    }
    const std::int64_t line = _controller->lineOf(selection.extent);
    _typingLine = line;
    if (!_config.lineWrap) {
      const double width = measureLine(line);
      if (width > _widestWidth) {
        _widestWidth = width;
        relayout();
      }
    } else {
      relayout();
    }
  }
  if (change.selectionChanged && selection.isCollapsed() && truncationActive()) {
    const std::int64_t line = _controller->lineOf(selection.extent);
    if (selection.extent - _controller->lineStart(line) > kTruncatedLineLength && isTruncated(line)) {
      expandLongLines();
    }
  }
  _seenSelection = selection;
  const bool caretMoved = change.selectionChanged || change.compositionChanged || change.lineEdited;
  if (!caretMoved && !change.highlightsChanged && !change.dirtyLines) return;
  if (caretMoved && selection.isCollapsed()) unfoldAround(_controller->lineOf(selection.extent));
  if (change.compositionChanged) _caretInfos.clear();
  if (change.lineEdited && !change.dirtyLines) {
    _caretInfos.clear();
    _caretMemoOffset = -1;
    suspendBracketMatching();
  }
  update();
  // A drag never scrolls: the selection follows the pointer within the viewport.
  if (_foldToggleInProgress || _drag || _lineDrag) return;
  if (caretMoved || (change.dirtyLines && focused)) ensureCaretVisible();
}

bool CodeFieldRenderer::editorFocused() const { return _hooks.hasFocus ? _hooks.hasFocus() : hasFocus(); }

bool CodeFieldRenderer::blinkVisible() const { return !_caretBlink || _caretBlink->value() > 0.5; }

void CodeFieldRenderer::_onCaretBlink() {
  const bool shown = blinkVisible();
  if (shown == _blinkShown) return;
  _blinkShown = shown;
  update();
}

void CodeFieldRenderer::_onScroll() {
  if (_hooks.suggestionsShown && _hooks.suggestionsShown()) _updateCaretRect();
  update();
}

// Events.

void CodeFieldRenderer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
  ensureLayout();
}

void CodeFieldRenderer::keyPressEvent(QKeyEvent* event) {
  if (_hooks.keyPress && _hooks.keyPress(*event)) return;
  QWidget::keyPressEvent(event);
}

void CodeFieldRenderer::keyReleaseEvent(QKeyEvent* event) {
  if (_hooks.keyRelease && _hooks.keyRelease(*event)) return;
  QWidget::keyReleaseEvent(event);
}

void CodeFieldRenderer::inputMethodEvent(QInputMethodEvent* event) {
  if (_hooks.inputMethodEvent) {
    _hooks.inputMethodEvent(*event);
  } else {
    QWidget::inputMethodEvent(event);
  }
}

QVariant CodeFieldRenderer::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImCursorRectangle:
      return _sentCaretRect ? QVariant(*_sentCaretRect) : QVariant(imeCursorRect());
    case Qt::ImAnchorRectangle:
      return _sentComposingRect ? QVariant(*_sentComposingRect) : QVariant(imeCursorRect());
    case Qt::ImInputItemClipRectangle:
      return QVariant(QRectF(_gutterWidth, 0, std::max(0.0, width() - _gutterWidth), height()));
    default:
      break;
  }
  if (_hooks.inputMethodQuery) return _hooks.inputMethodQuery(query, {});
  return QWidget::inputMethodQuery(query);
}

void CodeFieldRenderer::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (_hooks.focusChanged) _hooks.focusChanged(true);
  update();
}

void CodeFieldRenderer::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (_hooks.focusChanged) _hooks.focusChanged(false);
  update();
}

// Tab belongs to the editor, not to focus traversal.
bool CodeFieldRenderer::focusNextPrevChild(bool) { return false; }

// One frame.

void CodeFieldRenderer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.save();
  painter.fillRect(rect(), backgroundColor());
  ensureLayout();
  computeVisibleLines();
  pruneCaches();
  // Background highlighting of the visible lines that have no spans yet.
  QStringList pending;
  for (const std::int64_t line : _visibleLines) {
    const QString& text = lineText(line);
    if (!isLongLine(text) && !_highlighter->isReady(text)) pending << text;
  }
  if (!pending.isEmpty()) {
    _highlighter->highlightLines(pending, [this, alive = std::weak_ptr<bool>(_alive)] {
      if (!alive.lock()) return;
      std::erase_if(_paragraphs, [this](const auto& entry) {
        return !entry.second.highlighted &&
               std::find(_visibleLines.begin(), _visibleLines.end(), entry.first) != _visibleLines.end();
      });
      if (_config.lineWrap) relayout();
      update();
    });
  }
  paintSearchHighlights(painter);
  paintLineFlash(painter);
  paintFoldedTint(painter);
  paintSelection(painter);
  paintIndentGuides(painter);
  paintLineTexts(painter);
  if (!_visibleLines.empty()) {
    const auto first = _visibleLines.front();
    const auto last = _visibleLines.back();
    std::erase_if(_chunks, [first, last](const auto& entry) { return entry.first < first || entry.first > last; });
  }
  paintGutter(painter);
  painter.save();
  if (!_config.lineWrap && _horizontal->pixels() > 0) {
    painter.setClipRect(QRectF(_gutterWidth, 0, width() - _gutterWidth, height()));
  }
  if (editorFocused()) paintBrackets(painter);
  paintComposition(painter);
  paintCaret(painter);
  painter.restore();
  painter.restore();
  updateInputMethodGeometry();
}

}  // namespace korvel::codeloom
