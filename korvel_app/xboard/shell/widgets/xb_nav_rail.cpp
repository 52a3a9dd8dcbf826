#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QDateTime>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/text/emoji_font.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/container/container.h"

namespace korvel::xboard {

using brisel::Color;
using brisel::GlyphRole;
using brisel::GlyphShape;

namespace {

// The entries' glyphs that neither the kit nor the panel draws with a solid form.
const brisel::GlyphPtr& homeGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{4, 10.5, 0}, {12, 4, 1.2}, {20, 10.5, 0}, {20, 19.5, 1.6}, {4, 19.5, 1.6}}, true}),
       GlyphShape(GlyphRole::detail, false, brisel::GlyphBox{10, 14, 14, 19.5, 1})});
  return glyph;
}

const brisel::GlyphPtr& personGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{12, 8, 3.8}),
       GlyphShape(GlyphRole::body, false, brisel::GlyphPath{"M4.5 19.5c0-3.6 3.4-6 7.5-6s7.5 2.4 7.5 6z"})});
  return glyph;
}

const brisel::GlyphPtr& cartGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{{{2.5, 4.5, 0}, {5, 4.5, 0.8}, {6.1, 7.5, 0}}, false}),
       GlyphShape(GlyphRole::body, false,
                  brisel::GlyphPolyline{{{6.1, 7.5, 0}, {20, 7.5, 0.8}, {17.8, 15, 0.8}, {7.9, 15, 0.8}}, true}),
       GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{9, 19, 1.5}),
       GlyphShape(GlyphRole::body, false, brisel::GlyphCircle{16.5, 19, 1.5})});
  return glyph;
}

struct BarStyle {
  double height = 68;
  double paddingX = 12;
  double minBottom = 12;
  double backgroundOpacity = 0.72;
};
constexpr BarStyle kBar;

struct SlotStyle {
  QSizeF pill{60, 32};
  double pillRadius = 16;
  double pillOpacity = 0.13;
  std::chrono::milliseconds pillDuration{180};
  double icon = 24;
  double unselectedScale = 0.9;
  std::chrono::milliseconds scaleDuration{260};
  double labelGap = 4;
  double labelSize = 11.5;
  double inkRadius = 48;
  double inkOpacity = 0.10;
};
constexpr SlotStyle kSlot;

struct RailStyle {
  QMarginsF padding{12, 16, 12, 14};
  double brandGap = 16;
  double itemGap = 8;
  double chipGap = 11;
  double brandIcon = 40;
  double brandIconGap = 12;
  double brandSize = 18;
  double itemHeight = 52;
  double itemRadius = 14;
  double itemIcon = 26;
  double itemIconLeft = 18;
  double itemLabelSize = 17;
  double itemLabelSpacing = 2;
  double selectedOpacity = 0.12;
  double inkOpacity = 0.10;
  double versionSize = 11;
  double coreSize = 10;
  double versionGap = 2;
};
constexpr RailStyle kRail;

struct ChipStyle {
  double radius = 14;
  QMarginsF padding{11, 11, 11, 12};
  double titleSize = 12.5;
  double subtitleSize = 10.5;
  double chevron = 18;
  double trafficGap = 12;
  double rowSize = 10.5;
  double barGap = 5;
  double barHeight = 6;
  double trackOpacity = 0.18;
  double expiryGap = 10;
  double expiryIcon = 13;
  double expiryIconGap = 5;
  double inkOpacity = 0.08;
};
constexpr ChipStyle kChip;

// The on-surface-variant colour, the rail's secondary text.
Color secondaryText(const brisel::ColorScheme& scheme) { return scheme.onSurfaceVariant; }

// The primary made readable on `behind`: the brand's own tone reads under 4.5:1 on its tint.
Color readablePrimary(const brisel::ColorScheme& scheme, Color behind) {
  return Color(xbReadableWithMargin(scheme.primary.toQColor(), behind.toQColor()).rgba());
}

Color barBackground(const brisel::ColorScheme& scheme) {
  return Color::alphaBlend(scheme.surfaceContainerLow.withOpacity(kBar.backgroundOpacity), scheme.surface);
}

brisel::TextStyle styleIn(brisel::ScopeWatcher& watcher, double size, int weight, Color colour) {
  return xbTextStyle(brisel::Theme::of(watcher), screens::measureIn(watcher), size, weight, colour);
}

double lineHeightOf(const brisel::TextStyle& style) {
  return style.lineHeight().value_or(QFontMetricsF(style.toFont()).height());
}

}  // namespace

const std::vector<XbBottomBarItem>& xbShellItems() {
  static const std::vector<XbBottomBarItem> items{
      {homeGlyph(), homeGlyph(), QStringLiteral("首页")},
      {screens::glyphs::globe(), screens::glyphs::globe(), QStringLiteral("节点")},
      {cartGlyph(), cartGlyph(), QStringLiteral("商店")},
      {personGlyph(), personGlyph(), QStringLiteral("我的")},
      {screens::glyphs::gear(), screens::glyphs::gear(), QStringLiteral("设置")},
  };
  return items;
}

// The bottom bar's slot.

XbBottomBarSlot::XbBottomBarSlot(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_props.item.label);
  _tickers = new brisel::WidgetTickerProvider(this);
  _pill = std::make_unique<brisel::AnimationController>(*_tickers, kSlot.pillDuration, _props.selected ? 1 : 0);
  // Room above 1 for the ease-out-back overshoot.
  _scale = std::make_unique<brisel::AnimationController>(*_tickers, kSlot.scaleDuration,
                                                         _props.selected ? 1 : kSlot.unselectedScale, 0, 2);
  _pillTicks = _pill->addListener([this] { update(); });
  _scaleTicks = _scale->addListener([this] { update(); });
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
}

XbBottomBarSlot::~XbBottomBarSlot() {
  _pillTicks = {};
  _scaleTicks = {};
  _pill.reset();
  _scale.reset();
}

void XbBottomBarSlot::setSelected(bool selected) {
  if (selected == _props.selected) return;
  _props.selected = selected;
  // From where the values stand, so an interrupted change carries on smoothly.
  _pill->animateTo(selected ? 1 : 0, kSlot.pillDuration, brisel::curves::kEaseOutCubic);
  _scale->animateTo(selected ? 1 : kSlot.unselectedScale, kSlot.scaleDuration, brisel::curves::kEaseOutBack);
  update();
}

double XbBottomBarSlot::pillValue() const { return _pill->value(); }
double XbBottomBarSlot::iconScale() const { return _scale->value(); }

QSize XbBottomBarSlot::sizeHint() const { return {int(kSlot.pill.width() + 8), int(kBar.height)}; }

void XbBottomBarSlot::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const bool selected = _props.selected;
  const Color ink = selected ? readablePrimary(scheme, barBackground(scheme)) : secondaryText(scheme);
  const brisel::TextStyle label = styleIn(*_watcher, kSlot.labelSize, selected ? 600 : 500, ink);
  const double labelHeight = lineHeightOf(label);
  const double column = kSlot.pill.height() + kSlot.labelGap + labelHeight;
  const double top = (height() - column) / 2;

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.onSurface.withOpacity(kSlot.inkOpacity).toQColor());
    p.drawEllipse(_pressAt, kSlot.inkRadius, kSlot.inkRadius);
  }
  const QRectF pill((width() - kSlot.pill.width()) / 2, top, kSlot.pill.width(), kSlot.pill.height());
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.primary.withOpacity(kSlot.pillOpacity * _pill->value()).toQColor());
  p.drawRoundedRect(pill, kSlot.pillRadius, kSlot.pillRadius);
  const brisel::GlyphPtr& glyph = selected ? _props.item.selectedIcon : _props.item.icon;
  if (glyph) brisel::paintGlyphIcon(p, pill, *glyph, kSlot.icon, selected ? 1 : 0, ink, layoutDirection(), _scale->value());
  p.setFont(label.toFont());
  p.setPen(ink.toQColor());
  p.drawText(QRectF(0, pill.bottom() + kSlot.labelGap, width(), labelHeight), Qt::AlignHCenter | Qt::AlignVCenter,
             _props.item.label);
}

void XbBottomBarSlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  _pressAt = event->position();
  update();
}

void XbBottomBarSlot::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && _props.onTap) _props.onTap();
}

// The bottom bar.

XbBottomBar::XbBottomBar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  const double bottom = std::max(kBar.minBottom, _props.bottomInset);
  setFixedHeight(int(std::ceil(kBar.height + bottom)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(kBar.paddingX), 1, int(kBar.paddingX), int(std::ceil(bottom)));
  row->setSpacing(0);
  const std::vector<XbBottomBarItem>& items = xbShellItems();
  for (int i = 0; i < kXbBottomBarItemCount; ++i) {
    auto* slot = new XbBottomBarSlot({.item = items[std::size_t(i)],
                                      .selected = i == _props.selectedIndex,
                                      .onTap = [this, i] {
                                        if (_props.onItem) _props.onItem(i);
                                      }});
    row->addWidget(slot, 1);
    _slots.push_back(slot);
  }
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
}

void XbBottomBar::setSelectedIndex(int index) {
  _props.selectedIndex = index;
  for (std::size_t i = 0; i < _slots.size(); ++i) _slots[i]->setSelected(int(i) == index);
}

XbBottomBarSlot* XbBottomBar::slotAt(int index) const {
  return index >= 0 && index < int(_slots.size()) ? _slots[std::size_t(index)] : nullptr;
}

QSize XbBottomBar::sizeHint() const { return {360, height()}; }

void XbBottomBar::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter p(this);
  p.fillRect(rect(), barBackground(scheme).toQColor());
  p.fillRect(QRect(0, 0, width(), 1), scheme.outlineVariant.toQColor());
}

namespace detail {

// A rail entry.

RailItem::RailItem(XbBottomBarItem item, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _selected(selected), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_item.label);
  setFixedHeight(int(kRail.itemHeight));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
}

void RailItem::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

QSize RailItem::sizeHint() const { return {176, int(kRail.itemHeight)}; }

void RailItem::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const Color tint = scheme.primary.withOpacity(kRail.selectedOpacity);
  const Color ink =
      _selected ? readablePrimary(scheme, Color::alphaBlend(tint, scheme.surfaceContainerLow)) : scheme.onSurface;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  p.setPen(Qt::NoPen);
  if (_selected) {
    p.setBrush(tint.toQColor());
    p.drawRoundedRect(box, kRail.itemRadius, kRail.itemRadius);
  }
  if (_pressed) {
    p.setBrush(scheme.onSurface.withOpacity(kRail.inkOpacity).toQColor());
    p.drawRoundedRect(box, kRail.itemRadius, kRail.itemRadius);
  }
  const brisel::GlyphPtr& glyph = _selected ? _item.selectedIcon : _item.icon;
  const QRectF icon(kRail.itemIconLeft, (height() - kRail.itemIcon) / 2, kRail.itemIcon, kRail.itemIcon);
  if (glyph) brisel::paintGlyphIcon(p, icon, *glyph, kRail.itemIcon, _selected ? 1 : 0, ink, layoutDirection());
  brisel::TextStyle label = styleIn(*_watcher, kRail.itemLabelSize, 700, ink);
  QFont font = label.toFont();
  font.setLetterSpacing(QFont::AbsoluteSpacing, kRail.itemLabelSpacing);
  p.setFont(font);
  p.setPen(ink.toQColor());
  // The spacing follows every character, the last one too: shifted back by half of it to stay centred.
  p.drawText(box.translated(kRail.itemLabelSpacing / 2, 0), Qt::AlignCenter, _item.label);
}

void RailItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void RailItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

namespace {

using AccountValue = container::AsyncValue<XbDomainSubscription>;

AccountChipContent chipContent(AuthState auth, const AccountValue& account) {
  if (auth != AuthState::authenticated) return {QStringLiteral("未登录"), QStringLiteral("点击登录 / 注册"), std::nullopt};
  if (account.hasError() && !account.isLoading())
    return {QStringLiteral("账号信息"), QStringLiteral("点击重新加载"), std::nullopt};
  const XbDomainSubscription* record = account.valueOrNull();
  if (!record) return {QStringLiteral("加载中…"), QStringLiteral("正在同步账号信息"), std::nullopt};
  const QString plan = record->planName ? QString::fromStdString(*record->planName) : QString();
  return {plan.isEmpty() ? QStringLiteral("未订阅套餐") : plan, QString::fromStdString(record->email), *record};
}

double usedRatio(const XbDomainSubscription& record) {
  if (record.totalBytes <= 0) return 0;
  return std::clamp(double(record.usedBytes) / double(record.totalBytes), 0.0, 1.0);
}

}  // namespace

// The account chip.

RailAccountChip::RailAccountChip(container::ProviderContainer* container, std::function<void()> onAccount,
                                 std::function<DateTime()> now, QWidget* parent)
    : QWidget(parent), _container(container), _onAccount(std::move(onAccount)), _now(std::move(now)) {
  if (!_now) _now = [] { return DateTime::now(); };
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Emoji of plan names in the shell's own family.
  new brisel::EmojiFont(this, shell::emojiFont());
  _title = new screens::EmojiText({}, std::nullopt, 2, screens::TextOverflow::ellipsis, this);
  _subtitle = new screens::EmojiText({}, std::nullopt, 2, screens::TextOverflow::ellipsis, this);
  for (QWidget* text : {static_cast<QWidget*>(_title), static_cast<QWidget*>(_subtitle)})
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    _title->setStyle(styleIn(*_watcher, kChip.titleSize, 600, scheme.onSurface));
    _subtitle->setStyle(styleIn(*_watcher, kChip.subtitleSize, 400, secondaryText(scheme)));
    _placeIfSized();
    update();
  });
  if (_container) _auth = _container->listen(authStateProvider, [this](const AuthState&) { _read(); });
  _read();
  _watcher->refreshNow();
}

void RailAccountChip::_read() {
  const AuthState auth = _container ? _container->read(authStateProvider) : AuthState::unauthenticated;
  // The account is followed only while signed in: following it starts a read.
  if (auth != AuthState::authenticated) {
    _account = {};
    _content = chipContent(auth, AccountValue::loading());
  } else {
    if (!_account.active()) _account = _container->listen(userProfileProvider, [this](const AccountValue&) { _read(); });
    _content = chipContent(auth, _container->read(userProfileProvider));
  }
  _title->setText(_content.title);
  _subtitle->setText(_content.subtitle);
  setAccessibleName(_content.title + QLatin1Char(' ') + _content.subtitle);
  updateGeometry();
  _placeIfSized();
  update();
}

QString RailAccountChip::trafficText() const {
  if (!_content.record) return {};
  return QStringLiteral("已用 %1%").arg(std::lround(usedRatio(*_content.record) * 100));
}

double RailAccountChip::trafficRatio() const { return _content.record ? usedRatio(*_content.record) : 0; }

bool RailAccountChip::expired() const {
  if (!_content.record || !_content.record->expiredAt) return false;
  return !_content.record->expiredAt->isAfter(_now());
}

QString RailAccountChip::expiryState() const {
  if (!_content.record || !_content.record->expiredAt) return {};
  return expired() ? QStringLiteral("已过期") : formatRemainingTime(*_content.record->expiredAt, std::nullopt, _now());
}

QString RailAccountChip::expiryDate() const {
  if (!_content.record || !_content.record->expiredAt) return {};
  // The month and day of the local calendar.
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(_content.record->expiredAt->millisecondsSinceEpoch()).toLocalTime();
  return local.toString(QStringLiteral("MM-dd")) + QStringLiteral(" 到期");
}

double RailAccountChip::_rowsHeight() const {
  if (!_content.record) return 0;
  const brisel::TextStyle row = styleIn(*_watcher, kChip.rowSize, 600, Color());
  double h = kChip.trafficGap + lineHeightOf(row) + kChip.barGap + kChip.barHeight;
  if (_content.record->expiredAt) h += kChip.expiryGap + std::max(kChip.expiryIcon, lineHeightOf(row));
  return h;
}

int RailAccountChip::heightForWidth(int width) const {
  const int textWidth = std::max(1, int(width - kChip.padding.left() - kChip.padding.right() - kChip.chevron - 4));
  const int text = _title->heightForWidth(textWidth) + _subtitle->heightForWidth(textWidth);
  const double head = std::max<double>(text, kChip.chevron);
  return int(std::ceil(kChip.padding.top() + head + _rowsHeight() + kChip.padding.bottom()));
}

QSize RailAccountChip::sizeHint() const { return {176, heightForWidth(176)}; }
QSize RailAccountChip::minimumSizeHint() const { return {80, heightForWidth(176)}; }

void RailAccountChip::resizeEvent(QResizeEvent*) { _place(); }

void RailAccountChip::_placeIfSized() {
  // Laid out at the default width of a widget not yet placed, and in the style before the
  // theme's, its texts took fonts and line breaks that the first frame never shows.
  if (testAttribute(Qt::WA_Resized) || isVisible()) _place();
}

void RailAccountChip::_place() {
  const int textWidth = std::max(1, int(width() - kChip.padding.left() - kChip.padding.right() - kChip.chevron - 4));
  const int titleHeight = _title->heightForWidth(textWidth);
  const int subtitleHeight = _subtitle->heightForWidth(textWidth);
  const double head = std::max<double>(titleHeight + subtitleHeight, kChip.chevron);
  const int top = int(kChip.padding.top() + (head - titleHeight - subtitleHeight) / 2);
  _title->setGeometry(int(kChip.padding.left()), top, textWidth, titleHeight);
  _subtitle->setGeometry(int(kChip.padding.left()), top + titleHeight, textWidth, subtitleHeight);
  if (height() != heightForWidth(width())) updateGeometry();
}

void RailAccountChip::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const Color secondary = secondaryText(scheme);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(scheme.outlineVariant.toQColor(), 1));
  p.setBrush(scheme.surfaceContainer.toQColor());
  p.drawRoundedRect(card, kChip.radius, kChip.radius);
  if (_pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.onSurface.withOpacity(kChip.inkOpacity).toQColor());
    p.drawRoundedRect(card, kChip.radius, kChip.radius);
  }
  const double inner = width() - kChip.padding.left() - kChip.padding.right();
  const double head = std::max<double>(_title->height() + _subtitle->height(), kChip.chevron);
  const QRectF chevron(width() - kChip.padding.right() - kChip.chevron, kChip.padding.top() + (head - kChip.chevron) / 2,
                       kChip.chevron, kChip.chevron);
  brisel::paintGlyphIcon(p, chevron, *brisel::glyphs::chevron(), kChip.chevron, 0, secondary, layoutDirection());
  if (!_content.record) return;

  const brisel::TextStyle label = styleIn(*_watcher, kChip.rowSize, 400, secondary);
  const brisel::TextStyle value = styleIn(*_watcher, kChip.rowSize, 600, scheme.onSurface);
  const double line = lineHeightOf(value);
  double y = kChip.padding.top() + head + kChip.trafficGap;
  const QRectF row(kChip.padding.left(), y, inner, line);
  p.setFont(label.toFont());
  p.setPen(secondary.toQColor());
  p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("流量"));
  p.setFont(value.toFont());
  p.setPen(scheme.onSurface.toQColor());
  p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, trafficText());
  y += line + kChip.barGap;
  const QRectF track(kChip.padding.left(), y, inner, kChip.barHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(secondary.withOpacity(kChip.trackOpacity).toQColor());
  p.drawRoundedRect(track, kChip.barHeight / 2, kChip.barHeight / 2);
  if (const double ratio = trafficRatio(); ratio > 0) {
    p.setBrush(scheme.primary.toQColor());
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(kChip.barHeight, inner * ratio), kChip.barHeight)),
                      kChip.barHeight / 2, kChip.barHeight / 2);
  }
  y += kChip.barHeight;
  if (!_content.record->expiredAt) return;

  y += kChip.expiryGap;
  const double rowHeight = std::max(kChip.expiryIcon, line);
  const bool gone = expired();
  const Color state = gone ? scheme.error : secondary;
  const QRectF icon(kChip.padding.left(), y + (rowHeight - kChip.expiryIcon) / 2, kChip.expiryIcon, kChip.expiryIcon);
  brisel::paintGlyphIcon(p, icon, *glyphs::schedule(), kChip.expiryIcon, 0, state, layoutDirection());
  const QRectF texts(icon.right() + kChip.expiryIconGap, y, inner - kChip.expiryIcon - kChip.expiryIconGap, rowHeight);
  const brisel::TextStyle stateStyle = styleIn(*_watcher, kChip.rowSize, gone ? 600 : 400, state);
  p.setFont(stateStyle.toFont());
  p.setPen(state.toQColor());
  p.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, expiryState());
  p.setFont(label.toFont());
  p.setPen(secondary.toQColor());
  p.drawText(texts, Qt::AlignRight | Qt::AlignVCenter, expiryDate());
}

void RailAccountChip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void RailAccountChip::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && _onAccount) _onAccount();
}

}  // namespace detail

namespace {

// The application's icon and name from the panel configuration.
class RailBrand final : public QWidget {
 public:
  RailBrand() : _name(QString::fromStdString(startup::XboardConfig::current().appName)) {
    setAccessibleName(_name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
  }

  QSize sizeHint() const override { return {176, heightForWidth(176)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QFontMetricsF metrics(nameStyle().toFont());
    const double text = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - kRail.brandIcon - kRail.brandIconGap), 1e6),
                                             Qt::TextWordWrap, _name)
                            .height();
    return int(std::ceil(std::max(kRail.brandIcon, std::min(text, 2 * metrics.height()))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF icon(0, (height() - kRail.brandIcon) / 2, kRail.brandIcon, kRail.brandIcon);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
      appIcon.paint(&p, icon.toRect());
    } else {
      // No icon set for the application: the brand's mark, its first letter on its gradient.
      QLinearGradient fill(icon.topLeft(), icon.bottomRight());
      fill.setColorAt(0, scheme.primary.withOpacity(0.85).toQColor());
      fill.setColorAt(1, scheme.primary.toQColor());
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(icon, 10, 10);
      p.setFont(styleIn(*_watcher, 20, 900, Color(0xFFFFFFFF)).toFont());
      p.setPen(Qt::white);
      p.drawText(icon, Qt::AlignCenter, _name.left(1).toUpper());
    }
    const QRectF text(icon.right() + kRail.brandIconGap, 0, width() - icon.right() - kRail.brandIconGap, height());
    const brisel::TextStyle style = nameStyle();
    const QFontMetricsF metrics(style.toFont());
    p.setFont(style.toFont());
    p.setPen(scheme.onSurface.toQColor());
    // At most two lines, the second one ending with "…" when the name goes on.
    QTextLayout layout(_name, style.toFont());
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    while (lines.size() < 2) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(text.width());
      lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const double block = double(lines.size()) * metrics.height();
    double y = text.top() + (text.height() - block) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      QString part = _name.mid(lines[i].first, lines[i].second);
      if (i + 1 == lines.size()) part = metrics.elidedText(_name.mid(lines[i].first), Qt::ElideRight, text.width());
      p.drawText(QRectF(text.left(), y, text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
      y += metrics.height();
    }
  }

 private:
  brisel::TextStyle nameStyle() const { return styleIn(*_watcher, kRail.brandSize, 800, Color()); }

  QString _name;
  brisel::ScopeWatcher* _watcher;
};

// The build's two labels, centred.
class RailVersion final : public QWidget {
 public:
  RailVersion() : _build(xbBuildLabel()), _core(xbCoreLabel()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
  }
  QSize sizeHint() const override {
    return {176, int(std::ceil(lineHeightOf(buildStyle()) + kRail.versionGap + lineHeightOf(coreStyle())))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter p(this);
    const brisel::TextStyle build = buildStyle();
    const brisel::TextStyle core = coreStyle();
    const double first = lineHeightOf(build);
    p.setFont(build.toFont());
    p.setPen(scheme.onSurface.toQColor());
    p.drawText(QRectF(0, 0, width(), first), Qt::AlignCenter, _build);
    p.setFont(core.toFont());
    p.setPen(secondaryText(scheme).toQColor());
    p.drawText(QRectF(0, first + kRail.versionGap, width(), lineHeightOf(core)), Qt::AlignCenter, _core);
  }

 private:
  brisel::TextStyle buildStyle() const { return styleIn(*_watcher, kRail.versionSize, 600, Color()); }
  brisel::TextStyle coreStyle() const { return styleIn(*_watcher, kRail.coreSize, 400, Color()); }

  QString _build;
  QString _core;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

// The rail.

XbNavRail::XbNavRail(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedWidth(_props.width);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(int(kRail.padding.left()), int(kRail.padding.top()), int(kRail.padding.right()),
                             int(kRail.padding.bottom()));
  column->setSpacing(0);
  column->addWidget(new RailBrand);
  column->addSpacing(int(kRail.brandGap));
  const std::vector<XbBottomBarItem>& items = xbShellItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) column->addSpacing(int(kRail.itemGap));
    const int index = int(i);
    auto* item = new detail::RailItem(items[i], index == _props.selectedIndex, [this, index] {
      if (_props.onItem) _props.onItem(index);
    });
    column->addWidget(item);
    _items.push_back(item);
  }
  column->addStretch(1);
  _chip = new detail::RailAccountChip(_props.container, [this] {
    if (_props.onAccount) _props.onAccount();
  }, _props.now);
  column->addWidget(_chip);
  column->addSpacing(int(kRail.chipGap));
  column->addWidget(new RailVersion);
  // Scrolls when the window is too low; otherwise the column fills the height.
  QScrollArea* scroll = makeXbScrollArea(content);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* frame = new QVBoxLayout(this);
  // The right border stays clear of the content.
  frame->setContentsMargins(0, 0, 1, 0);
  frame->addWidget(scroll);
  _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  _watcher->refreshNow();
}

void XbNavRail::setSelectedIndex(int index) {
  _props.selectedIndex = index;
  for (std::size_t i = 0; i < _items.size(); ++i) _items[i]->setSelected(int(i) == index);
}

detail::RailItem* XbNavRail::itemAt(int index) const {
  return index >= 0 && index < int(_items.size()) ? _items[std::size_t(index)] : nullptr;
}

void XbNavRail::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter p(this);
  p.fillRect(rect(), scheme.surfaceContainerLow.toQColor());
  p.fillRect(QRect(width() - 1, 0, 1, height()), scheme.outlineVariant.toQColor());
}

}  // namespace korvel::xboard
