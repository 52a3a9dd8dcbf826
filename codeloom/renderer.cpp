#include "codeloom/renderer.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

namespace korvel::codeloom {

CodeFieldRenderer::CodeFieldRenderer(CodeLoomController& controller, ScrollController& vertical,
                                     ScrollController& horizontal, CodeFieldConfig config, QWidget* parent,
                                     async::Clock& clock)
    : QWidget(parent),
      _controller(&controller),
      _vertical(&vertical),
      _horizontal(&horizontal),
      _config(std::move(config)),
      _clock(&clock) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  _highlighter = std::make_unique<PlainSyntaxHighlighter>(_config.textStyle, _config.theme, _config.language);
  _layout.reset(_controller->lineCount());
}

CodeFieldRenderer::~CodeFieldRenderer() = default;

void CodeFieldRenderer::setTheme(SyntaxTheme theme) { _config.theme = std::move(theme); }
void CodeFieldRenderer::setLanguage(QString language) { _config.language = std::move(language); }
void CodeFieldRenderer::setTextStyle(TextStyle style) { _config.textStyle = std::move(style); }
void CodeFieldRenderer::setTextInsets(QMarginsF insets) { _config.textInsets = insets; }
void CodeFieldRenderer::setReadOnly(bool readOnly) { _config.readOnly = readOnly; }
void CodeFieldRenderer::setLineWrap(bool lineWrap) { _config.lineWrap = lineWrap; }
void CodeFieldRenderer::setGutterStyle(GutterStyle style) { _config.gutterStyle = std::move(style); }
void CodeFieldRenderer::setSelectionStyle(CodeSelectionStyle style) { _config.selectionStyle = std::move(style); }
void CodeFieldRenderer::setCaretBlink(brisel::AnimationController* blink) { _caretBlink = blink; }
void CodeFieldRenderer::setLineFlash(brisel::AnimationController* flash) { _lineFlash = flash; }
void CodeFieldRenderer::setHooks(CodeFieldHooks hooks) { _hooks = std::move(hooks); }
void CodeFieldRenderer::setHighlighterFactory(SyntaxHighlighterFactory factory) {
  _highlighterFactory = std::move(factory);
}
void CodeFieldRenderer::setFoldDetector(FoldDetector detector) { _foldDetector = std::move(detector); }

void CodeFieldRenderer::ensureCaretVisible() {}
void CodeFieldRenderer::scheduleEnsureCaretVisible() {}
void CodeFieldRenderer::revealLine(std::int64_t) {}
std::int64_t CodeFieldRenderer::offsetAt(QPointF) { return 0; }
QPointF CodeFieldRenderer::caretOffset() { return {}; }
std::int64_t CodeFieldRenderer::topLine() { return 0; }
QRectF CodeFieldRenderer::offsetRect(std::int64_t) { return {}; }
double CodeFieldRenderer::textOriginX() const { return _gutterWidth + _config.textInsets.left(); }
ViewLineLayout& CodeFieldRenderer::viewLineLayout() { return _layout; }
bool CodeFieldRenderer::isFolded(std::int64_t) const { return false; }
std::optional<FoldRange> CodeFieldRenderer::foldAt(std::int64_t) { return std::nullopt; }
bool CodeFieldRenderer::toggleFold(std::int64_t) { return false; }
void CodeFieldRenderer::layoutNow() {}

void CodeFieldRenderer::paintEvent(QPaintEvent*) {}
void CodeFieldRenderer::resizeEvent(QResizeEvent*) {}
void CodeFieldRenderer::mousePressEvent(QMouseEvent*) {}
void CodeFieldRenderer::mouseMoveEvent(QMouseEvent*) {}
void CodeFieldRenderer::mouseReleaseEvent(QMouseEvent*) {}
void CodeFieldRenderer::mouseDoubleClickEvent(QMouseEvent*) {}

void CodeFieldRenderer::keyPressEvent(QKeyEvent* event) {
  if (!(_hooks.keyPress && _hooks.keyPress(*event))) QWidget::keyPressEvent(event);
}

void CodeFieldRenderer::keyReleaseEvent(QKeyEvent* event) {
  if (!(_hooks.keyRelease && _hooks.keyRelease(*event))) QWidget::keyReleaseEvent(event);
}

void CodeFieldRenderer::inputMethodEvent(QInputMethodEvent* event) {
  if (_hooks.inputMethodEvent) _hooks.inputMethodEvent(*event);
}

QVariant CodeFieldRenderer::inputMethodQuery(Qt::InputMethodQuery query) const {
  return _hooks.inputMethodQuery ? _hooks.inputMethodQuery(query, {}) : QWidget::inputMethodQuery(query);
}

void CodeFieldRenderer::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (_hooks.focusChanged) _hooks.focusChanged(true);
}

void CodeFieldRenderer::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (_hooks.focusChanged) _hooks.focusChanged(false);
}

// Tab belongs to the editor, not to focus traversal.
bool CodeFieldRenderer::focusNextPrevChild(bool) { return false; }

}  // namespace korvel::codeloom
