#include "codeloom/code_area.h"

#include <cmath>
#include <stdexcept>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "codeloom/clipboard.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"

namespace korvel::codeloom {

CodeLoom::CodeLoom(CodeLoomOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _tickers(new brisel::WidgetTickerProvider(this)) {
  if (!_options.controller || !_options.scrollController)
    throw std::invalid_argument("CodeLoom needs a controller and a vertical scroll controller");
  _selectionStyle = _options.selectionStyle.value_or(CodeSelectionStyle{});
  _gutterStyle = _buildGutterStyle();
  _caretBlinkController = std::make_unique<brisel::AnimationController>(*_tickers, kCaretBlinkPeriod);
  _lineHighlightController = std::make_unique<brisel::AnimationController>(*_tickers, kLineFlashDuration);
  // Back and forth for as long as the caret blinks.
  _caretBlinkStatus = _caretBlinkController->addStatusListener([this](brisel::AnimationStatus status) {
    if (!_blinking) return;
    if (status == brisel::AnimationStatus::completed) _caretBlinkController->reverse();
    if (status == brisel::AnimationStatus::dismissed) _caretBlinkController->forward();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _stack = new QWidget(this);
  _stack->installEventFilter(this);
  column->addWidget(_stack, 1);
  _vbar = new QScrollBar(Qt::Vertical, _stack);
  _hbar = new QScrollBar(Qt::Horizontal, _stack);
  _hbar->hide();
  // The bars never take the focus from the text (that would end a composition).
  _vbar->setFocusPolicy(Qt::NoFocus);
  _hbar->setFocusPolicy(Qt::NoFocus);
  // A vertical bar hidden by its owner (who draws one of its own) leaves the field its room.
  _vbar->installEventFilter(this);
  QObject::connect(_vbar, &QScrollBar::valueChanged, this, [this](int value) {
    if (!_syncingBars) _options.scrollController->jumpTo(value);
  });
  QObject::connect(_hbar, &QScrollBar::valueChanged, this, [this](int value) {
    if (!_syncingBars) _hscrollController.jumpTo(value);
  });
  _hscrollBarListener = _hscrollController.addListener([this] { _syncScrollBars(); });
  _subscribeVertical();
  _tintScrollBars();

  _magnifierListener = _magnifierInfo.addListener([this] { _syncMagnifier(); });
  _attach(*_options.controller);
  _buildField();
  _subscribeFind();
  _updateFindBar();
  QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this,
                   [this] { _onInputPanelVisibility(); });
  // Once laid out, the field knows its top line.
  QTimer::singleShot(0, this, [this] { _updateTopLineNumber(); });
}

CodeLoom::~CodeLoom() {
  _findListener.cancel();
  _scrollbarLineNumberListener.cancel();
  _detach(*_options.controller);
  _field.reset();
}

void CodeLoom::_subscribeVertical() {
  _scrollbarLineNumberListener = _options.scrollController->addListener([this] {
    _syncScrollBars();
    _updateTopLineNumber();
  });
}

void CodeLoom::_subscribeFind() {
  _findListener = _options.findController ? _options.findController->addListener([this] { _updateFindBar(); })
                                          : Subscription();
}

// The bars take the theme's root colours, so that a dark editor shows no light bars.
void CodeLoom::_tintScrollBars() {
  const auto root = _options.syntaxTheme.find(QStringLiteral("root"));
  if (root == _options.syntaxTheme.end() || !root->second.backgroundColor || !root->second.color) return;
  const QColor groove = *root->second.backgroundColor;
  const QColor text = *root->second.color;
  // Opaque: the style draws the handle with shades of it, which a translucent colour darkens.
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * 0.3)); };
  const QColor handle(mix(groove.red(), text.red()), mix(groove.green(), text.green()), mix(groove.blue(), text.blue()));
  for (QScrollBar* bar : {_vbar, _hbar}) {
    QPalette palette = bar->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Light, QPalette::Midlight})
      palette.setColor(role, groove);
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
      palette.setColor(role, handle);
    palette.setColor(QPalette::ButtonText, *root->second.color);
    bar->setPalette(palette);
  }
}

void CodeLoom::setOptions(CodeLoomOptions options) {
  if (!options.controller || !options.scrollController)
    throw std::invalid_argument("CodeLoom needs a controller and a vertical scroll controller");
  CodeLoomOptions old = std::exchange(_options, std::move(options));
  if (old.syntaxTheme != _options.syntaxTheme || old.gutterTextStyle != _options.gutterTextStyle)
    _gutterStyle = _buildGutterStyle();
  if (old.syntaxTheme != _options.syntaxTheme) _tintScrollBars();
  _selectionStyle = _options.selectionStyle.value_or(CodeSelectionStyle{});
  const bool newField = old.controller != _options.controller || old.scrollController != _options.scrollController;
  if (old.scrollController != _options.scrollController) _subscribeVertical();
  if (old.controller != _options.controller) {
    _detach(*old.controller);
    _attach(*_options.controller);
  } else if (old.undoController != _options.undoController) {
    _unbindUndo(*_options.controller, old.undoController);
    _bindUndo();
  }
  if (old.findController != _options.findController) _subscribeFind();
  if (newField) {
    const bool hadFocus = _focused();
    _buildField();
    if (hadFocus) _field->setFocus(Qt::OtherFocusReason);
    _ensureInputConnection();
  } else {
    _field->setTheme(_options.syntaxTheme);
    _field->setLanguage(_options.language);
    _field->setTextStyle(_options.textStyle);
    _field->setTextInsets(_options.textPadding);
    _field->setLineWrap(_options.lineWrap);
    _field->setGutterStyle(_gutterStyle);
    _field->setSelectionStyle(_selectionStyle);
  }
  CodeLoomController& controller = *_options.controller;
  controller.insertSpaces = true;
  controller.indentWidth = 2;
  if (old.readOnly != _options.readOnly) {
    controller.readOnly = _options.readOnly;
    _field->setReadOnly(_options.readOnly);
    if (_focused()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
    _restartCaretBlink();
    if (_options.readOnly) {
      _closeInputConnection();
    } else {
      _ensureInputConnection();
    }
  }
  _updateFindBar();
  _updateSuggestionLayer();
}

void CodeLoom::revealLine(std::int64_t line) {
  if (_field) _field->revealLine(line);
}

void CodeLoom::animateScrollBy(double pixels, std::chrono::milliseconds duration) {
  ScrollController& vertical = *_options.scrollController;
  vertical.animateTo(vertical.pixels() + pixels, duration);
}

// The scroll area.

bool CodeLoom::eventFilter(QObject* watched, QEvent* event) {
  if (_field && watched == _field.get() && event->type() == QEvent::Wheel)
    return _scrollByWheel(*static_cast<QWheelEvent*>(event));
  if (watched == _vbar && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent))
    _layoutStack();
  if (watched == _stack) {
    switch (event->type()) {
      case QEvent::Resize: _layoutStack(); break;
      case QEvent::Enter:
        _mouseInside = true;
        _syncScrollBars();
        break;
      case QEvent::Leave:
        _mouseInside = false;
        _syncScrollBars();
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CodeLoom::_layoutStack() {
  const QRect area = _stack->rect();
  const int corner = _vbar->sizeHint().width();
  const int barWidth = _vbar->isHidden() ? 0 : corner;
  const int barHeight = _hbar->sizeHint().height();
  _vbar->setGeometry(area.width() - barWidth, 0, barWidth, area.height());
  // The horizontal bar lies over the field's bottom edge, so that showing it moves no text; it
  // stays clear of the right edge, where a bar drawn in place of the hidden one floats.
  _hbar->setGeometry(0, area.height() - barHeight, area.width() - corner, barHeight);
  if (_field) _field->setGeometry(0, 0, area.width() - barWidth, area.height());
  _syncScrollBars();
  // The popup's room changed with the area.
  if (_suggestionLayer) _updateSuggestionLayer();
}

void CodeLoom::_syncScrollBars() {
  _syncingBars = true;
  const int step = _field ? std::max(1, static_cast<int>(std::lround(_field->lineHeight()))) : 1;
  auto sync = [step](QScrollBar* bar, const ScrollController& scroll) {
    bar->setRange(0, static_cast<int>(std::ceil(scroll.maxExtent())));
    bar->setPageStep(std::max(1, static_cast<int>(scroll.viewportExtent())));
    bar->setSingleStep(step);
    bar->setValue(static_cast<int>(std::lround(scroll.pixels())));
  };
  sync(_vbar, *_options.scrollController);
  sync(_hbar, _hscrollController);
  _vbar->setEnabled(_options.scrollController->maxExtent() > 0);
  _hbar->setVisible(_mouseInside && _hscrollController.maxExtent() > 0);
  if (_hbar->isVisible()) _hbar->raise();
  _syncingBars = false;
}

bool CodeLoom::_scrollByWheel(QWheelEvent& event) {
  // A drag selection holds the text still.
  if (_selectionActive || !_field) return false;
  QPointF delta = event.pixelDelta();
  if (delta.isNull()) delta = QPointF(event.angleDelta()) / 120.0 * QApplication::wheelScrollLines() * _field->lineHeight();
  if ((event.modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPointF(delta.y(), 0);
  bool moved = false;
  auto scroll = [&moved](ScrollController& axis, double by) {
    if (by == 0) return;
    const double before = axis.pixels();
    axis.jumpBy(-by);
    moved = moved || axis.pixels() != before;
  };
  scroll(*_options.scrollController, delta.y());
  scroll(_hscrollController, delta.x());
  // At an edge the wheel goes on to what holds the editor.
  return moved;
}

}  // namespace korvel::codeloom
