// The theme colour section over a fresh configuration and over one with a colour of the user's
// own chosen (the reset button shows); the custom colour sheet opened from it; and the palette in
// its spectrum and slider modes.

#include <QApplication>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/palette.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/look/theme_color.h"

namespace korvel::screens::entry {

namespace {

constexpr std::int64_t kEntryCustomColor = 0xFF2F9E8F;

// A palette over a colour of its own, which it keeps alive.
class EntryPalette final : public QWidget {
 public:
  explicit EntryPalette(detail::PaletteMode mode)
      : _colour(std::make_unique<brisel::ValueNotifier<brisel::Color>>(brisel::Color(0xFFE0752F))),
        _palette(new Palette(*_colour, this)) {
    _palette->setGeometry(0, 0, 360, 400);
    _palette->setMode(mode);
    _palette->settle();
  }
  QSize sizeHint() const override { return {360, _palette->heightForWidth(360)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _palette->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _palette->setGeometry(rect()); }

 private:
  std::unique_ptr<brisel::ValueNotifier<brisel::Color>> _colour;
  Palette* _palette;
};

ListColumn* themeColorColumn(QWidget* child) {
  auto* column = new ListColumn;
  column->addChild(child);
  return column;
}

// The section keeps its own side insets, as on the theme page; a bare palette gets the sheet's.
QWidget* themeColorPage(QWidget* child, double side) {
  auto* list = new ScrolledListColumn(themeColorColumn(child), [side](brisel::ScopeWatcher& watcher) {
    return QMarginsF(side, topInsetInsidePaddingOf(watcher) + 16, side, 16);
  });
  return new BaseScaffold(l10n::currentAppLocalizations().theme(), list);
}

}  // namespace

bool isThemeColorPage(EntryPage page) {
  return page == EntryPage::themeColor || page == EntryPage::themeColorCustom || page == EntryPage::colorSheet ||
         page == EntryPage::paletteSpectrum || page == EntryPage::paletteSliders;
}

void seedThemeColor(ScreensFixture& fixture, EntryPage page) {
  if (!isThemeColorPage(page)) return;
  models::ThemeProps props = models::defaultThemeProps();
  if (page == EntryPage::themeColorCustom) {
    std::vector<std::int64_t> list = props.primaryColors.toVector();
    list.push_back(kEntryCustomColor);
    props.primaryColors = list;
    props.primaryColor = kEntryCustomColor;
  }
  fixture.container().read(providers::themeSettingProvider.notifier())->setState(props);
}

QWidget* makeThemeColorPage(container::ProviderContainer& container, EntryPage page) {
  switch (page) {
    case EntryPage::paletteSpectrum: return themeColorPage(new EntryPalette(detail::PaletteMode::spectrum), 16);
    case EntryPage::paletteSliders: return themeColorPage(new EntryPalette(detail::PaletteMode::sliders), 16);
    default: return themeColorPage(new detail::PrimaryColorItem(container), 0);
  }
}

void openThemeColorOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::colorSheet) return;
  auto* item = brisel::childOfType<detail::PrimaryColorItem>(&root);
  if (!item) return;
  item->handleAdd();
  QApplication::processEvents();
}

}  // namespace korvel::screens::entry
