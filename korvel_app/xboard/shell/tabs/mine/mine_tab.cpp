#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/pages/xb_legal_pages.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_site_about_rows.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/shell/widgets/xb_tab_refresh_indicator.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

using brisel::Color;

namespace {

constexpr double kLockedOpacity = 0.45;

const brisel::GlyphPtr& receiptGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::line, false,
                          brisel::GlyphPath{"M6 3.5h12v17l-2-1.4-2 1.4-2-1.4-2 1.4-2-1.4-2 1.4z"}),
       brisel::glyphLine({{9, 8.5, 0}, {15, 8.5, 0}}), brisel::glyphLine({{9, 12.5, 0}, {15, 12.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& doorGlyph(bool in) {
  static const brisel::GlyphPtr login = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M13 4h5.5v16H13"}),
       brisel::glyphLine({{4, 12, 0}, {14, 12, 0}}), brisel::glyphLine({{10.5, 8.5, 0}, {14, 12, 0}, {10.5, 15.5, 0}})});
  static const brisel::GlyphPtr logout = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M11 4H5.5v16H11"}),
       brisel::glyphLine({{9, 12, 0}, {20, 12, 0}}), brisel::glyphLine({{16.5, 8.5, 0}, {20, 12, 0}, {16.5, 15.5, 0}})});
  return in ? login : logout;
}

// A page for a row whose own page is not there yet: its title over an empty body.
QWidget* plainPage(const QString& title) { return new XbBrandScaffold({.title = title, .body = new QWidget}); }

// The header's refresh: "刷新中…" while busy, the countdown dimmed, else "刷新信息" in the
// primary colour.
class RefreshButton : public XbPainted {
 public:
  explicit RefreshButton(std::function<void()> onPressed) : _onPressed(std::move(onPressed)) {
    setObjectName(QStringLiteral("mine-refresh"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
  }
  void setLook(bool busy, int seconds) {
    _busy = busy;
    _seconds = seconds;
    setEnabled(!busy);
    setAccessibleName(label());
    updateGeometry();
    update();
  }
  QString label() const {
    if (_busy) return QStringLiteral("刷新中…");
    if (_seconds > 0) return QStringLiteral("刷新信息 %1s").arg(_seconds);
    return QStringLiteral("刷新信息");
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(detail::homeFont(watcher(), 14, 600));
    return QSize(int(std::ceil(metrics.horizontalAdvance(label()))) + (_busy ? 24 : 48), 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Color ink = _busy ? tokens().textSecondary : _seconds > 0 ? tokens().textSecondary.withOpacity(0.75)
                                                                    : scheme().primary;
    double x = 12;
    if (!_busy) {
      brisel::paintGlyphAt(p, *screens::glyphs::refresh(), QPointF(x + 9, height() / 2.0), ink, 18, 0);
      x += 24;
    }
    p.setFont(detail::homeFont(watcher(), 14, 600));
    // Readable on the page and on the wide header's band alike.
    const QColor first = detail::readableInk(ink, tokens().background);
    p.setPen(detail::readableInk(Color(first.rgba()), tokens().surface));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_busy && _onPressed)
      _onPressed();
  }

 private:
  std::function<void()> _onPressed;
  bool _busy = false;
  int _seconds = 0;
};

// The large title of the narrow layout, with the refresh button at its end.
class MineHeader : public QWidget {
 public:
  explicit MineHeader(QWidget* trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 0, 4);
    row->addWidget(new XbLabel(QStringLiteral("我的"), {.size = 28, .weight = 700}), 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
};

// The guest card's full-width filled button: the login icon and "登录 / 注册" in white on the
// primary colour, darkened where white would not read.
class LoginButton : public XbPainted {
 public:
  explicit LoginButton(std::function<void()> onPressed) : _onPressed(std::move(onPressed)) {
    setAccessibleName(QStringLiteral("登录 / 注册"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(46);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = detail::readableInk(scheme().primary, Color(0xFFFFFFFF));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const QFont font = detail::homeFont(watcher(), 15, 600);
    const QString label = accessibleName();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double left = (width() - textWidth - 26) / 2;
    brisel::paintGlyphAt(p, *doorGlyph(true), QPointF(left + 9, height() / 2.0), Color(0xFFFFFFFF), 18, 0);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(left + 26, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPressed) _onPressed();
  }

 private:
  std::function<void()> _onPressed;
};

// "未登录" on grey, and the sign-in button.
class GuestCard : public XbPainted {
 public:
  explicit GuestCard(std::function<void()> onLogin) {
    setObjectName(QStringLiteral("mine-guest-card"));
    setAccessibleName(QStringLiteral("未登录"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    _title = new XbLabel(QStringLiteral("未登录"), {.size = 20, .weight = 700});
    _hint = new XbLabel(QStringLiteral("登录后同步专属节点与套餐"), {.size = 13, .ink = XbInk::textSecondary});
    column->addWidget(_title);
    column->addWidget(_hint);
    column->addSpacing(12);
    auto* button = new LoginButton(std::move(onLogin));
    button->setObjectName(QStringLiteral("mine-login"));
    column->addWidget(button);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = scheme().brightness == brisel::Brightness::dark;
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, dark ? QColor(0x3A, 0x3C, 0x42) : QColor(0xF4, 0xF5, 0xF7));
    g.setColorAt(1, dark ? QColor(0x26, 0x28, 0x2D) : QColor(0xE3, 0xE5, 0xEA));
    p.setPen(QPen(tokens().border.toQColor(), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  }

 private:
  XbLabel* _title;
  XbLabel* _hint;
};

// "登录即同意 服务条款 与 隐私政策", the two names opening their pages.
class TermsFooter : public QWidget {
 public:
  explicit TermsFooter(std::function<void(bool terms)> open) {
    setObjectName(QStringLiteral("mine-terms"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 16);
    row->setSpacing(2);
    row->addStretch(1);
    const auto muted = [](const QString& text) { return new XbLabel(text, {.size = 12, .ink = XbInk::textSecondary}); };
    const auto link = [&open](const QString& text, bool terms) {
      auto* label = new XbLabel(text, {.size = 12, .weight = 600, .ink = XbInk::textPrimary});
      auto* button = new XbCard(label, {.inset = {4, 2, 4, 2}, .radius = 6, .onTap = [open, terms] { open(terms); }});
      button->setObjectName(terms ? QStringLiteral("mine-terms-link") : QStringLiteral("mine-privacy-link"));
      return button;
    };
    row->addWidget(muted(QStringLiteral("登录即同意")));
    row->addWidget(link(QStringLiteral("服务条款"), true));
    row->addWidget(muted(QStringLiteral("与")));
    row->addWidget(link(QStringLiteral("隐私政策"), false));
    row->addStretch(1);
  }
};

QWidget* accountSkeleton() {
  auto* bars = new QWidget;
  bars->setObjectName(QStringLiteral("mine-skeleton"));
  bars->setAccessibleName(QStringLiteral("正在加载账号资料"));
  auto* column = new QVBoxLayout(bars);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const std::pair<double, double> shapes[] = {{0.55, 18}, {0.46, 28}, {1.0, 8}, {0.68, 14}, {0.62, 14}};
  for (const auto& [factor, height] : shapes) column->addWidget(new XbSkeletonBar(factor, height));
  return new XbCard(bars, {.inset = {18, 18, 18, 18}, .radius = 20});
}

}  // namespace

int mineContentMaxWidth(int width) { return width >= 2400 ? 1480 : width >= 1680 ? 1240 : 1000; }

MineTab::MineTab(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  setObjectName(QStringLiteral("mine-tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _throttle = std::make_unique<XbRefreshThrottleGuard>([this] { _updateRefreshButton(); }, container.clock());
  if (_props.isActive) _props.active = _props.isActive();
  if (_props.changed)
    _shellChanges = _props.changed([this] {
      if (!_props.isActive) return;
      Props next = _props;
      next.active = _props.isActive();
      setProps(std::move(next));
    });
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _providers->refreshNow();
}

MineTab::~MineTab() { *_alive = false; }

void MineTab::setProps(Props props) {
  _props = std::move(props);
  if (_card) {
    XbAccountCard::Props card = _card->props();
    if (!card.stale) {
      card.active = _props.active;
      _card->setProps(std::move(card));
    }
  }
}

int MineTab::_generation() const { return _container->read(authStateProvider.notifier())->session()->sessionGeneration(); }

int MineTab::throttleSecondsLeft() const { return _throttle->secondsLeft(); }

bool MineTab::_busyLook() const { return _skeletonLook || _refreshing; }

QString MineTab::refreshLabel() const {
  return _refreshButton ? static_cast<RefreshButton*>(_refreshButton)->label() : QString();
}

void MineTab::_updateRefreshButton() {
  if (_refreshButton) static_cast<RefreshButton*>(_refreshButton)->setLook(_busyLook(), _throttle->secondsLeft());
}

void MineTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _refresh();
}

void MineTab::_refresh() {
  container::WidgetWatcher& w = *_providers;
  const AuthState auth = w.watch(authStateProvider);
  const int generation = _generation();
  // A new sign-in state: the throttle and the reload flags start over.
  const int authKey = int(auth) * 1000003 + generation;
  if (_authKey && *_authKey != authKey) {
    _throttle->resetThrottle();
    _refreshing = false;
    _retrying = false;
  }
  _authKey = authKey;

  Shown shown;
  shown.wide = width() >= kMineWideFrom;
  shown.guest = auth != AuthState::authenticated;
  shown.generation = generation;
  shown.support = _props.supportConfigured.value_or(
      !QString::fromStdString(startup::XboardConfig::current().supportChatWebsiteId).trimmed().isEmpty());
  _skeletonLook = false;
  if (shown.guest) {
    shown.body = Body::guest;
  } else {
    const container::AsyncValue<XbDomainSubscription> profile = w.watch(userProfileProvider);
    std::optional<XbDomainSubscription> stale;
    if (profile.isLoading() || profile.hasError()) stale = w.watch(staleAccountDisplayProvider);
    const bool loadingEmpty = profile.isLoading() && !profile.hasValue();
    _skeletonLook = !stale && (_retrying || loadingEmpty);
    const bool failed = profile.hasError() && !profile.isLoading();
    if (stale) {
      shown.body = Body::staleCard;
      shown.account = stale;
      shown.noticeBelowStale = failed;
      shown.noticeStale = failed;
    } else if (_skeletonLook || profile.isLoading()) {
      shown.body = Body::skeleton;
    } else if (profile.hasError()) {
      shown.body = Body::notice;
    } else if (profile.hasValue()) {
      shown.body = Body::card;
      shown.account = *profile.valueOrNull();
    } else {
      shown.body = Body::skeleton;
    }
    const container::AsyncValue<std::optional<std::int64_t>> rate = w.watch(rebateRateProvider);
    if (rate.isData() && rate.hasValue() && *rate.valueOrNull() && **rate.valueOrNull() >= 1)
      shown.rebate = **rate.valueOrNull();
  }
  _build(shown);
  _updateRefreshButton();
}

void MineTab::_build(const Shown& shown) {
  if (_built && shown == _shown) return;
  _built = true;
  _shown = shown;
  const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
  if (_content) {
    // A row's own press may have led here: the old view goes once that press is over.
    _content->hide();
    _content->deleteLater();
  }
  _scroll = nullptr;
  _rows.clear();
  _refreshButton = nullptr;
  _card = nullptr;
  _notice = nullptr;
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* outer = new QVBoxLayout(_content);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (!shown.guest) _refreshButton = new RefreshButton([this] { async::detach(reloadAccount(false)); });

  auto* body = new QWidget;
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(16, shown.wide ? 20 : 8, 16, 24);
  auto* column = new QWidget;
  centre->addWidget(column, 1);
  if (shown.wide) {
    outer->addWidget(new XbContentHeader(
        {.title = QStringLiteral("我的"), .trailing = _refreshButton, .maxWidth = mineContentMaxWidth(width()) + 32}));
    column->setMaximumWidth(mineContentMaxWidth(width()));
    auto* columns = new QHBoxLayout(column);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(_buildBody(shown));
    left->addWidget(_buildSection(shown, true, false, true, false));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(_buildSection(shown, false, true, true, true));
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
  } else {
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    rows->addWidget(new MineHeader(_refreshButton));
    rows->addWidget(_buildBody(shown));
    rows->addWidget(_buildSection(shown, true, true, false, false));
    if (shown.guest)
      rows->addWidget(new TermsFooter([this](bool terms) {
        _open([terms]() -> QWidget* { return terms ? static_cast<QWidget*>(new TermsPage) : new PrivacyPage; }, {});
      }));
    rows->addStretch(1);
  }
  _scroll = makeXbScrollArea(body);
  _scroll->setObjectName(QStringLiteral("mine-scroll"));
  if (shown.guest) {
    outer->addWidget(_scroll, 1);
  } else {
    outer->addWidget(new XbTabRefreshIndicator(
                         [this]() -> QCoro::Task<void> {
                           auto reloading = reloadAccount(false);
                           co_await std::move(reloading);
                         },
                         _scroll),
                     1);
  }
  _content->show();
  _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* MineTab::_buildBody(const Shown& shown) {
  switch (shown.body) {
    case Body::guest:
      return new GuestCard([this] {
        if (_props.onLogin) _props.onLogin();
      });
    case Body::skeleton:
      return accountSkeleton();
    case Body::card:
    case Body::staleCard: {
      const bool stale = shown.body == Body::staleCard;
      _card = new XbAccountCard(
          {.display = *shown.account,
           .active = !stale && _props.active,
           .wide = shown.wide,
           .stale = stale,
           .now = _props.now});
      if (!stale || !shown.noticeBelowStale) return _card;
      break;
    }
    case Body::notice:
      break;
  }
  const bool stale = shown.body == Body::staleCard;
  auto* notice = new XbPlanNoticeCard({.title = QStringLiteral("账号资料同步失败"),
                                       .message = stale ? QStringLiteral("当前显示上次资料，请刷新重试。")
                                                        : QStringLiteral("暂未获取账号资料，请刷新重试。"),
                                       .actionLabel = QStringLiteral("刷新"),
                                       .icon = glyphs::schedule(),
                                       .critical = false,
                                       .compact = false,
                                       .onAction = [this] { async::detach(reloadAccount(true)); }});
  notice->setObjectName(QStringLiteral("mine-sync-notice"));
  _notice = notice;
  // The notice spans the column in the narrow layout, as the card above it does.
  QWidget* line = notice;
  if (!shown.wide) {
    line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(notice, 1);
  }
  if (!stale) return line;
  auto* pair = new QWidget;
  auto* column = new QVBoxLayout(pair);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(_card);
  column->addWidget(line);
  return pair;
}

void MineTab::_open(const XbMinePageFactory& factory, const QString& title) {
  QWidget* page = factory ? factory() : plainPage(title);
  if (page) async::detach(pushXbPage(this, page, xbBrandColor()));
}

QWidget* MineTab::_buildSection(const Shown& shown, bool accountGroup, bool appGroup, bool roomy, bool hideSettings) {
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto named = [this](QWidget* row, const QString& name) {
    row->setObjectName(name);
    _rows.push_back(row);
    return row;
  };
  const auto entry = [&](const brisel::GlyphPtr& icon, const QString& title, XbMinePageFactory page,
                         QWidget* trailing = nullptr) -> QWidget* {
    if (shown.guest) {
      auto* row = new XbListRow(
          {.icon = icon, .title = title, .trailingText = QStringLiteral("登录后可见"), .spacious = roomy});
      // Only the icon fades: the title and the reason are text to read, and faded with the row
      // they fell to 2.9:1 and 2:1.
      if (auto* badge = brisel::childOfType<XbIconBadge>(row)) {
        auto* dim = new QGraphicsOpacityEffect(badge);
        dim->setOpacity(kLockedOpacity);
        badge->setGraphicsEffect(dim);
      }
      return named(row, title);
    }
    return named(new XbListRow({.icon = icon,
                                .title = title,
                                .trailing = trailing,
                                .onTap = [this, page, title] { _open(page, title); },
                                .showChevron = !trailing,
                                .spacious = roomy}),
                 title);
  };
  if (accountGroup) {
    std::vector<QWidget*> rows;
    rows.push_back(entry(receiptGlyph(), QStringLiteral("我的订单"), _props.orderListPage));
    rows.push_back(entry(glyphs::redeem(), QStringLiteral("邀请返佣"), _props.inviteCommissionPage,
                         shown.rebate ? new XbRebateBadge(*shown.rebate) : nullptr));
    rows.push_back(entry(glyphs::book(), QStringLiteral("使用教程"), _props.tutorialListPage));
    if (shown.support)
      rows.push_back(named(new XbSupportRow({.container = _container, .guest = shown.guest, .spacious = roomy, .versionLabel = xbBuildLabel()}),
                           QStringLiteral("mine-support")));
    rows.push_back(named(new XbOfficialSiteRow({.container = _container, .roomy = roomy}), QStringLiteral("mine-site")));
    column->addWidget(new XbGroupLabel(QStringLiteral("账户")));
    column->addWidget(new XbListCard(std::move(rows)));
  }
  if (appGroup) {
    std::vector<QWidget*> rows;
    if (!hideSettings) {
      XbMinePageFactory settings = _props.settingsPage;
      if (!settings) settings = [c = _container] { return new XbSettingsPage({.container = c}); };
      rows.push_back(named(new XbListRow({.icon = screens::glyphs::gear(),
                                          .title = QStringLiteral("设置"),
                                          .onTap = [this, settings] { _open(settings, QStringLiteral("设置")); },
                                          .showChevron = true,
                                          .spacious = roomy}),
                           QStringLiteral("设置")));
    }
    rows.push_back(named(new XbListRow({.icon = glyphs::share(),
                                        .title = QStringLiteral("分享好友"),
                                        .onTap = [this] { _open(_props.shareFriendPage, QStringLiteral("分享好友")); },
                                        .showChevron = true,
                                        .spacious = roomy}),
                         QStringLiteral("分享好友")));
    rows.push_back(named(new XbAboutRow({.container = _container, .roomy = roomy}), QStringLiteral("mine-about")));
    if (!shown.guest) {
      // The tap needs its own row, to know whether the row still stands after the question.
      auto self = std::make_shared<QPointer<QWidget>>();
      auto* signOut = new XbListRow({.icon = doorGlyph(false),
                                     .title = QStringLiteral("退出登录"),
                                     .onTap = [this, self] { async::detach(_signOut(*self)); },
                                     .destructive = true,
                                     .spacious = roomy});
      *self = signOut;
      rows.push_back(named(signOut, QStringLiteral("退出登录")));
    }
    column->addWidget(new XbGroupLabel(QStringLiteral("应用")));
    column->addWidget(new XbListCard(std::move(rows)));
  }
  return section;
}

std::vector<QWidget*> MineTab::rows() const {
  std::vector<QWidget*> found;
  for (const QPointer<QWidget>& row : _rows)
    if (row) found.push_back(row);
  return found;
}

QWidget* MineTab::row(const QString& title) const {
  if (!_content) return nullptr;
  return _content->findChild<QWidget*>(title);
}

QCoro::Task<void> MineTab::_signOut(QPointer<QWidget> row) {
  const XbConfirmOptions options{.centered = true, .destructive = true};
  auto asking = showXbConfirmDialog(this, QStringLiteral("退出登录"),
                                    QStringLiteral("退出后需重新登录才能连接和管理套餐，确定退出吗？"),
                                    QStringLiteral("退出登录"), options);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !row) co_return;
  const std::shared_ptr<AuthStateNotifier> session = _container->read(authStateProvider.notifier())->session();
  // A progress the barrier cannot close, over the whole window, while the session ends.
  const auto progress = std::make_shared<QPointer<QWidget>>();
  async::detach(showXbDialog(
      this,
      [progress]() -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("mine-signing-out"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(new XbSpinner(xbBrandColor(), 32, 3), 0, Qt::AlignCenter);
        *progress = box;
        return box;
      },
      xbBrandColor(), false));
  std::exception_ptr failure;
  try {
    auto ending = _props.endSession ? _props.endSession() : session->clearSession(false);
    co_await std::move(ending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*progress && xbSheetHolds(*progress)) closeXbSheet(*progress);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MineTab::_checkUpdate() {
  const std::shared_ptr<panelkit::XBoardSDK> sdk = _container->read(xboardSdkProvider);
  if (!sdk) co_return;
  std::shared_ptr<EndpointRaceController> controller = _container->read(injectedRaceControllerProvider);
  const std::weak_ptr<bool> alive = _alive;
  auto checking = XbUpdateService::check(sdk, std::move(controller));
  const panelkit::UpdateCheckResult result = co_await std::move(checking);
  if (alive.expired() || !*alive.lock()) co_return;
  AvailableUpdate& available = *_container->read(availableUpdateProvider.notifier());
  if (const auto* update = std::get_if<panelkit::UpdateAvailable>(&result))
    available.publish(std::make_shared<const panelkit::AppUpdateModel>(update->update));
  else if (std::holds_alternative<panelkit::UpdateNotAvailable>(result))
    available.clear();
}

QCoro::Task<void> MineTab::reloadAccount(bool retry) {
  if (_container->read(authStateProvider) != AuthState::authenticated) co_return;
  const container::AsyncValue<XbDomainSubscription> before = _container->read(userProfileProvider);
  if (_refreshing || _retrying || (before.isLoading() && !before.hasValue())) co_return;
  // Offline is said before the throttle: a refresh now could not help either way.
  if (_container->read(interfaceUnavailableProvider)) {
    XbCenterToast::showError(this, QStringLiteral("未检测到网络连接，请连接网络后重试"));
    co_return;
  }
  if (!retry && _throttle->isThrottled()) {
    XbCenterToast::showShort(this, QStringLiteral("信息刚刷新过，请稍后再试"));
    co_return;
  }
  const int generation = _generation();
  const std::weak_ptr<bool> alive = _alive;
  // The sign-in state read with the generation: a sign-out the tab has already seen counts as
  // a change even before its generation moves.
  const std::optional<int> key = _authKey;
  const auto standing = [this, alive, generation, key] {
    return !alive.expired() && *alive.lock() && _generation() == generation && _authKey == key;
  };
  _refreshing = true;
  _retrying = retry;
  _refresh();

  _container->invalidate(userProfileProvider);
  std::exception_ptr failure;
  auto account = [](container::ProviderContainer* container) -> QCoro::Task<void> {
    co_await container->read(userProfileProvider.future());
  }(_container);
  std::optional<QCoro::Task<void>> update;
  if (!retry) update = _checkUpdate();
  try {
    co_await std::move(account);
  } catch (...) {
    failure = std::current_exception();
  }
  if (update) {
    try {
      co_await std::move(*update);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }

  if (!failure) {
    if (standing()) {
      if (!retry) {
        _container->invalidate(rebateRateProvider);
        _throttle->startThrottle();
      }
      if (_props.active) XbCenterToast::showSuccess(this, QStringLiteral("个人信息已安全更新"));
    }
  } else if (standing() && _props.active && _container->read(authStateProvider) == AuthState::authenticated &&
             _container->read(userProfileProvider).hasError()) {
    XbCenterToast::showError(this, QStringLiteral("个人信息刷新失败，请稍后重试"));
  }
  if (standing()) {
    _refreshing = false;
    _retrying = false;
    _refresh();
  }
}

}  // namespace korvel::xboard
