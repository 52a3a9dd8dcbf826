// The safe-mode ribbon over the window, as a user meets it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "brisel_ui/controls/corner_ribbon.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/shell/app_env_manager.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::shell {
namespace {

using namespace std::chrono_literals;

class Presses final : public QWidget {
 public:
  int count = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++count; }
};

struct Window {
  explicit Window(bool safeMode)
      : container({providers::safeModeProvider.overrideWithBuild([safeMode](container::Ref) { return safeMode; })}) {
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(400, 300);
    content = new Presses;
    content->setParent(&host);
    content->setGeometry(host.rect());
    manager = new AppEnvManager(&host, container);
    host.show();
    korvel::testing::processEventsUntil([] { return false; }, 10ms);
  }
  container::ProviderContainer container;
  QWidget host;
  Presses* content = nullptr;
  AppEnvManager* manager = nullptr;
};

TEST(AppEnvManager, WithoutSafeModeAddsNothing) {
  Window window(false);
  EXPECT_EQ(window.manager->ribbon(), nullptr);
  EXPECT_EQ(window.host.childAt(390, 10), window.content);
}

TEST(AppEnvManager, SafeModeLaysARibbonAcrossTheTopEndCornerThatTakesNoInput) {
  Window window(true);
  brisel::CornerRibbon* ribbon = window.manager->ribbon();
  ASSERT_NE(ribbon, nullptr);
  EXPECT_EQ(ribbon->message(), QStringLiteral("SAFE MODE"));
  EXPECT_EQ(ribbon->geometry(), window.host.rect()) << "over the content, not beside it";
  const QRectF band = ribbon->bandPolygon().boundingRect().intersected(QRectF(window.host.rect()));
  EXPECT_GT(band.left(), 300);
  EXPECT_LT(band.bottom(), 100);

  const QImage picture = window.host.grab().toImage();
  // On the band past its text, near where it leaves by the right edge.
  const QColor painted = picture.pixelColor(window.host.width() - 4, 53);
  EXPECT_GT(painted.red(), painted.green() + 40) << "the band is drawn near the corner";
  EXPECT_EQ(picture.pixelColor(20, 20), picture.pixelColor(20, 280)) << "nothing at the other corner";

  const QPoint onBand(window.host.width() - 28, 28);
  QWidget* target = window.host.childAt(onBand);
  ASSERT_EQ(target, window.content) << "a press on the ribbon reaches the content";
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window.host, onBand));
  EXPECT_EQ(window.content->count, 1);

  // A sheet shown over the window afterwards still lies under the ribbon.
  auto* sheet = new QWidget(&window.host);
  sheet->setGeometry(window.host.rect());
  sheet->show();
  sheet->raise();
  korvel::testing::processEventsUntil([] { return false; }, 10ms);
  const QObjectList order = window.host.children();
  EXPECT_GT(order.indexOf(ribbon), order.indexOf(sheet));

  window.host.setLayoutDirection(Qt::RightToLeft);
  const QRectF mirrored = ribbon->bandPolygon().boundingRect().intersected(QRectF(window.host.rect()));
  EXPECT_LT(mirrored.right(), 100) << "right to left, the top left corner";
}

}  // namespace
}  // namespace korvel::shell
