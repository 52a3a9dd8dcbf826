#include "korvel_app/xboard/pages/order_payment_view.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_payment_channel_icon.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard {

namespace {

using brisel::Color;
using brisel::GlyphRole;
using brisel::GlyphShape;
using V = brisel::GlyphVertex;

// Beyond this many cents a double no longer holds whole cents exactly; such amounts are no
// order's, and rounding them would overflow.
constexpr double kMaxCents = 9.0e15;

std::int64_t roundCents(double cents) {
  if (!std::isfinite(cents) || std::abs(cents) > kMaxCents) return 0;
  // llround rounds halves away from zero.
  return std::llround(cents);
}

bool isFinal(std::optional<XbOrderStatus> status) {
  return status == XbOrderStatus::cancelled || status == XbOrderStatus::completed ||
         status == XbOrderStatus::discounted;
}

// Glyphs of this page that the panel's set does not have.
GlyphShape line(std::initializer_list<V> vertices) {
  return GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{std::vector<V>(vertices), false});
}
GlyphShape circle(double cx, double cy, double r) {
  return GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{cx, cy, r});
}
const brisel::GlyphPtr& paymentGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3, 5.5, 21, 18.5, 2.5}), line({{3, 9.5, 0}, {21, 9.5, 0}}),
       line({{6.5, 14.5, 0}, {10, 14.5, 0}})});
  return glyph;
}
const brisel::GlyphPtr& cancelOutlineGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {circle(12, 12, 9), line({{9, 9, 0}, {15, 15, 0}}), line({{15, 9, 0}, {9, 15, 0}})});
  return glyph;
}
const brisel::GlyphPtr& swapGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {line({{4, 8, 0}, {19, 8, 0}}), line({{15.5, 4.5, 0}, {19, 8, 0}, {15.5, 11.5, 0}}), line({{20, 16, 0}, {5, 16, 0}}),
       line({{8.5, 12.5, 0}, {5, 16, 0}, {8.5, 19.5, 0}})});
  return glyph;
}
const brisel::GlyphPtr& closeGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({line({{6.5, 6.5, 0}, {17.5, 17.5, 0}}), line({{17.5, 6.5, 0}, {6.5, 17.5, 0}})});
  return glyph;
}
const brisel::GlyphPtr& radioGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({circle(12, 12, 9)});
  return glyph;
}

brisel::TextStyle styleIn(brisel::ScopeWatcher& watcher, double size, int weight, Color color) {
  return xbTextStyle(brisel::Theme::of(watcher), screens::measureIn(watcher), size, weight, color);
}

// `ink` made readable over `below`, then moved toward `toward` until it reaches `target`: thin
// strokes of small text draw lighter than their colour, so 4.5:1 on paper reads less on screen.
Color readableInk(Color ink, Color below, Color toward, double target = 5.0) {
  const QColor backdrop = below.toQColor();
  const Color start(html::ensureReadableColor(ink.toQColor(), backdrop).rgba());
  Color shown = start;
  for (int step = 1; step <= 10 && html::contrastRatioOver(shown.toQColor(), backdrop) < target; ++step)
    shown = Color::lerp(start, toward, step / 10.0);
  return shown;
}

// Enter and Return press a focused control as Space does.
bool isActivationKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

// The frame, the body and the badge's presence, which only a new scaffold can change.
struct FrameKey {
  bool wide = false;
  std::optional<XbOrderStatus> badge;
  bool operator==(const FrameKey&) const = default;
};

// What the content is built of: anything else is changed in place.
struct ContentKey {
  XbAsyncView::State async = XbAsyncView::State::loading;
  bool hasOrder = false;
  bool offline = false;
  bool pending = false;
  bool final = false;
  bool operator==(const ContentKey&) const = default;
};

// ----- The order's rows and cards -----------------------------------------------------------

class SectionCard : public XbCard {
 public:
  SectionCard(const QString& name, const std::optional<QString>& title, const std::vector<QWidget*>& children,
              bool compact)
      : XbCard(makeColumn(title, children, compact), {.inset = compact ? QMarginsF(14, 14, 14, 14)
                                                                         : QMarginsF(20, 20, 20, 20),
                                                      .radius = compact ? 14.0 : 16.0}) {
    setObjectName(name);
  }

 private:
  static QWidget* makeColumn(const std::optional<QString>& title, const std::vector<QWidget*>& children,
                             bool compact) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 10 : 14);
    if (title)
      column->addWidget(new XbLabel(*title, compact ? XbLabel::Style{.size = 13, .weight = 700, .ink = XbInk::textSecondary}
                                                    : XbLabel::Style{.size = 16, .weight = 700}));
    for (QWidget* child : children) column->addWidget(child);
    return body;
  }
};

// A label and its value, the value right-aligned on at most two lines.
class InfoRow : public QWidget {
 public:
  InfoRow(const QString& label, const QString& value, bool compact, QWidget* parent = nullptr)
      : QWidget(parent), _compact(compact) {
    setObjectName(QStringLiteral("order-info-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _label = new XbLabel(label, {.size = compact ? 13.0 : 14.0, .ink = XbInk::textSecondary, .maxLines = 1});
    _label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(_label, 0, Qt::AlignTop);
    _value = new XbEmojiText(value, std::nullopt, 2, Qt::AlignRight);
    _value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(_value, 1);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _value->setStyle(styleIn(*_watcher, _compact ? 13 : 14, 500, XbTokens::of(*_watcher).textPrimary));
    });
    _watcher->refreshNow();
    setAccessibleName(label + QLatin1Char(' ') + value);
  }
  QString label() const { return _label->text(); }
  QString value() const { return _value->text(); }
  void setValue(const QString& value) {
    if (value == _value->text()) return;
    _value->setText(value);
    setAccessibleName(label() + QLatin1Char(' ') + value);
  }

 private:
  bool _compact;
  XbLabel* _label;
  XbEmojiText* _value;
  brisel::ScopeWatcher* _watcher;
};

// The trade number with its copy mark; a tap (or Enter) copies it and says so.
class CopyValue : public XbPainted {
 public:
  CopyValue(QString value, bool compact) : _value(std::move(value)), _compact(compact) {
    setObjectName(QStringLiteral("order-trade-no"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("订单号 ") + _value);
    setAccessibleDescription(QStringLiteral("点按复制"));
  }
  const QString& value() const { return _value; }
  void setValue(const QString& value) {
    if (value == _value) return;
    _value = value;
    setAccessibleName(QStringLiteral("订单号 ") + _value);
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(_value) + kIcon + kGap)),
            int(std::ceil(std::max(metrics.height(), kIcon) + 4))};
  }
  QSize minimumSizeHint() const override { return {int(kIcon + kGap) + 40, sizeHint().height()}; }

 protected:
  QFont font() const {
    // The kit's faces have tabular figures already, so the number keeps its columns.
    return styleIn(watcher(), _compact ? 13 : 14, 500, tokens().textPrimary).toFont();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const double iconLeft = width() - kIcon;
    const QRectF textArea(0, 0, std::max(0.0, iconLeft - kGap), height());
    painter.setFont(f);
    painter.setPen(tokens().textPrimary.toQColor());
    painter.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(_value, Qt::ElideMiddle, textArea.width()));
    brisel::paintGlyphIcon(painter, QRectF(iconLeft, (height() - kIcon) / 2, kIcon, kIcon), *screens::glyphs::copy(),
                           kIcon, 0, tokens().textSecondary, layoutDirection());
    if (hasFocus()) {
      painter.setPen(QPen(scheme().primary.toQColor(), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) copy();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isActivationKey(event)) copy();
    else XbPainted::keyPressEvent(event);
  }

 private:
  static constexpr double kIcon = 16;
  static constexpr double kGap = 6;
  void copy() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(_value);
    showXbSnackBar(this, QStringLiteral("订单号已复制"), std::chrono::milliseconds(2000));
  }
  QString _value;
  bool _compact;
};

class CopyableRow : public QWidget {
 public:
  CopyableRow(const QString& value, bool compact) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* label = new XbLabel(QStringLiteral("订单号"), {.size = compact ? 13.0 : 14.0, .ink = XbInk::textSecondary});
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(label, 0, Qt::AlignVCenter);
    _value = new CopyValue(value, compact);
    row->addWidget(_value, 1);
  }
  CopyValue* value() const { return _value; }

 private:
  CopyValue* _value;
};

// A thin line, then "应付金额" and the amount in the primary colour, kept readable on the card.
class TotalRow : public XbPainted {
 public:
  TotalRow(double yuan, bool compact) : _amount(formatYuan(yuan)), _compact(compact) {
    setObjectName(QStringLiteral("order-total-row"));
    setAccessibleName(QStringLiteral("应付金额 ") + _amount);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, compact ? 10 : 14, 0, 0);
    row->setSpacing(12);
    _label = new XbLabel(QStringLiteral("应付金额"), {.size = compact ? 14.0 : 15.0, .weight = 600, .maxLines = 2});
    row->addWidget(_label, 1, Qt::AlignVCenter);
    row->addSpacing(amountWidth());
  }
  const QString& amountText() const { return _amount; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(amountFont());
    return {200, int(std::ceil(std::max(metrics.height(), double(_label->sizeHint().height())) + topRoom()))};
  }
  QSize minimumSizeHint() const override { return {amountWidth() + 60, sizeHint().height()}; }

 protected:
  QFont amountFont() const {
    // The kit's faces have tabular figures already.
    return styleIn(watcher(), _compact ? 18 : 22, 700, tokens().textPrimary).toFont();
  }
  int amountWidth() const { return int(std::ceil(QFontMetricsF(amountFont()).horizontalAdvance(_amount))) + 2; }
  int topRoom() const { return _compact ? 10 : 14; }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width(), 1), tokens().border.toQColor());
    painter.setFont(amountFont());
    painter.setPen(readableInk(scheme().primary, tokens().card, tokens().textPrimary).toQColor());
    painter.drawText(QRectF(0, topRoom(), width(), height() - topRoom()), Qt::AlignRight | Qt::AlignVCenter, _amount);
  }

 private:
  QString _amount;
  bool _compact;
  XbLabel* _label;
};

// ----- The status badge ---------------------------------------------------------------------

brisel::GlyphPtr badgeIcon(XbOrderStatus status) {
  switch (status) {
    case XbOrderStatus::pending: return glyphs::schedule();
    case XbOrderStatus::processing: return glyphs::hourglass();
    case XbOrderStatus::cancelled: return cancelOutlineGlyph();
    case XbOrderStatus::completed: return glyphs::checkCircleOutline();
    case XbOrderStatus::discounted: return swapGlyph();
  }
  return glyphs::schedule();
}

// A stadium chip with the status's icon and label on its accent at 12 %.
class OrderStatusBadge : public XbPainted {
 public:
  explicit OrderStatusBadge(XbOrderStatus status) : _status(status) {
    setObjectName(QStringLiteral("order-status-badge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label());
  }
  QString label() const { return orderStatusLook(_status, XbTokens::light).label; }
  // The foreground as drawn: raised to a readable contrast over the tinted chip where it falls short.
  Color inkColor() const {
    const OrderStatusLook look = orderStatusLook(_status, tokens());
    const QColor chip = html::compositeOver(look.accent.withOpacity(0.12).toQColor(), tokens().background.toQColor());
    return readableInk(look.foreground, Color(chip.rgba()), tokens().textPrimary);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(kPadLeft + kIcon + kGap + metrics.horizontalAdvance(label()) + kPadRight)), kHeight};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  QFont font() const { return styleIn(watcher(), 12, 600, tokens().textPrimary).toFont(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(orderStatusLook(_status, tokens()).accent.withOpacity(0.12).toQColor());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const Color ink = inkColor();
    brisel::paintGlyphIcon(painter, QRectF(kPadLeft, (height() - kIcon) / 2, kIcon, kIcon), *badgeIcon(_status), kIcon,
                           0, ink, layoutDirection());
    painter.setFont(font());
    painter.setPen(ink.toQColor());
    painter.drawText(QRectF(kPadLeft + kIcon + kGap, 0, width() - kPadLeft - kIcon - kGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label());
  }

 private:
  static constexpr double kPadLeft = 9;
  static constexpr double kPadRight = 11;
  static constexpr double kIcon = 15;
  static constexpr double kGap = 5;
  static constexpr int kHeight = 28;
  XbOrderStatus _status;
};

// ----- Payment methods ----------------------------------------------------------------------

// One payment method: its icon, name and fee text, and the selection mark. A checkable button,
// so that the selection reaches accessibility; the page decides what is selected.
class MethodTile : public QAbstractButton {
 public:
  MethodTile(const PaymentMethodItem& method, const QString& feeText, bool compact, std::function<void()> onTap)
      : _id(method.id), _compact(compact), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("order-method-tile"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name = QString::fromStdString(method.name);
    setText(name);
    setAccessibleName(name);
    setAccessibleDescription(feeText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(compact ? QMargins(2, 6, 2, 6) : QMargins(14, 12, 14, 12));
    row->setSpacing(12);
    auto* icon = new XbPaymentChannelIcon(method.icon ? std::optional<QString>(QString::fromStdString(*method.icon))
                                                      : std::nullopt);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new XbLabel(name, {.size = compact ? 14.0 : 15.0, .weight = 600, .maxLines = 1});
    _fee = new XbLabel(feeText, {.size = 12, .ink = XbInk::textSecondary, .maxLines = 1});
    texts->addWidget(_name);
    texts->addWidget(_fee);
    row->addLayout(texts, 1);
    row->addSpacing(int(kMark));
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _tokens = &XbTokens::of(*_watcher);
      _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
      _container = brisel::Theme::colorSchemeOf(*_watcher).surfaceContainer;
      update();
    });
    _watcher->refreshNow();
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onTap) _onTap();
    });
  }
  const std::string& id() const { return _id; }
  QString feeText() const { return _fee->text(); }
  void setSelected(bool selected) {
    setChecked(selected);
    update();
  }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QSize sizeHint() const override {
    QSize hint = layout()->sizeHint();
    return {hint.width(), std::max(hint.height(), _compact ? 44 : 60)};
  }
  QSize minimumSizeHint() const override { return {layout()->minimumSize().width(), sizeHint().height()}; }

 protected:
  // The page says what is selected: a click asks, it does not toggle.
  void nextCheckState() override {}
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) click();
    else QAbstractButton::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (!_compact) {
      const QRectF box = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
      painter.setPen(QPen((selected ? _primary : Color(0x00000000)).toQColor(), 1.6));
      painter.setBrush((selected ? _primary.withOpacity(0.08) : _container).toQColor());
      painter.drawRoundedRect(box, 14, 14);
    }
    if (hasFocus()) {
      painter.setPen(QPen(_primary.withOpacity(0.6).toQColor(), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
    const double right = _compact ? 2 : 14;
    const QRectF mark(width() - right - kMark, (height() - kMark) / 2, kMark, kMark);
    brisel::paintGlyphIcon(painter, mark, selected ? *glyphs::checkCircleOutline() : *radioGlyph(), kMark, 0,
                           selected ? _primary : _tokens->textSecondary, layoutDirection());
  }

 private:
  static constexpr double kMark = 22;
  std::string _id;
  bool _compact;
  std::function<void()> _onTap;
  XbLabel* _name;
  XbLabel* _fee;
  Color _primary;
  Color _container;
  const XbTokens* _tokens = &XbTokens::light;
  brisel::ScopeWatcher* _watcher;
};

// ----- Actions ------------------------------------------------------------------------------

// A full-width outlined button: an icon and the label; its border given per state.
class OutlinedAction : public QAbstractButton {
 public:
  enum class Tone { primary, plain };
  // What the button stands on: the page's background or a dialog's surface.
  enum class Backdrop { page, dialog };
  OutlinedAction(Tone tone, std::function<void()> onClick, Backdrop backdrop = Backdrop::page)
      : _tone(tone), _backdrop(backdrop), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _tokens = &XbTokens::of(*_watcher);
      _primary = brisel::Theme::colorSchemeOf(*_watcher).primary;
      _style = styleIn(*_watcher, 15, 600, _primary);
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onClick) _onClick();
    });
  }
  void set(const brisel::GlyphPtr& icon, const QString& label, bool enabled) {
    _icon = icon;
    setText(label);
    setAccessibleName(label);
    setEnabled(enabled);
    updateGeometry();
    update();
  }
  // The border and label as drawn now.
  Color borderColor() const {
    if (!isEnabled()) return _tokens->border;
    return _tone == Tone::primary ? Color::lerp(_tokens->border, _primary, 0.4) : _tokens->border;
  }
  Color labelColor() const {
    if (!isEnabled()) return _tokens->textSecondary;
    if (_tone == Tone::plain) return _tokens->textPrimary;
    return readableInk(_primary, _backdrop == Backdrop::page ? _tokens->background : _tokens->surface,
                       _tokens->textPrimary);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(_style.toFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + kIcon + kGap + 32)), 48};
  }
  QSize minimumSizeHint() const override { return {64, 48}; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) click();
    else QAbstractButton::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
    painter.setPen(QPen(borderColor().toQColor(), hasFocus() ? 2.2 : 1.6));
    painter.setBrush(isDown() ? _primary.withOpacity(0.08).toQColor() : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 14, 14);
    const QFont font = _style.toFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double iconRoom = _icon ? kIcon + kGap : 0;
    double x = (width() - textWidth - iconRoom) / 2;
    const Color ink = labelColor();
    if (_icon)
      brisel::paintGlyphIcon(painter, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), *_icon, kIcon, 0, ink,
                             layoutDirection());
    x += iconRoom;
    painter.setFont(font);
    painter.setPen(ink.toQColor());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  static constexpr double kIcon = 18;
  static constexpr double kGap = 8;
  Tone _tone;
  Backdrop _backdrop;
  std::function<void()> _onClick;
  brisel::GlyphPtr _icon;
  brisel::TextStyle _style;
  Color _primary;
  const XbTokens* _tokens = &XbTokens::light;
  brisel::ScopeWatcher* _watcher;
};

// The offline line above the order: on an amber tint, its text kept readable there.
class OfflineNote : public XbPainted {
 public:
  OfflineNote() {
    setObjectName(QStringLiteral("order-offline-note"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  static QString text() { return QStringLiteral("当前离线，显示上次读取的订单"); }
  QSize sizeHint() const override { return {200, 40}; }
  Color inkColor() const {
    const QColor below = html::compositeOver(kXbAmber.withOpacity(0.12).toQColor(), tokens().background.toQColor());
    return Color(html::ensureReadableColor(tokens().warning.toQColor(), below).rgba());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kXbAmber.withOpacity(0.12).toQColor());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    const Color ink = inkColor();
    brisel::paintGlyphIcon(painter, QRectF(12, (height() - 18) / 2.0, 18, 18), *glyphs::cloudOff(), 18, 0, ink,
                           layoutDirection());
    painter.setFont(styleIn(watcher(), 13, 500, ink).toFont());
    painter.setPen(ink.toQColor());
    painter.drawText(QRectF(38, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

QString statusHint(const OrderPaymentViewState& s) {
  const bool pending = s.order && s.order->summary.status == XbOrderStatus::pending;
  if (s.offline) return QStringLiteral("网络已断开，恢复后再核对订单。");
  if (s.statusUnconfirmed && (s.payAttempted || !pending) && s.statusErrorTransient)
    return QStringLiteral("暂未确认，将在 5 秒后再检测。");
  if (s.statusUnconfirmed) return QStringLiteral("订单状态尚未确认，请重新检测。");
  if (s.payAttempted || !pending) return QStringLiteral("每 5 秒自动检测，也可手动检测。");
  return QStringLiteral("付款后返回此页，可检测订单状态。");
}

bool sameError(const std::exception_ptr& a, const std::exception_ptr& b) { return a == b; }

bool sameState(const OrderPaymentViewState& a, const OrderPaymentViewState& b) {
  return a.loading == b.loading && a.reloading == b.reloading && sameError(a.loadError, b.loadError) &&
         a.order == b.order && a.offline == b.offline && a.methods == b.methods &&
         a.methodsLoading == b.methodsLoading && a.methodsFailed == b.methodsFailed &&
         a.selectedMethodId == b.selectedMethodId && a.paying == b.paying && a.cancelling == b.cancelling &&
         a.payAttempted == b.payAttempted && a.statusReadRunning == b.statusReadRunning &&
         a.recheckRunning == b.recheckRunning && a.statusUnconfirmed == b.statusUnconfirmed &&
         a.statusErrorTransient == b.statusErrorTransient && a.interactionLocked == b.interactionLocked &&
         a.canActOnOrder == b.canActOnOrder && a.canPay == b.canPay;
}

}  // namespace

OrderStatusLook orderStatusLook(XbOrderStatus status, const XbTokens& tokens) {
  const bool dark = &tokens == &XbTokens::dark;
  switch (status) {
    case XbOrderStatus::pending: return {QStringLiteral("待支付"), kXbAmber, tokens.warning};
    case XbOrderStatus::processing:
      return {QStringLiteral("开通中"), kXbBlue, dark ? Color::lerp(kXbBlue, tokens.textPrimary, 0.35) : kXbBlue};
    case XbOrderStatus::cancelled: return {QStringLiteral("已取消"), tokens.textSecondary, tokens.textSecondary};
    case XbOrderStatus::completed:
    case XbOrderStatus::discounted: {
      const Color ink = dark ? tokens.success : Color::lerp(tokens.success, Color(0xFF000000), 0.2);
      return {status == XbOrderStatus::completed ? QStringLiteral("已完成") : QStringLiteral("已折抵"), kXbGreen, ink};
    }
  }
  return {QString(), tokens.textSecondary, tokens.textSecondary};
}

// ----- Money and times ----------------------------------------------------------------------

std::int64_t orderCents(std::optional<double> yuan) { return yuan ? roundCents(*yuan * 100) : 0; }

namespace {

const PaymentMethodItem* selectedMethod(const List<PaymentMethodItem>& methods,
                                        const std::optional<std::string>& selectedId) {
  if (!selectedId) return nullptr;
  for (const PaymentMethodItem& method : methods)
    if (method.id == *selectedId) return &method;
  return nullptr;
}

}  // namespace

std::int64_t orderMethodFeeCents(std::int64_t totalCents, const List<PaymentMethodItem>& methods,
                                 const std::optional<std::string>& selectedId) {
  if (totalCents <= 0) return 0;
  const PaymentMethodItem* method = selectedMethod(methods, selectedId);
  if (!method) return 0;
  const double fixed = method->feeFixedYuan;
  const double percent = method->feePercent;
  if (!std::isfinite(fixed) || !std::isfinite(percent)) return 0;
  return roundCents(double(totalCents) * (percent / 100) + double(roundCents(fixed * 100)));
}

QString orderMethodFeeText(std::int64_t totalCents, const PaymentMethodItem& method) {
  const double percent = method.feePercent;
  const double fixed = method.feeFixedYuan;
  // A fee the fee rule does not count (not a finite number) is no fee either.
  if (totalCents < 1 || (percent == 0 && fixed == 0) || !std::isfinite(percent) || !std::isfinite(fixed))
    return QStringLiteral("免手续费");
  QStringList parts;
  if (percent != 0) {
    QString figures = QString::number(percent, 'g', QLocale::FloatingPointShortest);
    if (figures.endsWith(QLatin1String(".0"))) figures.chop(2);
    parts << figures + QLatin1Char('%');
  }
  if (fixed > 0) parts << formatYuan(fixed);
  QString text = QStringLiteral("手续费 ") + parts.join(QStringLiteral(" + "));
  if (fixed < 0) text += (parts.isEmpty() ? QStringLiteral("-") : QStringLiteral(" - ")) + formatYuan(std::abs(fixed));
  return text;
}

std::vector<OrderAmountRow> orderAmountRows(const OrderDetail& order, std::int64_t feeCents) {
  const std::int64_t t = orderCents(order.summary.totalAmountYuan);
  const std::int64_t d = orderCents(order.discountAmountYuan);
  std::int64_t b = orderCents(order.balanceAmountYuan);
  if (b < 1) b = 0;
  const std::int64_t s = orderCents(order.surplusAmountYuan);
  const std::optional<std::int64_t> c =
      order.surplusCreditYuan ? std::optional<std::int64_t>(orderCents(order.surplusCreditYuan)) : std::nullopt;
  std::optional<std::int64_t> a;
  if (!c) {
    if (!(s != 0 && t + b <= 0)) a = s;
  } else if (!(*c > s || (*c > 0 && t + b > 0))) {
    a = s - *c;
  }
  const auto yuan = [](std::int64_t cents) { return double(cents) / 100; };
  std::vector<OrderAmountRow> rows;
  if (a)
    rows.push_back({d > 0 || s > 0 ? QStringLiteral("抵扣前订单金额") : QStringLiteral("订单金额"),
                    formatYuan(yuan(t + b + d + *a))});
  if (d > 0) rows.push_back({QStringLiteral("订单优惠（已抵扣）"), formatYuanDeduction(yuan(d))});
  if (a && *a > 0) rows.push_back({QStringLiteral("旧套餐结余抵扣"), formatYuanDeduction(yuan(*a))});
  if (!a && s > 0) rows.push_back({QStringLiteral("旧套餐结余（抵扣额待核实）"), formatYuan(yuan(s))});
  if (b > 0) rows.push_back({QStringLiteral("余额抵扣"), formatYuanDeduction(yuan(b))});
  if (feeCents != 0)
    rows.push_back({QStringLiteral("支付手续费"), feeCents < 0 ? formatYuanDeduction(yuan(feeCents)) : formatYuan(yuan(feeCents))});
  rows.push_back({QStringLiteral("应付金额"), formatYuan(yuan(t + feeCents)), true});
  if (c && *c > 0) rows.push_back({QStringLiteral("结余返还金额"), formatYuan(yuan(*c))});
  return rows;
}

QString formatYuanDeduction(double yuan) { return QStringLiteral("-") + formatYuan(std::abs(yuan)); }

QString formatOrderTime(const DateTime& time) {
  const QDateTime fields =
      QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), time.isUtc() ? Qt::UTC : Qt::LocalTime);
  return formatXbDateTime(time) + QLatin1Char(':') + padTwoDigits(fields.time().second());
}

// ----- The QR dialog's body -----------------------------------------------------------------

QWidget* makeOrderQrContent(const QString& text, QWidget* parent) {
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("order-qr-content"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* box = new QWidget;
  box->setFixedSize(220, 220);
  auto* code = new screens::QrCodeView(text, 220, box);
  code->setGeometry(0, 0, 220, 220);
  column->addWidget(box, 0, Qt::AlignHCenter);
  column->addWidget(new XbLabel(QStringLiteral("请用支付宝 / 微信扫描二维码完成支付"),
                                {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  return body;
}

QWidget* makeOrderQrDialog(const QString& text, QWidget* parent) {
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("order-qr-dialog"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 22, 22, 18);
  column->setSpacing(16);
  column->addWidget(new XbLabel(QStringLiteral("扫码支付"), {.size = 18, .weight = 700}));
  column->addWidget(makeOrderQrContent(text));
  auto* close = new OutlinedAction(OutlinedAction::Tone::primary, [body] { closeXbSheet(body); },
                                   OutlinedAction::Backdrop::dialog);
  close->setObjectName(QStringLiteral("order-qr-close"));
  close->set(nullptr, QStringLiteral("关闭"), true);
  column->addWidget(close);
  return body;
}

// ----- The view -----------------------------------------------------------------------------

struct OrderPaymentView::Private {
  OrderPaymentView* view = nullptr;
  OrderPaymentViewActions actions;
  OrderPaymentViewState state;
  bool shown = false;
  bool wide = false;

  XbBrandScaffold* scaffold = nullptr;
  XbAsyncView* async = nullptr;
  std::optional<FrameKey> frameKey;
  std::optional<ContentKey> contentKey;

  // Parts of the content changed in place; null while not shown.
  QPointer<InfoRow> planRow;
  QPointer<CopyableRow> tradeRow;
  QPointer<InfoRow> timeRow;
  QPointer<QWidget> amounts;
  QPointer<QWidget> section;
  QPointer<QWidget> sectionBody;
  QPointer<XbGradientAction> reload;
  std::vector<QPointer<MethodTile>> tiles;
  QPointer<XbGradientAction> pay;
  QPointer<OutlinedAction> check;
  QPointer<OutlinedAction> cancel;
  QPointer<XbLabel> hint;
  // What the method section shows: tiles are made again only when it changes.
  struct SectionKey {
    List<PaymentMethodItem> methods;
    bool loading = false;
    bool failed = false;
    std::int64_t total = 0;
    bool operator==(const SectionKey&) const = default;
  };
  std::optional<SectionKey> sectionKey;

  bool compact() const { return !wide; }
  std::optional<XbOrderStatus> status() const {
    return state.order ? state.order->summary.status : std::nullopt;
  }
  bool pending() const { return status() == XbOrderStatus::pending; }
  std::int64_t totalCents() const { return state.order ? orderCents(state.order->summary.totalAmountYuan) : 0; }
  std::int64_t feeCents() const {
    if (!state.order) return 0;
    if (pending()) return orderMethodFeeCents(totalCents(), state.methods, state.selectedMethodId);
    return orderCents(state.order->handlingAmountYuan);
  }

  FrameKey currentFrameKey() const {
    FrameKey key{.wide = wide};
    if (state.order && !state.loadError) key.badge = status();
    return key;
  }
  XbAsyncView::Props asyncProps() {
    return {.loading = state.loading && !state.reloading,
            .retrying = state.reloading,
            .error = state.loadError,
            .onRetry = [this] {
              if (actions.retry) actions.retry();
            },
            .builder = [this] { return buildContent(); },
            .errorText = QStringLiteral("加载订单失败")};
  }
  ContentKey currentContentKey() {
    const XbAsyncView::Props props = asyncProps();
    return {.async = XbAsyncView::stateOf(props),
            .hasOrder = state.order.has_value(),
            .offline = state.offline,
            .pending = pending(),
            .final = isFinal(status())};
  }

  void forgetParts() {
    planRow = nullptr;
    tradeRow = nullptr;
    timeRow = nullptr;
    amounts = nullptr;
    section = nullptr;
    sectionBody = nullptr;
    reload = nullptr;
    tiles.clear();
    pay = nullptr;
    check = nullptr;
    cancel = nullptr;
    hint = nullptr;
    sectionKey.reset();
  }

  void render() {
    const FrameKey frame = currentFrameKey();
    const ContentKey content = currentContentKey();
    if (frame != frameKey) {
      rebuildFrame(frame);
    } else if (content != contentKey) {
      forgetParts();
      async->setProps(asyncProps());
    }
    contentKey = content;
    update();
  }

  void rebuildFrame(const FrameKey& key) {
    forgetParts();
    frameKey = key;
    std::vector<QWidget*> trailing;
    if (key.badge) trailing.push_back(new OrderStatusBadge(*key.badge));
    async = new XbAsyncView(asyncProps());
    auto* made = new XbBrandScaffold({.title = QStringLiteral("订单详情"),
                                      .body = async,
                                      .actions = std::move(trailing),
                                      .maxWidth = key.wide ? std::optional<double>(1000) : std::nullopt},
                                     view);
    if (scaffold) scaffold->deleteLater(), scaffold->hide();
    scaffold = made;
    scaffold->setGeometry(view->rect());
    scaffold->show();
  }

  QWidget* buildContent() {
    forgetParts();
    if (!state.order)
      return new XbLabel(QStringLiteral("订单不存在"), {.size = 15, .ink = XbInk::textSecondary,
                                                         .alignment = Qt::AlignCenter});
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("order-content"));
    auto* column = new QVBoxLayout(body);
    const int pad = compact() ? 16 : 24;
    column->setContentsMargins(pad, compact() ? 12 : 20, pad, pad);
    column->setSpacing(compact() ? 12 : 16);
    if (state.offline) column->addWidget(alignedWithCards(new OfflineNote));

    const OrderSummary& summary = state.order->summary;
    const bool final = isFinal(summary.status);
    planRow = new InfoRow(QStringLiteral("套餐内容"), planText(), compact());
    auto* planCard = new SectionCard(QStringLiteral("order-plan-card"), std::nullopt, {planRow}, compact());
    tradeRow = new CopyableRow(QString::fromStdString(summary.tradeNo), compact());
    timeRow = new InfoRow(QStringLiteral("创建时间"), formatOrderTime(summary.createdAt), compact());
    amounts = new QWidget;
    amounts->setObjectName(QStringLiteral("order-amounts"));
    auto* amountColumn = new QVBoxLayout(amounts);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->setSpacing(compact() ? 10 : 14);
    auto* orderCard = new SectionCard(QStringLiteral("order-info-card"), QStringLiteral("订单信息"), {tradeRow, timeRow, amounts}, compact());
    QWidget* methodsCard = nullptr;
    if (pending()) {
      section = new QWidget;
      section->setObjectName(QStringLiteral("order-method-section"));
      // Focus waits here while the reload button is disabled; Tab passes it by.
      section->setFocusPolicy(Qt::ClickFocus);
      section->setAccessibleName(QStringLiteral("支付方式"));
      auto* sectionColumn = new QVBoxLayout(section);
      sectionColumn->setContentsMargins(0, 0, 0, 0);
      methodsCard = new SectionCard(QStringLiteral("order-methods-card"), QStringLiteral("支付方式"), {section}, compact());
    }
    QWidget* actionsColumn = final ? nullptr : buildActions();

    if (compact()) {
      for (QWidget* part : {static_cast<QWidget*>(planCard), static_cast<QWidget*>(orderCard), methodsCard, actionsColumn})
        if (part) column->addWidget(part);
    } else if (!final) {
      auto* columns = new QHBoxLayout;
      columns->setSpacing(20);
      auto* left = new QVBoxLayout;
      left->setSpacing(16);
      left->addWidget(planCard);
      left->addWidget(orderCard);
      left->addStretch(1);
      auto* right = new QVBoxLayout;
      right->setSpacing(16);
      if (methodsCard) right->addWidget(methodsCard);
      right->addWidget(actionsColumn);
      right->addStretch(1);
      columns->addLayout(left, 21);
      columns->addLayout(right, 19);
      column->addLayout(columns);
    } else {
      auto* centred = new QWidget;
      centred->setObjectName(QStringLiteral("order-final-column"));
      centred->setMaximumWidth(560);
      auto* inner = new QVBoxLayout(centred);
      inner->setContentsMargins(0, 0, 0, 0);
      inner->setSpacing(16);
      inner->addWidget(planCard);
      inner->addWidget(orderCard);
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      row->addWidget(centred, 560);
      row->addStretch(1);
      column->addLayout(row);
    }
    column->addStretch(1);
    fillAmounts();
    fillSection();
    fillActions();
    return makeXbScrollArea(body);
  }

  // `part` inset by the cards' shadow room, so that its edges meet the cards' boxes.
  static QWidget* alignedWithCards(QWidget* part) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    const QMarginsF room = XbCard::shadowRoom();
    row->setContentsMargins(int(room.left()), 0, int(room.right()), 0);
    row->addWidget(part);
    return holder;
  }

  QString planText() const {
    const OrderSummary& summary = state.order->summary;
    const QString name = summary.planName && !summary.planName->empty() ? QString::fromStdString(*summary.planName)
                                                                        : QStringLiteral("套餐订单");
    return name + QStringLiteral(" · ") + xbPlanPeriodLabel(summary.period);
  }

  QWidget* buildActions() {
    auto* actionsBox = new QWidget;
    actionsBox->setObjectName(QStringLiteral("order-actions"));
    auto* column = new QVBoxLayout(actionsBox);
    // As wide as the cards' boxes, not their shadows.
    const QMarginsF room = XbCard::shadowRoom();
    column->setContentsMargins(int(room.left()), 0, int(room.right()), 0);
    column->setSpacing(compact() ? 10 : 12);
    if (pending()) {
      pay = new XbGradientAction({.label = QStringLiteral("立即支付"), .height = 50, .icon = paymentGlyph()});
      pay->setObjectName(QStringLiteral("order-pay"));
      column->addWidget(pay);
    }
    check = new OutlinedAction(OutlinedAction::Tone::primary, [this] {
      if (actions.checkStatus) actions.checkStatus();
    });
    check->setObjectName(QStringLiteral("order-check"));
    column->addWidget(check);
    if (pending()) {
      cancel = new OutlinedAction(OutlinedAction::Tone::plain, [this] {
        if (actions.cancel) actions.cancel();
      });
      cancel->setObjectName(QStringLiteral("order-cancel"));
      column->addWidget(cancel);
    }
    hint = new XbLabel(QString(), {.size = 12, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter});
    hint->setObjectName(QStringLiteral("order-status-hint"));
    column->addSpacing(2);
    column->addWidget(hint);
    return actionsBox;
  }

  void fillAmounts() {
    if (!amounts || !state.order) return;
    auto* column = static_cast<QVBoxLayout*>(amounts->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
      if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
      delete item;
    }
    for (const OrderAmountRow& row : orderAmountRows(*state.order, feeCents())) {
      if (row.total) column->addWidget(new TotalRow(double(totalCents() + feeCents()) / 100, compact()));
      else column->addWidget(new InfoRow(row.label, row.value, compact()));
    }
  }

  void fillSection() {
    if (!section) return;
    SectionKey key{.methods = state.methods,
                   .loading = state.methodsLoading,
                   .failed = state.methodsFailed,
                   .total = totalCents()};
    if (key != sectionKey) {
      sectionKey = key;
      tiles.clear();
      reload = nullptr;
      if (sectionBody) sectionBody->deleteLater(), sectionBody->hide();
      sectionBody = new QWidget;
      auto* column = new QVBoxLayout(sectionBody);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(compact() ? 2 : 10);
      if (state.methodsLoading || state.methodsFailed) {
        column->setSpacing(12);
        column->addWidget(new XbLabel(state.methodsLoading ? QStringLiteral("正在加载支付方式…")
                                                           : QStringLiteral("支付方式加载失败"),
                                      {.size = 14, .ink = XbInk::textSecondary}));
        reload = new XbGradientAction(
            {.label = QStringLiteral("重新加载"), .height = 46, .icon = screens::glyphs::refresh()});
        reload->setObjectName(QStringLiteral("order-reload-methods"));
        reload->setFocusPolicy(Qt::StrongFocus);
        reload->installEventFilter(view);
        column->addWidget(reload);
      } else if (state.methods.empty()) {
        column->addWidget(new XbLabel(QStringLiteral("暂无可用支付方式"), {.size = 14, .ink = XbInk::textSecondary}));
      } else {
        for (const PaymentMethodItem& method : state.methods) {
          auto* tile = new MethodTile(method, orderMethodFeeText(totalCents(), method), compact(), {});
          tiles.emplace_back(tile);
          column->addWidget(tile);
        }
      }
      section->layout()->addWidget(sectionBody);
    }
    for (const QPointer<MethodTile>& tile : tiles) {
      if (!tile) continue;
      const std::string id = tile->id();
      tile->setSelected(state.selectedMethodId == id);
      tile->setOnTap([this, id] {
        if (!state.interactionLocked && actions.selectMethod) actions.selectMethod(id);
      });
    }
    if (reload) {
      XbGradientAction::Props props = reload->props();
      props.onPressed = state.interactionLocked ? std::function<void()>() : std::function<void()>([this] {
        if (actions.reloadMethods) actions.reloadMethods();
      });
      props.busyLabel = state.methodsLoading ? std::optional<QString>(QStringLiteral("正在加载…")) : std::nullopt;
      reload->setProps(props);
    }
  }

  void fillActions() {
    if (pay) {
      XbGradientAction::Props props = pay->props();
      props.onPressed = state.canPay ? std::function<void()>([this] {
        if (actions.pay) actions.pay();
      })
                                     : std::function<void()>();
      props.busyLabel = state.paying && !state.recheckRunning ? std::optional<QString>(QStringLiteral("正在支付…"))
                                                              : std::nullopt;
      pay->setProps(props);
      pay->setAccessibleName(props.busyLabel.value_or(props.label));
    }
    if (check) {
      if (state.statusReadRunning || state.recheckRunning)
        check->set(glyphs::hourglass(), QStringLiteral("支付状态检查中"), false);
      else
        check->set(screens::glyphs::refresh(), QStringLiteral("检查支付状态"), !state.interactionLocked);
    }
    if (cancel)
      cancel->set(closeGlyph(), state.cancelling ? QStringLiteral("正在取消…") : QStringLiteral("取消订单"),
                  state.canActOnOrder);
    if (hint) hint->setText(statusHint(state));
  }

  void update() {
    if (planRow && state.order) planRow->setValue(planText());
    if (tradeRow && state.order) tradeRow->value()->setValue(QString::fromStdString(state.order->summary.tradeNo));
    if (timeRow && state.order) timeRow->setValue(formatOrderTime(state.order->summary.createdAt));
    fillAmounts();
    fillSection();
    fillActions();
  }
};

OrderPaymentView::OrderPaymentView(OrderPaymentViewActions actions, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  _d->view = this;
  _d->actions = std::move(actions);
  _d->state.loading = true;
  _d->wide = width() >= kWideFrom;
  _d->render();
}

OrderPaymentView::~OrderPaymentView() = default;

void OrderPaymentView::setState(const OrderPaymentViewState& state) {
  if (sameState(state, _d->state)) return;
  _d->state = state;
  _d->render();
}

const OrderPaymentViewState& OrderPaymentView::state() const { return _d->state; }

bool OrderPaymentView::isWide() const { return _d->wide; }

QWidget* OrderPaymentView::methodSection() const { return _d->section; }

QWidget* OrderPaymentView::firstMethodTile() const {
  return _d->tiles.empty() ? nullptr : _d->tiles.front().data();
}

QWidget* OrderPaymentView::reloadButton() const { return _d->reload; }

void OrderPaymentView::resizeEvent(QResizeEvent*) {
  const bool wide = width() >= kWideFrom;
  if (wide != _d->wide) {
    _d->wide = wide;
    _d->render();
  }
  if (_d->scaffold) _d->scaffold->setGeometry(rect());
}

bool OrderPaymentView::eventFilter(QObject* watched, QEvent* event) {
  // The reload button is a brand button without keys of its own: Enter and Space press it.
  if (watched == _d->reload.data() && event->type() == QEvent::KeyPress &&
      isActivationKey(static_cast<QKeyEvent*>(event))) {
    const XbGradientAction::Props& props = _d->reload->props();
    if (props.onPressed && !props.busyLabel) props.onPressed();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvel::xboard
