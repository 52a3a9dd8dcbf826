#include "brisel_ui/paint/loading_paint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace brisel::loading {
namespace {

constexpr double kTau = 2 * M_PI;

TEST(ArcGeometry, StrokeAndRadiusFollowTheSide) {
  struct Case {
    double side, stroke, radius;
  };
  const Case cases[] = {
      {9, 1.5, 3},
      {4, 1.5, (4 * 0.8333333333333334 - 1.5) / 2},
      {1, 1.5, (0.8333333333333334 - 1.5) / 2},  // negative: nothing drawn
      {72, 4, (60 - 4) / 2.0},
  };
  for (const Case& c : cases) {
    const ArcGeometry g = arcGeometry(c.side, 0);
    EXPECT_DOUBLE_EQ(g.strokeWidth, c.stroke) << c.side;
    EXPECT_DOUBLE_EQ(g.radius, c.radius) << c.side;
  }
  EXPECT_GT(arcGeometry(4, 0).radius, 0);
  EXPECT_LE(arcGeometry(1, 0).radius, 0);
}

TEST(ArcGeometry, TheArcBreathesTwiceAndTurnsThreeTimesAPeriod) {
  const ArcGeometry start = arcGeometry(24, 0);
  EXPECT_NEAR(start.sweepAngle, 0.1 * kTau, 1e-12);
  EXPECT_NEAR(start.startAngle, 0, 1e-12);
  const ArcGeometry quarter = arcGeometry(24, 0.25);
  EXPECT_NEAR(quarter.sweepAngle, 0.62 * kTau, 1e-12);
  EXPECT_NEAR(quarter.startAngle, 0.89 * kTau, 1e-12);
}

TEST(ArcPainting, ATinyIndicatorDrawsNothing) {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintArc(painter, QSizeF(1, 1), 0.3, Color(0xFF0000FF), false);
  painter.end();
  EXPECT_EQ(image.pixel(0, 0), 0u);
}

// The threads of the process that the thread pool started.
int pooledThreads() {
  int count = 0;
  for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(task.filePath() + QStringLiteral("/comm"));
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)") ++count;
  }
  return count;
}

// A frame of a spinning arc at the sizes the kit shows, from a quarter past to the end of its
// period: its track is copied from a picture drawn once rather than stroked each frame. A
// stroke of that many spans goes to the thread pool in pieces, one wake-up of its threads
// after another each frame; the frames of the arc stay on the painting thread, and they look
// as the stroked ones did.
TEST(ArcPainting, FramesStayOnThePaintingThreadAndLookAsStroked) {
  const Color color(0xFF3366CC);
  const auto frame = [&](int side, double ratio, double progress, bool stroked) {
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!stroked) {
      paintArc(painter, QSizeF(side, side), progress, color, false);
      return image;
    }
    // As the arc was drawn before its track was a picture: both stroked.
    const ArcGeometry g = arcGeometry(side, progress);
    const QRectF circle(side / 2.0 - g.radius, side / 2.0 - g.radius, 2 * g.radius, 2 * g.radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.withAlpha(51).toQColor(), g.strokeWidth));
    painter.drawEllipse(circle);
    QPen pen(color.toQColor(), g.strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    QPainterPath arc;
    arc.arcMoveTo(circle, -g.startAngle * 180 / M_PI);
    arc.arcTo(circle, -g.startAngle * 180 / M_PI, -g.sweepAngle * 180 / M_PI);
    painter.drawPath(arc);
    return image;
  };
  struct Case {
    int side;
    double ratio;
  };
  const Case cases[] = {{24, 1}, {40, 1}, {24, 2}, {40, 2}};
  for (const Case& c : cases)
    for (int step = 0; step < 24; ++step) {
      const double progress = step / 24.0;
      const QImage drawn = frame(c.side, c.ratio, progress, false);
      const QImage stroked = frame(c.side, c.ratio, progress, true);
      int worst = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const QRgb a = drawn.pixel(x, y), b = stroked.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(worst, 2) << c.side << " at " << c.ratio << "x, progress " << progress;
    }

  QThreadPool* pool = QThreadPool::globalInstance();
  const int expiry = pool->expiryTimeout();
  // Every thread the pool started ended; those it starts now stay until counted.
  ASSERT_TRUE(pool->waitForDone(10'000));
  pool->setExpiryTimeout(-1);
  // A joined thread leaves the process's list a moment after the pool lets go of it: on a busy
  // machine it may still be listed here.
  for (int wait = 0; wait < 1000 && pooledThreads() > 0; ++wait) QThread::msleep(5);
  ASSERT_EQ(pooledThreads(), 0);
  for (const int side : {24, 40})
    for (int step = 0; step < 48; ++step) frame(side, 1, 0.25 + step / 64.0, false);
  EXPECT_EQ(pooledThreads(), 0);
  pool->waitForDone(10'000);
  pool->setExpiryTimeout(expiry);
}

TEST(Relay, RiseEasesOutOver240MsThenStays) {
  EXPECT_EQ(riseAt(0), 0);
  EXPECT_GT(riseAt(120), 0.5);
  EXPECT_LT(riseAt(239), 1);
  EXPECT_EQ(riseAt(240), 1);
  EXPECT_EQ(riseAt(5000), 1);
}

TEST(Relay, ShapesHopOneAfterAnotherFor600MsEach) {
  struct Case {
    int shape;
    double progress;
    double hop;
  };
  // Period 1200 ms: shape i starts i × 200 ms later, is up after 300 ms and down after 600 ms.
  const Case cases[] = {
      {0, 0.0, 0},   {0, 0.25, 1},        {0, 0.5, 0}, {0, 0.75, 0},
      {1, 1.0 / 6, 0}, {1, 1.0 / 6 + 0.25, 1}, {2, 2.0 / 6 + 0.25, 1}, {2, 0.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(relayShapeState(c.shape, c.progress, 1, false).hop, c.hop, 1e-3) << c.shape << " at " << c.progress;
  EXPECT_EQ(relayShapeState(0, 0.25, 1, true).hop, 0) << "reduced motion keeps them on the ground";
  EXPECT_DOUBLE_EQ(relayShapeState(1, 0.2, 1, false).centerX, 0);
  EXPECT_DOUBLE_EQ(relayShapeState(2, 0.2, 1, false).centerX, 52);
}

TEST(Relay, ShapesAreBuiltOnceWith96Points) {
  const auto& shapes = relayShapes();
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(&shapes, &relayShapes());
  EXPECT_EQ(shapes[0].elementCount(), 97);  // 96 points and the closing line
  EXPECT_NEAR(shapes[0].boundingRect().width(), 2, 0.01);
}

// Presence 0 hides the relay; 0.2 draws it at 0.2 of its size and 0.6 of its opacity.
TEST(Relay, PresenceScalesAndFadesIt) {
  const auto render = [](double presence) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRelay(painter, QSizeF(128, 128), 0.9, 1, presence, Color(0xFF000000), false);
    painter.end();
    QRect box;
    int maxAlpha = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (const int a = qAlpha(image.pixel(x, y)); a > 0) {
          box |= QRect(x, y, 1, 1);
          maxAlpha = std::max(maxAlpha, a);
        }
    return std::pair(box, maxAlpha);
  };
  EXPECT_TRUE(render(0).first.isEmpty());
  const auto [full, fullAlpha] = render(1);
  const auto [small, smallAlpha] = render(0.2);
  EXPECT_NEAR(double(small.width()) / full.width(), 0.2, 0.03);
  EXPECT_EQ(fullAlpha, 255);
  EXPECT_NEAR(smallAlpha, 0.6 * 255, 3);
}

TEST(LoadingBar, HeightAndFadeFollowThePresence) {
  QImage image(40, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // A loop value at which no segment covers the left edge: only the track is there.
  paintLoadingBar(painter, QSizeF(40, 3), 0.1, 0.0, Color(0xFF000000), false);
  painter.end();
  // 0.3 px tall at 0.4 of the alpha, times 0.2 for the track: the top row is 0.3 covered.
  EXPECT_NEAR(qAlpha(image.pixel(0, 0)), 255 * 0.2 * 0.4 * 0.3, 2);
  EXPECT_EQ(qAlpha(image.pixel(0, 1)), 0);
}

TEST(LoadingBar, SegmentsSweepAcross) {
  const auto start = loadingBarSegments(0);
  EXPECT_EQ(start[0].from, 0);
  EXPECT_EQ(start[0].to, 0);
  const auto end = loadingBarSegments(1);
  EXPECT_EQ(end[0].from, 1);
  EXPECT_EQ(end[1].from, 1);
  const auto mid = loadingBarSegments(0.3);
  EXPECT_GT(mid[0].to, mid[0].from);
  EXPECT_EQ(mid[1].to, mid[1].from) << "the second segment starts at 0.45";
}

TEST(LinearProgress, TheIndeterminateSweepOfTwoSegments) {
  for (const BarSegment& s : indeterminateSegments(0)) EXPECT_LE(s.to - s.from, 0);
  const auto half = indeterminateSegments(0.5);
  EXPECT_DOUBLE_EQ(half[0].to, 1) << "the first head has reached the end";
  EXPECT_LE(half[1].to - half[1].from, 0) << "the second has not started";
}

TEST(LinearProgress, AValueFillsFromTheStartEdge) {
  const auto render = [](double value, bool rtl) {
    QImage image(100, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLinearProgress(painter, QSizeF(100, 4), Color(0xFF00FF00), Color(0xFFFF0000), value, 0, rtl);
    painter.end();
    return image;
  };
  const QImage none = render(0, false);
  EXPECT_EQ(qRed(none.pixel(50, 2)), 0);
  EXPECT_EQ(qGreen(none.pixel(50, 2)), 255);
  const QImage rtl = render(0.25, true);
  EXPECT_EQ(qRed(rtl.pixel(90, 2)), 255) << "right to left: the right quarter";
  EXPECT_EQ(qRed(rtl.pixel(10, 2)), 0);
}

TEST(LinearProgress, SemanticsReadTheRoundedUnclampedPercentage) {
  const std::pair<double, const char*> cases[] = {{0.994, "99%"}, {0.995, "100%"}, {0.125, "13%"}, {1.5, "150%"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(progressSemanticsValue(value).toStdString(), text) << value;
}

TEST(Skeleton, PulseRunsFromFullToHalf) {
  EXPECT_DOUBLE_EQ(skeletonPulse(0), 1);
  EXPECT_DOUBLE_EQ(skeletonPulse(0.5), 0.5);
  EXPECT_DOUBLE_EQ(skeletonPulse(1), 1);
}

TEST(StatusArt, TheWindowHeightChoosesTheSize) {
  EXPECT_EQ(statusArtSize(560), 160);
  EXPECT_EQ(statusArtSize(559), 120);
}

}  // namespace
}  // namespace brisel::loading
