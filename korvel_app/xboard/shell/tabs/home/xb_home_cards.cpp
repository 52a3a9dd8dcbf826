#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xb_traffic_adapter.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/xb_account_display.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_speed_tiles.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

constexpr std::int64_t kDayUs = 86'400'000'000;
constexpr std::int64_t kHourUs = 3'600'000'000;

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

struct CardStyle {
  double radius = 16;
  QMarginsF inset{16, 14, 16, 14};
  double badge = 40;
  double gap = 12;
  double titleSize = 15;
  double subtitleSize = 12.5;
  double valueSize = 15;
  double unitSize = 11;
  double flagSize = 26;
};
constexpr CardStyle kCard;

QFont cardFont(brisel::ScopeWatcher& watcher, double size, int weight) { return detail::homeFont(watcher, size, weight); }

void paintTokenCard(QPainter& p, const QRectF& box, const XbTokens& tokens) {
  detail::paintHomeCard(p, box, tokens, kCard.radius);
}

void paintChevron(QPainter& p, const QPointF& centre, const QColor& colour) {
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({centre + QPointF(-3, -6), centre + QPointF(3, 0), centre + QPointF(-3, 6)}));
}

// A globe in `box`, for a line or an address without a flag.
void paintGlobe(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.setPen(QPen(colour, 1.8));
  p.setBrush(Qt::NoBrush);
  const QRectF c = box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25, -box.height() * 0.25);
  p.drawEllipse(c);
  p.drawEllipse(c.adjusted(c.width() * 0.28, 0, -c.width() * 0.28, 0));
  p.drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
  p.restore();
}

// Two lines at most, elided at the end of the second.
QStringList twoLines(const QString& text, const QFontMetricsF& metrics, double width) {
  if (metrics.horizontalAdvance(text) <= width) return {text};
  int split = 1;
  while (split < text.size() && metrics.horizontalAdvance(text.left(split + 1)) <= width) ++split;
  return {text.left(split), metrics.elidedText(text.mid(split), Qt::ElideRight, width)};
}

}  // namespace

// ---- texts ----

XbLeadingFlag splitLeadingFlag(const QString& name) {
  const std::u32string points = name.toStdU32String();
  if (points.size() >= 2 && isRegionalIndicator(points[0]) && isRegionalIndicator(points[1])) {
    const QString rest = QString::fromStdU32String(points.substr(2)).trimmed();
    return {QString::fromStdU32String(points.substr(0, 2)), rest.isEmpty() ? name : rest};
  }
  return {QString(), name};
}

std::optional<QString> flagEmojiOf(const std::optional<std::string>& countryCode) {
  if (!countryCode || countryCode->size() != 2) return std::nullopt;
  std::u32string flag;
  for (char c : *countryCode) {
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    flag.push_back(char32_t(upper) + 127397);
  }
  return QString::fromStdU32String(flag);
}

std::optional<QString> countryNameOf(const std::optional<std::string>& countryCode) {
  if (!countryCode || countryCode->empty()) return std::nullopt;
  const QString code = QString::fromStdString(*countryCode).toUpper();
  static const std::pair<const char*, const char*> kNames[] = {
      {"HK", "香港"}, {"TW", "台湾"},   {"MO", "澳门"},   {"CN", "中国"},   {"JP", "日本"},     {"SG", "新加坡"},
      {"KR", "韩国"}, {"US", "美国"},   {"GB", "英国"},   {"DE", "德国"},   {"FR", "法国"},     {"NL", "荷兰"},
      {"CH", "瑞士"}, {"ES", "西班牙"}, {"CA", "加拿大"}, {"AU", "澳大利亚"}, {"IN", "印度"},   {"VN", "越南"},
      {"TH", "泰国"}, {"MY", "马来西亚"}, {"RU", "俄罗斯"}, {"TR", "土耳其"}, {"AE", "迪拜"},   {"PH", "菲律宾"}};
  for (const auto& [key, name] : kNames)
    if (code == QLatin1String(key)) return QString::fromUtf8(name);
  return code;
}

XbIpCardTexts xbIpCardTexts(const XbIpStatus& status) {
  QString label = QStringLiteral("出口 IP");
  if (const auto country = countryNameOf(status.countryCode)) label += QStringLiteral(" (") + *country + QLatin1Char(')');
  if (status.hasIp()) {
    if (status.loading)
      label += QStringLiteral(" · 上次结果，复核中");
    else if (status.failed)
      label += QStringLiteral(" · 上次结果，复核失败");
    return {label, QString::fromStdString(*status.ip)};
  }
  // Not running and not failed: the lookup is held (the terms not yet accepted, the window
  // hidden) and runs when it may. Nothing failed yet.
  return {label, status.failed ? QStringLiteral("检测失败") : QStringLiteral("检测中…")};
}

std::optional<XbPlanNotice> expiryNoticeTexts(const DateTime& expiredAt, const DateTime& now, bool stale) {
  const std::int64_t remaining = expiredAt.difference(now).count();
  const bool expired = remaining <= 0;
  if (remaining > 7 * kDayUs) return std::nullopt;
  XbPlanNotice notice{.urgent = expired || remaining <= 3 * kDayUs, .expired = expired};
  if (expired) {
    notice.title = QStringLiteral("套餐已过期");
    notice.body = QStringLiteral("续费后恢复服务");
  } else {
    const std::int64_t days = remaining / kDayUs;
    const std::int64_t hours = std::max<std::int64_t>(1, (remaining + kHourUs - 1) / kHourUs);
    notice.title = QStringLiteral("套餐即将到期 · ") +
                   (days >= 1 ? QStringLiteral("仅剩 %1 天").arg(days) : QStringLiteral("仅剩 %1 小时").arg(hours));
    notice.body = QStringLiteral("续费当前套餐，避免服务中断");
  }
  if (stale) notice.body = QStringLiteral("上次资料 · ") + notice.body;
  return notice;
}

std::optional<int> trafficNoticeLevel(std::int64_t used, std::int64_t total) {
  if (total < 1 || used < 0) return std::nullopt;
  // In 128-bit products: totals near the top of the range must not overflow.
  const __int128 u = used, t = total;
  if (u * 100 < t * 80) return std::nullopt;
  if (used >= total) return 100;
  if (u * 100 < t * 95) return 80;
  return 95;
}

std::optional<XbPlanNotice> trafficNoticeTexts(std::int64_t used, std::int64_t total, bool stale) {
  const std::optional<int> level = trafficNoticeLevel(used, total);
  if (!level) return std::nullopt;
  const double percent = used >= total ? 100.0 : double(std::int64_t(__int128(used) * 1000 / total)) / 10;
  XbPlanNotice notice;
  notice.title = (*level == 100 ? QStringLiteral("流量已用尽") : QStringLiteral("流量将用尽")) +
                 QStringLiteral(" · 已用 ") + QString::number(percent, 'f', 1) + QLatin1Char('%');
  if (stale)
    notice.body = QStringLiteral("上次资料 · 更新后可重置流量");
  else if (*level == 100)
    notice.body = QStringLiteral("查看套餐，及时补充流量");
  else
    notice.body = QStringLiteral("剩余 ") + QString::number(double(total - used) / double(1LL << 30), 'f', 1) +
                  QStringLiteral(" GB，请留意用量");
  notice.urgent = *level >= 95;
  return notice;
}

XbIpStatus XbNetworkAdapter::status(container::WidgetWatcher& watcher) {
  const XbExitIpState state = watcher.watch(xbExitIpProvider);
  XbIpStatus status{.loading = state.loading, .failed = state.failed};
  if (state.result) {
    status.ip = state.result->ip;
    status.countryCode = state.result->countryCode;
  }
  return status;
}

const container::Provider<std::function<DateTime()>> expiryClockProvider(
    "expiryClockProvider", [](container::Ref) -> std::function<DateTime()> { return [] { return DateTime::now(); }; });

// ---- speed card ----

XbSpeedCard::XbSpeedCard(container::ProviderContainer& container, std::optional<std::int64_t> latency, QWidget* parent)
    : QWidget(parent), _latency(latency) {
  _theme = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _providers = new container::WidgetWatcher(this, container, [this] {
    const XbSpeeds speeds = XbTrafficAdapter::currentSpeeds(*_providers);
    const XbSpeedText down = formatSpeedTile(double(speeds.download));
    const XbSpeedText up = formatSpeedTile(double(speeds.upload));
    _values[0] = down.value;
    _units[0] = down.unit;
    _values[1] = up.value;
    _units[1] = up.unit;
    _values[2] = _latency ? formatDelayValue(*_latency) : QStringLiteral("--");
    _units[2] = _latency ? QStringLiteral("ms") : QString();
    update();
  });
  _theme->refreshNow();
  _providers->refreshNow();
}

void XbSpeedCard::setLatency(std::optional<std::int64_t> latency) {
  if (latency == _latency) return;
  _latency = latency;
  _providers->refreshNow();
}

QString XbSpeedCard::metricText(int index) const {
  return _units[index].isEmpty() ? _values[index] : _values[index] + QLatin1Char(' ') + _units[index];
}

QSize XbSpeedCard::sizeHint() const {
  const double value = QFontMetricsF(cardFont(*_theme, kCard.valueSize, 600)).height();
  return QSize(300, int(std::ceil(14 + 28 + 8 + value + 14)));
}
QSize XbSpeedCard::minimumSizeHint() const { return QSize(180, sizeHint().height()); }

void XbSpeedCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const XbTokens& tokens = XbTokens::of(*_theme);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
  const brisel::Color colours[3] = {scheme.primary, kXbGreen, tokens.textSecondary};
  const brisel::GlyphPtr* icons[3] = {&glyphs::south(), &glyphs::north(), &glyphs::networkPing()};
  const double gap = 10;
  const double chip = (width() - 2 * gap) / 3;
  const QFont value = cardFont(*_theme, kCard.valueSize, 600);
  const QFont unit = cardFont(*_theme, kCard.unitSize, 500);
  for (int i = 0; i < 3; ++i) {
    const QRectF box(i * (chip + gap), 0, chip, height());
    paintTokenCard(p, box, tokens);
    const QRectF iconBox(box.left() + 12, box.top() + 12, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[i].withOpacity(0.12).toQColor());
    p.drawRoundedRect(iconBox, 8, 8);
    brisel::paintGlyphIcon(p, iconBox, **icons[i], 17, 0, colours[i], layoutDirection());
    // The value with its unit, scaled down as a whole to fit the chip.
    const QFontMetricsF vm(value), um(unit);
    const double textWidth = vm.horizontalAdvance(_values[i]) + (_units[i].isEmpty() ? 0 : 4 + um.horizontalAdvance(_units[i]));
    const double room = box.width() - 24;
    const double scale = textWidth > room ? room / textWidth : 1.0;
    p.save();
    p.translate(box.left() + 12, box.bottom() - 12 - vm.height() * scale);
    p.scale(scale, scale);
    p.setFont(value);
    p.setPen(tokens.textPrimary.toQColor());
    p.drawText(QPointF(0, vm.ascent()), _values[i]);
    if (!_units[i].isEmpty()) {
      p.setFont(unit);
      p.setPen(tokens.textSecondary.toQColor());
      p.drawText(QPointF(vm.horizontalAdvance(_values[i]) + 4, vm.ascent()), _units[i]);
    }
    p.restore();
  }
}

// ---- line card ----

XbLineCard::XbLineCard(container::ProviderContainer& container, bool noLinesHint, TapToNodes onTapToNodes, bool wide,
                       QWidget* parent)
    : QWidget(parent), _noLinesHint(noLinesHint), _onTapToNodes(std::move(onTapToNodes)), _wide(wide) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  std::tie(_theme, _providers) = detail::watchForHome(this, container, [this] { _refresh(); });
  _theme->refreshNow();
  _providers->refreshNow();
}

void XbLineCard::setNoLinesHint(bool hint) {
  if (hint == _noLinesHint) return;
  _noLinesHint = hint;
  _providers->refreshNow();
}

void XbLineCard::_refresh() {
  const bool emptyLines = _noLinesHint && XbNodesAdapter::nodesView(*_providers).groups.empty();
  XbCurrentRoute route;
  if (!emptyLines) route = XbNodesAdapter::currentRoute(*_providers);
  _group = route.group;
  _line = route.node;
  _flag.clear();
  if (_line) {
    const QString name = QString::fromStdString(*_line);
    if (_wide) {
      const XbLeadingFlag split = splitLeadingFlag(name);
      _flag = split.flag;
      _title = split.rest;
    } else {
      _title = name;
    }
    _subtitle = _group ? QStringLiteral("当前分组：") + QString::fromStdString(*_group) : QStringLiteral("当前线路");
  } else {
    _title = QStringLiteral("未选择线路");
    if (emptyLines) {
      const auto status = _providers->watch(subscriptionSyncStatusProvider);
      const bool noPlan = status && (status->outcome == models::XbSyncOutcome::noSubscription ||
                                     status->outcome == models::XbSyncOutcome::subscriptionExpired);
      _subtitle = noPlan ? QStringLiteral("当前套餐无可用线路") : QStringLiteral("请检查网络并刷新节点");
    } else {
      _subtitle = QStringLiteral("连接后自动优选");
    }
  }
  setAccessibleName(_title + QLatin1Char(' ') + _subtitle);
  updateGeometry();
  update();
}

QFont XbLineCard::_font(double size, int weight) const { return cardFont(*_theme, size, weight); }

int XbLineCard::heightForWidth(int width) const {
  const double leading = _wide ? kCard.badge + kCard.gap : 0;
  const double textWidth = std::max(40.0, width - kCard.inset.left() - kCard.inset.right() - leading - 24);
  const QFontMetricsF title(_font(kCard.titleSize, 600)), sub(_font(kCard.subtitleSize, 400));
  const double h = twoLines(_title, title, textWidth).size() * title.height() + 4 +
                   twoLines(_subtitle, sub, textWidth).size() * sub.height();
  return int(std::ceil(std::max(h, _wide ? kCard.badge : 0.0) + kCard.inset.top() + kCard.inset.bottom()));
}
QSize XbLineCard::sizeHint() const { return QSize(320, heightForWidth(320)); }
QSize XbLineCard::minimumSizeHint() const { return QSize(160, heightForWidth(160)); }

void XbLineCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const XbTokens& tokens = XbTokens::of(*_theme);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
  const QRectF box = QRectF(rect());
  // Inside the wide layout's card the row is bare.
  if (!_wide) paintTokenCard(p, box, tokens);
  if (_pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primary.withOpacity(0.06).toQColor());
    p.drawRoundedRect(box, kCard.radius, kCard.radius);
  }
  const QRectF inner = box.marginsRemoved(kCard.inset);
  double x = inner.left();
  if (_wide) {
    const QRectF badge(x, inner.center().y() - kCard.badge / 2, kCard.badge, kCard.badge);
    if (!_flag.isEmpty()) {
      p.setFont(_font(kCard.flagSize, 400));
      p.setPen(tokens.textPrimary.toQColor());
      p.drawText(badge, Qt::AlignCenter, _flag);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(tokens.muted.toQColor());
      p.drawRoundedRect(badge, 12, 12);
      paintGlobe(p, badge, scheme.primary.toQColor());
    }
    x += kCard.badge + kCard.gap;
  }
  const double textWidth = inner.right() - x - 24;
  const QFont titleFont = _font(kCard.titleSize, 600), subFont = _font(kCard.subtitleSize, 400);
  const QFontMetricsF tm(titleFont), sm(subFont);
  const QStringList titleLines = twoLines(_title, tm, textWidth);
  const QStringList subLines = twoLines(_subtitle, sm, textWidth);
  const double block = titleLines.size() * tm.height() + 4 + subLines.size() * sm.height();
  double y = inner.center().y() - block / 2;
  p.setFont(titleFont);
  p.setPen(tokens.textPrimary.toQColor());
  for (const QString& line : titleLines) {
    p.drawText(QPointF(x, y + tm.ascent()), line);
    y += tm.height();
  }
  y += 4;
  p.setFont(subFont);
  p.setPen(tokens.textSecondary.toQColor());
  for (const QString& line : subLines) {
    p.drawText(QPointF(x, y + sm.ascent()), line);
    y += sm.height();
  }
  paintChevron(p, QPointF(inner.right() - 6, inner.center().y()), tokens.textSecondary.toQColor());
}

void XbLineCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  update();
}

void XbLineCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint()) && _onTapToNodes) _onTapToNodes(_group, _line);
}

// ---- IP card ----

XbIpCard::XbIpCard(container::ProviderContainer& container, bool embedded, QWidget* parent)
    : QWidget(parent), _container(&container), _embedded(embedded) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  std::tie(_theme, _providers) = detail::watchForHome(this, container, [this] { _refresh(); });
  _theme->refreshNow();
  _providers->refreshNow();
}

void XbIpCard::_refresh() {
  _status = XbNetworkAdapter::status(*_providers);
  _texts = xbIpCardTexts(_status);
  _flagText = _status.hasIp() ? flagEmojiOf(_status.countryCode) : std::nullopt;
  setAccessibleName(_texts.label + QLatin1Char(' ') + _texts.value);
  update();
}

QFont XbIpCard::_font(double size, int weight) const { return cardFont(*_theme, size, weight); }

QSize XbIpCard::sizeHint() const {
  const double h = QFontMetricsF(_font(12.5, 400)).height() + 4 + QFontMetricsF(_font(17, 700)).height();
  const double inset = _embedded ? 4 : kCard.inset.top() + kCard.inset.bottom();
  return QSize(320, int(std::ceil(std::max(h, kCard.badge) + inset)));
}
QSize XbIpCard::minimumSizeHint() const { return QSize(180, sizeHint().height()); }

QRectF XbIpCard::refreshRect() const {
  const QMarginsF inset = _embedded ? QMarginsF(0, 2, 0, 2) : kCard.inset;
  const QRectF inner = QRectF(rect()).marginsRemoved(inset);
  if (_status.loading) return {};
  return QRectF(inner.right() - 32, inner.center().y() - 16, 32, 32);
}

void XbIpCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const XbTokens& tokens = XbTokens::of(*_theme);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
  if (!_embedded) paintTokenCard(p, QRectF(rect()), tokens);
  const QMarginsF inset = _embedded ? QMarginsF(0, 2, 0, 2) : kCard.inset;
  const QRectF inner = QRectF(rect()).marginsRemoved(inset);
  const QRectF badge(inner.left(), inner.center().y() - kCard.badge / 2, kCard.badge, kCard.badge);
  if (_flagText) {
    p.setFont(_font(kCard.flagSize, 400));
    p.setPen(tokens.textPrimary.toQColor());
    p.drawText(badge, Qt::AlignCenter, *_flagText);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.muted.toQColor());
    p.drawRoundedRect(badge, 12, 12);
    paintGlobe(p, badge, scheme.primary.toQColor());
  }
  const double x = badge.right() + kCard.gap;
  const QFont busyFont = _font(12.5, 500);
  const double trailing = _status.loading ? QFontMetricsF(busyFont).horizontalAdvance(QStringLiteral("刷新中…")) + 8 : 40;
  const double textWidth = inner.right() - x - trailing;
  const QFont label = _font(12.5, 400);
  const QFont value = _status.hasIp() ? _font(17, 700) : _font(14, 500);
  const QFontMetricsF lm(label), vm(value);
  const double block = lm.height() + 4 + vm.height();
  double y = inner.center().y() - block / 2;
  p.setFont(label);
  p.setPen(tokens.textSecondary.toQColor());
  p.drawText(QPointF(x, y + lm.ascent()), lm.elidedText(_texts.label, Qt::ElideRight, textWidth));
  y += lm.height() + 4;
  p.setFont(value);
  p.setPen(_status.hasIp() ? tokens.textPrimary.toQColor() : tokens.textSecondary.toQColor());
  p.drawText(QPointF(x, y + vm.ascent()), vm.elidedText(_texts.value, Qt::ElideMiddle, textWidth));
  if (_status.loading) {
    p.setFont(busyFont);
    p.setPen(tokens.textSecondary.withOpacity(0.6).toQColor());
    p.drawText(QRectF(inner.right() - trailing, inner.top(), trailing, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("刷新中…"));
  } else {
    const QRectF button = refreshRect();
    const QPointF c = button.center();
    p.setPen(QPen(scheme.primary.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), 60 * 16, 280 * 16);
    p.drawLine(c + QPointF(3.5, -6), c + QPointF(7.5, -6.5));
    p.drawLine(c + QPointF(7.5, -6.5), c + QPointF(7, -2.5));
  }
}

void XbIpCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && refreshRect().contains(event->position()))
    _container->read(xbExitIpProvider.notifier())->refresh(true);
  QWidget::mouseReleaseEvent(event);
}

// ---- plan notices ----

namespace {

// The account the plan notices read: the loaded one, or the stale display while loading or failed.
std::optional<XbDomainSubscription> noticeAccount(container::WidgetWatcher& watcher, bool& stale) {
  stale = false;
  if (watcher.watch(authStateProvider) != AuthState::authenticated) return std::nullopt;
  const auto profile = watcher.watch(userProfileProvider);
  if (profile.isData() && profile.hasValue()) return *profile.valueOrNull();
  stale = true;
  return watcher.watch(staleAccountDisplayProvider);
}

void showNotice(QWidget* host, XbPlanNoticeCard*& card, const std::optional<XbPlanNotice>& notice, bool wide,
                const QString& action, const brisel::GlyphPtr& icon, std::function<void()> onAction) {
  delete card;
  card = nullptr;
  host->setVisible(notice.has_value());
  if (!notice) return;
  card = new XbPlanNoticeCard({.title = notice->title,
                               .message = notice->body,
                               .actionLabel = action,
                               .icon = icon,
                               .critical = notice->urgent,
                               .compact = !wide,
                               .onAction = std::move(onAction)},
                              host);
  host->layout()->addWidget(card);
  // Now, not on the layout's next turn: the frame that paints the slot paints its card.
  card->show();
}

}  // namespace

XbPlanNoticeSlot::XbPlanNoticeSlot(container::ProviderContainer& container, bool wide, Kind kind,
                                   std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), _wide(wide), _kind(kind), _onAction(std::move(onAction)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _providers->refreshNow();
}

void XbPlanNoticeSlot::_refresh() {
  bool stale = false;
  const auto account = noticeAccount(*_providers, stale);
  std::optional<XbPlanNotice> next;
  if (account && _kind == Kind::expiry && account->expiredAt)
    next = expiryNoticeTexts(*account->expiredAt, _providers->watch(expiryClockProvider)(), stale);
  if (account && _kind == Kind::traffic && account->planId)
    next = trafficNoticeTexts(account->usedBytes, account->totalBytes, stale);
  if (next == _notice && (_card || !next)) return;
  _notice = next;
  const bool expiry = _kind == Kind::expiry;
  showNotice(this, _card, _notice, _wide, expiry ? QStringLiteral("去续费") : QStringLiteral("重置流量"),
             !expiry ? glyphs::networkPing() : _notice && _notice->expired ? glyphs::warning() : glyphs::schedule(),
             stale ? std::function<void()>() : _onAction);
}

}  // namespace korvel::xboard
