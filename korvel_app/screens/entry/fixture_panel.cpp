// The panel's invitation cards over made-up figures, in the brand colour the build ships with.

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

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
  right->addStretch(1);

  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  return page;
}

}  // namespace korvel::screens::entry
