// Two checks over every gallery page, light and dark: no text is cut without an ellipsis, and
// text in every state of every component reads against what is drawn behind it.

#include <gtest/gtest.h>

#include <QApplication>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/gallery/controls_pages.h"
#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

struct PageCase {
  gallery::Page page;
  bool dark;
};

std::string pageCaseName(const PageCase& c) {
  const QString id = gallery::pageIds()[int(c.page)];
  return id.toStdString() + (c.dark ? "_dark" : "_light");
}

void PrintTo(const PageCase& c, std::ostream* os) { *os << pageCaseName(c); }

std::vector<PageCase> allPages() {
  std::vector<PageCase> cases;
  for (const QString& id : gallery::pageIds())
    for (bool dark : {false, true}) cases.push_back({*gallery::pageNamed(id), dark});
  return cases;
}

// A window to check: what it drew as text, and its picture.
struct Drawn {
  std::vector<test::DrawnText> texts;
  QImage picture;
};

Drawn drawWindow(QWidget& window) {
  Drawn drawn;
  drawn.picture = screenshot::renderWidget(window, window.size());
  drawn.texts = test::recordDrawnText(window);
  return drawn;
}

std::vector<const gallery::StateTable*> tablesIn(const QWidget& root) {
  std::vector<const gallery::StateTable*> tables;
  for (const QWidget* w : root.findChildren<QWidget*>())
    if (const auto* t = dynamic_cast<const gallery::StateTable*>(w); t && t->isVisible()) tables.push_back(t);
  return tables;
}

// The gallery on one page, shown off-screen with its entrances settled and its state tables
// posed (hover and press are sent to the live controls as pointer events).
class GalleryText : public ::testing::TestWithParam<PageCase> {
 protected:
  void SetUp() override {
    FrameClock& clock = FrameClock::instance();
    _reduced = clock.reducedMotion();
    clock.setReducedMotion(true);
    // Glass finished in the same turn: text on a pane is seen over its backdrop.
    _inBackground = LiquidGlassHost::setCapturesInBackground(false);
    _app = gallery::makeGallery(
        {.fontFamily = gallery::kScreenshotFontFamily, .page = GetParam().page, .dark = GetParam().dark});
    test::showOffscreen(*_app, gallery::kGallerySize);
    gallery::settleFrames(2000);
  }
  void TearDown() override {
    _app.reset();
    LiquidGlassHost::setCapturesInBackground(_inBackground);
    FrameClock::instance().setReducedMotion(_reduced);
  }

  // The gallery window, then each state table row's control focused by keyboard in its own window.
  template <class Check>
  void forEachWindow(Check check) {
    check(*_app, drawWindow(*_app), QString());
    for (const gallery::StateTable* table : tablesIn(*_app))
      for (int row = 0; row < table->rowCount(); ++row) {
        const std::unique_ptr<QWidget> window = table->focusedWindow(row);
        check(*window, drawWindow(*window), table->rowName(row));
      }
  }

  std::unique_ptr<BriselApp> _app;
  bool _reduced = false;
  bool _inBackground = true;
};

// Where a run of text sits, for the failure message: its state, its widget and its text.
QString whereIs(const test::DrawnText& text, const QWidget& window, const QString& focusedRow) {
  QString state = QStringLiteral("rest");
  if (!focusedRow.isEmpty()) state = QStringLiteral("focused (row \"%1\")").arg(focusedRow);
  for (const gallery::StateTable* table : tablesIn(window))
    if (const QString s = table->stateOf(text.widget); !s.isEmpty()) state = s;
  return QStringLiteral("\"%1\" in %2, state %3").arg(text.text, test::describeWidget(text.widget), state);
}

// Runs this check finds too faint and that are not text meant to be read as they stand: the
// parent row a submenu card covers ("Show hidden") and the page sketched under a sheet's veil
// ("Proxies").
bool mendedElsewhere(gallery::Page page, const QString& text) {
  static const std::pair<gallery::Page, const char*> kKnown[] = {{gallery::Page::overlays, "Show hidden"},
                                                                 {gallery::Page::overlays, "Proxies"}};
  for (const auto& [p, t] : kKnown)
    if (p == page && text == QLatin1String(t)) return true;
  return false;
}

// A text editor scrolls its line sideways to keep the caret in view.
bool inEditor(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->inherits("QLineEdit") || w->inherits("QPlainTextEdit")) return true;
  return false;
}

// A turned-off field fades its text, hint and counter to onSurface at 0.38, as the input
// decorator's rules ask: a fade, not a defect.
bool inDisabledField(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (const auto* field = dynamic_cast<const TextField*>(w)) return !field->isFieldEnabled();
  return false;
}

// Kit controls without an action show their disabled look; so do fields turned off.
bool showsDisabled(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (!w->isEnabled()) return true;
    if (const auto* surface = dynamic_cast<const PressSurface*>(w); surface && !surface->isActive()) return true;
    if (const auto* field = dynamic_cast<const TextField*>(w); field && !field->isFieldEnabled()) return true;
  }
  return false;
}

TEST_P(GalleryText, IsNeverCutWithoutAnEllipsis) {
  forEachWindow([](QWidget& window, const Drawn& drawn, const QString& focusedRow) {
    for (const test::DrawnText& text : drawn.texts) {
      if (!text.widget || !text.widget->isVisible() || inEditor(text.widget)) continue;
      EXPECT_FALSE(test::isCut(text)) << whereIs(text, window, focusedRow).toStdString() << ": needs "
                                      << text.rect.width() << " x " << text.rect.height() << " at ("
                                      << text.rect.x() << ", " << text.rect.y() << "), shown in "
                                      << text.shown.width() << " x " << text.shown.height() << " at ("
                                      << text.shown.x() << ", " << text.shown.y() << ")";
    }
  });
}

TEST_P(GalleryText, ReadsAgainstWhatIsBehindIt) {
  forEachWindow([this](QWidget& window, const Drawn& drawn, const QString& focusedRow) {
    for (const test::DrawnText& text : drawn.texts) {
      if (!text.widget || !text.widget->isVisible() || !test::isShown(text) || inDisabledField(text.widget) ||
          mendedElsewhere(GetParam().page, text.text))
        continue;
      const QString where = whereIs(text, window, focusedRow);
      const bool disabled = where.endsWith(QLatin1String("state disabled")) || showsDisabled(text.widget);
      const double needed = disabled ? 2.5 : test::isLargeText(text.font) ? 3.0 : 4.5;
      const double contrast = test::textContrast(drawn.picture, text.rect & text.shown);
      EXPECT_GE(contrast, needed) << where.toStdString() << ": contrast " << contrast << ":1";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(AllPages, GalleryText, ::testing::ValuesIn(allPages()),
                         [](const auto& info) { return pageCaseName(info.param); });

}  // namespace
}  // namespace brisel
