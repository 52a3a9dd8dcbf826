// The shared components' entry page: a settings page of sections built like every settings
// list, holding each kind of row.

#include <QDateTime>
#include <QEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

QWidget* settingsGlyph(const brisel::GlyphPtr& glyph) { return new brisel::GlyphIcon({.glyph = glyph, .size = 24}); }

// A page that the open row pushes: its bar and nothing else.
QWidget* settingsChildPage(const QString& title) { return new BaseScaffold(title, new QWidget); }

}  // namespace

// The sections under the page's bar, padded as settings lists are; scrolled when taller than
// the page.
QWidget* makeSettingsSectionBody(std::vector<QWidget*> sections) {
  auto* column = new ListColumn;
  for (QWidget* section : sections) column->addChild(section);
  return new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sheet = sheetPaddingOf(watcher);
    return QMarginsF(sheet.left(), topInsetInsidePaddingOf(watcher), sheet.right(), sheet.bottom());
  });
}

QWidget* makeSettingsSectionPage() {
  const auto& texts = l10n::currentAppLocalizations();
  const std::vector<QString> modes{texts.rule(), texts.global(), texts.direct()};

  std::vector<QWidget*> general{
      new ListItem(texts.autoRun(), {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::dashboard)),
                                     .subtitle = texts.autoRunDesc(),
                                     .trailing = new InfoMessageButton(texts.autoRunDesc()),
                                     .onTap = [] {}}),
      ListItem::open(texts.hotkeyManagement(),
                     [title = texts.hotkeyManagement()](ItemPageClose) { return settingsChildPage(title); },
                     {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::tools))}),
      ListItem::toggle(texts.allowLan(), true, [](bool) {},
                       {.leading = settingsGlyph(glyphs::pageGlyph(models::PageLabel::proxies))}),
  };
  std::vector<QWidget*> network{
      ListItem::input(texts.mixedPort(), QStringLiteral("7890"), texts.mixedPort(), QStringLiteral("7890"),
                      [](std::optional<QString>) {}, {.maxLength = 5}),
      ListItem::options<QString>(texts.outboundMode(), modes, modes.front(), [](const QString& mode) { return mode; },
                                 [](const QString&) {}),
      ListItem::toggle(texts.tcpConcurrent(), false),
      new ListItem(texts.unifiedDelay(), {.trailing = new EntryButton([] {}, true)}),
  };
  std::vector<QWidget*> language{
      ListItem::options<QString>(texts.language(), {QStringLiteral("English"), QStringLiteral("简体中文")},
                                 QStringLiteral("English"), [](const QString& name) { return name; },
                                 [](const QString&) {}),
  };

  return new BaseScaffold(texts.settings(), makeSettingsSectionBody({
                                                 buildListSection(std::move(general), {.title = texts.general()}),
                                                 buildListSection(std::move(network), {.footer = texts.ipv6Desc()}),
                                                 buildListSection(std::move(language), {.title = texts.language(), .footer = texts.autoRunDesc()}),
                                             }));
}

QWidget* makeSubscriptionViewsPage() {
  const auto& texts = l10n::currentAppLocalizations();
  constexpr std::int64_t gib = 1024LL * 1024 * 1024;
  const models::SubscriptionInfo info{.upload = 3 * gib, .download = 39 * gib + gib / 3, .total = 200 * gib,
                                      .expire = QDateTime(QDate(2099, 12, 31), QTime(12, 0)).toSecsSinceEpoch()};
  const LastUpdateTimeText::Options rowValue{.style = brisel::AppTextStyle::subheadline};
  std::vector<QWidget*> usage{new ListItem(new SubscriptionInfoView(info))};
  // One subscription, so one expiry date wherever the page names it.
  std::vector<QWidget*> profile{
      new ListItem(texts.lastUpdated(),
                   {.trailing = new LastUpdateTimeText(QDateTime::currentDateTime().addSecs(-3 * 3600), rowValue)}),
      new ListItem(texts.expireTime(), {.trailing = new ExpireChip(QDateTime::fromSecsSinceEpoch(info.expire))}),
  };
  return new BaseScaffold(texts.subscriptionInfo(),
                          makeSettingsSectionBody({
                              buildListSection(std::move(usage), {.title = texts.subscriptionInfo()}),
                              buildListSection(std::move(profile), {.title = texts.profile()}),
                              new SubscriptionInfoDetailView(info),
                          }));
}

}  // namespace korvel::screens::entry
