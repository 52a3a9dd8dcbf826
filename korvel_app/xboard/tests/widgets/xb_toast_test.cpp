// The centre toast: one slot for the process, clicks through to the page, result toasts only
// from the page on top.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <utility>
#include <vector>

#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"

namespace korvel::xboard {
namespace {

struct Window {
  Window() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    window.resize(500, 400);
  }
  ~Window() {
    // No toast outlives its window into the next test.
    if (QWidget* toast = XbCenterToast::current()) delete toast;
  }
  QWidget window;
};

TEST(XbCenterToast, ASecondShowReplacesTheFirstWhoseDismissThenLeavesItAlone) {
  Window w;
  w.window.show();
  const XbCenterToast::Dismiss first = XbCenterToast::show(&w.window, QStringLiteral("第一条"));
  ASSERT_TRUE(first);
  QPointer<QWidget> firstWidget = XbCenterToast::current();
  ASSERT_NE(firstWidget, nullptr);
  const XbCenterToast::Dismiss second = XbCenterToast::show(&w.window, QStringLiteral("第二条"));
  QWidget* secondWidget = XbCenterToast::current();
  EXPECT_TRUE(firstWidget.isNull());
  ASSERT_NE(secondWidget, nullptr);
  EXPECT_EQ(secondWidget->accessibleName(), QStringLiteral("第二条"));
  EXPECT_EQ(w.window.findChildren<QWidget*>().size(), 1u);
  first();
  EXPECT_EQ(XbCenterToast::current(), secondWidget);
  EXPECT_TRUE(secondWidget->isVisible());
  second();
  EXPECT_EQ(XbCenterToast::current(), nullptr);
  // A second call does nothing.
  second();
  EXPECT_EQ(XbCenterToast::current(), nullptr);
}

// 220 ms in, the duration, 220 ms out, then gone.
TEST(XbCenterToast, FadesInStaysAndFadesOutBeforeItGoes) {
  xbtest::ManualFrames frames;
  Window w;
  w.window.show();
  XbCenterToast::show(&w.window, QStringLiteral("已复制"), {.duration = std::chrono::milliseconds(40)});
  QPointer<QWidget> toast = XbCenterToast::current();
  ASSERT_NE(toast, nullptr);
  frames.advance(std::chrono::milliseconds(220));
  // The stay runs on the loop's own timer; frames that pass meanwhile change nothing.
  frames.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(XbCenterToast::current(), toast.data());
  QTest::qWait(500);
  frames.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(XbCenterToast::current(), toast.data()) << "still fading out";
  frames.advance(std::chrono::milliseconds(40));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(toast.isNull());
}

TEST(XbCenterToast, ShowsNothingWithoutAShownWindow) {
  Window w;
  EXPECT_FALSE(XbCenterToast::show(&w.window, QStringLiteral("无窗口")));
  EXPECT_FALSE(XbCenterToast::show(nullptr, QStringLiteral("无窗口")));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
}

TEST(XbCenterToast, AShortToastOfAPageThatHasGoneShowsNothing) {
  Window w;
  w.window.show();
  auto* page = new QWidget(&w.window);
  page->show();
  QPointer<QWidget> mounted(page);
  delete page;
  showShortToastIfMounted(mounted, QStringLiteral("已关闭"));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
  auto* standing = new QWidget(&w.window);
  standing->show();
  showShortToastIfMounted(standing, QStringLiteral("仍在"));
  ASSERT_NE(XbCenterToast::current(), nullptr);
  EXPECT_EQ(XbCenterToast::current()->accessibleName(), QStringLiteral("仍在"));
  delete XbCenterToast::current();
}

TEST(XbCenterToast, AClickThroughAShownToastReachesTheButtonUnderIt) {
  Window w;
  int clicks = 0;
  auto* button = new QPushButton(QStringLiteral("下方按钮"), &w.window);
  button->setGeometry(150, 150, 200, 60);
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  w.window.show();
  XbCenterToast::show(&w.window, QStringLiteral("已复制"), {.screenCentered = true});
  QWidget* toast = XbCenterToast::current();
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->geometry().contains(button->geometry()));
  EXPECT_EQ(xbtest::clickAt(w.window, button->geometry().center()), button);
  EXPECT_EQ(clicks, 1);
}

// Dialog content 480 high.
class TallContent : public QWidget {
 public:
  QSize sizeHint() const override { return {320, 480}; }
};

// The number of pixels the toast paints inside `box` (window coordinates).
int paintedIn(QWidget* toast, const QRect& box) {
  // Drawn alone on a clear image: a grab would fill the toast's box with the window's background.
  QImage image(toast->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  toast->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  int painted = 0;
  const QRect inside = box.intersected(toast->rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (image.pixelColor(x, y).alpha() > 0) ++painted;
  return painted;
}

// A toast covers neither the middle of the page, where amounts stand, nor an open dialog's card:
// it stands above the window's bottom, and below the dialog (or above it when there is no room).
TEST(XbCenterToast, AToastStandsClearOfThePagesMiddleAndOfAnOpenDialog) {
  xbtest::ManualFrames frames;
  for (const bool centred : {false, true}) {
    SCOPED_TRACE(centred);
    Window w;
    w.window.resize(760, 700);
    auto* navigator = new brisel::Navigator(new XbBrandTheme(kXbDefaultBrand, new QWidget), &w.window);
    navigator->setGeometry(w.window.rect());
    w.window.show();
    XbCenterToast::show(&w.window, QStringLiteral("划转金额不能超过佣金余额"), {.screenCentered = centred});
    ASSERT_NE(XbCenterToast::current(), nullptr);
    frames.advance(std::chrono::milliseconds(400));
    const QRect middle(0, 200, 760, 300);
    EXPECT_EQ(paintedIn(XbCenterToast::current(), middle), 0);
    EXPECT_GT(paintedIn(XbCenterToast::current(), QRect(0, 500, 760, 200)), 0);

    auto* body = new TallContent;
    async::detach([](QWidget* at, QWidget* content) -> QCoro::Task<void> {
      auto showing = showXbDialog(at, [content] { return content; }, kXbDefaultBrand);
      co_await std::move(showing);
    }(navigator, body));
    frames.advance(std::chrono::milliseconds(600));
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window);
    ASSERT_TRUE(open);
    const QRect card = open->card.translated(open->frame->mapTo(&w.window, QPoint())).toAlignedRect();
    ASSERT_GT(card.height(), 400);
    XbCenterToast::show(&w.window, QStringLiteral("划转金额不能超过佣金余额"), {.screenCentered = centred});
    frames.advance(std::chrono::milliseconds(400));
    QWidget* toast = XbCenterToast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(paintedIn(toast, card), 0);
    EXPECT_GT(paintedIn(toast, QRect(0, card.bottom(), 760, 700 - card.bottom())), 0);
    closeXbSheet(body);
    frames.advance(std::chrono::milliseconds(600));
    delete navigator;
  }
}

// Two taps on two buttons, each showing its toast: the second replaces the first at once, and
// the first one's dismiss, run late, leaves the second on screen.
TEST(XbCenterToast, ASecondTapShowsItsToastOverTheFirst) {
  Window w;
  std::vector<XbCenterToast::Dismiss> dismisses;
  const auto button = [&](const char* label, QRect at) {
    auto* b = new QPushButton(QString::fromUtf8(label), &w.window);
    b->setGeometry(at);
    QObject::connect(b, &QPushButton::clicked,
                     [&, label] { dismisses.push_back(XbCenterToast::show(&w.window, QString::fromUtf8(label))); });
    return b;
  };
  QPushButton* copy = button("已复制", {40, 300, 180, 50});
  QPushButton* save = button("已保存", {280, 300, 180, 50});
  w.window.show();
  QTest::mouseClick(copy, Qt::LeftButton);
  QPointer<QWidget> first = XbCenterToast::current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->accessibleName(), QStringLiteral("已复制"));
  // The second tap goes through the first toast, which covers the whole window.
  EXPECT_EQ(xbtest::clickAt(w.window, save->geometry().center()), save);
  EXPECT_TRUE(first.isNull());
  QWidget* second = XbCenterToast::current();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->accessibleName(), QStringLiteral("已保存"));
  ASSERT_EQ(dismisses.size(), 2u);
  dismisses[0]();
  EXPECT_EQ(XbCenterToast::current(), second);
  EXPECT_TRUE(second->isVisible());
}

TEST(XbCenterToast, AResultToastFromACoveredPageIsNotShown) {
  Window w;
  auto* home = new QWidget;
  auto* navigator = new brisel::Navigator(home, &w.window);
  navigator->setGeometry(w.window.rect());
  w.window.show();
  auto* top = new QWidget;
  navigator->push(top);
  navigator->finishTransition();
  EXPECT_FALSE(XbCenterToast::showSuccess(home, QStringLiteral("已保存")));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
  EXPECT_TRUE(XbCenterToast::showError(top, QStringLiteral("保存失败")));
  EXPECT_NE(XbCenterToast::current(), nullptr);
  delete XbCenterToast::current();

  // An alert over the page covers it too; a page hidden (an off-stage tab) says nothing either.
  QPointer<brisel::AlertRoute> alert = brisel::showAlertDialog(top, new QWidget);
  EXPECT_FALSE(XbCenterToast::showSuccess(top, QStringLiteral("已保存")));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
  delete alert.data();
  EXPECT_TRUE(XbCenterToast::showSuccess(top, QStringLiteral("已保存")));
  delete XbCenterToast::current();
  top->hide();
  EXPECT_FALSE(XbCenterToast::showError(top, QStringLiteral("保存失败")));
  EXPECT_EQ(XbCenterToast::current(), nullptr);
}

TEST(XbCenterToast, TonesTakeTheirAccentAndTextColours) {
  const XbTokens& l = XbTokens::light;
  const XbTokens& d = XbTokens::dark;
  const struct {
    XbToastTone tone;
    brisel::Color accent;
    brisel::Color lightText;
    brisel::Color darkText;
  } cases[] = {{XbToastTone::warning, kXbAmber, l.warning, d.warning},
               {XbToastTone::info, kXbBlue, kXbBlue, brisel::Color::lerp(kXbBlue, d.textPrimary, 0.35)},
               {XbToastTone::success, kXbGreen, l.success, d.success},
               {XbToastTone::error, kXbRed, brisel::Color::lerp(kXbRed, l.textPrimary, 0.1),
                brisel::Color::lerp(kXbRed, d.textPrimary, 0.35)},
               {XbToastTone::neutral, l.textSecondary, l.textSecondary, d.textSecondary}};
  for (const auto& c : cases) {
    EXPECT_EQ(xbToastAccent(c.tone, l), c.accent);
    EXPECT_EQ(xbToastTextColor(c.tone, l, false), c.lightText);
    EXPECT_EQ(xbToastTextColor(c.tone, d, true), c.darkText);
  }
}

// Every tone's text reads at 4.5:1 on the plain card of a result toast, light and dark.
TEST(XbCenterToast, EveryToneReadsOnTheCard) {
  for (const bool dark : {false, true}) {
    const XbTokens& t = dark ? XbTokens::dark : XbTokens::light;
    for (const XbToastTone tone : records::enumValues<XbToastTone>()) {
      const double contrast = html::contrastRatioOver(xbToastTextColor(tone, t, dark).toQColor(), t.card.toQColor());
      EXPECT_GE(contrast, 4.5) << records::enumName(tone) << (dark ? ", dark" : ", light");
    }
  }
}

// The icon option: the info outline without one, else the given glyph, beside the same text.
TEST(XbCenterToast, DrawsTheGivenIconAndTheInfoOutlineWithoutOne) {
  const brisel::ThemeDataPtr theme = brisel::ThemeData::create({.brightness = brisel::Brightness::light});
  const auto picture = [&](brisel::GlyphPtr icon) {
    QImage image(500, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintXbToast(painter, image.rect(), QStringLiteral("订单已支付"), {.icon = std::move(icon), .tone = XbToastTone::success},
                 *theme, XbTokens::light, false);
    return image;
  };
  const QImage plain = picture(nullptr);
  EXPECT_EQ(plain, picture(screens::glyphs::info()));
  const QImage checked = picture(glyphs::checkCircleOutline());
  EXPECT_NE(plain, checked);
  // Only the icon differs: the right half, where the text ends, is the same.
  EXPECT_EQ(plain.copy(250, 0, 250, 300), checked.copy(250, 0, 250, 300));
}

}  // namespace
}  // namespace korvel::xboard
