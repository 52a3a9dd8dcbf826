#include "brisel_ui/text/text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTimer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/outside_texts.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/text/text_field_support.h"
#include "brisel_ui/text/selection_area.h"

namespace brisel {

namespace {

// Unchanged text kept on each side of an edit when recounting: a cluster that runs across the
// edge of the stretch counts alike before and after the edit.
constexpr qsizetype kTallyMargin = 32;

bool isRegionalIndicator(const QString& text, qsizetype i) {
  return i + 1 < text.size() && text[i].unicode() == 0xD83C && text[i + 1].unicode() >= 0xDDE6 &&
         text[i + 1].unicode() <= 0xDDFF;
}

// Flags pair their indicators from the start of a run, however long: a run near an edit may
// pair differently all along, so such an edit is counted whole.
bool hasRegionalIndicator(const QString& text, qsizetype from, qsizetype to) {
  for (qsizetype i = std::max<qsizetype>(0, from - 1); i < std::min(to + 1, text.size()); ++i)
    if (isRegionalIndicator(text, i)) return true;
  return false;
}

int graphemesIn(QStringView text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

}  // namespace

int graphemeCount(const QString& text) { return graphemesIn(text); }

int GraphemeTally::count(const QString& text) {
  if (_counted && text == _text) return _count;
  const qsizetype oldSize = _text.size();
  const qsizetype newSize = text.size();
  qsizetype prefix = 0;
  const qsizetype shorter = std::min(oldSize, newSize);
  while (prefix < shorter && _text[prefix] == text[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && _text[oldSize - 1 - suffix] == text[newSize - 1 - suffix]) ++suffix;
  const qsizetype from = std::max<qsizetype>(0, prefix - kTallyMargin);
  const qsizetype kept = std::max<qsizetype>(0, suffix - kTallyMargin);
  const qsizetype oldTo = oldSize - kept;
  const qsizetype newTo = newSize - kept;
  // Only the changed stretch is counted again, both as it was and as it is.
  const bool partial = _counted && (oldTo - from) + (newTo - from) < newSize &&
                       !hasRegionalIndicator(_text, from, oldTo) && !hasRegionalIndicator(text, from, newTo);
  if (partial) {
    _count += graphemesIn(QStringView(text).mid(from, newTo - from)) -
              graphemesIn(QStringView(_text).mid(from, oldTo - from));
  } else {
    _count = graphemesIn(text);
  }
  _text = text;
  _counted = true;
  return _count;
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

// From this length on the line editor lays its text out unshaped when it can: it shapes the
// whole line again on every edit and every paint, most of a keystroke's cost in a long text.
constexpr qsizetype kUnshapedLength = 1000;

// Whether `text` looks the same unshaped: Latin and common characters of the basic plane only.
// Other scripts, combining marks, joiners, variation selectors and emoji need shaping.
bool drawsUnshaped(QStringView text) {
  return std::ranges::all_of(text, [](QChar c) {
    if (c.unicode() < 0x80) return true;
    if (c.isSurrogate()) return false;
    const QChar::Script script = c.script();
    return script == QChar::Script_Latin || script == QChar::Script_Common;
  });
}

// Whether an input method is composing in `lines`: its preedit shows in the block under the
// cursor.
bool preeditShown(const QPlainTextEdit& lines) {
  const QTextLayout* layout = lines.textCursor().block().layout();
  return layout && !layout->preeditAreaText().isEmpty();
}

}  // namespace

namespace detail {

QStyle* noCaretStyle() {
  static QPointer<NoCaretStyle> style;
  if (!style) {
    style = new NoCaretStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

void keepSelectionOffClipboard(const QString& selected) {
  if (selected.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->text(QClipboard::Selection) == selected)
    clipboard->clear(QClipboard::Selection);
}

QFont fontOf(const TextStyle& style, double scale) {
  QFont font = style.toFont();
  font.setPixelSize(std::max(1, int(std::lround(style.fontSize * scale))));
  return font;
}

}  // namespace detail

const UiLocalizations& kitTextsNear(const QWidget* widget) {
  const auto* texts = ScopeBase::nearest<Localizations>(widget);
  return texts && texts->value() ? *texts->value() : textsOutsideRoots();
}

GlyphIcon* glyphIconIn(QWidget* widget) {
  if (auto* icon = dynamic_cast<GlyphIcon*>(widget)) return icon;
  return childOfType<GlyphIcon>(widget);
}


TextField::TextField(QWidget* parent)
    : QWidget(parent),
      _editor(new Editor(this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })),
      _tickers(new WidgetTickerProvider(this)),
      _borderMotion(std::make_unique<AnimationController>(*_tickers, detail::kBorderMotion)),
      _errorFade(std::make_unique<AnimationController>(*_tickers, detail::kBorderMotion, 1)),
      _hintFade(std::make_unique<AnimationController>(*_tickers, detail::kHintFade, 1)),
      _affixFade(std::make_unique<AnimationController>(*_tickers, detail::kBorderMotion, 0)),
      _blink(new QTimer(this)),
      _selectionMenu(makeSelectionMenu()) {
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
    // The limit's own edits report nothing of their own.
    if (!_settingText) handleEdited(text);
  });
  connect(_editor, &QLineEdit::textChanged, this, [this] { textChanged(); });
  connect(_editor, &QLineEdit::cursorPositionChanged, this, [this] { restartBlink(); });
  connect(_editor, &QLineEdit::selectionChanged, this, [this] { _selectionMenu->selectionChanged(); });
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

void TextField::updateEditorFont() {
  const QString text = _editor->text();
  const bool unshaped = text.size() + _editor->preedit.size() >= kUnshapedLength && drawsUnshaped(text) &&
                        drawsUnshaped(_editor->preedit);
  QFont font = _font;
  if (unshaped) font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  // Qt's editor lays its text out again on each new font.
  if (_editor->font() != font) _editor->setFont(font);
}

void TextField::textChanged() {
  if (!_lines) updateEditorFont();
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
      // An input method's preedit is not text yet: only what it commits is an edit.
      if (!_settingText && !preeditShown(*_lines)) handleEdited(_lines->toPlainText());
      textChanged();
    });
    connect(_lines, &QPlainTextEdit::cursorPositionChanged, this, [this] { restartBlink(); });
    connect(_lines, &QPlainTextEdit::selectionChanged, this, [this] { _selectionMenu->selectionChanged(); });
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

void TextField::restyleText(const std::function<void()>& change) {
  const QScopedValueRollback guard(_settingText, true);
  change();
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

namespace detail {

// Draws the pieces of a span over the plain text of the document, each in its style; pieces in
// the text's own style are left to the editor. The document itself is not edited.
class SpanHighlighter final : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

  void setRuns(const std::vector<TextRun>& runs, const TextStyle& own, double scale) {
    _ranges.clear();
    int start = 0;
    for (const TextRun& run : runs) {
      const int length = int(run.text.size());
      if (!(run.style == own)) {
        QTextCharFormat format;
        format.setFont(fontOf(run.style, scale));
        if (run.style.color) format.setForeground(run.style.color->toQColor());
        _ranges.push_back({start, length, format});
      }
      start += length;
    }
    _length = start;
    rehighlight();
  }

 protected:
  void highlightBlock(const QString& text) override {
    // Another text than the span's (set since) is drawn plain.
    if (document()->characterCount() - 1 != _length) return;
    const int from = currentBlock().position();
    const int to = from + int(text.size());
    for (const QTextLayout::FormatRange& range : _ranges) {
      const int start = std::max(from, range.start);
      const int end = std::min(to, range.start + range.length);
      if (start < end) setFormat(start - from, end - start, range.format);
    }
  }

 private:
  std::vector<QTextLayout::FormatRange> _ranges;
  int _length = 0;
};

// Holds the span a selectable text shows, and draws it over the field's editor.
class SpanController {
 public:
  explicit SpanController(TextSpan span) : _span(std::move(span)) {}

  const TextSpan& span() const { return _span; }
  void setSpan(TextSpan span) { _span = std::move(span); }

  // What the field draws: a span in `style` holding the stored span as its only child.
  TextSpan buildTextSpan(const TextStyle& style) const { return TextSpan{.style = style, .children = {_span}}; }

  // Formats the pieces in the editor showing the span's text; a text set otherwise is left
  // plain.
  void show(QPlainTextEdit* lines, const TextStyle& style, double scale) {
    if (!lines) return;
    std::vector<TextRun> runs;
    if (lines->toPlainText() == _span.plainText()) runs = buildTextSpan(style).runs(style);
    const bool styled = std::any_of(runs.begin(), runs.end(), [&](const TextRun& run) { return !(run.style == style); });
    // Plain text needs no formats: most selectable texts never make a highlighter.
    if (!styled && (!_highlighter || _highlighter->document() != lines->document())) return;
    if (!_highlighter || _highlighter->document() != lines->document()) {
      delete _highlighter;
      _highlighter = new SpanHighlighter(lines->document());
    }
    _highlighter->setRuns(runs, style, scale);
  }

 private:
  TextSpan _span;
  QPointer<SpanHighlighter> _highlighter;
};

}  // namespace detail

SelectableText::SelectableText(const QString& text, AppTextStyle style, QWidget* parent)
    : SelectableText(TextSpan{.text = text}, style, parent) {}

SelectableText::SelectableText(TextSpan span, AppTextStyle style, QWidget* parent)
    : TextField(parent), _controller(std::make_unique<detail::SpanController>(std::move(span))) {
  setTextStyle(style);
  setMaxLines(std::nullopt);
  setReadOnly(true);
  setSkipsTraversal(true);
  TextField::setText(_controller->span().plainText());
  styleRefreshed();
}

SelectableText::~SelectableText() = default;

void SelectableText::setTextSpan(TextSpan span) {
  if (span == _controller->span()) return;
  _controller->setSpan(std::move(span));
  TextField::setText(_controller->span().plainText());
  styleRefreshed();
}

void SelectableText::setText(const QString& text) { setTextSpan(TextSpan{.text = text}); }

const TextSpan& SelectableText::textSpan() const { return _controller->span(); }

void SelectableText::styleRefreshed() {
  if (_controller) restyleText([this] { _controller->show(linesEditor(), resolvedTextStyle(), textScale()); });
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
  return _length.count(text());
}

bool TextField::hasIntrinsicError() const { return _maxLength && *_maxLength > 0 && currentLength() > *_maxLength; }

bool TextField::hasError() const { return (_decoration && _decoration->errorText) || hasIntrinsicError(); }

bool TextField::isFocusedLook() const { return _focusedLook || input()->hasFocus(); }

Color TextField::caretColor() const {
  if (!_scheme) return Color(0xFF000000);
  return hasError() ? _scheme->error : _scheme->primary;
}

void TextField::setElidesWhileUnfocused(bool elides) {
  _elidesWhileUnfocused = elides;
  _editor->update();
}

QString TextField::shownText() const {
  const QString line = _editor->text();
  if (!_elidesWhileUnfocused || _lines || _editor->hasFocus() || _editor->echoMode() != QLineEdit::Normal ||
      !_editor->preedit.isEmpty())
    return line;
  return _editor->fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, _editor->textArea().width()));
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
  _selectionMenu->textEdited();
  QString text = edited;
  std::optional<int> limit = _inputLimit;
  if (_maxLength && *_maxLength > 0) limit = limit ? std::min(*limit, *_maxLength) : *_maxLength;
  if (limit && currentLength() > *limit) {
    text = leadingGraphemes(text, *limit);
    const QScopedValueRollback guard(_settingText, true);
    // The edit is taken back through the undo stack, and what fits of it made again as one
    // step: replacing the text outright would wipe the history the user typed before.
    if (_lines) {
      const int cursor = _lines->textCursor().position();
      _lines->undo();
      if (_lines->toPlainText() != text) {
        QTextCursor all(_lines->document());
        all.select(QTextCursor::Document);
        all.insertText(text);
      }
      QTextCursor caret = _lines->textCursor();
      caret.setPosition(std::min<int>(cursor, text.size()));
      _lines->setTextCursor(caret);
    } else {
      const int cursor = _editor->cursorPosition();
      _editor->undo();
      if (_editor->text() != text) {
        _editor->selectAll();
        _editor->insert(text);
      }
      _editor->setCursorPosition(std::min<int>(cursor, text.size()));
    }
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
  _textScale = scale;
  _bodyStyle = resolveAppTextStyle(_style, theme);
  _footnoteStyle = resolveAppTextStyle(AppTextStyle::footnote, theme);

  const bool enabled = isFieldEnabled();
  const ColorScheme& s = *_scheme;
  QWidget* in = input();
  _font = detail::fontOf(_bodyStyle, scale);
  if (_lines) _lines->setFont(_font);
  else updateEditorFont();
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
    _lines->setMargins(detail::kLineMargin, int(linePadding()));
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
  palette.setColor(QPalette::Active, QPalette::Highlight, textSelectionColor(s).toQColor());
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
  styleRefreshed();
  updateGeometry();
  relayout();
  updateBorder();
  updateErrorFade();
  updateFades();
  update();
}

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
