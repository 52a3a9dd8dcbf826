#include "brisel_ui/gallery/gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <vector>

#include "brisel_ui/gallery/banners_page.h"
#include "brisel_ui/gallery/colors_page.h"
#include "brisel_ui/gallery/controls_pages.h"
#include "brisel_ui/gallery/dashboard_page.h"
#include "brisel_ui/gallery/focus_page.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/gallery/springs_page.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/widgets/app.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kBarHeight = 56;
constexpr int kMargin = 24;
constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kChipPadding = 16;

// In the order of `Page`.
QString pageName(std::size_t index) {
  static const QString kNames[] = {QStringLiteral("Springs"), QStringLiteral("Focus"), QStringLiteral("Colours"),
                                   QStringLiteral("Dashboard"), QStringLiteral("Banners"),
                                   QStringLiteral("Toggles"),   QStringLiteral("Cards"),     QStringLiteral("Alerts")};
  return kNames[index];
}

// The bar of pages over the current page. Pages lie one over another; only the current one
// is shown, so the others' animations stay muted.
class GalleryHome final : public QWidget {
 public:
  GalleryHome(ThemeDataPtr light, ThemeDataPtr dark, std::function<void(bool)> setDark, bool isDark)
      : _setDark(std::move(setDark)), _dark(isDark), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _pages = {new SpringsPage(this), new FocusPage(this), new ColorsPage(std::move(light), std::move(dark), this),
              new DashboardPage(this), new BannersPage(this), new TogglesPage(this), new CardsPage(this),
              new AlertsPage(this)};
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
    _title = new Label(QStringLiteral("Brisel"), AppTextStyle::title3, [](const ColorScheme& s) { return s.onSurface; },
                       this, Qt::AlignLeft | Qt::AlignVCenter);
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
    const int chipTop = (kBarHeight - kChipHeight) / 2;
    _title->setGeometry(kMargin, 0, 90, kBarHeight);
    const QFontMetricsF metrics(resolveAppTextStyle(AppTextStyle::subheadline, *_theme).toFont());
    int x = kMargin + 90;
    // Narrower chips when the pages would not fit beside the title and the dark switch.
    int textWidth = 0;
    for (std::size_t i = 0; i < _tabs.size(); ++i) textWidth += int(std::ceil(metrics.horizontalAdvance(pageName(i))));
    const int darkRoom = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Dark")))) + 2 * kChipPadding + kChipGap;
    const int room = width() - x - kMargin - darkRoom - int(_tabs.size()) * kChipGap;
    const int n = std::max<int>(1, int(_tabs.size()));
    const int padding = std::clamp((room - textWidth) / (2 * n), 4, kChipPadding);
    for (std::size_t i = 0; i < _tabs.size(); ++i) {
      const int w = int(std::ceil(metrics.horizontalAdvance(pageName(i)))) + 2 * padding;
      _tabs[i]->setGeometry(x, chipTop, w, kChipHeight);
      x += w + kChipGap;
    }
    const int darkWidth = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Dark")))) + 2 * kChipPadding;
    _darkChip->setGeometry(width() - kMargin - darkWidth, chipTop, darkWidth, kChipHeight);
    if (_current < _pages.size()) _pages[_current]->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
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
  Label* _title = nullptr;
};

// Shows the window off-screen and runs frames under reduced motion until none is asked for,
// so that what enters on showing is drawn where it comes to rest.
void settleAnimations(QWidget& window, QSize size) {
  FrameClock& clock = FrameClock::instance();
  const bool reduced = clock.reducedMotion();
  clock.setReducedMotion(true);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(size);
  window.show();
  QElapsedTimer limit;
  limit.start();
  do QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  while (clock.isFrameScheduled() && limit.elapsed() < 2000);
  clock.setReducedMotion(reduced);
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

QImage renderGalleryPage(Page page, bool dark, QSize size) {
  auto app = makeGallery({.fontFamily = kScreenshotFontFamily, .page = page, .dark = dark});
  if (page == Page::banners || page >= Page::toggles) settleAnimations(*app, size);
  return screenshot::renderWidget(*app, size);
}

}  // namespace brisel::gallery
