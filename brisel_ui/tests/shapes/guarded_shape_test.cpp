#include "brisel_ui/shapes/guarded_shape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>

#include "brisel_ui/shapes/rounded_polygon.h"

namespace brisel {
namespace {

// Soft asserts log and go on while this lives, as they do in the application.
class SoftAssertsOnlyLog {
 public:
  SoftAssertsOnlyLog() : _before(qgetenv(kVariable)) { qunsetenv(kVariable); }
  ~SoftAssertsOnlyLog() {
    if (!_before.isNull()) qputenv(kVariable, _before);
  }

 private:
  static constexpr const char* kVariable = "KORVEL_SOFT_ASSERT_FATAL";
  QByteArray _before;
};

// Paints a shape from `build` over its left half, then a square over its right half.
class ShapeAndSquare : public QWidget {
 public:
  explicit ShapeAndSquare(std::function<QPainterPath()> build) : _build(std::move(build)) {
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(40, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillPath(guardedShapePath(_build), Qt::red);
    QPainterPath square;
    square.addRect(20, 0, 20, 20);
    painter.fillPath(guardedShapePath([&] { return square; }), Qt::blue);
  }

 private:
  std::function<QPainterPath()> _build;
};

TEST(GuardedShape, AShapeThatThrowsInAPaintHandlerIsReportedAndPaintsNothing) {
  struct Case {
    const char* name;
    std::function<QPainterPath()> build;
    const char* reported;
  };
  const auto leftHalf = [](const RoundedPolygon& unit) {
    return unit.mapped([](double x, double y) { return Point{x * 20, y * 20}; }).toPath();
  };
  const Case cases[] = {
      {"no repetition", [&] { return leftHalf(repeatedPolygon({{Point{0, 0}, {}}}, 0)); },
       "Repetitions must be at least 1."},
      {"two vertices", [&] { return leftHalf(RoundedPolygon::fromVertices({0, 0, 1, 1})); },
       "Polygons must have at least 3 vertices."},
      {"no std::exception", []() -> QPainterPath { throw 42; }, "an exception of an unknown type"},
  };
  const SoftAssertsOnlyLog onlyLog;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeAndSquare widget(c.build);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ::testing::internal::CaptureStderr();
    widget.render(&image, {}, {}, QWidget::DrawChildren);  // no window background
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("SOFT ASSERT"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reported), std::string::npos) << log;
    for (int x = 0; x < 20; x += 3)
      for (int y = 0; y < 20; y += 3) ASSERT_EQ(image.pixel(x, y), qRgba(0, 0, 0, 0)) << x << "," << y;
    EXPECT_EQ(image.pixel(30, 10), QColor(Qt::blue).rgb());  // painting went on past the failure
  }

  // A shape that builds is painted as it is.
  ShapeAndSquare widget([&] { return leftHalf(repeatedPolygon({{Point{0, 0}, {}}}, 4)); });
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image, {}, {}, QWidget::DrawChildren);  // no window background
  EXPECT_EQ(image.pixel(10, 10), QColor(Qt::red).rgb());
}

}  // namespace
}  // namespace brisel
