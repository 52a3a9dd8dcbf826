#include "korvel_app/xboard/pages/invite_commission_sections.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/pages/commission_glyphs.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/pages/commission_records_page.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

bool shareLinkAvailable(const XbShareLink& link) { return link.enabled && !link.primaryUrl.empty(); }

namespace detail {

namespace {

using brisel::Color;

struct BalanceStyle {
  QMarginsF padding{20, 20, 20, 18};
  double radius = 20;
  double labelSize = 13;
  double amountSize = 30;
  double sideAmountSize = 22;
  double noteSize = 12;
  double lineGap = 6;
  double dividerGap = 16;
  double dividerAlpha = 0.3;
  double rowGap = 18;
  double buttonHeight = 42;
  double buttonGap = 12;
  double buttonRadius = 12;
  double buttonSize = 14;
  // The amounts shrink to fit, down to this share of their size.
  double minScale = 0.4;
};
constexpr BalanceStyle kBalance;

const Color kWhite{0xFFFFFFFF};
const Color kClear{0x00000000};

double lineOf(const brisel::TextStyle& style) { return style.lineHeight().value_or(style.fontSize * 1.35); }

// `text` in `style` and white, scaled down to fit `area` when it is wider.
void paintFitted(QPainter& painter, const brisel::TextStyle& style, const QRectF& area, const QString& text,
                 double opacity = 1) {
  QFont font = style.toFont();
  const double natural = QFontMetricsF(font).horizontalAdvance(text);
  if (natural > area.width() && natural > 0)
    font.setPointSizeF(font.pointSizeF() * std::max(kBalance.minScale, area.width() / natural));
  painter.setFont(font);
  painter.setPen(kWhite.withOpacity(opacity).toQColor());
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// A button of the balance card: filled white with the brand label, or outlined in white.
class CardButton : public QWidget {
 public:
  CardButton(QString label, bool filled, std::function<void()> onPressed)
      : _label(std::move(label)), _filled(filled), _onPressed(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
      _brand = theme.colorScheme().primary;
      _style = xbTextStyle(theme, screens::measureIn(*_watcher), kBalance.buttonSize, 600, kWhite);
      update();
    });
    _watcher->refreshNow();
  }
  QSize sizeHint() const override {
    return {int(std::ceil(QFontMetricsF(_style.toFont()).horizontalAdvance(_label) + 32)), int(kBalance.buttonHeight)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double opacity = _pressed ? 0.85 : 1;
    if (_filled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(kWhite.withOpacity(opacity).toQColor());
    } else {
      painter.setPen(QPen(kWhite.withOpacity(0.9 * opacity).toQColor(), 1.5));
      painter.setBrush(kWhite.withOpacity(_pressed ? 0.16 : 0.08).toQColor());
    }
    painter.drawRoundedRect(box, kBalance.buttonRadius, kBalance.buttonRadius);
    painter.setFont(_style.toFont());
    painter.setPen((_filled ? _brand : kWhite).toQColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _label);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _onPressed) _onPressed();
  }

 private:
  QString _label;
  bool _filled;
  std::function<void()> _onPressed;
  bool _pressed = false;
  brisel::ScopeWatcher* _watcher;
  Color _brand;
  brisel::TextStyle _style;
};

// The invite code in a monospace face, spaced out, on at most two lines.
class CodeText : public QWidget {
 public:
  explicit CodeText(QString code) : _code(std::move(code)) {
    setAccessibleName(_code);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _style = xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 20, 600,
                           XbTokens::of(*_watcher).textPrimary, 1.3);
      _style.fontFamily = QStringLiteral("Menlo");
      _style.fontFamilyFallback = {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("Courier New")};
      _style.letterSpacing = 3;
      updateGeometry();
      update();
    });
    _watcher->refreshNow();
  }
  const QString& code() const { return _code; }
  QSize sizeHint() const override {
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_code))), int(std::ceil(lineOf(_style)))};
  }
  QSize minimumSizeHint() const override { return {40, int(std::ceil(lineOf(_style)))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QRectF used =
        QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWrapAnywhere, _code);
    const int lines = used.height() > lineOf(_style) * 1.2 ? 2 : 1;
    return int(std::ceil(lineOf(_style) * lines));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(_style.color.value_or(Color(0xFF000000)).toQColor());
    painter.setClipRect(rect());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, _code);
  }

 private:
  QFont font() const {
    QFont f = _style.toFont();
    f.setStyleHint(QFont::Monospace);
    f.setLetterSpacing(QFont::AbsoluteSpacing, _style.letterSpacing);
    return f;
  }

  QString _code;
  brisel::ScopeWatcher* _watcher;
  brisel::TextStyle _style;
};

QWidget* makeProgressBar(QWidget* parent) {
  auto* bar = new brisel::LinearProgressIndicator(std::nullopt, std::nullopt, parent);
  bar->setFixedHeight(2);
  return bar;
}

QCoro::Task<bool> copyToClipboard(QString text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) co_return false;
  clipboard->setText(text);
  co_return clipboard->text() == text;
}

}  // namespace

// ---- balance card ----

BalanceCard::BalanceCard(const XbInviteInfo& info, std::function<void()> onTransfer, std::function<void()> onWithdraw,
                         QWidget* parent)
    : QWidget(parent), _info(info) {
  setObjectName(QStringLiteral("invite-balance-card"));
  _transfer = new CardButton(QStringLiteral("划转到余额"), true, std::move(onTransfer));
  _transfer->setParent(this);
  _transfer->setObjectName(QStringLiteral("invite-transfer"));
  _withdraw = new CardButton(QStringLiteral("佣金提现"), false, std::move(onWithdraw));
  _withdraw->setParent(this);
  _withdraw->setObjectName(QStringLiteral("invite-withdraw"));
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

QString BalanceCard::amountText(double yuan) { return QStringLiteral("¥") + QString::number(yuan, 'f', 2); }

void BalanceCard::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = screens::measureIn(*_watcher);
  _brand = theme.colorScheme().primary;
  _labelStyle = xbTextStyle(theme, measure, kBalance.labelSize, 500, kWhite);
  _amountStyle = xbTextStyle(theme, measure, kBalance.amountSize, 700, kWhite, 1.25);
  _sideAmountStyle = xbTextStyle(theme, measure, kBalance.sideAmountSize, 700, kWhite, 1.25);
  _noteStyle = xbTextStyle(theme, measure, kBalance.noteSize, 400, kWhite);
  updateGeometry();
  update();
}

double BalanceCard::topHeight() const {
  const double left = lineOf(_labelStyle) + kBalance.lineGap + lineOf(_amountStyle);
  const double right = lineOf(_labelStyle) + kBalance.lineGap + lineOf(_sideAmountStyle) + 2 + lineOf(_noteStyle);
  return std::max(left, right);
}

QRectF BalanceCard::box() const { return QRectF(rect()).marginsRemoved(XbCard::shadowRoom()); }

QSize BalanceCard::sizeHint() const {
  const QMarginsF& p = kBalance.padding;
  const QMarginsF room = XbCard::shadowRoom();
  return QSize(360, int(std::ceil(room.top() + p.top() + topHeight() + kBalance.rowGap + kBalance.buttonHeight +
                                  p.bottom() + room.bottom())));
}

QSize BalanceCard::minimumSizeHint() const { return {200, sizeHint().height()}; }

void BalanceCard::resizeEvent(QResizeEvent*) {
  const QMarginsF& p = kBalance.padding;
  const QRectF card = box();
  const double top = card.top() + p.top() + topHeight() + kBalance.rowGap;
  const double left = card.left() + p.left();
  const double width = (card.width() - p.left() - p.right() - kBalance.buttonGap) / 2;
  _transfer->setGeometry(QRectF(left, top, width, kBalance.buttonHeight).toRect());
  _withdraw->setGeometry(QRectF(left + width + kBalance.buttonGap, top, width, kBalance.buttonHeight).toRect());
}

void BalanceCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // In line with the panel cards' boxes below.
  const QRectF card = box();
  painter.translate(card.topLeft());
  const double cardWidth = card.width();
  QLinearGradient gradient(QPointF(0, 0), QPointF(cardWidth, card.height()));
  gradient.setColorAt(0, Color::lerp(_brand, kWhite, 0.18).toQColor());
  gradient.setColorAt(0.5, _brand.toQColor());
  gradient.setColorAt(1, Color::lerp(_brand, Color(0xFF000000), 0.2).toQColor());
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(QRectF(QPointF(0, 0), card.size()), kBalance.radius, kBalance.radius);

  const QMarginsF& p = kBalance.padding;
  const double inner = cardWidth - p.left() - p.right();
  // The commission side takes the larger share; the divider stands between.
  const double leftWidth = std::max(0.0, inner * 0.55 - kBalance.dividerGap);
  const double dividerX = p.left() + inner * 0.55;
  const double rightX = dividerX + kBalance.dividerGap;
  const double rightWidth = std::max(0.0, cardWidth - p.right() - rightX);
  const double label = lineOf(_labelStyle);
  double y = p.top();
  paintFitted(painter, _labelStyle, QRectF(p.left(), y, leftWidth, label), QStringLiteral("佣金余额"));
  paintFitted(painter, _labelStyle, QRectF(rightX, y, rightWidth, label), QStringLiteral("账户余额"));
  y += label + kBalance.lineGap;
  paintFitted(painter, _amountStyle, QRectF(p.left(), y, leftWidth, lineOf(_amountStyle)),
              amountText(_info.commissionBalanceYuan));
  paintFitted(painter, _sideAmountStyle, QRectF(rightX, y, rightWidth, lineOf(_sideAmountStyle)),
              amountText(_info.balanceYuan));
  paintFitted(painter, _noteStyle, QRectF(rightX, y + lineOf(_sideAmountStyle) + 2, rightWidth, lineOf(_noteStyle)),
              QStringLiteral("购买套餐可抵扣"));
  painter.setPen(QPen(kWhite.withOpacity(kBalance.dividerAlpha).toQColor(), 1));
  painter.drawLine(QPointF(dividerX, p.top() + 4), QPointF(dividerX, p.top() + topHeight() - 4));
}

// ---- share links ----

ShareLinksSection::ShareLinksSection(container::ProviderContainer& container, std::optional<std::string> inviteCode,
                                     QWidget* parent)
    : QWidget(parent), _container(&container), _inviteCode(std::move(inviteCode)) {
  setObjectName(QStringLiteral("invite-share-links"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

ShareLinksSection::~ShareLinksSection() { *_alive = false; }

void ShareLinksSection::setInviteCode(std::optional<std::string> inviteCode) {
  if (_inviteCode == inviteCode) return;
  _inviteCode = std::move(inviteCode);
  _rebuild();
}

void ShareLinksSection::retry() {
  if (!_owner || _container->read(commissionReadOwnerProvider) != *_owner) return;
  if (_container->read(shareLinkProvider).isLoading()) return;
  _container->invalidate(shareLinkProvider);
}

void ShareLinksSection::_refresh() {
  const CommissionReadOwner owner = _watcher->watch(commissionReadOwnerProvider);
  if (!_owner || owner != *_owner) {
    _owner = owner;
    _lastLink.reset();
    _recheckAfterLoad = false;
  }
  const container::AsyncValue<XbShareLink> value = _watcher->watch(shareLinkProvider);
  _loading = value.isLoading();
  _error = value.error();
  if (value.isData()) _lastLink = value.requireValue();
  if (_recheckAfterLoad && !_loading) {
    _recheckAfterLoad = false;
    if (isTransientPanelError(_error)) {
      QPointer<ShareLinksSection> self(this);
      QTimer::singleShot(0, this, [self, owner] {
        if (!self) return;
        async::detach(runWhenPageVisible(
            self, [self, owner] { return self && self->_container->read(commissionReadOwnerProvider) == owner; },
            std::nullopt,
            [self]() -> QCoro::Task<void> {
              if (self) self->retry();
              co_return;
            }));
      });
    }
  }
  _rebuild();
}

void ShareLinksSection::_rebuild() {
  bool preparing = false;
  if (_error) {
    try {
      std::rethrow_exception(_error);
    } catch (const ShareServicePreparing&) {
      preparing = true;
    } catch (...) {
    }
  }
  Shown shown{.loading = _loading,
              .preparing = preparing,
              .failed = _error && !preparing,
              .link = _lastLink && shareLinkAvailable(*_lastLink) ? _lastLink : std::nullopt,
              .code = _inviteCode};
  if (_shown == shown) return;
  _shown = shown;
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  _body = nullptr;
  _bar = _preparing = _retry = nullptr;
  _card = nullptr;
  if (!shown.loading && !_error && !shown.link) {
    // Nothing to show: the section takes no room.
    setVisible(false);
    return;
  }
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new XbGroupLabel(QStringLiteral("分享链接 · 复制下载各种平台的客户端")));
  if (shown.loading) {
    _bar = makeProgressBar(nullptr);
    _bar->setObjectName(QStringLiteral("invite-share-progress"));
    column->addWidget(_bar);
  }
  if (shown.preparing) {
    _preparing = new XbLabel(QStringLiteral("分享服务准备中…"), {.size = 13, .ink = XbInk::textSecondary});
    // In line with the group label above.
    _preparing->setContentsMargins(int(XbCard::shadowRoom().left()), 0, 0, 0);
    _preparing->setObjectName(QStringLiteral("invite-share-preparing"));
    column->addWidget(_preparing);
  } else if (shown.failed) {
    auto* retry = makeCommissionTextButton(QStringLiteral("分享链接加载失败 · 重试"));
    retry->setObjectName(QStringLiteral("invite-share-retry"));
    retry->setOnPressed([this] { this->retry(); });
    _retry = retry;
    column->addWidget(retry, 0, Qt::AlignLeft);
  }
  if (shown.link) {
    std::optional<QString> code;
    if (_inviteCode && !_inviteCode->empty()) code = QString::fromStdString(*_inviteCode);
    _card = new XbShareLinksCard(QString::fromStdString(shown.link->primaryUrl),
                                 QString::fromStdString(shown.link->backupUrl), code);
    // As wide as the invite code card under it.
    _card->fillWidth();
    column->addWidget(_card);
  }
  layout()->addWidget(_body);
  setVisible(true);
}

void ShareLinksSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _recoveryListen = listenNetworkReadRecovery(this, *_recovery, [this] { _recovered(); });
}

void ShareLinksSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden section still hears the recovery: it may be hidden for having nothing to show.
  if (!parentWidget() || !parentWidget()->isVisible()) _recoveryListen = {};
}

void ShareLinksSection::_recovered() {
  if (_loading) {
    _recheckAfterLoad = true;
    return;
  }
  if (isTransientPanelError(_error)) retry();
}

// ---- invite code ----

InviteCodeCard::InviteCodeCard(container::ProviderContainer& container, std::optional<std::string> code, CopyText copy,
                               QWidget* parent)
    : QWidget(parent), _container(&container), _copyText(std::move(copy)) {
  setObjectName(QStringLiteral("invite-code-card"));
  if (code && !code->empty()) _code = QString::fromStdString(*code);
  if (!_copyText) _copyText = copyToClipboard;

  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(new XbIconBadge({.icon = commissionglyphs::ticket(),
                                      .size = 22,
                                      .radius = 0,
                                      .background = kClear,
                                      .iconSize = 20,
                                      .ink = XbInk::primary}));
  heading->addWidget(new XbLabel(QStringLiteral("我的邀请码"), {.size = 15, .weight = 600}));
  if (_code) heading->addWidget(new XbTag(QStringLiteral("已生效"), kXbGreen));
  heading->addStretch(1);
  column->addLayout(heading);

  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  QWidget* shownCode = nullptr;
  if (_code) {
    shownCode = new CodeText(*_code);
  } else {
    shownCode = new XbLabel(QStringLiteral("邀请码暂不可用"), {.size = 15, .ink = XbInk::textSecondary});
  }
  shownCode->setObjectName(QStringLiteral("invite-code-text"));
  line->addWidget(new BoxedRow(shownCode), 1);
  _copyButton = new XbGradientAction(
      {.onPressed = _code ? std::function<void()>([this] { async::detach(this->copy()); }) : std::function<void()>(),
       .label = QStringLiteral("复制"),
       .height = 48,
       .inset = {18, 0, 18, 0},
       .radius = 12,
       .fontSize = 14,
       .icon = screens::glyphs::copy()});
  _copyButton->setObjectName(QStringLiteral("invite-code-copy"));
  line->addWidget(_copyButton);
  column->addWidget(box);

  if (!_code) {
    _retry = makeCommissionTextButton(QString(), true);
    _retry->setObjectName(QStringLiteral("invite-code-retry"));
    _retry->setOnPressed([this] { fetchCode(); });
    column->addWidget(_retry, 0, Qt::AlignLeft);
  }

  auto* tip = new QHBoxLayout;
  tip->setSpacing(6);
  tip->addWidget(new XbIconBadge({.icon = commissionglyphs::bulb(),
                                  .size = 18,
                                  .radius = 0,
                                  .background = kClear,
                                  .foreground = kXbAmber,
                                  .iconSize = 16}),
                 0, Qt::AlignTop);
  _tip = new XbLabel(tipText(), {.size = 12.5, .ink = XbInk::textSecondary});
  tip->addWidget(_tip, 1);
  column->addLayout(tip);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(new XbCard(inner, {}));
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

InviteCodeCard::~InviteCodeCard() { *_alive = false; }

QString InviteCodeCard::tipText() const {
  return _code ? QStringLiteral("该邀请码可以无限次使用") : QStringLiteral("请在取得有效邀请码后再分享。");
}

QString InviteCodeCard::retryText() const {
  if (_container->read(inviteInfoProvider).isLoading()) return QStringLiteral("正在获取邀请码…");
  if (_container->read(commissionSessionProvider)->generationUnconfirmed())
    return QStringLiteral("生成结果未确认，查询邀请码");
  return QStringLiteral("重新获取邀请码");
}

void InviteCodeCard::_refresh() {
  const bool loading = _watcher->watch(inviteInfoProvider).isLoading();
  _watcher->watch(commissionSessionProvider);
  if (!_retry) return;
  _retry->setText(retryText());
  _retry->setEnabled(!loading);
}

void InviteCodeCard::fetchCode() {
  if (_container->read(inviteInfoProvider).isLoading()) return;
  const std::shared_ptr<CommissionSession> session = _container->read(commissionSessionProvider);
  if (commissionWriteHeld(*session)) return;
  // The next load may create a code, unless an earlier creation is still unconfirmed: then it only
  // reads.
  if (session->generationUnconfirmed())
    session->takeGenerationAllowance();
  else
    session->giveBackGenerationAllowance();
  _container->invalidate(inviteInfoProvider);
}

QCoro::Task<void> InviteCodeCard::copy() {
  if (_copying || !_code) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const QString code = *_code;
  _copying = true;
  _copyButton->setProps([&] {
    XbGradientAction::Props props = _copyButton->props();
    props.busyLabel = QStringLiteral("正在复制…");
    return props;
  }());
  bool copied = false;
  try {
    auto copying = _copyText(code);
    copied = co_await std::move(copying);
  } catch (...) {
    copied = false;
  }
  if (!*alive) co_return;
  if (_code == code)
    XbCenterToast::showShort(this, copied ? QStringLiteral("邀请码已复制") : QStringLiteral("复制失败，请重试"));
  _copying = false;
  XbGradientAction::Props props = _copyButton->props();
  props.busyLabel.reset();
  _copyButton->setProps(std::move(props));
}

// ---- records entry ----

RecordsEntry::RecordsEntry(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(&container) {
  setObjectName(QStringLiteral("invite-records-entry"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

RecordsEntry::~RecordsEntry() { *_alive = false; }

std::optional<std::size_t> RecordsEntry::verifiedRecordCount(const List<XbCommissionRecord>& records) {
  if (records.empty()) return std::nullopt;
  std::set<std::int64_t> seen;
  for (const XbCommissionRecord& record : records) {
    if (record.id <= 0 || !std::isfinite(record.amountYuan) || !(record.amountYuan > 0)) return std::nullopt;
    if (!seen.insert(record.id).second) return std::nullopt;
  }
  return records.size();
}

QString RecordsEntry::countText(std::size_t count) {
  return (count >= 50 ? QStringLiteral("至少 %1 条") : QStringLiteral("共 %1 条")).arg(count);
}

void RecordsEntry::_refresh() {
  _watcher->watch(commissionReadOwnerProvider);
  const container::AsyncValue<List<XbCommissionRecord>> value = _watcher->watch(commissionRecordsProvider);
  if (value.isLoading()) {
    if (!_pending) {
      // One signal per read under way, for the recovery to wait on.
      auto pending = std::make_shared<async::Completer<void>>();
      _pending = pending;
      async::detach(
          [](container::ProviderContainer* c, std::shared_ptr<async::Completer<void>> done) -> QCoro::Task<void> {
            try {
              auto reading = c->read(commissionRecordsProvider.future());
              co_await std::move(reading);
              done->complete();
            } catch (...) {
              done->completeError(std::current_exception());
            }
          }(_container, pending));
    }
  } else {
    _pending.reset();
  }
  std::optional<QString> count;
  if (value.isData())
    if (const std::optional<std::size_t> verified = verifiedRecordCount(value.requireValue()))
      count = countText(*verified);
  if (_built && count == _count) return;
  _built = true;
  _count = count;
  if (_row) {
    _row->hide();
    _row->deleteLater();
  }
  QWidget* trailing = nullptr;
  if (count) {
    trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* label = new XbLabel(*count, {.size = 13, .ink = XbInk::textSecondary});
    label->setObjectName(QStringLiteral("invite-records-count"));
    line->addWidget(label);
    line->addWidget(new XbChevron);
  }
  _row = new XbListRow({.icon = commissionglyphs::receipt(),
                        .title = QStringLiteral("查看返佣记录"),
                        .trailing = trailing,
                        .onTap = [this] { _open(); },
                        .showChevron = !count});
  _row->setObjectName(QStringLiteral("invite-records-row"));
  while (QLayoutItem* item = layout()->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  layout()->addWidget(new XbListCard({_row}));
}

void RecordsEntry::_open() { async::detach(pushXbPage(this, new CommissionRecordsPage(*_container), xbBrandColor())); }

void RecordsEntry::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _listenForRecovery();
}

void RecordsEntry::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _listenForRecovery();
}

void RecordsEntry::_listenForRecovery() {
  container::ProviderContainer* c = _container;
  QPointer<RecordsEntry> self(this);
  const CommissionReadOwner owner = c->read(commissionReadOwnerProvider);
  XbAsyncReadRecovery recovery;
  recovery.read = [c] {
    const auto value = c->read(commissionRecordsProvider);
    return XbReadState{value.isLoading(), value.error()};
  };
  recovery.pending = [self] { return self ? self->_pending : nullptr; };
  recovery.retry = [c] { c->invalidate(commissionRecordsProvider); };
  recovery.current = [self, c, owner] {
    if (!self) return false;
    const CommissionReadOwner now = c->read(commissionReadOwnerProvider);
    return now == owner && !commissionWriteHeld(*now.session);
  };
  _recoveryListen = listenAsyncReadRecovery(this, *_recovery, std::move(recovery));
}

}  // namespace detail

}  // namespace korvel::xboard
