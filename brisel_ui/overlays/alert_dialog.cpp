#include "brisel_ui/overlays/alert_dialog.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

// ---- AlertActions ----

AlertActions::AlertActions(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void AlertActions::setActions(std::vector<QWidget*> actions) {
  for (QWidget* old : _actions)
    if (std::find(actions.begin(), actions.end(), old) == actions.end()) delete old;
  _actions = std::move(actions);
  for (QWidget* action : _actions) {
    action->setParent(this);
    action->show();
  }
  // Tab walks the actions in their own order, whatever places them.
  for (std::size_t i = 1; i < _actions.size(); ++i) QWidget::setTabOrder(_actions[i - 1], _actions[i]);
  updateGeometry();
  layoutActions();
}

bool AlertActions::sideBySideAt(double width) const {
  if (_actions.size() != 2) return false;
  const double half = (width - kGap) / 2;
  return _actions[0]->sizeHint().width() <= half && _actions[1]->sizeHint().width() <= half;
}

namespace {
int actionHeight(QWidget* action, int width) {
  return action->hasHeightForWidth() ? action->heightForWidth(width) : action->sizeHint().height();
}
}  // namespace

int AlertActions::heightForWidth(int width) const {
  if (_actions.empty()) return 0;
  if (sideBySideAt(width)) {
    const int half = int(std::floor((width - kGap) / 2));
    return std::max(actionHeight(_actions[0], half), actionHeight(_actions[1], half));
  }
  int total = int(kGap) * int(_actions.size() - 1);
  for (QWidget* action : _actions) total += actionHeight(action, width);
  return total;
}

QSize AlertActions::sizeHint() const {
  int widest = 0;
  for (QWidget* action : _actions) widest = std::max(widest, action->sizeHint().width());
  return QSize(widest, heightForWidth(widest));
}

void AlertActions::resizeEvent(QResizeEvent*) { layoutActions(); }

bool AlertActions::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange) layoutActions();
  return QWidget::event(event);
}

void AlertActions::layoutActions() {
  if (_actions.empty()) return;
  const double W = width();
  const int H = height();
  // Placed in the order 2nd … last, then 1st.
  std::vector<QWidget*> order(_actions.begin() + 1, _actions.end());
  order.push_back(_actions.front());
  if (sideBySideAt(W)) {
    const int w = int(std::floor((W - kGap) / 2));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget* action : order) {
      const int h = actionHeight(action, w);
      const bool first = action == _actions.front();
      const bool left = first != rtl;
      action->setGeometry(left ? 0 : int(W) - w, (H - h) / 2, w, h);
    }
    return;
  }
  int y = 0;
  for (QWidget* action : order) {
    const int h = actionHeight(action, int(W));
    action->setGeometry(0, y, int(W), h);
    y += h + int(kGap);
  }
}

// ---- Divider ----

namespace {
constexpr double kTintWash = 0.14;
}

Divider::Divider(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { update(); })) {
  _watcher->refreshNow();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

Color Divider::lineColor() const { return Theme::colorSchemeOf(*_watcher).onSurface.withOpacity(kTintWash); }

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The bottom pixel of a 1 px box in the middle of the 17.
  painter.fillRect(QRect(0, kHeight / 2, width(), 1), lineColor().toQColor());
}

// ---- Alert actions ----

ButtonStyle alertActionStyle(const ThemeData& theme, bool isDefault, bool isDestructive, Color base) {
  const ColorScheme& scheme = theme.colorScheme();
  const bool dark = scheme.brightness == Brightness::dark;
  // The scheme's error reads on the alert's surface; the platform red reached only 3:1.
  const Color red = scheme.error;
  const Color label = isDefault ? scheme.onPrimary : isDestructive ? red : scheme.onSurface;
  const Color fill = isDefault ? scheme.primary : base;
  const double k = dark ? (isDefault ? 0.5 : 1.0) : 0.4;
  ButtonStyle style;
  style.foregroundColor = byStates<Color>({{StateCondition::disabled, scheme.onSurface.withOpacity(0.38)},
                                           {StateCondition::any, label}});
  style.backgroundColor = byStates<Color>({{StateCondition::disabled, base},
                                           {StateCondition::pressed, fill.withAlpha(int(std::lround(fill.alpha() * k)))},
                                           {StateCondition::any, fill}});
  style.overlayColor = byStates<Color>({{StateCondition::focused, label.withOpacity(0.1)},
                                        {StateCondition::pressed, Color(0)},
                                        {StateCondition::hovered, label.withOpacity(0.08)}});
  TextStyle text = resolveAppTextStyle(AppTextStyle::body, theme, isDefault);
  if (!isDefault) text.fontWeight = 500;
  style.textStyle = text;
  style.padding = QMarginsF(16, 0, 16, 0);
  style.minimumSize = QSizeF(0, 48);
  style.visualDensity = VisualDensity::standard();
  style.tapTargetSize = TapTargetSize::shrinkWrap;
  style.pressLook = PressLook::none;
  style.ringStandsOff = isDefault;
  return style;
}

namespace {

// Restyles the text buttons inside it as one alert action, over the button theme above it.
class AlertAction final : public QWidget {
 public:
  AlertAction(QWidget* child, bool isDefault, bool isDestructive)
      : _child(child), _isDefault(isDefault), _isDestructive(isDestructive) {
    _scope = new ButtonTheme(this, nullptr);
    _watcher = new ScopeWatcher(this, [this] { refresh(); });
    child->setParent(this);
    setFocusProxy(child);
    _watcher->refreshNow();
  }
  QWidget* child() const { return _child; }
  void setRole(bool isDefault, bool isDestructive) {
    _isDefault = isDefault;
    _isDestructive = isDestructive;
    refresh();
  }
  QSize sizeHint() const override { return _child->sizeHint(); }
  bool hasHeightForWidth() const override { return _child->hasHeightForWidth(); }
  int heightForWidth(int w) const override { return _child->heightForWidth(w); }

 protected:
  void resizeEvent(QResizeEvent*) override { _child->setGeometry(rect()); }

 private:
  void refresh() {
    const ThemeData& theme = Theme::of(*_watcher);
    const bool dark = theme.colorScheme().brightness == Brightness::dark;
    const bool glass = glassEnabledOf(*_watcher);
    const Color base = glass ? (dark ? Color(0xFFFFFFFF) : Color(0xFF000000)).withOpacity(0.13)
                             : theme.colorScheme().surfaceForLevel(nestedSurfaceLevelOf(*_watcher));
    ButtonThemeData data = ButtonTheme::of(*_watcher);
    data.text = alertActionStyle(theme, _isDefault, _isDestructive, base);
    _scope->setValue(std::make_shared<const ButtonThemeData>(std::move(data)));
    updateGeometry();
  }

  QWidget* _child;
  bool _isDefault;
  bool _isDestructive;
  ButtonTheme* _scope;
  ScopeWatcher* _watcher;
};

}  // namespace

// ---- AlertDialog ----

namespace {

struct AlertStyle {
  double framePaddingH = 40;
  double framePaddingV = 24;
  double minWidth = 280;
  double radius = 34;
  double contentWidth = 348;
  double contentWidthWithPadding = 300;
  QMarginsF titlePadding{30, 21, 30, 0};
  QMarginsF actionsPadding{16, 0, 16, 16};
  double formMargin = 30;
  double messageMargin = 16;
  double contentTopForm = 6;
  double contentTop = 16;
  double contentBottom = 20;
  double glassBlur = 16;
  double inputRadius = 24;
  double dividerAlpha = 0.13;
  double shadowLight = 0.118;
  double shadowDark = 0.177;
  QPointF shadowOffset{0, 8};
  double shadowBlur = 29;
};
constexpr AlertStyle kAlertStyle;

}  // namespace

namespace {

// The title, above the glass pane when there is one.
class AlertTitle final : public QWidget {
 public:
  explicit AlertTitle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  std::function<void(QPainter&)> paintIn;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (paintIn) paintIn(painter);
  }
};

LiquidGlassRim alertRim(bool dark) {
  return dark ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
}

}  // namespace

struct AlertDialog::Private {
  QString title;
  // The dialog's own level, handed to what it holds.
  SurfaceScope* level = nullptr;
  // Text fields in a message alert take its look: round, padded, filled under glass.
  InputDecorationTheme* inputs = nullptr;
  AlertTitle* titleWidget = nullptr;
  // The card's glass while glass is on; made on first use.
  LiquidGlass* glassPane = nullptr;
  bool glass = false;
  QWidget* content = nullptr;
  QScrollArea* scroll = nullptr;
  AlertActions* actions = nullptr;
  std::optional<QMarginsF> contentPadding;
  bool form = false;
  bool destructive = false;
  ThemeDataPtr theme;
  ScopeWatcher* watcher = nullptr;
  QRectF surface;
  QRectF titleRect;

  double margin() const { return form ? kAlertStyle.formMargin : kAlertStyle.messageMargin; }
  QMarginsF padding() const {
    if (contentPadding) return *contentPadding;
    return {margin(), form ? kAlertStyle.contentTopForm : kAlertStyle.contentTop, margin(), kAlertStyle.contentBottom};
  }
  double contentMaxWidth() const {
    return contentPadding ? kAlertStyle.contentWidthWithPadding : kAlertStyle.contentWidth - 2 * margin();
  }
  TextStyle titleStyle() const {
    if (const auto& own = theme->dialog().titleStyle) return *own;
    return resolveAppTextStyle(form ? AppTextStyle::headline : AppTextStyle::body, *theme);
  }
  double radius() const { return theme ? theme->dialog().radius.value_or(kAlertStyle.radius) : kAlertStyle.radius; }
  int titleFlags() const { return Qt::TextWordWrap | (form ? Qt::AlignLeft : Qt::AlignHCenter); }
  double titleHeight(double width) const {
    if (title.isEmpty()) return 0;
    const QFontMetricsF metrics(titleStyle().toFont());
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), titleFlags(), title).height();
  }
  double titleWidth() const {
    if (title.isEmpty()) return 0;
    return QFontMetricsF(titleStyle().toFont()).horizontalAdvance(title);
  }
  int contentHeight(int width) const {
    if (!content) return 0;
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  }

  // A form's fields keep the look above the dialog.
  void applyInputs() {
    if (form || !theme) {
      inputs->setValue(nullptr);
      return;
    }
    const bool dark = theme->colorScheme().brightness == Brightness::dark;
    InputDecorationThemeData data;
    data.filled = true;
    data.contentPadding = QMarginsF(10, 12, 10, 12);
    data.border = AppInputBorder{BorderSide{Color(0), 0}, kAlertStyle.inputRadius};
    if (glass) data.fillColor = (dark ? Color(0xFFFFFFFF) : Color(0xFF000000)).withOpacity(kAlertStyle.dividerAlpha);
    inputs->setValue(std::make_shared<const InputDecorationThemeData>(std::move(data)));
  }

  void styleContent() {
    if (!theme || !content) return;
    const ColorScheme& scheme = theme->colorScheme();
    const bool dark = scheme.brightness == Brightness::dark;
    const std::optional<TextStyle>& own = theme->dialog().contentStyle;
    const Color text = own && own->color ? *own->color : scheme.onSurfaceVariant.withOpacity(dark ? 1.0 : 0.85);
    QPalette palette = content->palette();
    palette.setColor(QPalette::WindowText, text.toQColor());
    palette.setColor(QPalette::Text, text.toQColor());
    content->setPalette(palette);
    content->setFont((own ? *own : resolveAppTextStyle(AppTextStyle::subheadline, *theme)).toFont());
  }
};

AlertDialog::AlertDialog(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  d->scroll = new ScrollArea(this);
  d->scroll->setFrameShape(QFrame::NoFrame);
  d->scroll->setWidgetResizable(true);
  d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  d->scroll->viewport()->setAutoFillBackground(false);
  d->scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  d->actions = new AlertActions(this);
  d->titleWidget = new AlertTitle(this);
  d->titleWidget->paintIn = [this](QPainter& painter) {
    if (d->title.isEmpty() || !d->theme) return;
    const TextStyle style = d->titleStyle();
    painter.setFont(style.toFont());
    painter.setPen(d->theme->colorScheme().onSurface.toQColor());
    painter.drawText(QRectF(QPointF(0, 0), d->titleRect.size()), d->titleFlags(), d->title);
  };
  d->level = new SurfaceScope(this, SurfaceLevel::card);
  d->inputs = new InputDecorationTheme(this, nullptr);
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    d->glass = glassEnabledOf(*d->watcher);
    d->level->setValue(d->theme->colorScheme().brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card);
    d->applyInputs();
    d->styleContent();
    updateGeometry();
    resizeEvent(nullptr);
    update();
  });
  d->watcher->refreshNow();
  setAccessibleName(QString());
  // The card swells a little and follows a dragging pointer by up to 3 px.
  new ElasticPress(this, {.enabled = true,
                          .pullOutside = true,
                          .grow = 4,
                          .maxPull = 3,
                          .boundsOf = [this](const QWidget&) { return surfaceRect(); },
                          .pressesAt = [this](QPointF p) { return surfaceRect().contains(p); }});
}

AlertDialog::~AlertDialog() = default;

void AlertDialog::setTitle(const QString& title) {
  d->title = title;
  setAccessibleName(title);
  resizeEvent(nullptr);
  update();
}

void AlertDialog::setContent(QWidget* content) {
  if (d->content == content) return;
  delete d->scroll->takeWidget();
  d->content = content;
  if (content) d->scroll->setWidget(content);
  d->styleContent();
  resizeEvent(nullptr);
}

void AlertDialog::setMessage(const QString& message) {
  auto* label = new QLabel(message);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setContent(label);
}

void AlertDialog::setActions(std::vector<QWidget*> actions) {
  std::vector<QWidget*> wrapped;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const bool last = i + 1 == actions.size();
    wrapped.push_back(new AlertAction(actions[i], last && !d->destructive, last && d->destructive));
  }
  d->actions->setActions(std::move(wrapped));
  resizeEvent(nullptr);
}

void AlertDialog::setContentPadding(std::optional<QMarginsF> padding) {
  d->contentPadding = padding;
  resizeEvent(nullptr);
}

void AlertDialog::setForm(bool form) {
  d->form = form;
  d->applyInputs();
  resizeEvent(nullptr);
  update();
}

void AlertDialog::setDestructive(bool destructive) {
  d->destructive = destructive;
  const auto& actions = d->actions->actions();
  for (std::size_t i = 0; i < actions.size(); ++i)
    static_cast<AlertAction*>(actions[i])->setRole(isDefaultAction(i), isDestructiveAction(i));
}

bool AlertDialog::isDefaultAction(std::size_t index) const {
  return !d->destructive && index + 1 == d->actions->actions().size();
}
bool AlertDialog::isDestructiveAction(std::size_t index) const {
  return d->destructive && index + 1 == d->actions->actions().size();
}

QRectF AlertDialog::surfaceRect() const { return d->surface; }
LiquidGlass* AlertDialog::glassPane() const { return d->glass ? d->glassPane : nullptr; }
double AlertDialog::contentMaxWidth() const { return d->contentMaxWidth(); }
AlertActions* AlertDialog::actionsRow() const { return d->actions; }
QWidget* AlertDialog::action(std::size_t index) const {
  const auto& actions = d->actions->actions();
  return index < actions.size() ? static_cast<AlertAction*>(actions[index])->child() : nullptr;
}

QSize AlertDialog::sizeHint() const {
  const QMarginsF pad = d->padding();
  double width = kAlertStyle.minWidth;
  if (d->content)
    width = std::max(width, std::min<double>(d->content->sizeHint().width(), d->contentMaxWidth()) + pad.left() +
                                pad.right());
  width = std::max(width, d->titleWidth() + kAlertStyle.titlePadding.left() + kAlertStyle.titlePadding.right());
  if (!d->actions->actions().empty())
    width = std::max(width, d->actions->sizeHint().width() + kAlertStyle.actionsPadding.left() + kAlertStyle.actionsPadding.right());
  return QSize(int(std::ceil(width + 2 * kAlertStyle.framePaddingH)), 400);
}

void AlertDialog::resizeEvent(QResizeEvent*) {
  if (!d->theme) return;
  const QMarginsF pad = d->padding();
  const double available = std::max(0.0, width() - 2 * kAlertStyle.framePaddingH);
  // As wide as the widest part wants, within what the overlay allows.
  double w = sizeHint().width() - 2 * kAlertStyle.framePaddingH;
  w = std::min(w, available);
  w = std::max(w, std::min(kAlertStyle.minWidth, available));
  const double titleW = w - kAlertStyle.titlePadding.left() - kAlertStyle.titlePadding.right();
  const double titleH = d->titleHeight(titleW);
  const double contentW = std::min(d->contentMaxWidth(), w - pad.left() - pad.right());
  const bool hasActions = !d->actions->actions().empty();
  const double actionsW = w - kAlertStyle.actionsPadding.left() - kAlertStyle.actionsPadding.right();
  const double actionsH = hasActions ? d->actions->heightForWidth(int(actionsW)) : 0;
  const double fixed = kAlertStyle.titlePadding.top() + titleH + pad.top() + pad.bottom() +
                       (hasActions ? actionsH + kAlertStyle.actionsPadding.bottom() : 0);
  // The content scrolls when the card would not fit.
  const double maxH = std::max(0.0, height() - 2 * kAlertStyle.framePaddingV);
  const double wanted = d->contentHeight(int(contentW));
  const double contentH = std::max(0.0, std::min<double>(wanted, maxH - fixed));
  // A bar only when the content is cut: one shown for a rounding pixel would narrow the content,
  // which then wraps into more lines and is cut for real.
  d->scroll->setVerticalScrollBarPolicy(wanted > contentH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const double h = fixed + contentH;
  d->surface = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
  const QPointF o = d->surface.topLeft();
  d->titleRect = QRectF(o.x() + kAlertStyle.titlePadding.left(), o.y() + kAlertStyle.titlePadding.top(), titleW, titleH);
  d->titleWidget->setGeometry(d->titleRect.toAlignedRect());
  d->titleWidget->update();
  if (d->glass) {
    const ColorScheme& scheme = d->theme->colorScheme();
    const bool dark = scheme.brightness == Brightness::dark;
    if (!d->glassPane) {
      d->glassPane = new LiquidGlass(this);
      d->glassPane->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    d->glassPane->setStyle(LiquidGlassStyle::popup(scheme).hazed(kAlertStyle.glassBlur));
    d->glassPane->setRim(alertRim(dark));
    d->glassPane->setBorderRadius(CornerRadii::circular(d->radius()));
    const BoxShadows shadows{BoxShadow{scheme.shadow.withOpacity(dark ? kAlertStyle.shadowDark : kAlertStyle.shadowLight),
                                       kAlertStyle.shadowOffset, kAlertStyle.shadowBlur}};
    d->glassPane->setShadows(shadows);
    // The pane widget leaves room for its shadows around the card.
    const double extent = std::ceil(shadowsExtent(shadows));
    d->glassPane->setGeometry(d->surface.toAlignedRect().adjusted(-extent, -extent, extent, extent));
    d->glassPane->lower();
    d->glassPane->show();
  } else if (d->glassPane) {
    d->glassPane->hide();
  }
  const double contentTop = d->titleRect.bottom() + pad.top();
  // Centred in the room between the paddings, as a full-width box of at most the max width.
  const double contentLeft = o.x() + pad.left() + (w - pad.left() - pad.right() - contentW) / 2;
  d->scroll->setGeometry(QRectF(contentLeft, contentTop, contentW, contentH).toAlignedRect());
  d->scroll->setVisible(d->content != nullptr);
  d->actions->setVisible(hasActions);
  if (hasActions)
    d->actions->setGeometry(QRectF(o.x() + kAlertStyle.actionsPadding.left(), contentTop + contentH + pad.bottom(), actionsW,
                                   actionsH)
                                .toAlignedRect());
}

void AlertDialog::paintEvent(QPaintEvent*) {
  if (!d->theme) return;
  const ColorScheme& scheme = d->theme->colorScheme();
  const bool dark = scheme.brightness == Brightness::dark;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Under glass the frame is clear and the pane below the content draws the card.
  if (d->glass) return;
  const Color frame = d->theme->dialog().background.value_or(scheme.surfaceForLevel(dark ? SurfaceLevel::block : SurfaceLevel::card));
  painter.fillPath(roundedSuperellipsePath(d->surface, d->radius()), frame.toQColor());
}

}  // namespace brisel
