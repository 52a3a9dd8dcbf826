// The panel's invitation cards, kit, notices and plan details over made-up figures, plans and texts, in
// the brand colour the build ships with.

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using xboard::XbTokens;

// The panel's background under its cards, and the theme around them with the brand as its
// primary colour, following the application's brightness.
class PanelEntryPage : public QWidget {
 public:
  PanelEntryPage() {
    _brandTheme = new brisel::Theme(this, brisel::ThemeData::fallback());
    _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), _tokens->background.toQColor());
  }

 private:
  void refresh() {
    const brisel::ThemeDataPtr around = brisel::Theme::dataOf(*_watcher);
    if (around != _around) {
      _around = around;
      const brisel::Color brand(startup::XboardConfig::current().brandColor);
      brisel::ColorScheme scheme = brisel::ColorScheme::fromSeed(around->brightness(), brand);
      scheme.primary = brand;
      _brandTheme->setValue(around->copyWith({.colorScheme = std::make_shared<const brisel::ColorScheme>(scheme)}));
    }
    _tokens = &XbTokens::of(*_watcher);
    update();
  }

  brisel::Theme* _brandTheme;
  brisel::ThemeDataPtr _around;
  const XbTokens* _tokens = &XbTokens::light;
  brisel::ScopeWatcher* _watcher;
};

// Two bookings in one card, parted by a divider.
class RecordsCardBody : public QWidget {
 public:
  RecordsCardBody() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new xboard::detail::RecordRow(
        {.id = 2, .amountYuan = 36.8, .createdAt = *DateTime::parse("2026-11-27T20:15:00")}));
    column->addWidget(new xboard::detail::RecordRow(
        {.id = 1, .amountYuan = 5.2, .createdAt = *DateTime::parse("2026-11-03T09:05:00")}));
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _divider = XbTokens::of(*_watcher).divider;
      update();
    });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QWidget* first = layout()->itemAt(0)->widget();
    QPainter(this).fillRect(QRect(0, first->geometry().bottom() + 1, width(), 1), _divider.toQColor());
  }

 private:
  brisel::Color _divider;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

QWidget* makeInviteCardsPage() {
  auto* page = new PanelEntryPage;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(20, 20, 20, 20);
  columns->setSpacing(20);

  xboard::XbInviteInfo info;
  info.code = "KV8Q2M";
  info.registeredCount = 18;
  info.pendingCommissionYuan = 42.6;
  info.totalCommissionYuan = 1286.4;
  info.commissionRate = 20;
  info.commissionBalanceYuan = 88.8;
  info.balanceYuan = 1024;

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  left->addWidget(new xboard::detail::StatsGrid(info));
  left->addWidget(new xboard::detail::PendingTip);
  left->addWidget(new xboard::XbGroupLabel(QStringLiteral("返佣记录")));
  left->addWidget(new xboard::XbCard(new RecordsCardBody, {.inset = {14, 4, 14, 4}, .radius = 16}));
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->setSpacing(10);
  right->addWidget(new xboard::detail::FlowSection(info.commissionRate));
  // In line with the cards' boxes, inside their shadow room.
  auto* rows = new QVBoxLayout;
  const QMarginsF room = xboard::XbCard::shadowRoom();
  rows->setContentsMargins(int(room.left()), 0, int(room.right()), 0);
  rows->setSpacing(10);
  rows->addWidget(new xboard::detail::TransferRow(info.commissionBalanceYuan, info.balanceYuan));
  auto* boxed = new brisel::StyledText(QStringLiteral("可划转佣金 ¥88.80"));
  boxed->setAppStyle(brisel::AppTextStyle::subheadline, true);
  boxed->setMaxLines(1);
  rows->addWidget(new xboard::detail::BoxedRow(boxed));
  right->addLayout(rows);
  // The share addresses: one idle, one in the middle of a copy that never ends here.
  auto* links = new QWidget;
  auto* linkRows = new QVBoxLayout(links);
  linkRows->setContentsMargins(0, 0, 0, 0);
  linkRows->setSpacing(4);
  const auto neverDone = [](QString) -> QCoro::Task<bool> {
    // Left open for the life of the program.
    static const auto* pending = new async::Completer<bool>();
    co_return co_await pending->future();
  };
  linkRows->addWidget(new xboard::XbShareLinkRow(xboard::XbShareLinkRow::primaryLabel(),
                                                 QStringLiteral("https://dl.example.com/korvel"), QStringLiteral("KV8Q2M"),
                                                 neverDone, [](const QString&, bool) {}));
  auto* copying = new xboard::XbShareLinkRow(xboard::XbShareLinkRow::backupLabel(),
                                             QStringLiteral("https://mirror.example.net/downloads/korvel-client"),
                                             QStringLiteral("KV8Q2M"), neverDone, [](const QString&, bool) {});
  copying->copy();
  linkRows->addWidget(copying);
  right->addWidget(new xboard::XbCard(links, {.inset = {14, 6, 14, 6}, .radius = 16}));
  right->addStretch(1);

  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  return page;
}

namespace {

// The notices of the panel pages: rich HTML, Markdown, plain text.
std::vector<xboard::XbNotice> entryNotices() {
  const auto at = [](const char* day) { return *DateTime::parse(std::string("2026-12-") + day + "T10:00:00"); };
  return {
      {3, "🎉 新年套餐上线",
       "<h4>年度优惠</h4><p>全部套餐 <strong>八折</strong>，详见 <a href=\"/plans\">套餐页</a>。</p>"
       "<blockquote>优惠截至 1 月 3 日，名额有限 🚀</blockquote>",
       at("28"), 1},
      {2, "客户端更新", "新版本已发布：\n\n- 修复断线重连\n- 运行 `vornix --check` 检查配置\n\n> 旧版本将于月底停止支持",
       at("20"), 1},
      {1, "服务说明", "节点维护期间请切换备用线路，感谢理解。", at("02"), 1},
  };
}

// A container whose notice state already holds the notices, one of them new; nothing is stored.
container::ProviderContainer& entryNoticeContainer() {
  static container::ProviderContainer notices(
      {xboard::noticeStateProvider.overrideWithBuild(
           [](container::Ref) -> QCoro::Task<std::shared_ptr<const xboard::XbNoticeState>> {
             co_return std::make_shared<const xboard::XbNoticeState>(
                 xboard::XbNoticeState{entryNotices(), true, QStringLiteral("entry")});
           }),
       xboard::noticeReadStoreProvider.overrideWithBuild([](container::Ref) {
         return std::make_shared<const xboard::NoticeReadStore>([]() -> prefs::PrefsStore* { return nullptr; });
       })});
  // Kept loaded for the pictures.
  static const Subscription held =
      notices.listen(xboard::noticeStateProvider,
                     [](const container::AsyncValue<std::shared_ptr<const xboard::XbNoticeState>>&) {});
  (void)held;
  return notices;
}

// The sheet's page on the surface, at a sheet's width.
class NoticesEntryBody : public QWidget {
 public:
  NoticesEntryBody() {
    _watcher = new brisel::ScopeWatcher(this, [this] { rebuild(); });
    _watcher->refreshNow();
  }

 private:
  void rebuild() {
    delete _page;
    const XbTokens& tokens = XbTokens::of(*_watcher);
    _page = xboard::makeNoticeSheetContent(entryNotices(), tokens, brisel::Theme::colorSchemeOf(*_watcher).primary,
                                           QStringLiteral("https://panel.example/api/"), {}, [] {});
    _page->setParent(this);
    _page->setGeometry(rect());
    _page->show();
  }
  void resizeEvent(QResizeEvent*) override {
    if (_page) _page->setGeometry(rect());
  }
  // The surface the sheet's frame paints below its page, with the dialog's rounded corners.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(XbTokens::of(*_watcher).surface.toQColor());
    p.drawRoundedRect(QRectF(rect()), 22, 22);
  }

  QWidget* _page = nullptr;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

QWidget* makePanelNoticesPage() {
  auto* page = new PanelEntryPage;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(24);
  auto* pills = new QVBoxLayout;
  pills->setSpacing(12);
  xboard::XbNoticeContext context;
  context.container = &entryNoticeContainer();
  QApplication::processEvents();
  pills->addWidget(new xboard::XbNoticePill(context, false));
  pills->addWidget(new xboard::XbNoticePill(context, true));
  pills->addStretch(1);
  row->addLayout(pills);
  auto* sheet = new NoticesEntryBody;
  sheet->setFixedWidth(440);
  row->addWidget(sheet);
  row->addStretch(1);
  return page;
}

QWidget* makePanelPlanDetailsPage(bool withCards) {
  auto* page = new PanelEntryPage;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(20, 20, 20, 20);
  columns->setSpacing(20);
  const std::string description =
      "<p>💻 设备限制: 5</p><p>流量：200 GB / 月，<a href=\"/help\">查看说明</a></p>"
      "<ul><li>不限速</li><li><span style=\"color:#c0c0c0\">浅色文字也可读</span></li></ul>";
  auto* left = new QVBoxLayout;
  left->setSpacing(10);
  left->addWidget(new xboard::XbGroupLabel(QStringLiteral("紧凑")));
  left->addWidget(new xboard::XbCard(new xboard::XbPlanDetails(description, true, std::nullopt, {}), {}));
  left->addWidget(new xboard::XbGroupLabel(QStringLiteral("常规")));
  left->addWidget(new xboard::XbCard(
      new xboard::XbPlanDetails(std::string("<p>设备数量：</p><p>3 台同时使用</p><p>专线接入 🚀</p>"), false,
                                std::nullopt, {}),
      {}));
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  if (withCards) {
    right->addWidget(new xboard::XbPlanNoticeCard({.title = QStringLiteral("套餐已过期"),
                                                   .message = QStringLiteral("续费后即可恢复使用"),
                                                   .actionLabel = QStringLiteral("去续费"),
                                                   .icon = glyphs::info(),
                                                   .critical = true,
                                                   .onAction = [] {}}));
    right->addWidget(new xboard::XbPlanNoticeCard({.title = QStringLiteral("流量即将用尽"),
                                                   .message = QStringLiteral("已使用 86%"),
                                                   .actionLabel = QStringLiteral("重置流量"),
                                                   .icon = glyphs::bolt(),
                                                   .onAction = [] {}}));
    right->addWidget(new xboard::XbPlanNoticeCard({.title = QStringLiteral("同步失败"),
                                                   .message = QStringLiteral("稍后自动重试"),
                                                   .actionLabel = QStringLiteral("稍候"),
                                                   .icon = glyphs::refresh(),
                                                   .compact = true}));
  }
  right->addStretch(1);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  return page;
}

void openPanelDeviceHelpOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::panelDeviceHelp) return;
  // As a user opens it: a click on the help button after the first plan's device line.
  xboard::XbPlanDetails* details = nullptr;
  for (QWidget* w : root.findChildren<QWidget*>())
    if (auto* d = dynamic_cast<xboard::XbPlanDetails*>(w); d && !details && d->view() && d->isVisible()) details = d;
  if (!details) return;
  details->view()->repaint();
  const auto& objects = details->view()->document().objects;
  if (!objects || objects->rects.empty()) return;
  QTest::mouseClick(details->view(), Qt::LeftButton, {}, objects->rects[0].center().toPoint());
  QApplication::processEvents();
}

QWidget* makePanelTutorialFallbackPage() {
  auto* page = new PanelEntryPage;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(20, 20, 20, 20);
  const QString article = QStringLiteral(
      "<html><head><style>body{color:red}</style></head><body>"
      "<h1>macOS 快速上手 🍎</h1><p class=\"subtitle\">三步完成安装与导入</p>"
      "<h2>安装</h2><p>打开安装包，拖入<a href=\"https://panel.example/docs/2\">应用程序</a>。</p>"
      "<div class=\"callout\"><p>首次打开时请在系统设置中允许运行。</p></div>"
      "<div class=\"apple-card\"><div class=\"header\">账号信息</div>"
      "<div class=\"row\"><span class=\"label\">邮箱</span> <span class=\"value\">user@example.com</span></div>"
      "<div class=\"row\"><span class=\"label\">状态</span> <span class=\"status-ok\">已开通 ✅</span></div></div>"
      "<p><button data-xb-copy=\"user@example.com\">复制邮箱</button> <button>暂不可用</button></p>"
      "<p class=\"hint\">遇到问题请联系客服。</p><figure><figcaption>图 1：安装窗口</figcaption></figure>"
      "</body></html>");
  auto* reader = new xboard::TutorialHtmlFallback(article, QStringLiteral("https://panel.example/"), [](const QString&) {});
  reader->setFixedWidth(520);
  row->addWidget(reader);
  row->addStretch(1);
  return page;
}



namespace {

using namespace xboard;

// The panel theme over the panel's background.
class PanelBackground : public QWidget {
 public:
  explicit PanelBackground(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new XbBrandTheme(xbBrandColor(), content));
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), XbTokens::of(*_watcher).background.toQColor());
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

QWidget* priceTile(const QString& period, const QString& price) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(8, 0, 8, 0);
  column->setSpacing(2);
  column->addWidget(new XbLabel(period, {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addWidget(new XbLabel(price, {.size = 17, .weight = 700, .alignment = Qt::AlignHCenter}));
  return body;
}

QWidget* kitBody() {
  auto* body = new QWidget;
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(16, 4, 16, 16);
  columns->setSpacing(20);

  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(new XbScreenTitle(QStringLiteral("选择线路")));
  left->addWidget(new XbGroupLabel(QStringLiteral("账户")));
  left->addWidget(new XbListCard({
      new XbListRow({.icon = glyphs::globe(), .title = QStringLiteral("订单记录"), .subtitle = QStringLiteral("查看全部订单"),
                     .onTap = [] {}, .showChevron = true}),
      new XbListRow({.icon = glyphs::palette(), .title = QStringLiteral("主题"), .trailingText = QStringLiteral("跟随系统"),
                     .onTap = [] {}, .showChevron = true}),
      new XbListRow({.icon = glyphs::key(), .title = QStringLiteral("修改密码"), .onTap = [] {}}),
      new XbListRow({.icon = glyphs::trash(), .title = QStringLiteral("退出登录"), .onTap = [] {}, .destructive = true}),
  }));
  left->addWidget(new XbGroupLabel(QStringLiteral("套餐")));
  auto* tags = new QHBoxLayout;
  tags->setSpacing(6);
  tags->addWidget(new XbTag(QStringLiteral("热门")));
  tags->addWidget(new XbTag(QStringLiteral("可用"), kXbGreen));
  tags->addWidget(new XbTag(QStringLiteral("待支付"), kXbAmber));
  tags->addStretch(1);
  auto* tagsBox = new QWidget;
  tagsBox->setLayout(tags);
  left->addWidget(makeXbSectionCard(QStringLiteral("标准版 🚀"), tagsBox));
  left->addSpacing(8);
  auto* card = new QWidget;
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->addWidget(new XbLabel(QStringLiteral("可点击的卡片"), {.size = 15, .weight = 600}));
  cardColumn->addWidget(new XbLabel(QStringLiteral("点按卡片任意位置打开详情。"), {.size = 12.5, .ink = XbInk::textSecondary}));
  left->addWidget(new XbCard(card, {.inset = {16, 14, 16, 14}, .radius = 22, .onTap = [] {}}));
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  right->addWidget(new XbGroupLabel(QStringLiteral("购买周期")));
  // The savings badges in the brand made readable on white, as the plan page passes them.
  const brisel::Color badge(html::ensureReadableColor(xbBrandColor().toQColor(), Qt::white).rgba());
  auto* options = new QGridLayout;
  options->setHorizontalSpacing(10);
  options->setVerticalSpacing(12);
  options->addWidget(new XbSelectableOption({.selected = true, .child = priceTile(QStringLiteral("月付"), QStringLiteral("¥18.00")),
                                             .badge = QStringLiteral("推荐"), .badgeColor = badge}),
                     0, 0);
  options->addWidget(new XbSelectableOption({.child = priceTile(QStringLiteral("季付"), QStringLiteral("¥50.00")),
                                             .badge = QStringLiteral("省7%"), .badgeColor = badge}),
                     0, 1);
  options->addWidget(new XbSelectableOption({.child = priceTile(QStringLiteral("年付"), QStringLiteral("¥180.00")),
                                             .badge = QStringLiteral("省17%"), .badgeColor = badge, .inlineBadge = true}),
                     1, 0);
  options->addWidget(new XbSelectableOption({.selected = true, .child = priceTile(QStringLiteral("两年付"), QStringLiteral("¥320.00")),
                                             .badge = QStringLiteral("省26%"), .badgeColor = badge, .inlineBadge = true}),
                     1, 1);
  right->addLayout(options);
  right->addWidget(new XbGroupLabel(QStringLiteral("按钮")));
  auto* actions = new QVBoxLayout;
  actions->setSpacing(10);
  actions->addWidget(new XbGradientAction({.onPressed = [] {}, .label = QStringLiteral("立即购买")}));
  actions->addWidget(new XbGradientAction({.label = QStringLiteral("暂不可购买")}));
  actions->addWidget(new XbGradientAction({.label = QStringLiteral("暂不可购买"), .plainWhenDisabled = true}));
  actions->addWidget(new XbGradientAction(
      {.onPressed = [] {}, .label = QStringLiteral("立即购买"), .busyLabel = QStringLiteral("正在创建订单…")}));
  actions->addWidget(new XbPurchaseActions({.confirmLabel = QStringLiteral("确认续费"),
                                            .onConfirm = [] {},
                                            .onCancel = [] {},
                                            .cancelLabel = QStringLiteral("再想想")}));
  right->addLayout(actions);
  right->addStretch(1);

  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  return body;
}

QWidget* statesBody() {
  auto* body = new QWidget;
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(new XbAsyncView({.loading = true, .skeletonKind = XbSkeletonKind::list}), 1);
  columns->addWidget(new XbAsyncView({.loading = true, .skeletonKind = XbSkeletonKind::invite}), 1);
  auto* right = new QVBoxLayout;
  right->setContentsMargins(16, 16, 16, 16);
  right->setSpacing(12);
  right->addWidget(new XbAsyncView({.retrying = true}), 1);
  right->addWidget(new XbAsyncView({.error = std::make_exception_ptr(XbServer("服务器繁忙，请稍后再试", 503)),
                                    .onRetry = [] {},
                                    .errorText = QStringLiteral("加载订单失败")}),
                   2);
  right->addWidget(new XbEmptyState({.icon = glyphs::key(),
                                     .title = QStringLiteral("请先登录"),
                                     .message = QStringLiteral("登录后查看使用教程。"),
                                     .actionLabel = QStringLiteral("去登录"),
                                     .onAction = [] {},
                                     .secondaryLabel = QStringLiteral("刷新"),
                                     .onSecondary = [] {}}),
                   3);
  columns->addLayout(right, 1);
  return body;
}

struct ToastSample {
  XbToastTone tone;
  const char* message;
  std::optional<QString> title;
  bool centred;
  brisel::GlyphPtr icon;
};

// Toasts, each in its own window-sized strip of a grid.
class ToastStrips : public QWidget {
 public:
  ToastStrips(std::vector<ToastSample> toasts, int columns, int rows)
      : _toasts(std::move(toasts)), _columns(columns), _rows(rows) {
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int i = 0; i < int(_toasts.size()); ++i) {
      const ToastSample& toast = _toasts[i];
      const QRect area((i % _columns) * width() / _columns, (i / _columns) * height() / _rows, width() / _columns,
                       height() / _rows);
      paintXbToast(painter, area, QString::fromUtf8(toast.message),
                   {.icon = toast.icon, .screenCentered = toast.centred, .title = toast.title, .tone = toast.tone},
                   brisel::Theme::of(*_watcher), XbTokens::of(*_watcher),
                   brisel::Theme::colorSchemeOf(*_watcher).isDark());
    }
  }

 private:
  std::vector<ToastSample> _toasts;
  int _columns;
  int _rows;
  brisel::ScopeWatcher* _watcher;
};

// The five tones.
QWidget* toneStrips() {
  return new ToastStrips({{XbToastTone::warning, "请求过于频繁，请 42 秒后再试", std::nullopt, false, nullptr},
                          {XbToastTone::info, "新的公告已发布", QStringLiteral("提示"), false, nullptr},
                          // The two result toasts, with their own icons.
                          {XbToastTone::success, "订单已支付", std::nullopt, true, xboard::glyphs::checkCircleOutline()},
                          {XbToastTone::error, "取消订单失败，请稍后重试", std::nullopt, true, brisel::glyphs::alert()},
                          {XbToastTone::neutral, "已复制邀请链接", std::nullopt, false, nullptr}},
                         2, 3);
}

// A tab's refresh: the cool-down hint, and the two results with the longest text, at a phone's width.
QWidget* refreshStrips() {
  return new ToastStrips(
      {{XbToastTone::warning, "节点刚刷新过，请稍后再试", std::nullopt, false, nullptr},
       {XbToastTone::success, "节点信息已安全更新", std::nullopt, true, xboard::glyphs::checkCircleOutline()},
       {XbToastTone::error, "本周期流量已用尽，请重置流量或更改套餐", std::nullopt, true, brisel::glyphs::alert()}},
      3, 1);
}

// A dialog's body on the surface of a dialog, for confirmations side by side.
class DialogCard : public QWidget {
 public:
  explicit DialogCard(QWidget* content, double radius = 28) : _radius(radius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(XbTokens::of(*_watcher).surface.toQColor());
    painter.drawRoundedRect(rect(), _radius, _radius);
  }

 private:
  double _radius;
  brisel::ScopeWatcher* _watcher;
};

QWidget* planConfirmBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(30, 30, 30, 30);
  row->setSpacing(30);
  auto* renewal = new DialogCard(new XbPlanConfirmation(QStringLiteral("标准版"), std::nullopt, QStringLiteral("确认续费")));
  renewal->setFixedWidth(380);
  auto* change = new DialogCard(
      new XbPlanConfirmation(QStringLiteral("标准版"), QStringLiteral("高级版 🚀"), QStringLiteral("确认更换")));
  change->setFixedWidth(XbPlanConfirmation::kChangeWidth);
  row->addWidget(renewal, 0, Qt::AlignTop);
  row->addWidget(change, 0, Qt::AlignTop);
  row->addStretch(1);
  return body;
}

// The support row idle and, with an account read that never ends, busy; beside them the dialog
// of an open that found no conversation.
QWidget* supportRowBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(30, 30, 30, 30);
  row->setSpacing(30);
  static async::Completer<XbDomainSubscription> never;
  auto readForever = []() -> QCoro::Task<XbDomainSubscription> {
    async::Completer<XbDomainSubscription> waiting = never;
    co_return co_await waiting;
  };
  auto* idle = new XbSupportRow({.readAccount = readForever});
  auto* busy = new XbSupportRow({.readAccount = readForever});
  busy->tap();
  auto* rows = new XbListCard({idle, busy});
  rows->setFixedWidth(380);
  auto* dialog = new DialogCard(new CrispRecoveryDialog(models::CrispChatFailure::sessionNotReady, {}));
  dialog->setFixedWidth(380);
  row->addWidget(rows, 0, Qt::AlignTop);
  row->addWidget(dialog, 0, Qt::AlignTop);
  row->addStretch(1);
  return body;
}

// The confirmation plain, destructive and with an icon, each as wide as a phone's dialog.
QWidget* confirmKindsBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(30, 30, 30, 30);
  row->setSpacing(30);
  const auto card = [row](XbConfirmContent* content) {
    auto* dialog = new DialogCard(content, 20);
    dialog->setFixedWidth(320);
    row->addWidget(dialog, 0, Qt::AlignTop);
  };
  card(new XbConfirmContent(QStringLiteral("退出登录"), QStringLiteral("退出后需要重新登录才能同步订阅。"),
                            QStringLiteral("退出"), {}));
  card(new XbConfirmContent(QStringLiteral("取消订单"), QStringLiteral("确定取消这笔订单吗？"), QStringLiteral("确定取消"),
                            {.cancelLabel = QStringLiteral("再想想"), .destructive = true}));
  card(new XbConfirmContent(QStringLiteral("需要安装组件"),
                            QStringLiteral("在线客服需要系统的网页组件，下载安装后即可使用。"),
                            QStringLiteral("去下载"), {.icon = xboard::glyphs::download()}));
  row->addStretch(1);
  return body;
}

// A form field of the sheets, labelled.
brisel::TextField* sheetField(const QString& label, const QString& text = {}) {
  auto* field = new brisel::TextField;
  field->setDecoration(brisel::InputDecoration{.hintText = label});
  field->setText(text);
  return field;
}

// Room between two rows of a sheet's form.
QWidget* formGap() {
  auto* gap = new QWidget;
  gap->setFixedHeight(12);
  return gap;
}

// The frame of a sheet: the sheet's surface at the width of the panel's dialogs.
QWidget* sheetCard(QWidget* content) {
  auto* card = new DialogCard(content, 22);
  card->setContentsMargins(0, 16, 0, 0);
  card->setFixedSize(360, 400);
  return card;
}

XbAuthLinks* loginLinks(bool enabled) {
  const std::function<void()> act = enabled ? std::function<void()>([] {}) : nullptr;
  return new XbAuthLinks(QStringLiteral("还没有账号？"),
                         {{QStringLiteral("立即注册"), act}, {QStringLiteral("忘记密码？"), act}});
}

// The sign-in sheet without an error and the registration sheet with one, beside the link rows
// of the three sheets and the sign-in row while a request runs.
QWidget* authSheetsBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(30, 30, 30, 30);
  row->setSpacing(30);
  row->addWidget(sheetCard(new XbSheetScaffold(
                     {.title = QStringLiteral("登录"),
                      .subtitle = QStringLiteral("使用注册邮箱登录你的账号"),
                      .children = {sheetField(QStringLiteral("邮箱"), QStringLiteral("user@example.com")),
                                   formGap(), sheetField(QStringLiteral("密码")), formGap(),
                                   new XbGradientAction({.onPressed = [] {}, .label = QStringLiteral("登录")})},
                      .footer = loginLinks(true)})),
                 0, Qt::AlignTop);
  row->addWidget(
      sheetCard(new XbSheetScaffold(
          {.title = QStringLiteral("注册"),
           .subtitle = QStringLiteral("创建账号，开启加密保护"),
           .children = {sheetField(QStringLiteral("邮箱"), QStringLiteral("taken@example.com")), formGap(),
                        new XbGradientAction({.onPressed = [] {}, .label = QStringLiteral("注册")})},
           .error = QStringLiteral("该邮箱已被注册，请直接登录或找回密码。"),
           .footer = new XbAuthLinks(QStringLiteral("已有账号？"), {{QStringLiteral("返回登录"), [] {}}})})),
      0, Qt::AlignTop);
  auto* links = new QVBoxLayout;
  links->setSpacing(18);
  links->addWidget(new XbGroupLabel(QStringLiteral("登录")));
  links->addWidget(loginLinks(true));
  links->addWidget(new XbGroupLabel(QStringLiteral("注册")));
  links->addWidget(new XbAuthLinks(QStringLiteral("已有账号？"), {{QStringLiteral("返回登录"), [] {}}}));
  links->addWidget(new XbGroupLabel(QStringLiteral("重置密码")));
  links->addWidget(new XbAuthLinks(QStringLiteral("想起来了？"), {{QStringLiteral("返回登录"), [] {}}}));
  links->addWidget(new XbGroupLabel(QStringLiteral("登录中")));
  links->addWidget(loginLinks(false));
  links->addStretch(1);
  row->addLayout(links, 1);
  return body;
}

QWidget* backdropBody() {
  return new XbBrandScaffold({.title = QStringLiteral("我的"),
                              .body = new XbEmptyState({.icon = glyphs::layers(),
                                                        .title = QStringLiteral("暂无返佣记录"),
                                                        .message = QStringLiteral(
                                                            "邀请好友下载注册并成功购买套餐后，返佣记录会显示在这里。")})});
}

}  // namespace

QWidget* makePanelBackground(QWidget* content) { return new PanelBackground(content); }

bool isPanelKitPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelKit:
    case EntryPage::panelStates:
    case EntryPage::panelToasts:
    case EntryPage::panelRefreshToasts:
    case EntryPage::panelConfirm:
    case EntryPage::panelPlanConfirm:
    case EntryPage::panelSupportRow:
    case EntryPage::panelConfirmKinds:
    case EntryPage::panelAuthSheets:
    case EntryPage::panelSheetDialog:
    case EntryPage::panelSheetBottom: return true;
    default: return false;
  }
}

QWidget* makePanelKitPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelKit:
      return new XbBrandScaffold({.title = QStringLiteral("套餐"), .body = kitBody(), .maxWidth = 1000.0});
    case EntryPage::panelStates: return new PanelBackground(statesBody());
    case EntryPage::panelToasts: return new PanelBackground(toneStrips());
    case EntryPage::panelRefreshToasts: return new PanelBackground(refreshStrips());
    case EntryPage::panelPlanConfirm: return new PanelBackground(planConfirmBody());
    case EntryPage::panelSupportRow: return new PanelBackground(supportRowBody());
    case EntryPage::panelConfirmKinds: return new PanelBackground(confirmKindsBody());
    case EntryPage::panelAuthSheets: return new PanelBackground(authSheetsBody());
    default: return backdropBody();
  }
}

void openPanelKitOverlay(EntryPage page, brisel::BriselApp& root) {
  switch (page) {
    case EntryPage::panelConfirm:
      async::detach([](QWidget* at) -> QCoro::Task<void> {
        const XbConfirmOptions options{.cancelLabel = QStringLiteral("再想想"), .destructive = true};
        co_await showXbConfirmDialog(at, QStringLiteral("取消订单"), QStringLiteral("确定取消这笔订单吗？"),
                                     QStringLiteral("确定取消"), options);
      }(&root));
      break;
    case EntryPage::panelSheetDialog:
    case EntryPage::panelSheetBottom:
      async::detach([](QWidget* at) -> QCoro::Task<void> {
        co_await showXbSheet(at, [] {
          return new XbInfoSheet(
              QStringLiteral("代理模式说明"), QStringLiteral("两种模式按需切换"),
              {{.icon = screens::glyphs::shuffle(), .title = QStringLiteral("智能模式"),
                .body = QStringLiteral("按规则分流：国内直连，其余经由代理。")},
               {.icon = screens::glyphs::globe(), .title = QStringLiteral("全局模式"),
                .body = QStringLiteral("所有流量都经由当前线路。")}});
        });
      }(&root));
      break;
    default: break;
  }
}

}  // namespace korvel::screens::entry
