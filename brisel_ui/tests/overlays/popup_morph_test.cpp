#include "brisel_ui/overlays/popup_morph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "platform/base/memory_release.h"

namespace brisel {
namespace {

TEST(PopupMorphTest, OpeningGrowsFromTheShrunkAnchorIntoTheTarget) {
  const QRectF source(500, 100, 80, 40);
  const QRectF target(380, 92, 200, 300);
  const PopupOpenShape start = popupOpenGeometry(source, target, 0);
  EXPECT_DOUBLE_EQ(start.progress, 0);
  // The anchor shrunk by 0.295 × 40 on every side.
  const QRectF shrunk = source.adjusted(11.8, 11.8, -11.8, -11.8);
  EXPECT_NEAR(start.shape.left(), shrunk.left(), 1e-9);
  EXPECT_NEAR(start.shape.top(), shrunk.top(), 1e-9);
  EXPECT_NEAR(start.shape.width(), shrunk.width(), 1e-9);
  EXPECT_NEAR(start.shape.height(), shrunk.height(), 1e-9);
  // A capsule at first.
  EXPECT_NEAR(start.radius, start.shape.height() / 2, 1e-9);

  const PopupOpenShape end = popupOpenGeometry(source, target, 2);
  EXPECT_NEAR(end.progress, 1, 1e-6);
  EXPECT_NEAR(end.shape.width(), 200, 1e-3);
  EXPECT_NEAR(end.shape.height(), 300, 1e-3);
  EXPECT_NEAR(end.radius, 24, 1e-3);  // settles at min(h / 2, 24)

  EXPECT_EQ(popupMorphSource(source, true), QRectF(488, 94, 104, 52));
  EXPECT_DOUBLE_EQ(popupPulse(1, 3.3), 1);
  EXPECT_DOUBLE_EQ(popupPulse(-0.5, 3.3), 0);
}

TEST(PopupMorphTest, SimpleClosingShrinksTowardsTheAnchorInsideTheBox) {
  const PopupCloseLook start = popupSimpleClose({560, 40, 40, 40}, {0, 0, 300, 200}, 0);
  EXPECT_DOUBLE_EQ(start.scale, 1);
  EXPECT_DOUBLE_EQ(start.opacity, 1);
  EXPECT_EQ(start.pivot, QPointF(300, 60));
  const PopupCloseLook end = popupSimpleClose({560, 40, 40, 40}, {0, 0, 300, 200}, 1);
  EXPECT_DOUBLE_EQ(end.scale, 0.8);
  EXPECT_DOUBLE_EQ(end.opacity, 0);
}

TEST(PopupMorphTest, WithASnapshotTheOpeningSwingsAndSwallowsTheAnchorBlob) {
  // The anchor's centre 200 px below the popup's.
  const QRectF source(500, 380, 80, 40);
  const QRectF target(380, 100, 200, 200);
  const PopupOpenShape plain = popupOpenGeometry(source, target, 0.098);
  const PopupOpenShape swung = popupOpenGeometry(source, target, 0.098, true);
  EXPECT_FALSE(plain.blob);
  // 23 + 200 × 0.124, upwards, at its peak.
  EXPECT_NEAR(swung.shape.center().y() - plain.shape.center().y(), -47.8, 1e-9);
  EXPECT_NEAR(popupOpenGeometry(source, target, 0.2, true).shape.center().y() -
                  popupOpenGeometry(source, target, 0.2).shape.center().y(),
              -47.8 * popupPulse(0.2 / 0.098, 3.3), 1e-9);

  const PopupOpenShape start = popupOpenGeometry(source, target, 0, true);
  EXPECT_EQ(*start.blob, source);
  // Swallowed: a quarter of the anchor, on its way in but kept clear of the popup's edge.
  const PopupOpenShape end = popupOpenGeometry(source, target, 3, true);
  EXPECT_NEAR(end.blob->width(), 20, 1e-3);
  EXPECT_NEAR(end.blob->height(), 10, 1e-3);
  const double inset = 80 * 0.25 / 2 + 28 + 8;
  EXPECT_NEAR(end.blob->center().y(), target.bottom() - inset, 1e-3);
}

TEST(PopupMorphTest, TheDropletFlowsBackIntoTheAnchorWithOpposedSwings) {
  const QRectF source(500, 380, 80, 40);
  const QRectF card(380, 100, 200, 200);
  // The droplet swings up to 22 px at 0.072 s, the returning blob 19 px the other way at 0.176 s.
  EXPECT_NEAR(popupDropletClose(source, card, std::nullopt, 0.072).dropletSwing, -22, 1e-9);
  EXPECT_NEAR(popupDropletClose(source, card, std::nullopt, 0.176).blobSwing, 19, 1e-9);

  const PopupDropletShape start = popupDropletClose(source, card, std::nullopt, 0);
  EXPECT_EQ(start.droplet, card);
  EXPECT_DOUBLE_EQ(start.radius, 24);
  EXPECT_DOUBLE_EQ(start.neck, 0);
  EXPECT_DOUBLE_EQ(start.contentOpacity, 1);
  EXPECT_NEAR(start.snapshotOpacity, 0.2, 1e-12);

  struct Case {
    double x;
    double glassFade;
    double neck;
  };
  for (const Case& c : {Case{0.025, 0, 14}, Case{0.3, 0, 28}, Case{0.375, 0.5, 14}, Case{0.5, 1, 0}}) {
    const PopupDropletShape d = popupDropletClose(source, card, std::nullopt, c.x);
    EXPECT_NEAR(d.glassFade, c.glassFade, 1e-9) << c.x;
    EXPECT_NEAR(d.neck, c.neck, 1e-9) << c.x;
  }
  const PopupDropletShape end = popupDropletClose(source, card, std::nullopt, 0.5);
  EXPECT_NEAR(end.progress, 1, 1e-4);
  EXPECT_NEAR(end.blob.left(), source.left(), 1e-3);
  EXPECT_NEAR(end.blob.top(), source.top(), 1e-3);
  EXPECT_NEAR(end.blob.width(), source.width(), 1e-3);
  EXPECT_NEAR(end.blob.height(), source.height(), 1e-3);
  EXPECT_DOUBLE_EQ(end.contentOpacity, 0);
  EXPECT_DOUBLE_EQ(end.snapshotOpacity, 1);

  // Closed while opening: it starts from the shape of that moment, the content as far as it came.
  const PopupOpenShape at = popupOpenGeometry(source, card, 0.1, true);
  const PopupDropletShape midway = popupDropletClose(source, card, 0.1, 0);
  EXPECT_EQ(midway.droplet, at.shape);
  EXPECT_DOUBLE_EQ(midway.radius, at.radius);
  EXPECT_DOUBLE_EQ(midway.contentOpacity, std::clamp(at.progress, 0.0, 1.0));
}

TEST(PopupMorphTest, ABareAnchorsSnapshotKeepsItsProportionsInsideTheGrownBlob) {
  const QRectF source(100, 100, 24, 24);
  const QRectF grown = popupMorphSource(source, true);
  EXPECT_EQ(popupBlobImageRect(grown, source, grown), source);
  EXPECT_EQ(popupBlobImageRect(source, source, source), source);
}

// The shadows painted again from the pictures they keep are those blurred anew, wherever the
// shape lies and whatever was painted between.
TEST(PopupShadows, PaintedAgainTheyAreThoseBlurredAnew) {
  const BoxShadows shadows{{Color(0x40000000), QPointF(0, 6), 24, 0}, {Color(0x20000000), QPointF(0, 1), 4, 0}};
  const auto painted = [&](const QRectF& rect, bool cached) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (cached) {
      paintPopupShadows(painter, rect, 18, shadows);
    } else {
      for (const BoxShadow& shadow : shadows) {
        QPointF origin;
        const QImage soft = softShape(roundedSuperellipsePath(rect.translated(shadow.offset), 18), 2 * shadow.sigma(),
                                      shadow.color.toQColor(), &origin);
        painter.drawImage(origin, soft);
      }
      // What the card itself covers is not the shadow's.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillPath(roundedSuperellipsePath(rect, 18), Qt::white);
    }
    if (cached) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillPath(roundedSuperellipsePath(rect, 18), Qt::white);
    }
    return image;
  };
  const auto largestDifference = [](const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qAlpha(p) - qAlpha(q))});
      }
    return largest;
  };
  for (const QRectF& rect : {QRectF(40, 30, 200, 120), QRectF(60.5, 70.25, 200, 120), QRectF(40, 30, 120, 90),
                             QRectF(40, 30, 200, 120)}) {
    EXPECT_LE(largestDifference(painted(rect, true), painted(rect, false)), 1) << rect.x() << "," << rect.y();
  }
}

// The pictures kept for the frames of a motion go with the delayed release once the window
// rests (each as large as its card: megabytes for a page of cards), and the next paint draws
// the same shadows again.
TEST(PopupShadows, TheKeptPicturesGoWithTheDelayedRelease) {
  const BoxShadows shadows{{Color(0x40000000), QPointF(0, 6), 24, 0}};
  const auto painted = [&] {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPopupShadows(painter, QRectF(40, 30, 200, 120), 18, shadows);
    painter.end();
    return image;
  };
  const QImage first = painted();
  ASSERT_GE(heldPopupShadowPictures(), 1u);
  const int releases = korvel::delayedMemoryReleases();
  korvel::releaseFreedMemorySoon();
  QElapsedTimer waited;
  waited.start();
  while (korvel::delayedMemoryReleases() == releases && waited.elapsed() < 10'000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_GT(korvel::delayedMemoryReleases(), releases);
  EXPECT_EQ(heldPopupShadowPictures(), 0u);
  EXPECT_EQ(painted(), first);
  EXPECT_EQ(heldPopupShadowPictures(), 1u);
}

}  // namespace
}  // namespace brisel
