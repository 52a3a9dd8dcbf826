#include "brisel_ui/gallery/gallery.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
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
#include "brisel_ui/gallery/loupe_page.h"
#include "brisel_ui/gallery/selection_page.h"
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
constexpr int kTitleWidth = 90;
// Room left below a page's lowest widget when it scrolls.
constexpr int kPageBottomMargin = 24;

// How a page's picture is taken: at once, after its entrance settles under reduced motion,
// or part-way through its motion on a stepped clock.
enum class PictureKind { atOnce, settled, moving };

struct PageEntry {
  Page page;
  const char* family;  // the kit family it shows, a folder of brisel_ui
  const char* id;      // the name `--page` takes
  const char* title;   // the chip's
  QWidget* (*make)(QWidget* parent, const ThemeDataPtr& light, const ThemeDataPtr& dark);
  PictureKind picture;
};

template <class P>
QWidget* plain(QWidget* parent, const ThemeDataPtr&, const ThemeDataPtr&) {
  return new P(parent);
}
template <class P>
QWidget* themed(QWidget* parent, const ThemeDataPtr& light, const ThemeDataPtr& dark) {
  return new P(light, dark, parent);
}

// Every page, in the order of `Page`, family by family: the one list a new page joins.
const std::vector<PageEntry>& pageEntries() {
  using enum PictureKind;
  static const std::vector<PageEntry> kEntries = {
      {Page::focus, "core", "focus", "Focus", plain<FocusPage>, atOnce},
      {Page::colors, "colour", "colors", "Colours", themed<ColorsPage>, atOnce},
      {Page::crossFade, "theme", "fade", "Fade", themed<CrossFadePage>, atOnce},
      {Page::springs, "motion", "springs", "Springs", plain<SpringsPage>, atOnce},
      {Page::entries, "motion", "entries", "Entries", plain<EntriesPage>, settled},
      {Page::buttons, "controls", "buttons", "Buttons", plain<ButtonsPage>, atOnce},
      {Page::surfaces, "controls", "surfaces", "Surfaces", plain<SurfacesPage>, atOnce},
      {Page::toggles, "controls", "toggles", "Toggles", plain<TogglesPage>, settled},
      {Page::cards, "controls", "cards", "Cards", plain<CardsPage>, settled},
      {Page::loading, "status", "loading", "Loading", plain<LoadingPage>, moving},
      {Page::empty, "status", "empty", "Empty", plain<EmptyPage>, moving},
      {Page::chart, "status", "chart", "Chart", plain<ChartPage>, atOnce},
      {Page::dashboard, "status", "dashboard", "Dashboard", plain<DashboardPage>, atOnce},
      {Page::fields, "text", "fields", "Fields", plain<FieldsPage>, settled},
      {Page::loupe, "text", "loupe", "Loupe", plain<LoupePage>, settled},
      {Page::selection, "text", "selection", "Selection", plain<SelectionPage>, settled},
      {Page::lists, "lists", "lists", "Lists", plain<ListsPage>, atOnce},
      {Page::rows, "lists", "rows", "Rows", plain<RowsPage>, settled},
      {Page::navigation, "navigation", "navigation", "Navigation", plain<NavigationPage>, settled},
      {Page::dock, "navigation", "dock", "Dock", plain<DockPage>, settled},
      {Page::navigator, "routes", "navigator", "Navigator", plain<NavigatorPage>, atOnce},
      {Page::overlays, "overlays", "overlays", "Overlays", plain<OverlaysPage>, settled},
      {Page::alerts, "overlays", "alerts", "Alerts", plain<AlertsPage>, settled},
      {Page::banners, "overlays", "banners", "Banners", plain<BannersPage>, settled},
      {Page::sheets, "overlays", "sheets", "Sheets", plain<SheetsPage>, settled},
      {Page::glass, "glass", "glass", "Glass", plain<GlassPage>, atOnce},
      {Page::goo, "glass", "goo", "Goo", plain<GooPage>, atOnce},
      {Page::glyphs, "icons", "glyphs", "Glyphs", plain<GlyphsPage>, atOnce},
  };
  return kEntries;
}

const PageEntry& entryOf(Page page) {
  const PageEntry& entry = pageEntries()[std::size_t(page)];
  Q_ASSERT(entry.page == page);
  return entry;
}

QString pageName(std::size_t index) { return QString::fromUtf8(pageEntries()[index].title); }

// The one row of page chips: a wheel turned either way scrolls it sideways, so chips past the
// right edge are reached with a mouse that has only a vertical wheel.
class ChipStrip final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    const int along = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - along * bar->singleStep() / 40);
    event->accept();
  }
};

// A scroll area that lets what is behind it show through and keeps its bars hidden, as the
// kit's own scrolling views do; the wheel and the keyboard scroll it.
template <class Area = QScrollArea>
Area* makeBareScrollArea(QWidget* parent, QWidget* content) {
  auto* area = new Area(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  content->setAutoFillBackground(false);
  return area;
}

// The bar of pages over the current page: the page chips in one row that scrolls sideways,
// then the page in a scroll area of its own, so a page taller than the window keeps its
// bottom rows within reach. Pages lie one over another; only the current one is shown, so
// the others' animations stay muted.
class GalleryHome final : public QWidget {
 public:
  GalleryHome(ThemeDataPtr light, ThemeDataPtr dark, std::function<void(bool)> setDark, bool isDark)
      : _setDark(std::move(setDark)), _dark(isDark), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _pageHost = new QWidget;
    _pageScroll = makeBareScrollArea(this, _pageHost);
    for (const PageEntry& entry : pageEntries()) _pages.push_back(entry.make(_pageHost, light, dark));
    _strip = new QWidget;
    _bar = makeBareScrollArea<ChipStrip>(this, _strip);
    for (std::size_t i = 0; i < _pages.size(); ++i) {
      auto* chip = new Chip(pageName(i), _strip);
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
    _pageScroll->verticalScrollBar()->setValue(0);
    // Once the bar has its size (the next turn when it is not shown yet), the current page's
    // chip is scrolled into view.
    QMetaObject::invokeMethod(
        this, [this] { _bar->ensureWidgetVisible(_tabs[_current], kBarChipGap, 0); }, Qt::QueuedConnection);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutChildren(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, kBarHeight - 1, width(), 1), _divider.toQColor());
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
    const auto chipWidth = [&](const QString& text) {
      return int(std::ceil(metrics.horizontalAdvance(text))) + 2 * kBarChipPadding;
    };
    const int darkWidth = chipWidth(QStringLiteral("Dark"));
    const int left = kBarMargin + kTitleWidth;
    const int right = width() - kBarMargin - darkWidth - kBarChipGap;
    int x = 0;
    for (std::size_t i = 0; i < _tabs.size(); ++i) {
      const int w = chipWidth(pageName(i));
      _tabs[i]->setGeometry(x, kChipTop, w, kBarChipHeight);
      x += w + kBarChipGap;
    }
    _strip->resize(std::max(0, x - kBarChipGap), kBarHeight - 1);
    _bar->setGeometry(left, 0, std::max(0, right - left), kBarHeight - 1);
    _title->setGeometry(kBarMargin, 0, kTitleWidth, kBarHeight);
    _darkChip->setGeometry(width() - kBarMargin - darkWidth, kChipTop, darkWidth, kBarChipHeight);
    _pageScroll->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
    if (_current < _pages.size()) fitPage(_pages[_current]);
  }

  // The page gets the viewport's width and, when its widgets reach further down, the height
  // they need.
  void fitPage(QWidget* page) {
    const QSize viewport = _pageScroll->viewport()->size();
    page->setGeometry(0, 0, viewport.width(), viewport.height());
    if (page->testAttribute(Qt::WA_PendingResizeEvent)) {
      // Not yet shown: lay it out now so its widgets tell how far down they go.
      QResizeEvent resize(page->size(), QSize());
      QCoreApplication::sendEvent(page, &resize);
    }
    const int content = page->childrenRect().bottom() + 1;
    const int needed = content > viewport.height() ? content + kPageBottomMargin : viewport.height();
    page->resize(viewport.width(), needed);
    _pageHost->resize(viewport.width(), needed);
  }

  std::function<void(bool)> _setDark;
  bool _dark;
  std::size_t _current = 0;
  ThemeDataPtr _theme;
  Color _divider;
  ScopeWatcher* _watcher;
  std::vector<QWidget*> _pages;
  std::vector<Chip*> _tabs;
  QWidget* _strip = nullptr;
  QScrollArea* _bar = nullptr;
  QWidget* _pageHost = nullptr;
  QScrollArea* _pageScroll = nullptr;
  Chip* _darkChip = nullptr;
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

QString pageFamily(Page page) { return QString::fromLatin1(entryOf(page).family); }

QStringList pageIds() {
  QStringList ids;
  for (const PageEntry& entry : pageEntries()) ids.push_back(QString::fromLatin1(entry.id));
  return ids;
}

QImage renderGalleryPage(Page page, bool dark, QSize size) {
  // Glass finished in the same turn: the picture shows panes with their backdrops.
  const bool inBackground = LiquidGlassHost::setCapturesInBackground(false);
  const PictureKind picture = entryOf(page).picture;
  QImage image;
  if (picture != PictureKind::moving) {
    auto app = makeGallery({.fontFamily = kScreenshotFontFamily, .page = page, .dark = dark});
    if (picture == PictureKind::settled) {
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
