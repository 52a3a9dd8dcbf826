#include "korvel_app/screens/editor/find_panel.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "codeloom/find_controller.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

struct FindPanelStyle {
  double horizontalPadding = 16;
  double verticalPadding = 8;
  // Between the rows, and between a field and the controls beside it.
  double gap = 8;
  double counterGap = 4;
  double toggleGap = 2;
  double toggleTextSize = 13;
  double pressGrow = 16;
  brisel::TonalButtonSize barSize = brisel::TonalButtonSize::bar;
  brisel::TonalButtonSize toggleSize = brisel::TonalButtonSize::compact;
};
constexpr FindPanelStyle kFindPanel;

// Two arrows, one over the other, pointing opposite ways.
const brisel::GlyphPtr& findReplaceArrows() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::glyphLine({{5, 8.5}, {18.5, 8.5}}),
      brisel::glyphLine({{15, 5}, {18.5, 8.5}, {15, 12}}),
      brisel::glyphLine({{19, 15.5}, {5.5, 15.5}}),
      brisel::glyphLine({{9, 12}, {5.5, 15.5}, {9, 19}}),
  });
  return glyph;
}

// A short text drawn as a glyph ("Aa", ".*").
brisel::ButtonIcon findTextIcon(QString text) {
  return [text = std::move(text)](QPainter& painter, const QRectF& rect, brisel::Color color) {
    QFont font = painter.font();
    font.setPixelSize(int(kFindPanel.toggleTextSize));
    font.setWeight(QFont::DemiBold);
    painter.save();
    painter.setFont(font);
    painter.setPen(color.toQColor());
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
  };
}

// The bar's selected look: primary behind the glyph, no focus ring.
brisel::ButtonStyle findSelectedStyle(const brisel::ColorScheme& scheme, bool secondaryAtRest) {
  brisel::ButtonStyle style;
  std::vector<std::pair<brisel::StateCondition, brisel::Color>> foreground{
      {brisel::StateCondition::selected, scheme.onPrimary}};
  if (secondaryAtRest) foreground.emplace_back(brisel::StateCondition::any, scheme.onSurfaceVariant);
  style.foregroundColor = brisel::byStates(std::move(foreground));
  style.backgroundColor = brisel::byStates<brisel::Color>(
      {{brisel::StateCondition::selected, scheme.primary}, {brisel::StateCondition::any, brisel::Color(0)}});
  return style;
}

double findToggleExtent() { return brisel::tonalExtentOf(kFindPanel.toggleSize); }

// An icon button of the bar's size with the selected look, swelling on press; on the surface it
// is one of its panes.
brisel::StyledButton* findBarButton(const brisel::GlyphPtr& glyph, const QString& tooltip, QWidget* parent,
                                    QWidget*& host) {
  auto* button = new brisel::IconButton(brisel::glyphButtonIcon(glyph));
  button->setTooltip(tooltip);
  button->setIconSize(brisel::tonalIconSizeOf(kFindPanel.barSize));
  auto* elastic = new brisel::ElasticButton(parent);
  elastic->setButton(button);
  host = elastic;
  return button;
}

// A compact square toggle for a search option, swelling on press.
brisel::StyledButton* findOptionToggle(const QString& glyphText, const QString& tooltip, QWidget*& host) {
  auto* button = new brisel::IconButton(findTextIcon(glyphText));
  button->setTooltip(tooltip);
  button->setPadding(QMarginsF());
  button->setIconSize(brisel::tonalIconSizeOf(kFindPanel.toggleSize));
  auto* elastic = new brisel::ElasticButton;
  elastic->setButton(button);
  host = elastic;
  return button;
}

// The match counter at the end of the find field.
class FindMatchCounter final : public QWidget {
 public:
  explicit FindMatchCounter(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }
  const QString& text() const { return _text; }
  void setLook(QFont font, QColor color) {
    _font = std::move(font);
    _color = color;
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    if (_text.isEmpty()) return {0, 0};
    const QFontMetricsF metrics(_font);
    return {int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_text.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    painter.setPen(_color);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, _text);
  }

 private:
  QString _text;
  QFont _font;
  QColor _color;
};

// The counter and the two option toggles, in a row at the end of the find field.
class FindFieldTrailing final : public QWidget {
 public:
  FindFieldTrailing() = default;
  void setParts(FindMatchCounter* counter, QWidget* matchCase, QWidget* regex) {
    _counter = counter;
    _matchCase = matchCase;
    _regex = regex;
    for (QWidget* w : {static_cast<QWidget*>(counter), matchCase, regex}) w->setParent(this);
  }
  QSize sizeHint() const override {
    const int counter = _counter->sizeHint().width();
    const int toggle = int(findToggleExtent());
    const int w = (counter > 0 ? counter + int(kFindPanel.counterGap) : 0) + toggle * 2 + int(kFindPanel.toggleGap);
    return {w, toggle};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int toggle = int(findToggleExtent());
    const int y = (height() - toggle) / 2;
    const int counter = _counter->sizeHint().width();
    int x = 0;
    _counter->setGeometry(x, 0, counter, height());
    if (counter > 0) x += counter + int(kFindPanel.counterGap);
    _matchCase->setGeometry(x, y, toggle, toggle);
    x += toggle + int(kFindPanel.toggleGap);
    _regex->setGeometry(x, y, toggle, toggle);
  }

 private:
  FindMatchCounter* _counter = nullptr;
  QWidget* _matchCase = nullptr;
  QWidget* _regex = nullptr;
};

// A search field of the bar's height in a pane of `surface` that swells on press. The buttons
// inside the field keep the theme from outside the surface (`themes` gets its scope).
brisel::SearchField* makeFindField(const brisel::GlyphPtr& glyph, const QString& hint, QWidget* trailing,
                                   QWidget* surface, brisel::GooPane*& pane,
                                   std::vector<brisel::ButtonTheme*>& themes) {
  brisel::SearchField::Options options;
  options.glyph = glyph;
  options.hintText = hint;
  options.height = brisel::tonalExtentOf(kFindPanel.barSize);
  options.trailing = trailing;
  pane = new brisel::GooPane(surface);
  themes.push_back(new brisel::ButtonTheme(pane, std::make_shared<const brisel::ButtonThemeData>()));
  auto* field = new brisel::SearchField(std::move(options));
  pane->setChild(field);
  new brisel::ElasticPress(pane, {.enabled = true, .pullOutside = false, .grow = kFindPanel.pressGrow});
  return field;
}

// Lays `field` out again after its trailing row changed width.
void relayoutField(QWidget* field) {
  QResizeEvent event(field->size(), field->size());
  QCoreApplication::sendEvent(field, &event);
}

}  // namespace

FindPanel::FindPanel(codeloom::FindController& controller, bool readOnly, double topInset, QWidget* parent)
    : QWidget(parent), _controller(controller), _readOnly(readOnly), _topInset(topInset) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* counter = new FindMatchCounter(nullptr);
  _counter = counter;
  // Icon buttons on the surface are its panes, of the bar's size.
  _surface = new brisel::GooSurface(this);
  new brisel::TonalButtonTheme(_surface, false, false, kFindPanel.barSize);
  auto* trailing = new FindFieldTrailing;
  QWidget* matchCaseHost = nullptr;
  QWidget* regexHost = nullptr;
  _matchCase = findOptionToggle(QStringLiteral("Aa"), texts.matchCase(), matchCaseHost);
  _matchCase->setOnPressed([this] { _controller.toggleCaseSensitive(); });
  _regex = findOptionToggle(QStringLiteral(".*"), texts.regex(), regexHost);
  _regex->setOnPressed([this] { _controller.toggleRegex(); });
  trailing->setParts(counter, matchCaseHost, regexHost);
  _trailing = trailing;
  _findField =
      makeFindField(brisel::glyphs::search(), texts.search(), trailing, _surface, _findPane, _fieldThemes);
  _findField->setText(_controller.query());
  _findField->setOnChanged([this](const QString& text) { _controller.setFindText(text); });
  _findField->setOnSearch([this] {
    _controller.next();
    _focusFind();
  });

  auto* navigation = new brisel::TonalButtonGroup(kFindPanel.barSize, _surface);
  _previous = new brisel::IconButton(brisel::glyphButtonIcon(scaffold_glyphs::chevronUp()));
  _previous->setTooltip(texts.previousMatch());
  _next = new brisel::IconButton(brisel::glyphButtonIcon(scaffold_glyphs::chevronDown()));
  _next->setTooltip(texts.nextMatch());
  navigation->addButton(_previous);
  navigation->addButton(_next);
  _navigation = navigation;

  if (!_readOnly) {
    _replaceMode = findBarButton(findReplaceArrows(), texts.replace(), _surface, _replaceModeHost);
    _replaceMode->setOnPressed([this] { _controller.toggleReplaceMode(); });
  }
  _close = findBarButton(scaffold_glyphs::cross(), texts.close(), _surface, _closeHost);
  // Hiding ends this bar: not from inside its own button's press.
  _close->setOnPressed([this] {
    QMetaObject::invokeMethod(this, [this] { _controller.hide(); }, Qt::QueuedConnection);
  });

  _replaceField =
      makeFindField(findReplaceArrows(), texts.replace(), nullptr, _surface, _replacePane, _fieldThemes);
  _replaceField->setText(_controller.replaceText);
  _replaceField->setOnChanged([this](const QString& text) { _controller.replaceText = text; });
  _replaceField->setOnSearch([this] {
    if (_controller.matchCount() == 0) return;
    _controller.replace();
    if (_replaceField) _replaceField->editor()->setFocus(Qt::OtherFocusReason);
  });
  auto* replaceButtons = new brisel::TonalButtonGroup(kFindPanel.barSize, _surface);
  _replace = new brisel::FilledButton(texts.replace());
  _replaceAll = new brisel::FilledButton(texts.replaceAll());
  replaceButtons->addButton(_replace);
  replaceButtons->addButton(_replaceAll);
  _replaceButtons = replaceButtons;

  for (QWidget* input : {_findField->editor(), _replaceField->editor()}) input->installEventFilter(this);
  installEventFilter(this);

  _controller.focusFindField = [this] { _focusFind(); };
  _findListener = _controller.addListener([this] { _sync(); });
  _watcher = new brisel::ScopeWatcher(this, [this] { _refreshFromScopes(); });
  _watcher->refreshNow();
  _sync();
}

FindPanel::~FindPanel() {
  _findListener.cancel();
  _controller.focusFindField = nullptr;
}

bool FindPanel::replaceRowShown() const { return !_readOnly && _controller.replaceMode(); }

QString FindPanel::counterText() const { return static_cast<FindMatchCounter*>(_counter)->text(); }

void FindPanel::_refreshFromScopes() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  _textScale = brisel::MeasureScope::textScaleOf(*_watcher);
  brisel::TextStyle subheadline = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  subheadline.fontSize *= _textScale;
  // Qt 6.4 sets no OpenType features on a font: the counter relies on the family's own
  // figures, which in the kit's families are tabular already.
  static_cast<FindMatchCounter*>(_counter)->setLook(subheadline.toFont(), scheme.onSurfaceVariant.toQColor());
  // The panes stand out one level up.
  _surface->setColor(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)));
  _surface->setShadows({});
  const brisel::ButtonThemeDataPtr* outside = brisel::ButtonTheme::maybeOf(*_watcher);
  const brisel::ButtonThemeDataPtr fieldButtons = outside && *outside ? *outside : std::make_shared<const brisel::ButtonThemeData>();
  for (brisel::ButtonTheme* theme : _fieldThemes) theme->setValue(fieldButtons);
  for (brisel::StyledButton* toggle : {_matchCase, _regex}) toggle->setStyle(findSelectedStyle(scheme, true));
  for (brisel::StyledButton* button : {_replaceMode, _close})
    if (button) button->setStyle(findSelectedStyle(scheme, false));
  relayoutField(_findField);
  _relayout();
  update();
}

void FindPanel::_sync() {
  const bool hasQuery = !_controller.query().isEmpty();
  const std::int64_t count = _controller.matchCount();
  const bool hasMatch = count > 0;
  QString counter;
  if (hasQuery) {
    counter = hasMatch ? QStringLiteral("%1/%2").arg(_controller.currentIndex() + 1).arg(count)
                       : l10n::currentAppLocalizations().none();
  }
  auto* shown = static_cast<FindMatchCounter*>(_counter);
  if (shown->text() != counter) {
    shown->setText(counter);
    relayoutField(_findField);
  }
  const auto action = [hasMatch](std::function<void()> run) { return hasMatch ? run : std::function<void()>(); };
  _previous->setOnPressed(action([this] { _controller.previous(); }));
  _next->setOnPressed(action([this] { _controller.next(); }));
  _replace->setOnPressed(action([this] { _controller.replace(); }));
  _replaceAll->setOnPressed(action([this] { async::detach(_controller.replaceAll()); }));
  _matchCase->setSelected(_controller.caseSensitive());
  _regex->setSelected(_controller.isRegex());
  if (_replaceMode) {
    _replaceMode->setSelected(_controller.replaceMode());
    // The selected bar button shows no focus ring.
    _replaceMode->setFocusRingColor(_controller.replaceMode() ? std::optional(brisel::Color(0)) : std::nullopt);
  }
  const bool replaceRow = replaceRowShown();
  if (_replacePane->isVisibleTo(this) != replaceRow || _replaceButtons->isVisibleTo(this) != replaceRow) {
    _replacePane->setVisible(replaceRow);
    _replaceButtons->setVisible(replaceRow);
    updateGeometry();
  }
  _relayout();
}

bool FindPanel::_wideAt(double width) const { return width >= kWideWidth * _textScale; }

double FindPanel::_layout(double width, bool place) const {
  const FindPanelStyle& s = kFindPanel;
  const bool wide = _wideAt(width);
  const bool replaceRow = replaceRowShown();
  const double left = s.horizontalPadding;
  const double content = std::max(0.0, width - 2 * s.horizontalPadding);
  const double barHeight = brisel::tonalExtentOf(s.barSize);
  const double fieldHeight = std::max<double>(barHeight, _findField->sizeHint().height());
  const QSize navigation = _navigation->sizeHint();
  const QSize replaceMode = _replaceModeHost ? _replaceModeHost->sizeHint() : QSize();
  const QSize close = _closeHost->sizeHint();
  const QSize replaceButtons = _replaceButtons->sizeHint();
  const double controlsNatural =
      navigation.width() + (_replaceModeHost ? s.gap + replaceMode.width() : 0) + s.gap + close.width();
  const double rowHeight = std::max({fieldHeight, double(navigation.height()), double(close.height())});

  // The controls of the search row over [x, x + w): the close button at the row's end.
  const auto placeControls = [&](double x, double y, double w) {
    const auto centred = [&](QWidget* widget, double at, QSize size) {
      widget->setGeometry(int(std::lround(at)), int(std::lround(y + (rowHeight - size.height()) / 2)), size.width(),
                          size.height());
    };
    centred(_navigation, x, navigation);
    if (_replaceModeHost) centred(_replaceModeHost, x + navigation.width() + s.gap, replaceMode);
    centred(_closeHost, std::max(x + controlsNatural - close.width(), x + w - close.width()), close);
  };
  const auto placeField = [&](QWidget* field, double x, double y, double w) {
    field->setGeometry(int(std::lround(x)), int(std::lround(y + (rowHeight - fieldHeight) / 2)),
                       int(std::lround(std::max(0.0, w))), int(std::lround(fieldHeight)));
  };
  const auto placeReplaceButtons = [&](double right, double y) {
    _replaceButtons->setGeometry(int(std::lround(right - replaceButtons.width())),
                                 int(std::lround(y + (rowHeight - replaceButtons.height()) / 2)), replaceButtons.width(),
                                 replaceButtons.height());
  };

  double y = _topInset + s.verticalPadding;
  if (wide) {
    // Two columns: the fields take what the second column, as wide as its content, leaves.
    const double second = std::max(controlsNatural, replaceRow ? double(replaceButtons.width()) : 0.0) + s.gap;
    const double first = std::max(0.0, content - second);
    if (place) {
      placeField(_findPane, left, y, first);
      placeControls(left + first + s.gap, y, second - s.gap);
    }
    y += rowHeight;
    if (replaceRow) {
      y += s.gap;
      if (place) {
        placeField(_replacePane, left, y, first);
        placeReplaceButtons(left + content, y);
      }
      y += rowHeight;
    }
  } else {
    if (place) placeField(_findPane, left, y, content);
    y += rowHeight + s.gap;
    if (place) placeControls(left, y, content);
    y += rowHeight;
    if (replaceRow) {
      y += s.gap;
      if (place) {
        placeField(_replacePane, left, y, content - s.gap - replaceButtons.width());
        placeReplaceButtons(left + content, y);
      }
      y += rowHeight;
    }
  }
  return y + s.verticalPadding;
}

void FindPanel::_relayout() {
  // Over the whole bar, so that its children keep the bar's coordinates.
  _surface->setGeometry(rect());
  _wide = _wideAt(width());
  _layout(width(), true);
}

QSize FindPanel::sizeHint() const {
  const int w = std::max(width(), int(kWideWidth));
  return {w, heightForWidth(w)};
}

QSize FindPanel::minimumSizeHint() const { return {0, heightForWidth(width())}; }

int FindPanel::heightForWidth(int width) const { return int(std::ceil(_layout(width, false))); }

void FindPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wasWide = _wide;
  _relayout();
  // The column takes more height than the table.
  if (wasWide != _wide) updateGeometry();
}

void FindPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_focusedOnce) return;
  _focusedOnce = true;
  QTimer::singleShot(0, this, [this] { _focusFind(); });
}

void FindPanel::_focusFind() {
  if (_findField) _findField->editor()->setFocus(Qt::OtherFocusReason);
}

void FindPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::Color fill = scheme.surfaceForLevel(brisel::surfaceLevelOf(*_watcher));
  painter.fillRect(QRectF(0, _topInset, width(), height() - _topInset), fill.toQColor());
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto& key = *static_cast<QKeyEvent*>(event);
  const bool escape = key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
  const bool back = (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
                    (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
  if (!escape && !back && !key.matches(QKeySequence::Cancel)) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::ShortcutOverride) {
    // Ours, before any shortcut of the window takes it.
    event->accept();
    return true;
  }
  return _handleKey(key);
}

bool FindPanel::_handleKey(QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
    _controller.previous();
    return true;
  }
  // Hiding ends this bar, which is still inside the key's delivery.
  QMetaObject::invokeMethod(this, [this] { _controller.hide(); }, Qt::QueuedConnection);
  return true;
}

}  // namespace korvel::screens
