#include "brisel_ui/gallery/gallery.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <vector>

#include "brisel_ui/gallery/banners_page.h"
#include "brisel_ui/gallery/colors_page.h"
#include "brisel_ui/gallery/controls_pages.h"
#include "brisel_ui/gallery/controls_page.h"
#include "brisel_ui/gallery/dashboard_page.h"
#include "brisel_ui/gallery/effects_pages.h"
#include "brisel_ui/gallery/entries_page.h"
#include "brisel_ui/gallery/fields_page.h"
#include "brisel_ui/gallery/focus_page.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/gallery/glass_page.h"
#include "brisel_ui/gallery/lists_page.h"
#include "brisel_ui/gallery/loading_page.h"
#include "brisel_ui/gallery/rows_page.h"
#include "brisel_ui/gallery/overlays_page.h"
#include "brisel_ui/gallery/navigator_page.h"
#include "brisel_ui/gallery/navigation_page.h"
#include "brisel_ui/gallery/sheets_page.h"
#include "brisel_ui/gallery/springs_page.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kBarHeight = 56;
constexpr int kBarMargin = 24;
constexpr int kBarChipHeight = 32;
constexpr int kBarChipGap = 8;
constexpr int kBarChipPadding = 12;
constexpr int kChipTop = (kBarHeight - kBarChipHeight) / 2;

struct PageEntry {
  Page page;
  const char* id;     // the name `--page` takes
  const char* title;  // the chip's
  QWidget* (*make)(QWidget* parent, const ThemeDataPtr& light, const ThemeDataPtr& dark);
};

template <class P>
QWidget* plain(QWidget* parent, const ThemeDataPtr&, const ThemeDataPtr&) {
  return new P(parent);
}
template <class P>
QWidget* themed(QWidget* parent, const ThemeDataPtr& light, const ThemeDataPtr& dark) {
  return new P(light, dark, parent);
}

// Every page, in the order of `Page`: the one list a new page joins.
const std::vector<PageEntry>& pageEntries() {
  static const std::vector<PageEntry> kEntries = {
      {Page::springs, "springs", "Springs", plain<SpringsPage>},
      {Page::focus, "focus", "Focus", plain<FocusPage>},
      {Page::colors, "colors", "Colours", themed<ColorsPage>},
      {Page::dashboard, "dashboard", "Dashboard", plain<DashboardPage>},
      {Page::banners, "banners", "Banners", plain<BannersPage>},
      {Page::goo, "goo", "Goo", plain<GooPage>},
      {Page::glyphs, "glyphs", "Glyphs", plain<GlyphsPage>},
      {Page::chart, "chart", "Chart", plain<ChartPage>},
      {Page::crossFade, "fade", "Fade", themed<CrossFadePage>},
      {Page::glass, "glass", "Glass", plain<GlassPage>},
      {Page::loading, "loading", "Loading", plain<LoadingPage>},
      {Page::empty, "empty", "Empty", plain<EmptyPage>},
      {Page::entries, "entries", "Entries", plain<EntriesPage>},
      {Page::buttons, "buttons", "Buttons", plain<ButtonsPage>},
      {Page::surfaces, "surfaces", "Surfaces", plain<SurfacesPage>},
      {Page::lists, "lists", "Lists", plain<ListsPage>},
      {Page::navigator, "navigator", "Navigator", plain<NavigatorPage>},
      {Page::toggles, "toggles", "Toggles", plain<TogglesPage>},
      {Page::cards, "cards", "Cards", plain<CardsPage>},
      {Page::alerts, "alerts", "Alerts", plain<AlertsPage>},
      {Page::fields, "fields", "Fields", plain<FieldsPage>},
      {Page::navigation, "navigation", "Navigation", plain<NavigationPage>},
      {Page::dock, "dock", "Dock", plain<DockPage>},
      {Page::rows, "rows", "Rows", plain<RowsPage>},
      {Page::overlays, "overlays", "Overlays", plain<OverlaysPage>},
      {Page::sheets, "sheets", "Sheets", plain<SheetsPage>},
  };
  return kEntries;
}

QString pageName(std::size_t index) { return QString::fromUtf8(pageEntries()[index].title); }

// The bar of pages over the current page. Pages lie one over another; only the current one
// is shown, so the others' animations stay muted.
class GalleryHome final : public QWidget {
 public:
  GalleryHome(ThemeDataPtr light, ThemeDataPtr dark, std::function<void(bool)> setDark, bool isDark)
      : _setDark(std::move(setDark)), _dark(isDark), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    for (const PageEntry& entry : pageEntries()) _pages.push_back(entry.make(this, light, dark));
    for (std::size_t i = 0; i < _pages.size(); ++i) {
      auto* chip = new Chip(pageName(i), this);
      chip->setOnPressed([this, i] { showPage(i); });
      _tabs.push_back(chip);
    }
    _darkChip = new Chip(QStringLiteral("Dark"), this);
    _darkChip->setSelected(_dark);
    _darkChip->setOnPressed([this] {
      _dark = !_dark;
      _darkChip->setSelected(_dark);
      _setDark(_dark);
    });
    _title =
        new Label(QStringLiteral("Brisel"), AppTextStyle::title3, &onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
    _watcher->refreshNow();
    showPage(0);
  }

  void showPage(std::size_t index) {
    _current = index;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
      _tabs[i]->setSelected(i == index);
      _pages[i]->setVisible(i == index);
    }
    layoutChildren();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutChildren(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, _barHeight - 1, width(), 1), _divider.toQColor());
  }

 private:
  void refresh() {
    _theme = Theme::dataOf(*_watcher);
    _divider = _theme->colorScheme().outlineVariant;
    layoutChildren();
    update();
  }

  void layoutChildren() {
    if (!_title || !_theme) return;
    const QFontMetricsF metrics(resolveAppTextStyle(AppTextStyle::subheadline, *_theme).toFont());
    const int darkWidth = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Dark")))) + 2 * kBarChipPadding;
    // The page chips wrap onto more rows when they do not fit beside the dark switch; the bar
    // grows with them.
    const int left = kBarMargin + 90;
    const int right = width() - kBarMargin - darkWidth - kBarChipGap;
    const int rowStep = kBarChipHeight + kBarChipGap;
    int x = left;
    int row = 0;
    for (std::size_t i = 0; i < _tabs.size(); ++i) {
      const int w = int(std::ceil(metrics.horizontalAdvance(pageName(i)))) + 2 * kBarChipPadding;
      if (x > left && x + w > right) {
        x = left;
        ++row;
      }
      _tabs[i]->setGeometry(x, kChipTop + row * rowStep, w, kBarChipHeight);
      x += w + kBarChipGap;
    }
    _barHeight = kBarHeight + row * rowStep;
    _title->setGeometry(kBarMargin, 0, 90, kBarHeight);
    _darkChip->setGeometry(width() - kBarMargin - darkWidth, kChipTop, darkWidth, kBarChipHeight);
    if (_current < _pages.size()) _pages[_current]->setGeometry(0, _barHeight, width(), height() - _barHeight);
  }

  std::function<void(bool)> _setDark;
  bool _dark;
  std::size_t _current = 0;
  ThemeDataPtr _theme;
  Color _divider;
  ScopeWatcher* _watcher;
  std::vector<QWidget*> _pages;
  std::vector<Chip*> _tabs;
  Chip* _darkChip = nullptr;
  int _barHeight = kBarHeight;
  Label* _title = nullptr;
};

// Shows the window off-screen and runs frames until they settle, so that what enters on
// showing is drawn where it comes to rest. The caller holds reduced motion on until the picture
// is taken: a change that lands only in the last round of events must not start a fade.
void settleAnimations(QWidget& window, QSize size) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(size);
  window.show();
  settleFrames(2000);
}

}  // namespace

std::unique_ptr<BriselApp> makeGallery(const GalleryOptions& options) {
  const auto themeOf = [&](Brightness brightness) {
    return ThemeData::create({.brightness = brightness, .fontFamily = options.fontFamily});
  };
  // One object per brightness for the gallery's life: readers refresh only on a real switch.
  const ThemeDataPtr light = themeOf(Brightness::light);
  const ThemeDataPtr dark = themeOf(Brightness::dark);
  auto app = std::make_unique<BriselApp>(options.dark ? dark : light, nullptr);
  BriselApp* root = app.get();
  auto* home = new GalleryHome(
      light, dark, [root, light, dark](bool isDark) { root->setTheme(isDark ? dark : light); }, options.dark);
  home->showPage(std::size_t(options.page));
  root->setHome(home);
  root->setWindowTitle(QStringLiteral("Brisel gallery"));
  return app;
}

std::optional<Page> pageNamed(const QString& id) {
  for (const PageEntry& entry : pageEntries())
    if (id == QLatin1String(entry.id)) return entry.page;
  return std::nullopt;
}

QStringList pageIds() {
  QStringList ids;
  for (const PageEntry& entry : pageEntries()) ids.push_back(QString::fromLatin1(entry.id));
  return ids;
}

QImage renderGalleryPage(Page page, bool dark, QSize size) {
  // Glass finished in the same turn: the picture shows panes with their backdrops.
  const bool inBackground = LiquidGlassHost::setCapturesInBackground(false);
  const bool moves = page == Page::loading || page == Page::empty;
  QImage image;
  if (!moves) {
    auto app = makeGallery({.fontFamily = kScreenshotFontFamily, .page = page, .dark = dark});
    if (page == Page::banners || page >= Page::toggles) {
      FrameClock& clock = FrameClock::instance();
      const bool reduced = clock.reducedMotion();
      clock.setReducedMotion(true);
      settleAnimations(*app, size);
      image = screenshot::renderWidget(*app, size);
      clock.setReducedMotion(reduced);
    } else {
      image = screenshot::renderWidget(*app, size);
    }
  } else {
    // 1000.1 s after the clock's epoch: every repeating indicator shows a phase part-way round.
    SteppedClock clock(SteppedClock::TimePoint(std::chrono::microseconds(1'000'100'000)));
    EmptyIllustration::seedRandom(7);
    FrameClock frames(clock);
    FrameClock* previous = FrameClock::setInstance(&frames);
    {
      auto app = makeGallery({.fontFamily = kScreenshotFontFamily, .page = page, .dark = dark});
      screenshot::renderWidget(*app, size);
      for (int ms = 0; ms < kPictureAfterMs; ms += 8) {
        clock.advance(std::chrono::milliseconds(8));
        QCoreApplication::sendPostedEvents();
      }
      image = screenshot::renderWidget(*app, size);
    }
    FrameClock::setInstance(previous);
  }
  LiquidGlassHost::setCapturesInBackground(inBackground);
  return image;
}

}  // namespace brisel::gallery
