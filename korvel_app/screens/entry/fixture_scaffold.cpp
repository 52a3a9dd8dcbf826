// The page scaffold's entry pages: a rules page with a search, a sort toggle, two actions and a
// menu, so that the bar shows its tonal group and the "More" menu; the same page with its
// search halfway through opening and open, and in sort mode.

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// Halfway through the opening's 0.29 seconds.
constexpr double kHalfOpen = 0.145;

brisel::IconButtonData scaffoldEntryAction(const brisel::GlyphPtr& glyph, const QString& tooltip) {
  return brisel::IconButtonData{.glyph = glyph, .onPressed = std::make_shared<const std::function<void()>>([] {}), .tooltip = tooltip};
}

}  // namespace

bool isScaffoldPage(EntryPage page) {
  return page == EntryPage::scaffold || page == EntryPage::scaffoldSearchHalf || page == EntryPage::scaffoldSearch ||
         page == EntryPage::scaffoldSort;
}

QWidget* makeScaffoldPage() {
  const auto& texts = l10n::currentAppLocalizations();
  const std::vector<std::pair<QString, QString>> rules{
      {QStringLiteral("DOMAIN-SUFFIX,example.com"), texts.proxies()},
      {QStringLiteral("DOMAIN-KEYWORD,video"), QStringLiteral("📺 Streaming")},
      {QStringLiteral("IP-CIDR,192.168.0.0/16"), texts.direct()},
      {QStringLiteral("GEOIP,CN"), texts.direct()},
      {QStringLiteral("MATCH"), QStringLiteral("🚀 Proxy")},
  };
  std::vector<QWidget*> rows;
  for (const auto& [rule, target] : rules) rows.push_back(new ListItem(rule, {.subtitle = target, .onTap = [] {}}));
  ScaffoldOptions options{
      .title = texts.addedRules(),
      .actions = {scaffoldEntryAction(glyphs::plusCircle(), texts.addRule()), scaffoldEntryAction(glyphs::refresh(), texts.update())},
      .menuItems = {{.label = texts.editGlobalRules(), .onTap = [] {}}},
      .searchState = std::make_shared<const AppBarSearchState>(AppBarSearchState{.onSearch = [](const QString&) {}}),
      .sortable = true,
  };
  return new Scaffold(makeSettingsSectionBody({buildListSection(std::move(rows), {})}), std::move(options));
}

void openScaffoldOverlay(EntryPage page, brisel::BriselApp& root) {
  auto* scaffold = brisel::childOfType<Scaffold>(&root);
  if (!scaffold) return;
  switch (page) {
    case EntryPage::scaffoldSearchHalf: {
      // The motion runs for real, then stands at its half.
      brisel::FrameClock& clock = brisel::FrameClock::instance();
      const bool reduced = clock.reducedMotion();
      clock.setReducedMotion(false);
      scaffold->openSearch();
      clock.setReducedMotion(reduced);
      scaffold->holdSearchMotionAt(kHalfOpen);
      break;
    }
    case EntryPage::scaffoldSearch: scaffold->openSearch(); break;
    case EntryPage::scaffoldSort: scaffold->toggleSorting(); break;
    default: break;
  }
}

}  // namespace korvel::screens::entry
