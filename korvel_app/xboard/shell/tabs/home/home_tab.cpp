#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/shell/adapters/xb_connect_adapter.h"
#include "korvel_app/xboard/shell/adapters/xb_mode_adapter.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"
#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_home_sync_notice.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_speed_tiles.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

using namespace std::chrono_literals;

struct HomeStyle {
  double narrowPadding = 16;
  double widePadding = 24;
  double gap = 14;
  double columnGap = 20;
  double narrowOrb = 177;
  double wideOrb = 196;
  double hintSize = 13;
};
constexpr HomeStyle kHome;

using detail::homeFont;

// A line of muted text, centred.
class HintText : public XbPainted {
 public:
  HintText(QString text, double size, QWidget* parent = nullptr) : XbPainted(parent), _text(std::move(text)), _size(size) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const QString& text() const { return _text; }
  QSize sizeHint() const override {
    const QFontMetricsF m(homeFont(watcher(), _size, 400));
    return QSize(int(std::ceil(m.horizontalAdvance(_text))), int(std::ceil(m.height() * 2.2)));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QFontMetricsF m(homeFont(watcher(), _size, 400));
    return int(std::ceil(m.boundingRect(QRectF(0, 0, std::max(1, width), 10000), Qt::TextWordWrap | Qt::AlignHCenter, _text)
                             .height()) + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(homeFont(watcher(), _size, 400));
    p.setPen(tokens().textSecondary.toQColor());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _text);
  }

 private:
  QString _text;
  double _size;
};

// The sign-in banner: one tap target.
class GuestBanner : public XbPainted {
 public:
  GuestBanner(std::function<void()> onLogin, bool compact, QWidget* parent = nullptr)
      : XbPainted(parent), _onLogin(std::move(onLogin)), _compact(compact) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("登录解锁全部功能"));
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetricsF title(homeFont(watcher(), 15, 700)), sub(homeFont(watcher(), 12.5, 400)),
        button(homeFont(watcher(), 13.5, 600));
    const double text = std::max(title.horizontalAdvance(QStringLiteral("登录解锁全部功能")),
                                 sub.horizontalAdvance(QStringLiteral("未登录 · 登录后即可连接")));
    const double width = 16 + 40 + 12 + text + 16 + button.horizontalAdvance(QStringLiteral("登录")) + 32 + 16;
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(40.0, title.height() + 2 + sub.height()) + 28)));
  }
  QSize minimumSizeHint() const override { return QSize(_compact ? sizeHint().width() : 200, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisel::Color primary = scheme().primary;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(primary.withOpacity(0.25).toQColor(), 1));
    p.setBrush(primary.withOpacity(0.08).toQColor());
    p.drawRoundedRect(box, 16, 16);
    const QRectF badge(16, box.center().y() - 20, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(primary.withOpacity(0.16).toQColor());
    p.drawEllipse(badge);
    p.setBrush(primary.toQColor());
    p.drawEllipse(QRectF(badge.center().x() - 5, badge.top() + 9, 10, 10));
    p.drawChord(QRectF(badge.center().x() - 10, badge.top() + 21, 20, 20), 0, 180 * 16);
    const QFont titleFont = homeFont(watcher(), 15, 700), subFont = homeFont(watcher(), 12.5, 400),
                buttonFont = homeFont(watcher(), 13.5, 600);
    const QFontMetricsF tm(titleFont), sm(subFont), bm(buttonFont);
    const double buttonWidth = bm.horizontalAdvance(QStringLiteral("登录")) + 32;
    const QRectF button(box.right() - 16 - buttonWidth, box.center().y() - 16, buttonWidth, 32);
    const double x = badge.right() + 12;
    const double textWidth = button.left() - 12 - x;
    const double top = box.center().y() - (tm.height() + 2 + sm.height()) / 2;
    p.setFont(titleFont);
    p.setPen(tokens().textPrimary.toQColor());
    p.drawText(QPointF(x, top + tm.ascent()), tm.elidedText(QStringLiteral("登录解锁全部功能"), Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(tokens().textSecondary.toQColor());
    p.drawText(QPointF(x, top + tm.height() + 2 + sm.ascent()),
               sm.elidedText(QStringLiteral("未登录 · 登录后即可连接"), Qt::ElideRight, textWidth));
    p.setPen(Qt::NoPen);
    p.setBrush(primary.toQColor());
    p.drawRoundedRect(button, 16, 16);
    p.setFont(buttonFont);
    p.setPen(scheme().onPrimary.toQColor());
    p.drawText(button, Qt::AlignCenter, QStringLiteral("登录"));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onLogin) _onLogin();
  }

 private:
  std::function<void()> _onLogin;
  bool _compact;
};

// Behind the narrow layout's control: the primary colour at 20 % fading out.
class OrbGlow : public XbPainted {
 public:
  explicit OrbGlow(QWidget* orb, QWidget* parent = nullptr) : XbPainted(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 24);
    layout->addStretch();
    layout->addWidget(orb);
    layout->addStretch();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    QRadialGradient g(c, r);
    g.setColorAt(0, scheme().primary.withOpacity(0.20).toQColor());
    g.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), g);
  }
};

// The wide layout's hero: a large token card with a soft glow behind its top.
class HeroCard : public XbPainted {
 public:
  explicit HeroCard(QWidget* parent = nullptr) : XbPainted(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 32, 24, 24);
    layout->setSpacing(22);
  }
  QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    detail::paintHomeCard(p, box, tokens(), 24);
    QRadialGradient g(QPointF(box.center().x(), 32 + 98), 220);
    g.setColorAt(0, scheme().primary.withOpacity(0.13).toQColor());
    g.setColorAt(0.64, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, 24, 24);
  }
};

// A token card with an icon and a small title, an optional help button, and its content.
class DesktopInfoCard : public XbPainted {
 public:
  DesktopInfoCard(QString title, QWidget* content, std::function<void()> help, QWidget* parent = nullptr)
      : XbPainted(parent), _title(std::move(title)), _help(std::move(help)) {
    setAccessibleName(_title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16 + 28, 18, 16);
    layout->addWidget(content);
  }
  QRectF helpRect() const { return _help ? QRectF(width() - 18 - 24, 14, 24, 24) : QRectF(); }
  const QString& title() const { return _title; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    detail::paintHomeCard(p, QRectF(rect()), tokens(), 18);
    p.setFont(homeFont(watcher(), 12.5, 600));
    p.setPen(tokens().textSecondary.toQColor());
    p.drawText(QRectF(18, 14, width() - 70, 24), Qt::AlignLeft | Qt::AlignVCenter, _title);
    if (_help) {
      const QRectF c = helpRect().adjusted(4, 4, -4, -4);
      p.setPen(QPen(tokens().textSecondary.toQColor(), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c);
      QFont f = p.font();
      f.setPixelSize(int(c.height() * 0.7));
      f.setBold(true);
      p.setFont(f);
      p.drawText(c, Qt::AlignCenter, QStringLiteral("?"));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_help && helpRect().contains(event->position())) _help();
  }

 private:
  QString _title;
  std::function<void()> _help;
};

// The narrow layout's header: the application's name with the notice and update pills, which
// take no room while they have nothing to show.
class HomeHeader : public XbPainted {
 public:
  explicit HomeHeader(container::ProviderContainer& container, QWidget* parent = nullptr) : XbPainted(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new XbNoticePill({.container = &container, .launch = systemUrlLauncher()}), 0, Qt::AlignVCenter);
    row->addWidget(new detail::HomeUpdatePill({.container = &container}), 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(0, 6, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme().primary.toQColor());
    p.drawRoundedRect(icon, 9, 9);
    p.setPen(QPen(scheme().onPrimary.toQColor(), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(icon.adjusted(9, 9, -9, -9), 125 * 16, 290 * 16);
    p.drawLine(QPointF(icon.center().x(), icon.top() + 8), QPointF(icon.center().x(), icon.center().y()));
    const QString name = QString::fromStdString(startup::XboardConfig::current().appName);
    p.setFont(homeFont(watcher(), 18, 700));
    p.setPen(tokens().textPrimary.toQColor());
    p.drawText(QRectF(icon.right() + 10, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, name);
  }
};

}  // namespace

double xbHomeContentLimit(double width) {
  if (width >= 2400) return 1480;
  if (width >= 1680) return 1240;
  return 1000;
}

HomeTab::HomeTab(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  if (!_props.tunAvailable) _props.tunAvailable = screens::tunRightsAvailable();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  // A change of the sign-in clears the hint about missing lines.
  _providers->listen(authStateProvider, [this](const std::optional<AuthState>& previous, const AuthState& next) {
    if (previous && *previous != next && _noLinesHint) {
      _noLinesHint = false;
      if (_lineCard) _lineCard->setNoLinesHint(false);
    }
  });
  _providers->refreshNow();
  // A page or sheet over the tab stops the measurement; coming back to the front resumes it.
  _awareness = new XbRouteAwareness(this, [this](bool) { _refresh(); });
}

HomeTab::~HomeTab() {
  // Destroying the widget hides it after these members are gone: that hiding must not reach a
  // tab half taken apart.
  delete _awareness;
}

int HomeTab::contentWidth() const {
  if (!_wide) return width();
  return int(std::min<double>(width() - 2 * kHome.widePadding, xbHomeContentLimit(width())));
}

void HomeTab::_refresh() {
  const bool guest = _providers->watch(authStateProvider) != AuthState::authenticated;
  const HomeLatencyState latency = _providers->watch(homeLatencyProvider);
  const bool connected = XbConnectAdapter::isConnected(*_providers);
  // An automatic measurement only for a signed-in user, connected, with the tab shown and its
  // page the top one.
  if (guest || !xbViewIsInFront(this) || !connected) {
    ++_generation;
  } else if (!latency.measured && !_scheduled) {
    _scheduleMeasurement();
  }
  _latency = guest ? std::nullopt : latency.resultMs;
  const Shape shape{.wide = xbHomeIsWide(width()),
                    .guest = guest,
                    .bootstrapReady = _providers->watch(bootstrapReadyProvider),
                    .offline = _providers->watch(interfaceUnavailableProvider),
                    .tilesInHero = guest || !connected};
  if (shape != _shape) _build(shape);
  if (_speedCard) _speedCard->setLatency(_latency);
  if (_tiles) _tiles->setLatency(_latency);
}

void HomeTab::_scheduleMeasurement() {
  detail::ContainerReader reader{*_container};
  if (!XbNodesAdapter::currentRoute(reader).node) return;
  const std::int64_t generation = _generation;
  _scheduled = true;
  _measurement = _container->clock().startTimer(0ms, [this, generation] {
    _scheduled = false;
    if (generation != _generation) return;
    QPointer<HomeTab> self(this);
    async::detach(XbNodesAdapter::measureCurrentLatency(
        *_container, [self, generation] { return self && self->_generation == generation; }));
  });
}

void HomeTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _refresh();
}

void HomeTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_firstFrameDone) {
    _firstFrameDone = true;
    // After the first frame: the panel offers only the smart and global modes.
    QPointer<HomeTab> self(this);
    _firstFrame = _container->clock().startTimer(0ms, [self] {
      if (self) XbModeAdapter::ensureNotDirect(*self->_container);
    });
  }
  _refresh();
}

void HomeTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _refresh();
}

QWidget* HomeTab::_guestBanner(bool compact) { return new GuestBanner(_props.onLogin, compact); }

void HomeTab::_build(const Shape& shape) {
  _shape = shape;
  _wide = shape.wide;
  _orb = nullptr;
  _lineCard = nullptr;
  _mode = nullptr;
  _takeover = nullptr;
  _ip = nullptr;
  _speedCard = nullptr;
  _tiles = nullptr;
  _hero = nullptr;
  int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
  delete _content;
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* outer = new QVBoxLayout(_content);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget;
  if (shape.wide) {
    outer->addWidget(new XbContentHeader(
        {.title = QStringLiteral("首页"),
         .pill = new XbNoticePill({.container = _container, .launch = systemUrlLauncher()}),
         .trailing = new detail::HomeUpdatePill({.container = _container}, true)}));
    _buildWide(shape, body);
  } else {
    _buildNarrow(shape, body);
  }
  _scroll = makeXbScrollArea(body);
  outer->addWidget(_scroll, 1);
  _content->show();
  _scroll->verticalScrollBar()->setValue(scrolled);
}

void HomeTab::_buildNarrow(const Shape& shape, QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(kHome.narrowPadding, 8, kHome.narrowPadding, 24);
  layout->setSpacing(kHome.gap);
  layout->addWidget(new HomeHeader(*_container));
  if (shape.offline) layout->addWidget(new HintText(QStringLiteral("未检测到网络连接，请检查网络设置。"), 13));
  if (!shape.guest) layout->addWidget(new XbHomeSyncNotice(*_container, true));
  if (!shape.bootstrapReady)
    layout->addWidget(new XbSyncBanner(QStringLiteral("正在准备服务，请稍候…")));
  else if (shape.guest)
    layout->addWidget(_guestBanner(false));
  layout->addWidget(new XbExpiryCard(*_container, false, _props.onRenew));
  layout->addWidget(new XbTrafficNotice(*_container, false, _props.onResetTraffic));
  _orb = new XbConnectOrb(*_container, {.size = kHome.narrowOrb,
                                        .lockBadge = shape.guest && shape.bootstrapReady,
                                        .guest = shape.guest,
                                        .blockCheck = [this] { return _checkConnectBlock(); },
                                        .wide = false});
  layout->addWidget(new OrbGlow(_orb));
  if (!shape.bootstrapReady || shape.guest)
    layout->addWidget(new HintText(!shape.bootstrapReady ? QStringLiteral("首屏无需等待，可先浏览各页面")
                                                         : QStringLiteral("登录后开启加密保护"),
                                   kHome.hintSize));
  _speedCard = new XbSpeedCard(*_container, _latency);
  layout->addWidget(_speedCard);
  if (!shape.guest) {
    _lineCard = new XbLineCard(*_container, _noLinesHint, _props.onTapToNodes, false);
    layout->addWidget(_lineCard);
  }
  _mode = new XbModeSegment(*_container, true, [this] { _openModeSheet(); });
  layout->addWidget(_mode);
  _ip = new XbIpCard(*_container, false);
  layout->addWidget(_ip);
  layout->addStretch(1);
}

void HomeTab::_buildWide(const Shape& shape, QWidget* body) {
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(kHome.widePadding, 8, kHome.widePadding, 32);
  auto* content = new QWidget;
  content->setMaximumWidth(int(xbHomeContentLimit(width())));
  centre->addStretch(0);
  centre->addWidget(content, 1);
  centre->addStretch(0);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kHome.gap);
  if (shape.guest) {
    auto* row = new QHBoxLayout;
    row->addWidget(_guestBanner(true));
    row->addStretch(1);
    column->addLayout(row);
  } else {
    column->addWidget(new XbHomeSyncNotice(*_container, false));
  }
  column->addWidget(new XbExpiryCard(*_container, true, _props.onRenew));
  column->addWidget(new XbTrafficNotice(*_container, true, _props.onResetTraffic));

  auto* columns = new QHBoxLayout;
  columns->setSpacing(kHome.columnGap);
  auto* left = new QVBoxLayout;
  left->setSpacing(kHome.gap);
  auto* right = new QVBoxLayout;
  right->setSpacing(kHome.gap);
  columns->addLayout(left, 28);
  columns->addLayout(right, 22);
  column->addLayout(columns);

  auto* hero = new HeroCard;
  _hero = hero;
  _orb = new XbConnectOrb(*_container, {.size = kHome.wideOrb,
                                        .lockBadge = shape.guest,
                                        .guest = shape.guest,
                                        .blockCheck = [this] { return _checkConnectBlock(); },
                                        .wide = true});
  hero->column()->addWidget(_orb, 0, Qt::AlignHCenter);
  _tiles = new detail::SpeedTilesDesktop(*_container, _latency);
  if (shape.tilesInHero) {
    hero->column()->addWidget(_tiles);
    left->addWidget(hero);
  } else {
    left->addWidget(hero);
    left->addWidget(_tiles);
  }
  left->addStretch(1);

  if (!shape.guest) {
    _lineCard = new XbLineCard(*_container, _noLinesHint, _props.onTapToNodes, true);
    right->addWidget(new DesktopInfoCard(QStringLiteral("当前线路"), _lineCard, {}));
  }
  _mode = new XbModeSegment(*_container, false, {});
  right->addWidget(new DesktopInfoCard(QStringLiteral("代理模式"), _mode, [this] { _openModeSheet(); }));
  _ip = new XbIpCard(*_container, true);
  right->addWidget(new DesktopInfoCard(QStringLiteral("出口信息"), _ip, {}));
  _takeover = new XbTakeoverOptions(*_container, _props.tunAvailable.value_or(false));
  right->addWidget(new DesktopInfoCard(QStringLiteral("网络接管方式"), _takeover, [this] { _openTakeoverSheet(); }));
  right->addStretch(1);
  column->addStretch(1);
}

std::optional<models::XbConnectBlock> HomeTab::_checkConnectBlock() {
  const auto warn = [this](const QString& text, const brisel::GlyphPtr& icon) {
    XbCenterToast::show(this, text, {.icon = icon});
  };
  if (_container->read(authStateProvider) != AuthState::authenticated) {
    warn(QStringLiteral("请先登录账号后再连接"), nullptr);
    return models::XbConnectBlock::notLoggedIn;
  }
  detail::ContainerReader reader{*_container};
  if (!XbNodesAdapter::nodesView(reader).groups.empty()) return std::nullopt;
  bool syncing = false;
  try {
    const auto service = _container->read(subscriptionServiceProvider);
    syncing = service && service->syncInFlight();
  } catch (...) {
    // Without a service nothing is syncing.
  }
  if (syncing) {
    warn(QStringLiteral("正在准备线路，请稍候…"), glyphs::hourglass());
    return models::XbConnectBlock::preparing;
  }
  if (!_noLinesHint) {
    _noLinesHint = true;
    if (_lineCard) _lineCard->setNoLinesHint(true);
  }
  const auto status = _container->read(subscriptionSyncStatusProvider);
  const bool noPlan = status && (status->outcome == models::XbSyncOutcome::noSubscription ||
                                 status->outcome == models::XbSyncOutcome::subscriptionExpired);
  warn(noPlan ? QStringLiteral("当前无可用线路，请前往「节点」刷新或购买套餐")
              : QStringLiteral("暂未获取可用线路，请检查网络并刷新节点"),
       glyphs::warning());
  return models::XbConnectBlock::noNodes;
}

void HomeTab::_openModeSheet() {
  async::detach(showXbSheet(this, [] {
    return new XbInfoSheet(
        QStringLiteral("代理模式说明"), QStringLiteral("两种模式按需切换"),
        {{glyphs::repeatEvent(), QStringLiteral("智能模式"),
          QStringLiteral("国内网站与 App 直连、不绕路，访问更快更省流量；海外网站与 App 自动走 VPN 加密。绝大多数人用这个就好。")},
         {glyphs::networkPing(), QStringLiteral("全局模式"),
          QStringLiteral("所有流量（含国内）都走 VPN 加密。国内访问会因此绕远、变慢，仅在需要全程加密或排查网络问题时临时开启。")}});
  }));
}

void HomeTab::_openTakeoverSheet() {
  async::detach(showXbSheet(this, [] {
    return new XbInfoSheet(
        QStringLiteral("网络接管方式说明"), QStringLiteral("两种方式可同时开启，互补接管流量"),
        {{glyphs::share(), QStringLiteral("系统代理"),
          QStringLiteral("为操作系统设置代理。浏览器等「遵循系统代理」的应用会走加密；不遵循代理的应用不受影响。无需管理员权限。日常推荐。")},
         {glyphs::group(), QStringLiteral("虚拟网卡 (TUN)"),
          QStringLiteral("创建虚拟网卡，在系统底层接管全部流量，兜底那些不遵循代理设置的应用。需要管理员 / Root 权限。")}});
  }));
}

}  // namespace korvel::xboard
