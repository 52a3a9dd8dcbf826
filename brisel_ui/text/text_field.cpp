#include "brisel_ui/text/text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

int graphemeCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString leadingGraphemes(const QString& text, int count) {
  if (count <= 0) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) return text;
    end = next;
  }
  return text.left(end);
}

bool canSelectAll(const TextMenuState& s) {
  return s.interactiveSelection && !(s.readOnly && s.obscured) && !s.text.isEmpty() &&
         !(std::min(s.selectionStart, s.selectionEnd) == 0 && std::max(s.selectionStart, s.selectionEnd) == s.text.size());
}

const GlyphPtr& textMenuGlyph(TextMenuAction action) {
  using P = GlyphPolyline;
  static const GlyphPtr cut = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphCircle{7, 17.5, 3}),
                                         GlyphShape(GlyphRole::body, false, GlyphCircle{17, 17.5, 3}),
                                         GlyphShape(GlyphRole::line, false, P{{{9.64, 13.73}, {16.8, 3.5}}}),
                                         GlyphShape(GlyphRole::line, false, P{{{14.36, 13.73}, {7.2, 3.5}}})});
  static const GlyphPtr copy = makeGlyph({GlyphShape(GlyphRole::line, false, P{{{4, 16.5}, {4, 3, 2.5}, {16, 3}}}),
                                          GlyphShape(GlyphRole::body, false, GlyphBox{8.5, 7.5, 20.5, 21, 2.5})});
  static const GlyphPtr paste = makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  P{{{4.5, 5.2, 2.5}, {8.5, 5.2}, {8.5, 2.9, 1}, {15.5, 2.9, 1}, {15.5, 5.2}, {19.5, 5.2, 2.5},
                     {19.5, 21, 2.5}, {4.5, 21, 2.5}},
                    true}),
       GlyphShape(GlyphRole::detail, false, P{{{8.5, 5.2}, {8.5, 7.3, 1}, {15.5, 7.3, 1}, {15.5, 5.2}}})});
  static const GlyphPtr selectAll = [] {
    std::vector<GlyphShape> shapes;
    for (const P& line : std::vector<P>{
             P{{{3.5, 7}, {3.5, 3.5, 2.5}, {7, 3.5}}}, P{{{20.5, 7}, {20.5, 3.5, 2.5}, {17, 3.5}}},
             P{{{20.5, 17}, {20.5, 20.5, 2.5}, {17, 20.5}}}, P{{{3.5, 17}, {3.5, 20.5, 2.5}, {7, 20.5}}},
             P{{{10.6, 3.5}, {13.4, 3.5}}}, P{{{20.5, 10.6}, {20.5, 13.4}}}, P{{{13.4, 20.5}, {10.6, 20.5}}},
             P{{{3.5, 13.4}, {3.5, 10.6}}}, P{{{8, 12.3}, {10.8, 15.1, 0.4}, {16, 9.2}}}})
      shapes.emplace_back(GlyphRole::line, false, line);
    return makeGlyph(std::move(shapes));
  }();
  switch (action) {
    case TextMenuAction::cut: return cut;
    case TextMenuAction::copy: return copy;
    case TextMenuAction::paste: return paste;
    case TextMenuAction::selectAll: break;
  }
  return selectAll;
}

std::vector<TextMenuItem> textMenuItems(const TextMenuState& s, const UiLocalizations& texts) {
  std::vector<TextMenuItem> items;
  const auto add = [&](TextMenuAction action, QString label) {
    items.push_back({action, std::move(label), textMenuGlyph(action)});
  };
  const bool selected = s.selectionStart != s.selectionEnd;
  if (!s.readOnly && !s.obscured && selected) add(TextMenuAction::cut, texts.cut());
  if (!s.obscured && selected) add(TextMenuAction::copy, texts.copy());
  if (!s.readOnly && s.canPaste) add(TextMenuAction::paste, texts.paste());
  if (canSelectAll(s)) add(TextMenuAction::selectAll, texts.selectAll());
  return items;
}

namespace {

// Qt's editors draw their caret in the text colour; the kit draws its own (2 px, in the
// primary or the error colour), so Qt's is made zero wide.
class NoCaretStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* noCaretStyle() {
  static QPointer<NoCaretStyle> style;
  if (!style) {
    style = new NoCaretStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

// Qt puts a shown text's selection on the X11 selection clipboard, which clipboard managers
// keep; a secret leaves it only when the user copies it.
void keepSelectionOffClipboard(const QString& selected) {
  if (selected.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->text(QClipboard::Selection) == selected)
    clipboard->clear(QClipboard::Selection);
}

}  // namespace

// Qt's line editor with the kit's caret and the care a secret needs.
class TextField::Editor final : public QLineEdit {
 public:
  Editor(TextField* owner) : QLineEdit(owner), _owner(owner) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyle(noCaretStyle());
  }
  bool sensitive = false;
  QRect caretRect() const { return cursorRect(); }
  // Where the kit's caret stands: cursorRect() pads the caret by 5 px before it.
  QRectF kitCaret() const {
    const QRect r = cursorRect();
    return QRectF(r.left() + 5 - 2 / devicePixelRatioF(), r.top(), 2, r.height() - 1);
  }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QLineEdit::event(event);
    if (sensitive && echoMode() == QLineEdit::Normal && hasSelectedText()) keepSelectionOffClipboard(selectedText());
    return handled;
  }
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (!_owner->caretShown()) return;
    QPainter painter(this);
    painter.fillRect(kitCaret(), _owner->caretColor().toQColor());
  }

 private:
  TextField* _owner;
};

// Qt's plain text editor for fields of more than one line: wraps within the field's width,
// submits on Return unless asked for line breaks, and draws the kit's caret.
class TextField::Lines final : public QPlainTextEdit {
 public:
  explicit Lines(TextField* owner) : QPlainTextEdit(owner), _owner(owner) {
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setCursorWidth(0);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
  }
  bool sensitive = false;
  // No bottom margin: the editor counts a line as shown only with a pixel to spare below it.
  void setMargins(int horizontal, int top) { setViewportMargins(horizontal, top, horizontal, 0); }
  // The caret in the field's editor coordinates.
  QRect caretRect() const { return cursorRect().translated(viewport()->pos()); }
  QRectF kitCaret() const {
    const QRect r = cursorRect();
    return QRectF(r.left() - 2 / devicePixelRatioF(), r.top(), 2, r.height());
  }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QPlainTextEdit::event(event);
    if (sensitive && textCursor().hasSelection()) keepSelectionOffClipboard(textCursor().selectedText());
    return handled;
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isContextMenuKey(*event)) {
      _owner->openContextMenu(mapToGlobal(caretRect().bottomLeft()));
      return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !_owner->_newlineOnReturn) {
      if (_owner->_onSubmitted) _owner->_onSubmitted(toPlainText());
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    // Read-only, Qt's editor zooms its font on Ctrl+wheel; the kit's text keeps its style, and
    // the wheel goes on to whatever scrolls around it.
    if (isReadOnly() && (event->modifiers() & Qt::ControlModifier)) return event->ignore();
    QPlainTextEdit::wheelEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    _owner->openContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                        : mapToGlobal(caretRect().bottomLeft()));
  }
  void paintEvent(QPaintEvent* event) override {
    QPlainTextEdit::paintEvent(event);
    if (!_owner->caretShown()) return;
    QPainter painter(viewport());
    painter.fillRect(kitCaret(), _owner->caretColor().toQColor());
  }

 private:
  TextField* _owner;
};

struct TextField::Layout {
  QRectF box;
  QRectF editor;
  QRectF prefixIcon;
  QRectF suffixIcon;
  QRectF prefixText;
  QRectF suffixText;
  QRectF below;
  // The hint's lines, from the top of the first.
  QRectF hint;
  double height = 0;
};

namespace {

constexpr double kDefaultWidth = 240;
constexpr double kBelowGap = 4;
constexpr double kCounterGap = 16;
constexpr double kIconSize = 24;
constexpr auto kBorderMotion = std::chrono::microseconds(167'000);

QFont fontOf(const TextStyle& style, double scale) {
  QFont font = style.toFont();
  font.setPixelSize(std::max(1, int(std::lround(style.fontSize * scale))));
  return font;
}

double lineHeightOf(const TextStyle& style, double scale) {
  return style.lineHeight().value_or(QFontMetricsF(fontOf(style, 1)).height()) * scale;
}

constexpr auto kHintFade = std::chrono::microseconds(20'000);
// Qt's line editor keeps 2 px beside its text; the multi-line editor keeps the same, and pads
// its lines so that one line stands where the line editor's does.
constexpr int kLineMargin = 2;

// The lines `text` takes in `font` wrapped at `width`, as the plain text editor wraps it.
int wrappedLineCount(const QString& text, const QFont& font, double width) {
  if (width <= 0) return std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int lines = 0;
  for (const QString& block : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(block, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int blockLines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++blockLines;
    }
    layout.endLayout();
    lines += std::max(1, blockLines);
  }
  return lines;
}

// The lines of `hint` wrapped at `width`, at most `maxLines` of them, the last one elided when
// more would follow.
QStringList hintLinesOf(const QString& hint, const QFont& font, double width, std::optional<int> maxLines) {
  QString text = hint;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const auto shown = [&](QString part) {
    part.replace(QChar::LineSeparator, QLatin1Char(' '));
    return part.trimmed();
  };
  const int limit = maxLines ? std::max(1, *maxLines) : int(ranges.size());
  QStringList lines;
  for (int i = 0; i < int(ranges.size()) && i < limit; ++i) {
    if (i == limit - 1 && int(ranges.size()) > limit) {
      lines << QFontMetricsF(font).elidedText(shown(text.mid(ranges[i].first)), Qt::ElideRight, width);
      break;
    }
    lines << shown(text.mid(ranges[i].first, ranges[i].second));
  }
  return lines;
}

}  // namespace

const UiLocalizations& kitTextsNear(const QWidget* widget) {
  static const EnglishUiLocalizations english;
  const auto* texts = ScopeBase::nearest<Localizations>(widget);
  return texts && texts->value() ? *texts->value() : english;
}

GlyphIcon* glyphIconIn(QWidget* widget) {
  if (auto* icon = dynamic_cast<GlyphIcon*>(widget)) return icon;
  return childOfType<GlyphIcon>(widget);
}

namespace {

}  // namespace

TextField::TextField(QWidget* parent)
    : QWidget(parent),
      _editor(new Editor(this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })),
      _tickers(new WidgetTickerProvider(this)),
      _borderMotion(std::make_unique<AnimationController>(*_tickers, kBorderMotion)),
      _errorFade(std::make_unique<AnimationController>(*_tickers, kBorderMotion, 1)),
      _hintFade(std::make_unique<AnimationController>(*_tickers, kHintFade, 1)),
      _affixFade(std::make_unique<AnimationController>(*_tickers, kBorderMotion, 0)),
      _blink(new QTimer(this)) {
  _borderListener = _borderMotion->addListener([this] { update(); });
  _errorListener = _errorFade->addListener([this] { update(); });
  _hintListener = _hintFade->addListener([this] { update(); });
  _affixListener = _affixFade->addListener([this] { update(); });
  setFocusProxy(_editor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  _editor->installEventFilter(this);
  _editor->setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
    _length.reset();
    handleEdited(text);
  });
  connect(_editor, &QLineEdit::textChanged, this, [this] { textChanged(); });
  connect(_editor, &QLineEdit::cursorPositionChanged, this, [this] { restartBlink(); });
  connect(_editor, &QLineEdit::selectionChanged, this, [this] { selectionMoved(); });
  connect(_editor, &QLineEdit::returnPressed, this, [this] {
    if (_onSubmitted) _onSubmitted(_editor->text());
  });
  connect(_blink, &QTimer::timeout, this, [this] {
    _blinkOn = !_blinkOn;
    input()->update();
  });
  _watcher->refreshNow();
}

TextField::~TextField() {
  // The editors outlive this part of the field while QWidget deletes its children.
  _editor->disconnect(this);
  if (_lines) _lines->disconnect(this);
  _borderListener = {};
  _errorListener = {};
  _hintListener = {};
  _affixListener = {};
  _borderMotion.reset();
  _errorFade.reset();
  _hintFade.reset();
  _affixFade.reset();
}

QLineEdit* TextField::editor() const { return _editor; }
QPlainTextEdit* TextField::linesEditor() const { return _lines; }
QWidget* TextField::input() const { return _lines ? static_cast<QWidget*>(_lines) : _editor; }

void TextField::textChanged() {
  _length.reset();
  updateBorder();
  updateFades();
  restartBlink();
  if (_lines) {
    const int lines = shownLines();
    if (lines != _shownLines) {
      _shownLines = lines;
      updateGeometry();
      relayout();
    }
    updateScrollBar();
  }
  update();
}

void TextField::setMaxLines(std::optional<int> maxLines) {
  _maxLines = maxLines;
  updateMode();
}

void TextField::setMinLines(std::optional<int> minLines) {
  _minLines = minLines;
  updateGeometry();
  relayout();
}

void TextField::setNewlineOnReturn(bool on) { _newlineOnReturn = on; }

void TextField::selectAll() {
  if (_lines) _lines->selectAll();
  else _editor->selectAll();
}

QString TextField::selectedText() const {
  if (!_lines) return _editor->selectedText();
  // The document marks its line ends as paragraph separators; the text has line breaks.
  QString selected = _lines->textCursor().selectedText();
  selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
  return selected;
}

void TextField::updateMode() {
  // An obscured text is one line whatever the limits say.
  const bool multi = _maxLines != 1 && !_obscure;
  if (multi == (_lines != nullptr)) {
    updateGeometry();
    relayout();
    return;
  }
  const bool focused = input()->hasFocus();
  const QString text = this->text();
  if (multi) {
    _lines = new Lines(this);
    _lines->installEventFilter(this);
    _lines->sensitive = _editor->sensitive;
    applyInputHints();
    {
      const QScopedValueRollback guard(_settingText, true);
      _lines->setPlainText(text);
    }
    QTextCursor cursor = _lines->textCursor();
    cursor.setPosition(std::min<int>(_editor->cursorPosition(), text.size()));
    _lines->setTextCursor(cursor);
    connect(_lines, &QPlainTextEdit::textChanged, this, [this] {
      if (!_settingText) {
        _length.reset();
        handleEdited(_lines->toPlainText());
      }
      textChanged();
    });
    connect(_lines, &QPlainTextEdit::cursorPositionChanged, this, [this] { restartBlink(); });
    connect(_lines, &QPlainTextEdit::selectionChanged, this, [this] { selectionMoved(); });
    _editor->hide();
    _lines->show();
  } else {
    const int cursor = _lines->textCursor().position();
    Lines* lines = std::exchange(_lines, nullptr);
    lines->hide();
    lines->deleteLater();
    {
      const QScopedValueRollback guard(_settingText, true);
      _editor->setText(text);
    }
    _editor->setCursorPosition(cursor);
    _editor->show();
  }
  setFocusProxy(input());
  _shownLines = shownLines();
  refresh();
  if (focused) input()->setFocus();
}

void TextField::updateScrollBar() {
  if (!_lines) return;
  // The text scrolls, with a bar, only once it takes more than the most lines.
  const double width = computeLayout(this->width() > 0 ? this->width() : kDefaultWidth).editor.width() - 2 * kLineMargin;
  const bool past = _maxLines && wrappedLineCount(text(), _lines->font(), width) > *_maxLines;
  _lines->setVerticalScrollBarPolicy(past ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int TextField::shownLines() const {
  if (!_lines) return 1;
  return linesAt(computeLayout(width() > 0 ? width() : kDefaultWidth).editor.width() - 2 * kLineMargin);
}

int TextField::linesAt(double editorWidth) const {
  int lines = wrappedLineCount(text(), input()->font(), editorWidth);
  lines = std::max(lines, std::max(1, _minLines.value_or(1)));
  if (_maxLines) lines = std::min(lines, std::max(1, *_maxLines));
  return lines;
}

bool TextField::hasHeightForWidth() const {
  // A hint that may wrap makes even a one-line field taller when narrow.
  const bool wrappingHint = _decoration && _decoration->hintText && hintMaxLines() != 1;
  return _lines != nullptr || wrappingHint;
}

int TextField::heightForWidth(int width) const { return int(std::ceil(computeLayout(width).height)); }

AnchoredPopup* TextField::contextMenu() const { return _menu.data(); }

const ColorScheme& TextField::colorScheme() const { return *_scheme; }

QString TextField::text() const { return _lines ? _lines->toPlainText() : _editor->text(); }

void TextField::setText(const QString& text) {
  if (text == this->text()) return;
  {
    const QScopedValueRollback guard(_settingText, true);
    if (_lines) _lines->setPlainText(text);
    else _editor->setText(text);
  }
  // Qt's line editor tells textChanged itself; the plain text editor goes through the guard.
  if (_lines) textChanged();
  update();
}

void TextField::setDecoration(std::optional<InputDecoration> decoration) {
  _decoration = std::move(decoration);
  refresh();
}

void TextField::setMaxLength(std::optional<int> maxLength) {
  _maxLength = maxLength;
  refresh();
}

void TextField::setReadOnly(bool readOnly) {
  _readOnly = readOnly;
  refresh();
}

void TextField::setObscureText(bool obscure) {
  _obscure = obscure;
  _editor->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
  applyInputHints();
  updateMode();
}

void TextField::setSensitive(bool sensitive) {
  _editor->sensitive = sensitive;
  if (_lines) _lines->sensitive = sensitive;
  applyInputHints();
}

void TextField::applyInputHints() {
  // Qt's line editor resets these hints with its echo mode; a shown secret keeps them.
  const Qt::InputMethodHints hints =
      _editor->sensitive ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                         : Qt::ImhNone;
  if (_editor->sensitive || !_obscure) _editor->setInputMethodHints(hints);
  if (_lines) _lines->setInputMethodHints(hints);
}

void TextField::setSkipsTraversal(bool skips) {
  _skipsTraversal = skips;
  refresh();
}

SelectableText::SelectableText(const QString& text, AppTextStyle style, QWidget* parent) : TextField(parent) {
  setTextStyle(style);
  setMaxLines(std::nullopt);
  setReadOnly(true);
  setSkipsTraversal(true);
  setText(text);
}

void TextField::setFieldEnabled(std::optional<bool> enabled) {
  _enabled = enabled;
  refresh();
}

bool TextField::isFieldEnabled() const {
  if (_enabled) return *_enabled;
  return _decoration ? _decoration->enabled : true;
}

void TextField::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  _editor->setAlignment(alignment);
  refresh();
}

void TextField::setPrefixIcon(QWidget* icon) {
  // Later: the old one may be the button whose press led here.
  if (_prefixIcon) _prefixIcon->hide(), _prefixIcon->deleteLater();
  _prefixIcon = icon;
  if (icon && icon->parentWidget() != this) icon->setParent(this);
  if (icon) icon->show();
  refresh();
}

void TextField::setSuffixIcon(QWidget* icon) {
  // Later: the old one may be the button whose press led here.
  if (_suffixIcon) _suffixIcon->hide(), _suffixIcon->deleteLater();
  _suffixIcon = icon;
  if (icon && icon->parentWidget() != this) icon->setParent(this);
  if (icon) icon->show();
  refresh();
}

void TextField::setFixedBoxHeight(std::optional<double> height) {
  _boxHeight = height;
  refresh();
}

void TextField::setFocusedLook(bool on) {
  _focusedLook = on;
  refresh();
}

int TextField::currentLength() const {
  if (!_length) _length = graphemeCount(text());
  return *_length;
}

bool TextField::hasIntrinsicError() const { return _maxLength && *_maxLength > 0 && currentLength() > *_maxLength; }

bool TextField::hasError() const { return (_decoration && _decoration->errorText) || hasIntrinsicError(); }

bool TextField::isFocusedLook() const { return _focusedLook || input()->hasFocus(); }

Color TextField::caretColor() const {
  if (!_scheme) return Color(0xFF000000);
  return hasError() ? _scheme->error : _scheme->primary;
}

bool TextField::caretShown() const {
  if (_readOnly || !isFieldEnabled()) return false;
  // A still picture of the focused look shows the caret as well.
  return _focusedLook || (input()->hasFocus() && _blinkOn);
}

void TextField::restartBlink() {
  _blinkOn = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (input()->hasFocus() && flash > 0) _blink->start(flash / 2);
  else _blink->stop();
  input()->update();
}

TextField::SelectionRange TextField::selectionRange() const {
  if (_lines) {
    const QTextCursor c = _lines->textCursor();
    return {c.selectionStart(), c.selectionEnd(), c.position()};
  }
  if (!_editor->hasSelectedText()) return {_editor->cursorPosition(), _editor->cursorPosition(), _editor->cursorPosition()};
  return {_editor->selectionStart(), _editor->selectionEnd(), _editor->cursorPosition()};
}

QRect TextField::caretGlobalRect() const {
  const QRect caret = _lines ? _lines->caretRect() : _editor->caretRect();
  return QRect(input()->mapToGlobal(caret.topLeft()), caret.size());
}

InputDecoration TextField::effectiveDecoration() const {
  InputDecoration d = _decoration.value_or(InputDecoration{});
  d.enabled = isFieldEnabled();
  d.hasPrefixIcon = _prefixIcon != nullptr;
  d.hasSuffixIcon = _suffixIcon != nullptr;
  if (d.counterText || !_maxLength) return d;
  QString counter = QString::number(currentLength());
  if (*_maxLength > 0) counter += QLatin1Char('/') + QString::number(*_maxLength);
  d.counterText = counter;
  if (hasIntrinsicError()) {
    if (!d.errorText) d.errorText = QString();
    if (_scheme) d.counterColor = _scheme->error;
  }
  return d;
}

std::vector<TextMenuItem> TextField::contextMenuItems() const {
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const SelectionRange range = selectionRange();
  const TextMenuState state{.text = text(),
                            .selectionStart = range.start,
                            .selectionEnd = range.end,
                            .readOnly = _readOnly || !isFieldEnabled(),
                            .obscured = _obscure,
                            .interactiveSelection = _interactiveSelection,
                            .canPaste = clip && clip->hasText() && !clip->text().isEmpty()};
  return textMenuItems(state, kitTextsNear(this));
}

void TextField::openContextMenu(QPoint globalPos) {
  if ((_menu && !_menu->isClosing()) || !isFieldEnabled()) return;
  const std::vector<TextMenuItem> items = contextMenuItems();
  if (items.empty()) return;
  std::vector<PopupMenuItem> entries;
  for (const TextMenuItem& item : items) {
    entries.push_back({.label = item.label, .icon = item.glyph.get(), .onTap = [field = QPointer(this), kind = item.action] {
                         if (field) field->runMenuAction(kind);
                       }});
  }
  // The menu keeps clear of the selection, as a touch menu would.
  std::optional<QRectF> avoid;
  const SelectionRange range = selectionRange();
  if (range.start != range.end) {
    const QRect caret = caretGlobalRect();
    avoid = QRectF(input()->mapToGlobal(QPoint(0, 0)).x(), caret.top(), input()->width(), caret.height());
  }
  // The menu leaves the keyboard with the field: its selection stays, and the actions apply to
  // the selection as it stands when picked.
  _menuAt = globalPos;
  _menuText = text();
  _menuActions.clear();
  for (const TextMenuItem& item : items) _menuActions.push_back(item.action);
  _menu = showContextMenu(this, globalPos, std::move(entries), avoid, false);
}

void TextField::selectionMoved() {
  if (!_menu || _menu->isClosing()) return;
  // An edit closes the menu by itself.
  if (text() != _menuText) return;
  std::vector<TextMenuAction> actions;
  for (const TextMenuItem& item : contextMenuItems()) actions.push_back(item.action);
  if (actions == _menuActions) return;
  _menu->dismiss();
  openContextMenu(_menuAt);
}

void TextField::runMenuAction(TextMenuAction action) {
  if (_lines) {
    switch (action) {
      case TextMenuAction::cut: _lines->cut(); break;
      case TextMenuAction::copy: _lines->copy(); break;
      case TextMenuAction::paste: _lines->paste(); break;
      case TextMenuAction::selectAll: _lines->selectAll(); break;
    }
    return;
  }
  switch (action) {
    case TextMenuAction::cut: _editor->cut(); break;
    case TextMenuAction::copy: _editor->copy(); break;
    case TextMenuAction::paste: _editor->paste(); break;
    case TextMenuAction::selectAll: _editor->selectAll(); break;
  }
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _editor || (_lines && watched == _lines)) {
    switch (event->type()) {
      case QEvent::ContextMenu: {
        if (watched != _editor) break;
        auto* e = static_cast<QContextMenuEvent*>(event);
        openContextMenu(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : caretGlobalRect().bottomLeft());
        return true;
      }
      case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (watched == _editor && isContextMenuKey(*e)) {
          openContextMenu(caretGlobalRect().bottomLeft());
          return true;
        }
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        restartBlink();
        updateBorder();
        update();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TextField::handleEdited(const QString& edited) {
  // The menu was built for the text before this edit.
  if (_menu && !_menu->isClosing()) _menu->dismiss();
  QString text = edited;
  std::optional<int> limit = _inputLimit;
  if (_maxLength && *_maxLength > 0) limit = limit ? std::min(*limit, *_maxLength) : *_maxLength;
  if (limit && currentLength() > *limit) {
    text = leadingGraphemes(text, *limit);
    const QScopedValueRollback guard(_settingText, true);
    if (_lines) {
      // Only the tail goes, so the edit stays one step of undo.
      QTextCursor tail(_lines->document());
      tail.setPosition(text.size());
      tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      tail.removeSelectedText();
    } else {
      const int cursor = _editor->cursorPosition();
      _editor->setText(text);
      _editor->setCursorPosition(std::min<int>(cursor, text.size()));
    }
    _length.reset();
  }
  update();
  userEdited(text);
  if (_onChanged) _onChanged(text);
}

void TextField::userEdited(const QString&) {}

void TextField::refresh() {
  _themeData = Theme::dataOf(*_watcher);
  const ThemeData& theme = *_themeData;
  _scheme = &theme.colorScheme();
  _theme = InputDecorationTheme::of(*_watcher);
  _densityY = theme.visualDensity().vertical;
  const double scale = MeasureScope::textScaleOf(*_watcher);
  _bodyStyle = resolveAppTextStyle(_style, theme);
  _footnoteStyle = resolveAppTextStyle(AppTextStyle::footnote, theme);

  const bool enabled = isFieldEnabled();
  const ColorScheme& s = *_scheme;
  QWidget* in = input();
  in->setFont(fontOf(_bodyStyle, scale));
  in->setEnabled(enabled);
  if (_lines) {
    _lines->setReadOnly(_readOnly || !enabled);
    // Read-only, Qt's plain text editor selects by mouse only; the keyboard selects and copies
    // as in the line editor.
    if (_readOnly && enabled)
      _lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QTextOption option = _lines->document()->defaultTextOption();
    option.setAlignment(_alignment);
    _lines->document()->setDefaultTextOption(option);
    _lines->setMargins(kLineMargin, int(linePadding()));
    // A thin bar in the text's colours rather than the platform's.
    const QColor handle = s.onSurface.withOpacity(0.3).toQColor();
    const QString sheet =
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 16px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.name(QColor::HexArgb));
    if (_lines->verticalScrollBar()->styleSheet() != sheet) _lines->verticalScrollBar()->setStyleSheet(sheet);
    updateScrollBar();
  } else {
    _editor->setReadOnly(_readOnly || !enabled);
  }
  in->setFocusPolicy(!enabled ? Qt::NoFocus : _skipsTraversal ? Qt::ClickFocus : Qt::StrongFocus);
  setFocusPolicy(in->focusPolicy());
  setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
  const InputDecoration d = _decoration.value_or(InputDecoration{});

  QPalette palette = in->palette();
  const QColor text = (enabled ? s.onSurface : s.onSurface.withOpacity(0.38)).toQColor();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::PlaceholderText,
                     (enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor());
  }
  palette.setColor(QPalette::Disabled, QPalette::Text, s.onSurface.withOpacity(0.38).toQColor());
  // The selection shows only while the field has focus.
  palette.setColor(QPalette::Active, QPalette::Highlight,
                   s.primary.withOpacity(s.brightness == Brightness::dark ? 0.35 : 0.20).toQColor());
  palette.setColor(QPalette::Active, QPalette::HighlightedText, text);
  palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  in->setPalette(palette);
  in->setAutoFillBackground(false);

  const Color iconColor = enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38);
  for (QWidget* icon : {_prefixIcon.data(), _suffixIcon.data()}) {
    if (!icon) continue;
    // A disabled field's buttons (clear, show) do nothing either.
    icon->setEnabled(enabled);
    const bool error = icon == _suffixIcon && d.errorText && enabled;
    if (!dynamic_cast<StyledButton*>(icon) && !glyphIconIn(icon)) {
      // A row of its own buttons (the search field's) colours each of them.
      for (QWidget* child : icon->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        setFieldIconColor(child, error ? s.error : iconColor, s.onSurface.withOpacity(0.38));
      continue;
    }
    setFieldIconColor(icon, error ? s.error : iconColor, s.onSurface.withOpacity(0.38));
  }
  updateGeometry();
  relayout();
  updateBorder();
  updateErrorFade();
  updateFades();
  update();
}

void TextField::updateFades() {
  const bool empty = text().isEmpty();
  const auto fadeTo = [this](AnimationController& fade, double target, std::chrono::microseconds duration,
                             const Curve& curve) {
    if (fade.value() == target && !fade.isAnimating()) return;
    if (!isVisible()) return fade.setValue(target);
    fade.animateTo(target, motionDurationOf(duration), curve);
  };
  // The hint shows only while there is no text, the prefix and suffix only while there is.
  fadeTo(*_hintFade, empty ? 1 : 0, kHintFade, curves::kLinear);
  fadeTo(*_affixFade, empty ? 0 : 1, kBorderMotion, curves::kLegacy);
}

double TextField::hintOpacity() const { return _hintFade->value(); }
double TextField::affixOpacity() const { return _affixFade->value(); }

double TextField::errorLineOpacity() const { return _errorFade->value(); }

void TextField::updateErrorFade() {
  const std::optional<QString> error = _decoration ? _decoration->errorText : std::nullopt;
  const bool shown = error && !error->isEmpty();
  if (shown == _errorShown) return;
  _errorShown = shown;
  if (!shown || !isVisible()) {
    _errorFade->setValue(1);
    return;
  }
  _errorFade->setValue(0);
  _errorFade->animateTo(1, motionDurationOf(kBorderMotion), curves::kLegacy);
}

InputBorder TextField::targetBorder() const {
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  return resolveInputBorder(d, {.focused = isFocusedLook(), .hovering = _hovering}, *_scheme);
}

InputBorder TextField::shownBorder() const {
  if (!_borderTo) return targetBorder();
  if (!_borderFrom || !_borderMotion->isAnimating()) return *_borderTo;
  return lerpInputBorder(*_borderFrom, *_borderTo, _borderMotion->value());
}

void TextField::updateBorder() {
  if (!_scheme || !_decoration) return;
  const InputBorder target = targetBorder();
  // A field nobody sees shows its border at once; a new theme's colours fade in like any
  // other change of the border.
  const bool jump = !_borderTo || !isVisible();
  if (jump) {
    _borderFrom.reset();
    _borderTo = target;
    _borderMotion->setValue(1);
    return;
  }
  if (_borderTo == target) return;
  _borderFrom = shownBorder();
  _borderTo = target;
  _borderMotion->setValue(0);
  _borderMotion->animateTo(1, motionDurationOf(kBorderMotion), curves::kLegacy);
}

TextField::Layout TextField::computeLayout() const { return computeLayout(width() > 0 ? width() : kDefaultWidth); }

double TextField::oneLineHeight() const {
  return std::max<double>(lineHeightOf(_bodyStyle, 1), _editor->sizeHint().height());
}

std::optional<int> TextField::hintMaxLines() const {
  return _decoration && _decoration->hintMaxLines ? _decoration->hintMaxLines : _maxLines;
}

QStringList TextField::hintLines(double width) const {
  if (!_decoration || !_decoration->hintText || _decoration->hintText->isEmpty()) return {};
  return hintLinesOf(*_decoration->hintText, input()->font(), width, hintMaxLines());
}

double TextField::hintHeightAt(double width) const {
  if (!_decoration || !_decoration->hintText || _decoration->hintText->isEmpty()) return 0;
  // Laid out on every layout of the field, also while typing: one line needs no layout.
  if (hintMaxLines() == 1) return oneLineHeight();
  const qsizetype lines = hintLines(width).size();
  if (lines == 0) return 0;
  return oneLineHeight() + double(lines - 1) * QFontMetricsF(input()->font()).height();
}

double TextField::linePadding() const {
  if (!_lines) return 0;
  return std::floor(std::max(0.0, oneLineHeight() - QFontMetricsF(_lines->font()).height()) / 2);
}

double TextField::editorHeightAt(double editorWidth) const {
  if (!_lines) return oneLineHeight();
  const double line = QFontMetricsF(_lines->font()).height();
  return std::max(oneLineHeight(), std::ceil(linesAt(editorWidth - 2 * kLineMargin) * line + linePadding() + 2));
}

TextField::Layout TextField::computeLayout(double w) const {
  Layout l;
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  if (!_decoration) {
    l.height = editorHeightAt(w);
    l.box = l.editor = QRectF(0, 0, w, l.height);
    return l;
  }
  const InputDecoratorMetrics m = inputDecoratorMetrics(d, _densityY);
  // The row's width comes first: how many lines the text takes depends on it.
  const double iconMin = 48 + _densityY * 4;
  const auto iconWidth = [&](QWidget* icon, const std::optional<SizeConstraints>& c) {
    double width = std::max<double>(iconMin, icon->sizeHint().width());
    if (c) {
      width = std::max(c->minWidth, double(icon->sizeHint().width()));
      if (c->maxWidth) width = std::min(width, *c->maxWidth);
    }
    return width;
  };
  const QFontMetricsF affixMetrics(_editor->font());
  double rowWidth = w - m.rowPadding.left() - m.rowPadding.right();
  if (_prefixIcon) rowWidth -= iconWidth(_prefixIcon, d.prefixIconConstraints);
  if (_suffixIcon) rowWidth -= iconWidth(_suffixIcon, d.suffixIconConstraints);
  if (d.prefixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.prefixText));
  if (d.suffixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.suffixText));
  const double lineHeight = editorHeightAt(std::max(0.0, rowWidth));
  // The hint stands under the input and the row fits the taller of the two.
  const double hintHeight = hintHeightAt(std::max(0.0, rowWidth - 2 * kLineMargin));
  const double stackHeight = std::max(lineHeight, hintHeight);
  double boxHeight = std::max(m.minHeight, stackHeight + m.rowPadding.top() + m.rowPadding.bottom());
  if (_boxHeight) boxHeight = *_boxHeight;
  if (d.constraints) {
    boxHeight = std::max(boxHeight, d.constraints->minHeight);
    if (d.constraints->maxHeight) boxHeight = std::min(boxHeight, *d.constraints->maxHeight);
  }
  l.box = QRectF(0, 0, w, boxHeight);

  double left = 0;
  double right = w;
  if (_prefixIcon) {
    const double iw = iconWidth(_prefixIcon, d.prefixIconConstraints);
    l.prefixIcon = QRectF(0, 0, iw, boxHeight);
    left = iw;
  }
  if (_suffixIcon) {
    const double iw = iconWidth(_suffixIcon, d.suffixIconConstraints);
    l.suffixIcon = QRectF(w - iw, 0, iw, boxHeight);
    right = w - iw;
  }
  left += m.rowPadding.left();
  right -= m.rowPadding.right();
  const double rowTop = m.rowPadding.top();
  const double rowHeight = std::max(0.0, boxHeight - m.rowPadding.top() - m.rowPadding.bottom());
  // A text of several lines starts at the top of the row; the affixes stay on its first line.
  const double editorTop = rowTop + std::max(0.0, (rowHeight - stackHeight) / 2);
  const double firstLine = _lines ? oneLineHeight() : lineHeight;
  const QFontMetricsF& metrics = affixMetrics;
  if (d.prefixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.prefixText));
    l.prefixText = QRectF(left, editorTop, tw, firstLine);
    left += tw;
  }
  if (d.suffixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.suffixText));
    l.suffixText = QRectF(right - tw, editorTop, tw, firstLine);
    right -= tw;
  }
  l.editor = QRectF(left, editorTop, std::max(0.0, right - left), lineHeight);
  l.hint = QRectF(left + kLineMargin, editorTop, std::max(0.0, right - left - 2 * kLineMargin), hintHeight);
  l.height = boxHeight;
  if (layoutDirection() == Qt::RightToLeft) {
    // Laid out from the start edge; mirrored, so the prefix stands at the right.
    for (QRectF* r : {&l.editor, &l.hint, &l.prefixIcon, &l.suffixIcon, &l.prefixText, &l.suffixText})
      if (!r->isNull()) r->moveLeft(w - r->right());
  }
  const bool counter = d.counterText && !d.counterText->isEmpty();
  if (d.errorText || counter) {
    const double below = kBelowGap + lineHeightOf(_footnoteStyle, 1);
    l.below = QRectF(m.insets.left() + m.sideExtra, boxHeight + kBelowGap, 0, below - kBelowGap);
    l.below.setRight(w - m.insets.right() - m.sideExtra);
    l.height += below;
  }
  return l;
}

void TextField::relayout() {
  const Layout l = computeLayout();
  input()->setGeometry(l.editor.toAlignedRect());
  if (_prefixIcon) _prefixIcon->setGeometry(l.prefixIcon.toAlignedRect());
  if (_suffixIcon) _suffixIcon->setGeometry(l.suffixIcon.toAlignedRect());
}

QSize TextField::sizeHint() const {
  const Layout l = computeLayout();
  return {int(kDefaultWidth), int(std::ceil(l.height))};
}

void TextField::resizeEvent(QResizeEvent*) { relayout(); }

void TextField::enterEvent(QEnterEvent*) {
  if (_hovering) return;
  _hovering = true;
  updateBorder();
  update();
}

void TextField::leaveEvent(QEvent*) {
  if (!_hovering) return;
  _hovering = false;
  updateBorder();
  update();
}

void TextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) refresh();
  QWidget::changeEvent(event);
}

void TextField::paintEvent(QPaintEvent*) {
  if (!_decoration || !_scheme) return;
  const ColorScheme& s = *_scheme;
  const Layout l = computeLayout();
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  const bool enabled = d.enabled;
  const InputBorder border = shownBorder();
  const bool filled = d.filled.value_or(false);
  std::optional<Color> fill;
  std::optional<Color> hover;
  if (filled) {
    fill = d.fillColor.value_or(s.surfaceContainerHighest);
    if (_hovering && enabled) hover = d.hoverColor.value_or(s.onSurface.withOpacity(0.08));
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintInputContainer(painter, l.box, border, fill, hover);

  const QColor inputColor = (enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor();
  const QFont font = input()->font();
  painter.setFont(font);
  painter.setPen(inputColor);
  // The hint shows while there is no text, the prefix and suffix once there is; each fades.
  if (const double hint = _hintFade->value(); hint > 0 && d.hintText && !d.hintText->isEmpty()) {
    // Where the editors start their text: the first line where theirs stands, the others at
    // their line pitch.
    painter.setOpacity(hint);
    const double pitch = QFontMetricsF(font).height();
    const double padding = std::floor(std::max(0.0, oneLineHeight() - pitch) / 2);
    const QStringList lines = hintLines(l.hint.width());
    for (int i = 0; i < int(lines.size()); ++i) {
      const QRectF line = i == 0 ? QRectF(l.hint.left(), l.hint.top(), l.hint.width(), oneLineHeight())
                                 : QRectF(l.hint.left(), l.hint.top() + padding + i * pitch, l.hint.width(), pitch);
      painter.drawText(line, Qt::AlignVCenter | (_alignment & Qt::AlignHorizontal_Mask), lines[i]);
    }
  }
  if (const double affix = _affixFade->value(); affix > 0) {
    painter.setOpacity(affix);
    if (d.prefixText) painter.drawText(l.prefixText, Qt::AlignVCenter | Qt::AlignLeading, *d.prefixText);
    if (d.suffixText) painter.drawText(l.suffixText, Qt::AlignVCenter | Qt::AlignTrailing, *d.suffixText);
  }
  painter.setOpacity(1);

  if (l.below.isEmpty()) return;
  const QFont footnote = fontOf(_footnoteStyle, 1);
  painter.setFont(footnote);
  const QFontMetricsF metrics(footnote);
  QRectF errorRect = l.below;
  if (d.counterText && !d.counterText->isEmpty()) {
    const double cw = std::ceil(metrics.horizontalAdvance(*d.counterText));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF counterRect(rtl ? l.below.left() : l.below.right() - cw, l.below.top(), cw, l.below.height());
    painter.setPen(d.counterColor.value_or(enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor());
    painter.drawText(counterRect, Qt::AlignTop | Qt::AlignTrailing, *d.counterText);
    if (rtl)
      errorRect.setLeft(counterRect.right() + kCounterGap);
    else
      errorRect.setRight(counterRect.left() - kCounterGap);
  }
  if (d.errorText && !d.errorText->isEmpty()) {
    const double v = _errorFade->value();
    painter.setOpacity(v);
    painter.setPen(s.error.toQColor());
    painter.drawText(errorRect.translated(0, -(1 - v) * errorRect.height() / 4), Qt::AlignTop | Qt::AlignLeading,
                     metrics.elidedText(*d.errorText, Qt::ElideRight, errorRect.width()));
    painter.setOpacity(1);
  }
}

}  // namespace brisel


namespace brisel {

QWidget* fieldGlyphButton(QWidget* parent, GlyphPtr glyph, const QString& tooltip, const QString& key,
                          std::function<void()> onPressed, double fill) {
  auto* button = new IconButton(glyphButtonIcon(std::move(glyph), fill), parent);
  button->setObjectName(key);
  button->setTooltip(tooltip);
  button->setOnPressed(std::move(onPressed));
  return button;
}

void setFieldIconColor(QWidget* icon, Color color, Color disabled) {
  if (auto* button = dynamic_cast<StyledButton*>(icon)) {
    button->setStyle(buttonStyleFrom({.foregroundColor = color, .disabledForegroundColor = disabled}));
    return;
  }
  if (GlyphIcon* glyph = glyphIconIn(icon)) glyph->setColor(icon->isEnabled() ? color : disabled);
}

}  // namespace brisel
