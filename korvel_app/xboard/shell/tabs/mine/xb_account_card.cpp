#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"

#include <QClipboard>
#include <QDateTime>
#include <QTimeZone>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard {

using brisel::Color;

namespace {

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

QDateTime asQDateTime(const DateTime& time) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), Qt::UTC);
  return time.isUtc() ? at : at.toLocalTime();
}

bool isSignedIn(const container::Ref& ref) { return ref.watch(authStateProvider) == AuthState::authenticated; }

const brisel::GlyphPtr& calendarGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphBox{4, 5.5, 20, 20, 2.5}),
       brisel::glyphLine({{4, 10, 0}, {20, 10, 0}}), brisel::glyphLine({{8.5, 3.5, 0}, {8.5, 7, 0}}),
       brisel::glyphLine({{15.5, 3.5, 0}, {15.5, 7, 0}})});
  return glyph;
}

}  // namespace

double accountUsageRatio(const XbDomainSubscription& account) {
  if (account.totalBytes <= 0) return 0;
  return std::clamp(double(account.usedBytes) / double(account.totalBytes), 0.0, 1.0);
}

QString accountUsedFigure(const XbDomainSubscription& account, double fill) {
  return oneDecimal(double(account.usedBytes) / kBytesPerGigabyte * fill);
}

QString accountTotalFigure(const XbDomainSubscription& account) {
  return QStringLiteral("/ ") + oneDecimal(double(account.totalBytes) / kBytesPerGigabyte) + QStringLiteral(" GB");
}

QString accountPercentText(double ratio, double fill) {
  // Counted in tenths so that 99.96 % never shows as 100.0 %.
  const double tenths = std::floor(ratio * 1000 * fill + 1e-9);
  return QStringLiteral("已用 ") + oneDecimal(tenths / 10) + QStringLiteral("%");
}

std::optional<QString> accountExpiryLine(const XbDomainSubscription& account, DateTime now) {
  // The card reads "未订阅套餐" then: no line beside it may say the plan lasts.
  if (!account.planName || account.planName->empty()) return std::nullopt;
  if (!account.expiredAt) return QStringLiteral("长期有效");
  const DateTime expiry = *account.expiredAt;
  if (!expiry.isAfter(now)) return QStringLiteral("已过期 ") + formatXbDateTime(expiry);
  return QStringLiteral("到期 ") + formatXbDateTime(expiry) + QStringLiteral("（") +
         formatRemainingTime(expiry, std::nullopt, now) + QStringLiteral("）");
}

std::optional<QString> accountResetLine(const XbDomainSubscription& account, DateTime now) {
  if (account.nextResetAt) {
    const QDateTime at = asQDateTime(*account.nextResetAt);
    return QStringLiteral("流量重置 每月%1号%2:%3分（%4）")
        .arg(at.date().day())
        .arg(padTwoDigits(at.time().hour()), padTwoDigits(at.time().minute()),
             formatRemainingTime(*account.nextResetAt, std::nullopt, now));
  }
  if (!account.resetDay || *account.resetDay < 0) return std::nullopt;
  if (*account.resetDay == 0) return QStringLiteral("流量重置 已到重置时间");
  return QStringLiteral("流量重置 剩余 %1 天").arg(*account.resetDay);
}

const container::FutureProvider<std::optional<std::int64_t>> rebateRateProvider(
    "rebateRateProvider",
    [](container::Ref ref) -> QCoro::Task<std::optional<std::int64_t>> {
      if (!isSignedIn(ref)) co_return std::nullopt;
      const RecoveryFailureHook onFailure = retryOnNetworkRecovery(ref);
      const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
      auto reading = service->getInviteInfo();
      const XbResult<XbInviteInfo> result = co_await std::move(reading);
      if (!result.isSuccess()) {
        onFailure(result.error());
        co_return std::nullopt;
      }
      co_return result.value().commissionRate;
    },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

// ---- rebate badge ----

XbRebateBadge::XbRebateBadge(std::int64_t rate, QWidget* parent) : XbPainted(parent), _rate(rate) {
  setAccessibleName(text());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString XbRebateBadge::text() const { return QStringLiteral("返 %1%").arg(_rate); }

QSize XbRebateBadge::sizeHint() const {
  const QFontMetricsF metrics(detail::homeFont(watcher(), 13, 600));
  return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 26, 24);
}

void XbRebateBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(detail::homeFont(watcher(), 13, 600));
  p.setPen(detail::readableInk(scheme().primary, tokens().card));
  const QRectF textArea(0, 0, width() - 22, height());
  p.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, text());
  brisel::paintGlyphAt(p, *brisel::glyphs::chevron(), QPointF(width() - 10, height() / 2.0), tokens().textSecondary, 20,
                       0);
}

// ---- account card ----

XbAccountCard::XbAccountCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("account-card"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _place();
    update();
  });
  _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single);
  _fill = std::make_unique<brisel::AnimationController>(*_tickers, kFill, _props.active ? 0.0 : 1.0);
  _fillListen = _fill->addListener([this] { update(); });
  _plan = new XbEmojiText(QString(), std::nullopt, 2, Qt::AlignLeft, this);
  _plan->setAttribute(Qt::WA_TransparentForMouseEvents);
  _playOnShow = _props.active;
  setProps(_props);
}

XbAccountCard::~XbAccountCard() {
  *_alive = false;
  _fillListen = {};
  _fill.reset();
}

void XbAccountCard::setProps(Props props) {
  const bool cameBack = props.active && !_props.active;
  _props = std::move(props);
  const XbDomainSubscription& a = _props.display;
  _plan->setText(a.planName && !a.planName->empty() ? QString::fromStdString(*a.planName)
                                                     : QStringLiteral("未订阅套餐"));
  setAccessibleName(_props.stale ? QStringLiteral("上次同步的账号资料") : QStringLiteral("账号资料"));
  setAttribute(Qt::WA_TransparentForMouseEvents, _props.stale);
  if (cameBack) _play();
  _place();
  updateGeometry();
  update();
}

DateTime XbAccountCard::_now() const { return _props.now ? _props.now() : DateTime::now(); }

void XbAccountCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_playOnShow) return;
  _playOnShow = false;
  // After the first frame, so that the count-up is seen from its start.
  std::weak_ptr<bool> alive = _alive;
  QMetaObject::invokeMethod(
      this,
      [this, alive] {
        if (!alive.expired() && *alive.lock()) _play();
      },
      Qt::QueuedConnection);
}

void XbAccountCard::_play() {
  if (brisel::FrameClock::instance().reducedMotion()) {
    _fill->setValue(1.0);
    return;
  }
  _fill->setValue(0.0);
  _fill->forward();
}

double XbAccountCard::fill() const { return _fill->value(); }
bool XbAccountCard::isFilling() const { return _fill->isAnimating(); }

QString XbAccountCard::usedText() const { return accountUsedFigure(_props.display, fill()); }
QString XbAccountCard::totalText() const { return accountTotalFigure(_props.display); }
QString XbAccountCard::percentText() const { return accountPercentText(accountUsageRatio(_props.display), fill()); }
std::optional<QString> XbAccountCard::expiryText() const { return accountExpiryLine(_props.display, _now()); }
std::optional<QString> XbAccountCard::resetText() const { return accountResetLine(_props.display, _now()); }
bool XbAccountCard::highUsage() const { return isHighUsage(accountUsageRatio(_props.display)); }

int XbAccountCard::_planHeight(int width) const {
  const int planWidth = std::max(40, int(width * 0.5));
  return std::max(24, _plan->heightForWidth(planWidth));
}

void XbAccountCard::_place() {
  const double inset = _inset();
  _plan->setStyle(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), _props.wide ? 20 : 17, 700,
                              Color(0xFFFFFFFF)));
  const int planWidth = std::max(40, int(width() * 0.5));
  _plan->setGeometry(int(inset), int(inset), planWidth - int(inset), _planHeight(width()));
}

QRectF XbAccountCard::copyButtonRect() const {
  const double inset = _inset();
  return QRectF(width() - inset - 28, inset - 2, 28, 28);
}

QRectF XbAccountCard::progressTrackRect() const {
  const double inset = _inset();
  const double top = inset + std::max(_planHeight(width()), 34) + (_props.wide ? 16 : 12) + (_props.wide ? 40 : 34) + 10;
  return QRectF(inset, top, width() - 2 * inset, _props.wide ? 10 : 8);
}

int XbAccountCard::heightForWidth(int width) const {
  const double inset = _props.wide ? 22 : 18;
  const double track = inset + std::max(_planHeight(width), 34) + (_props.wide ? 16 : 12) + (_props.wide ? 40 : 34) + 10;
  const int lines = (expiryText() ? 1 : 0) + (resetText() ? 1 : 0);
  return int(track + (_props.wide ? 10 : 8) + 14 + lines * 24 + inset);
}

QSize XbAccountCard::sizeHint() const { return QSize(360, heightForWidth(360)); }
QSize XbAccountCard::minimumSizeHint() const { return QSize(240, heightForWidth(240)); }

void XbAccountCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place();
}

void XbAccountCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const Color primary = scheme.primary;
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
  const double radius = _props.wide ? 22 : 20;
  // The tinted shadow, a few soft rings under the box.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(primary.withOpacity(0.06).toQColor());
    p.drawRoundedRect(box.adjusted(i, i + 1, -i, i + 1), radius, radius);
  }
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  // Dark enough at both ends for white text to read.
  gradient.setColorAt(0, Color::lerp(primary, Color(0xFF000000), 0.12).toQColor());
  gradient.setColorAt(1, Color::lerp(primary, Color(0xFF000000), 0.38).toQColor());
  p.setBrush(gradient);
  p.drawRoundedRect(box, radius, radius);

  const double inset = _inset();
  const QColor white(255, 255, 255);
  const QColor soft(255, 255, 255, 245);
  // E-mail and the copy button at the right of the plan line.
  const QRectF copy = copyButtonRect();
  brisel::paintGlyphAt(p, *screens::glyphs::copy(), copy.center(), Color(0xEEFFFFFF), 18, 0);
  const QRectF mailArea(width() * 0.5 + 4, inset, copy.left() - 6 - (width() * 0.5 + 4), 40);
  p.setFont(detail::homeFont(*_watcher, 12.5, 500));
  p.setPen(soft);
  p.drawText(mailArea, Qt::AlignRight | Qt::AlignTop | Qt::TextWrapAnywhere,
             QString::fromStdString(_props.display.email));

  // Used of total, and the percentage.
  const double figureTop = inset + std::max(_planHeight(width()), 34) + (_props.wide ? 16 : 12);
  const double figureHeight = _props.wide ? 40 : 34;
  QFont big = detail::homeFont(*_watcher, _props.wide ? 32 : 27, 800);
  big.setStyleHint(QFont::Monospace);
  p.setFont(big);
  p.setPen(white);
  const QString used = usedText();
  const QRectF usedBox(inset, figureTop, width() - 2 * inset, figureHeight);
  p.drawText(usedBox, Qt::AlignLeft | Qt::AlignBottom, used);
  const double usedWidth = QFontMetricsF(big).horizontalAdvance(used);
  p.setFont(detail::homeFont(*_watcher, 14, 600));
  p.setPen(soft);
  p.drawText(usedBox.adjusted(usedWidth + 6, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, totalText());
  const bool high = highUsage();
  p.setFont(detail::homeFont(*_watcher, 13, 700));
  p.setPen(high ? QColor(0xFF, 0xE1, 0xDA) : white);
  p.drawText(usedBox.adjusted(0, 0, 0, -4), Qt::AlignRight | Qt::AlignBottom, percentText());

  // The bar.
  const QRectF track = progressTrackRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 64));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double value = accountUsageRatio(_props.display) * fill();
  if (value > 0) {
    p.setBrush(high ? QColor(0xFF, 0xD9, 0xD2) : white);
    p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(track.height(), track.width() * value), track.height()),
                      track.height() / 2, track.height() / 2);
  }

  // The info lines.
  double y = track.bottom() + 14;
  const auto infoRow = [&](const brisel::GlyphPtr& icon, const QString& text) {
    brisel::paintGlyphAt(p, *icon, QPointF(inset + 8, y + 11), Color(0xEEFFFFFF), 16, 0);
    p.setFont(detail::homeFont(*_watcher, 13, 500));
    p.setPen(soft);
    p.drawText(QRectF(inset + 24, y, width() - 2 * inset - 24, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, width() - 2 * inset - 24));
    y += 24;
  };
  if (const std::optional<QString> expiry = expiryText()) infoRow(calendarGlyph(), *expiry);
  if (const std::optional<QString> reset = resetText()) infoRow(glyphs::repeatEvent(), *reset);
}

void XbAccountCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (_props.stale || event->button() != Qt::LeftButton || !copyButtonRect().contains(event->position())) return;
  const QString email = QString::fromStdString(_props.display.email);
  if (_props.copy) _props.copy(email);
  else if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(email);
  XbCenterToast::showShort(this, QStringLiteral("已复制邮箱"));
}

}  // namespace korvel::xboard
