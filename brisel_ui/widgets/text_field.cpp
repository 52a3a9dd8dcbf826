#include "brisel_ui/widgets/text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/widgets/children_of_type.h"
#include "brisel_ui/widgets/anchored_popup.h"
#include "brisel_ui/widgets/common_button.h"
#include "brisel_ui/widgets/context_menu_region.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/widgets/glyph_icon.h"
#include "brisel_ui/widgets/kit_scopes.h"
#include "brisel_ui/widgets/localizations.h"
#include "brisel_ui/widgets/theme.h"
#include "brisel_ui/widgets/ticker_provider.h"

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

// Qt's line editor with the kit's context menu and the care a secret needs.
class TextField::Editor final : public QLineEdit {
 public:
  explicit Editor(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
  }
  bool sensitive = false;
  QRect caretRect() const { return cursorRect(); }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QLineEdit::event(event);
    // Qt puts a shown text's selection on the X11 selection clipboard, which clipboard
    // managers keep; a secret leaves it only when the user copies it.
    if (sensitive && echoMode() == QLineEdit::Normal && hasSelectedText()) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (clipboard->supportsSelection() && clipboard->text(QClipboard::Selection) == selectedText())
        clipboard->clear(QClipboard::Selection);
    }
    return handled;
  }
};

struct TextField::Layout {
  QRectF box;
  QRectF editor;
  QRectF prefixIcon;
  QRectF suffixIcon;
  QRectF prefixText;
  QRectF suffixText;
  QRectF below;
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

double textScaleOf(ScopeWatcher& watcher) {
  const std::shared_ptr<Measure>* measure = MeasureScope::maybeOf(watcher);
  return measure && *measure ? (*measure)->textScaleFactor() : 1.0;
}

}  // namespace

TextField::TextField(QWidget* parent)
    : QWidget(parent),
      _editor(new Editor(this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })),
      _tickers(new WidgetTickerProvider(this)),
      _borderMotion(std::make_unique<AnimationController>(*_tickers, kBorderMotion)),
      _errorFade(std::make_unique<AnimationController>(*_tickers, kBorderMotion, 1)) {
  _borderListener = _borderMotion->addListener([this] { update(); });
  _errorListener = _errorFade->addListener([this] { update(); });
  setFocusProxy(_editor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  _editor->installEventFilter(this);
  _editor->setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
    _length.reset();
    handleEdited(text);
  });
  connect(_editor, &QLineEdit::textChanged, this, [this] {
    _length.reset();
    updateBorder();
    update();
  });
  connect(_editor, &QLineEdit::returnPressed, this, [this] {
    if (_onSubmitted) _onSubmitted(_editor->text());
  });
  _watcher->refreshNow();
}

TextField::~TextField() {
  _borderListener = {};
  _errorListener = {};
  _borderMotion.reset();
  _errorFade.reset();
}

QLineEdit* TextField::editor() const { return _editor; }

AnchoredPopup* TextField::contextMenu() const { return _menu.data(); }

const ColorScheme& TextField::colorScheme() const { return *_scheme; }

QString TextField::text() const { return _editor->text(); }

void TextField::setText(const QString& text) {
  if (text == _editor->text()) return;
  _editor->setText(text);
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
  refresh();
}

void TextField::setSensitive(bool sensitive) {
  _editor->sensitive = sensitive;
  _editor->setInputMethodHints(sensitive ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                               Qt::ImhNoAutoUppercase
                                         : Qt::ImhNone);
}

void TextField::setSkipsTraversal(bool skips) {
  _skipsTraversal = skips;
  refresh();
}

SelectableText::SelectableText(const QString& text, AppTextStyle style, QWidget* parent) : TextField(parent) {
  setTextStyle(style);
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

void TextField::setAlignment(Qt::Alignment alignment) { _editor->setAlignment(alignment); }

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
  if (!_length) _length = graphemeCount(_editor->text());
  return *_length;
}

bool TextField::hasIntrinsicError() const { return _maxLength && *_maxLength > 0 && currentLength() > *_maxLength; }

bool TextField::hasError() const { return (_decoration && _decoration->errorText) || hasIntrinsicError(); }

bool TextField::isFocusedLook() const { return _focusedLook || _editor->hasFocus(); }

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
  const int start = _editor->hasSelectedText() ? _editor->selectionStart() : _editor->cursorPosition();
  const int end = _editor->hasSelectedText() ? _editor->selectionEnd() : _editor->cursorPosition();
  const TextMenuState state{.text = _editor->text(),
                            .selectionStart = start,
                            .selectionEnd = end,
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
  if (_editor->hasSelectedText()) {
    const QRect caret = _editor->caretRect();
    avoid = QRectF(QRect(_editor->mapToGlobal(QPoint(0, caret.top())), QSize(_editor->width(), caret.height())));
  }
  // The popup takes the keyboard focus, which drops the editor's selection; the menu's action
  // applies to the selection it was opened for.
  _menuSelection = {_editor->text(), _editor->selectionStart(), _editor->selectionLength(), _editor->cursorPosition()};
  _menu = showContextMenu(this, globalPos, std::move(entries), avoid);
}

void TextField::runMenuAction(TextMenuAction action) {
  if (_menuSelection && _menuSelection->text == _editor->text()) {
    if (_menuSelection->length > 0) _editor->setSelection(_menuSelection->start, _menuSelection->length);
    else _editor->setCursorPosition(_menuSelection->cursor);
  }
  _menuSelection.reset();
  switch (action) {
    case TextMenuAction::cut: _editor->cut(); break;
    case TextMenuAction::copy: _editor->copy(); break;
    case TextMenuAction::paste: _editor->paste(); break;
    case TextMenuAction::selectAll: _editor->selectAll(); break;
  }
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _editor) {
    switch (event->type()) {
      case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        openContextMenu(e->reason() == QContextMenuEvent::Mouse
                            ? e->globalPos()
                            : _editor->mapToGlobal(_editor->caretRect().bottomLeft()));
        return true;
      }
      case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (isContextMenuKey(*e)) {
          openContextMenu(_editor->mapToGlobal(_editor->caretRect().bottomLeft()));
          return true;
        }
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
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
  QString text = edited;
  std::optional<int> limit = _inputLimit;
  if (_maxLength && *_maxLength > 0) limit = limit ? std::min(*limit, *_maxLength) : *_maxLength;
  if (limit && currentLength() > *limit) {
    const int cursor = _editor->cursorPosition();
    text = leadingGraphemes(text, *limit);
    _editor->setText(text);
    _editor->setCursorPosition(std::min<int>(cursor, text.size()));
  }
  update();
  userEdited(text);
  if (_onChanged) _onChanged(text);
}

void TextField::userEdited(const QString&) {}

void TextField::refresh() {
  const ThemeDataPtr previous = _themeData;
  _themeData = Theme::dataOf(*_watcher);
  if (_themeData != previous) _themeChanged = true;
  const ThemeData& theme = *_themeData;
  _scheme = &theme.colorScheme();
  _theme = InputDecorationTheme::of(*_watcher);
  _densityY = theme.visualDensity().vertical;
  const double scale = textScaleOf(*_watcher);
  _bodyStyle = resolveAppTextStyle(_style, theme);
  _footnoteStyle = resolveAppTextStyle(AppTextStyle::footnote, theme);

  const bool enabled = isFieldEnabled();
  const ColorScheme& s = *_scheme;
  _editor->setFont(fontOf(_bodyStyle, scale));
  _editor->setEnabled(enabled);
  _editor->setReadOnly(_readOnly || !enabled);
  _editor->setFocusPolicy(!enabled ? Qt::NoFocus : _skipsTraversal ? Qt::ClickFocus : Qt::StrongFocus);
  setFocusPolicy(_editor->focusPolicy());
  setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
  const InputDecoration d = _decoration.value_or(InputDecoration{});
  _editor->setPlaceholderText(d.hintText.value_or(QString()));

  QPalette palette = _editor->palette();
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
  _editor->setPalette(palette);
  _editor->setAutoFillBackground(false);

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
  update();
}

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
  // A new theme, or a field nobody sees, shows its border at once.
  const bool jump = _themeChanged || !_borderTo || !isVisible();
  _themeChanged = false;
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

TextField::Layout TextField::computeLayout() const {
  Layout l;
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  const double lineHeight = std::max<double>(lineHeightOf(_bodyStyle, 1), _editor->sizeHint().height());
  const double w = width() > 0 ? width() : kDefaultWidth;
  if (!_decoration) {
    l.height = lineHeight;
    l.box = l.editor = QRectF(0, 0, w, lineHeight);
    return l;
  }
  const InputDecoratorMetrics m = inputDecoratorMetrics(d, _densityY);
  double boxHeight = std::max(m.minHeight, lineHeight + m.rowPadding.top() + m.rowPadding.bottom());
  if (_boxHeight) boxHeight = *_boxHeight;
  if (d.constraints) {
    boxHeight = std::max(boxHeight, d.constraints->minHeight);
    if (d.constraints->maxHeight) boxHeight = std::min(boxHeight, *d.constraints->maxHeight);
  }
  l.box = QRectF(0, 0, w, boxHeight);

  const double iconMin = 48 + _densityY * 4;
  const auto iconWidth = [&](QWidget* icon, const std::optional<SizeConstraints>& c) {
    double width = std::max<double>(iconMin, icon->sizeHint().width());
    if (c) {
      width = std::max(c->minWidth, double(icon->sizeHint().width()));
      if (c->maxWidth) width = std::min(width, *c->maxWidth);
    }
    return width;
  };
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
  const double editorTop = rowTop + (rowHeight - lineHeight) / 2;
  const QFontMetricsF metrics(_editor->font());
  if (d.prefixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.prefixText));
    l.prefixText = QRectF(left, editorTop, tw, lineHeight);
    left += tw;
  }
  if (d.suffixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.suffixText));
    l.suffixText = QRectF(right - tw, editorTop, tw, lineHeight);
    right -= tw;
  }
  l.editor = QRectF(left, editorTop, std::max(0.0, right - left), lineHeight);
  l.height = boxHeight;
  if (layoutDirection() == Qt::RightToLeft) {
    // Laid out from the start edge; mirrored, so the prefix stands at the right.
    for (QRectF* r : {&l.editor, &l.prefixIcon, &l.suffixIcon, &l.prefixText, &l.suffixText})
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
  _editor->setGeometry(l.editor.toAlignedRect());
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
  const bool empty = _editor->text().isEmpty();
  painter.setFont(_editor->font());
  painter.setPen(inputColor);
  // Prefix and suffix texts show only once there is text.
  if (d.prefixText && !empty) painter.drawText(l.prefixText, Qt::AlignVCenter | Qt::AlignLeading, *d.prefixText);
  if (d.suffixText && !empty) painter.drawText(l.suffixText, Qt::AlignVCenter | Qt::AlignTrailing, *d.suffixText);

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
