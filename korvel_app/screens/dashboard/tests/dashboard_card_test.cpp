// The card frame and its pieces over a shown kit root: the density they follow, the shadow
// pictures they keep, text that shrinks before it is cut, chips and the header line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <optional>
#include <string>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace dashboard_card_test {

class DashboardCardTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    page = root.home();
  }
  // Shows `widget` at `geometry` on the page, under a density scope when one is given.
  template <class W>
  W* place(W* widget, QRect geometry, std::optional<DashboardDensityValue> density = std::nullopt) {
    QWidget* holder = new QWidget(page);
    holder->setGeometry(page->rect());
    if (density) new DashboardDensityScope(holder, *density);
    widget->setParent(holder);
    widget->setGeometry(geometry);
    holder->show();
    widget->show();
    settle();
    return widget;
  }
  static void settle() { korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20)); }
  // The tooltip shown when the pointer rests near the start of `text`, asked of the widget under
  // it as the platform asks; none when no widget there takes the question.
  static std::optional<std::string> tooltipOn(const QWidget& text) {
    EXPECT_GT(text.width(), 0);
    const QPoint global = text.mapToGlobal(QPoint(4, text.height() / 2));
    QWidget* window = text.window();
    QWidget* under = window->childAt(window->mapFromGlobal(global));
    if (!under) return std::nullopt;
    QHelpEvent ask(QEvent::ToolTip, under->mapFromGlobal(global), global);
    QApplication::sendEvent(under, &ask);
    std::optional<std::string> shown;
    if (ask.isAccepted()) shown = QToolTip::text().toStdString();
    QToolTip::hideText();
    return shown;
  }

  QWidget* page = nullptr;
};

TEST_F(DashboardCardTest, FollowsTheDensityOfItsScopeAndIsMobileWithoutOne) {
  struct Case {
    std::optional<DashboardDensityValue> scope;
    double radius;
    QMarginsF padding;
  };
  const Case cases[] = {
      {std::nullopt, 34, {22, 20, 22, 20}},
      {DashboardDensityValue{DashboardDensity::compact, 1}, 32, {20, 16, 20, 16}},
      {DashboardDensityValue{DashboardDensity::standard, 1}, 32, {20, 18, 20, 18}},
  };
  for (const Case& c : cases) {
    auto* content = new QWidget;
    auto* card = place(new DashboardCard(content), QRect(10, 10, 300, 200), c.scope);
    EXPECT_EQ(card->radius(), c.radius);
    EXPECT_EQ(card->padding(), c.padding);
    EXPECT_EQ(content->geometry(), QRect(10, 10, 300, 200).translated(-10, -10).marginsRemoved(c.padding.toMargins()));
  }
  auto* own = place(new DashboardCard(new QWidget, {.padding = QMarginsF(4, 4, 4, 4)}), QRect(0, 0, 100, 100));
  EXPECT_EQ(own->child()->geometry(), QRect(4, 4, 92, 92));
}

TEST_F(DashboardCardTest, ATappableCardWithAnOutlinePressesAndDrawsTheOutlineOverItsContent) {
  int taps = 0;
  const brisel::BorderSide side{.color = brisel::Color(0xFFFF0000), .width = 2};
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, Qt::blue);
  content->setPalette(palette);
  auto* card = place(new DashboardCard(content, {.padding = QMarginsF(0, 0, 0, 0), .onTap = [&] { ++taps; },
                                                 .semanticLabel = "Status", .side = side}),
                     QRect(20, 20, 200, 120));
  ASSERT_NE(card->pressSurface(), nullptr);
  QTest::mouseClick(content, Qt::LeftButton, {}, content->rect().center());
  settle();
  EXPECT_EQ(taps, 1);
  const QImage picture = card->grab().toImage();
  // Halfway down the left edge the outline lies over the content.
  const QColor edge = picture.pixelColor(QPoint(1, picture.height() / 2));
  EXPECT_GT(edge.red(), 200);
  EXPECT_LT(edge.blue(), 80);
  EXPECT_EQ(picture.pixelColor(picture.rect().center()), QColor(Qt::blue));
}

TEST_F(DashboardCardTest, ShadowPicturesAreBlurredOncePerSizeAndShape) {
  DashboardShadows::clearPictures();
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  QPainter painter(&target);
  const brisel::BoxShadows& shadows = DashboardShadows::level1(false);
  for (int second = 0; second < 5; ++second) {
    DashboardShadows::paint(painter, QRectF(40, 40, 120, 80), 32, shadows);
    DashboardShadows::paint(painter, QRectF(200, 40, 120, 80), 32, shadows);
  }
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 1u) << "two cards of one size share a picture";
  DashboardShadows::paint(painter, QRectF(40, 200, 120, 80), 34, shadows);
  DashboardShadows::paint(painter, QRectF(200, 200, 140, 80), 32, shadows);
  DashboardShadows::paint(painter, QRectF(40, 300, 120, 80), 32, DashboardShadows::level1(true));
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 4u);
  painter.end();
  // Below a card the shadow darkens the page; the card's own area is left as it was.
  EXPECT_LT(target.pixelColor(100, 126).lightness(), 255);
  EXPECT_EQ(target.pixelColor(100, 80), QColor(Qt::white));
  EXPECT_NEAR(DashboardShadows::blurRadiusOf(32), (16 - 0.5) / 0.57735, 1e-9);
  EXPECT_EQ(DashboardShadows::blurRadiusOf(1), 0);
}

// A card keeps only the band its shadows fall on, with one tile of each straight side, and draws
// exactly what its whole picture draws: over white and over colour, at whole and fractional
// places, at one and two device pixels a point, large and small (where nothing repeats).
TEST_F(DashboardCardTest, AKeptShadowPictureDrawsTheSameAsTheWholeOneInAFractionOfItsBytes) {
  struct Case {
    double dpr;
    QPointF at;
    QColor page;
    bool dark;
    QSizeF card;
  };
  for (const Case& c : {Case{1, {30, 30}, Qt::white, false, {1000, 620}},
                        Case{2, {30.5, 29.25}, QColor(40, 90, 200), false, {1000, 620}},
                        Case{2, {31, 30}, QColor(18, 18, 20), true, {1000, 620}},
                        Case{1.5, {30.25, 30.5}, Qt::white, false, {333.5, 140}},
                        Case{2, {30.5, 29.75}, Qt::white, false, {150, 90}}}) {
    SCOPED_TRACE(::testing::Message() << c.dpr << " " << c.card.width());
    const brisel::BoxShadows& shadows = DashboardShadows::level1(c.dark);
    DashboardShadows::clearPictures();
    const QSize pixels = (QSizeF(1200, 800) * c.dpr).toSize();
    QImage kept(pixels, QImage::Format_ARGB32_Premultiplied), whole(pixels, QImage::Format_ARGB32_Premultiplied);
    kept.setDevicePixelRatio(c.dpr);
    whole.setDevicePixelRatio(c.dpr);
    kept.fill(c.page);
    whole.fill(c.page);
    {
      QPainter painter(&kept);
      DashboardShadows::paint(painter, QRectF(c.at + QPointF(60, 60), c.card), 32, shadows);
    }
    QPointF origin;
    const QImage picture = detail::wholeShadowPicture(c.card, 32, shadows, c.dpr, &origin);
    {
      QPainter painter(&whole);
      painter.drawImage(c.at + QPointF(60, 60) + origin, picture);
    }
    EXPECT_TRUE(kept == whole) << "the band draws what the whole picture draws";
    if (c.card.width() >= 1000) {
      EXPECT_LT(DashboardShadows::cachedPictureBytes(), std::size_t(picture.sizeInBytes()) / 8);
    }
  }
}

// Sizes the cards passed through while the grid moved are let go once no pass uses them; the
// sizes still painted stay.
TEST_F(DashboardCardTest, ShadowPicturesOfSizesNoCardHasAnyMoreAreLetGo) {
  DashboardShadows::clearPictures();
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  const brisel::BoxShadows& shadows = DashboardShadows::level1(false);
  for (int width = 100; width < 120; ++width) DashboardShadows::paint(painter, QRectF(40, 40, width, 80), 32, shadows);
  DashboardShadows::endPass();
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 20u);
  for (int pass = 0; pass <= DashboardShadows::kKeptPasses; ++pass) {
    DashboardShadows::paint(painter, QRectF(40, 40, 119, 80), 32, shadows);
    DashboardShadows::endPass();
  }
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 1u);
}

// A grid that settled paints no more passes: what the last pass did not use goes once the passes
// stop, and what it used stays.
TEST_F(DashboardCardTest, ShadowPicturesTheLastPassDidNotUseAreLetGoOnceThePassesStop) {
  DashboardShadows::clearPictures();
  QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  const brisel::BoxShadows& shadows = DashboardShadows::level1(false);
  for (int width = 100; width < 103; ++width) {
    DashboardShadows::paint(painter, QRectF(40, 40, width, 80), 32, shadows);
    DashboardShadows::paint(painter, QRectF(40, 200, width, 60), 32, shadows);
    DashboardShadows::endPass();
  }
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 6u) << "kept while the grid moves";
  ASSERT_TRUE(korvel::testing::processEventsUntil([] { return DashboardShadows::cachedPictureCount() == 2; },
                                                  std::chrono::seconds(30)));
  // A picture the last pass used is not drawn anew.
  const std::size_t bytes = DashboardShadows::cachedPictureBytes();
  DashboardShadows::paint(painter, QRectF(40, 40, 102, 80), 32, shadows);
  DashboardShadows::paint(painter, QRectF(40, 200, 102, 60), 32, shadows);
  DashboardShadows::endPass();
  EXPECT_EQ(DashboardShadows::cachedPictureCount(), 2u);
  EXPECT_EQ(DashboardShadows::cachedPictureBytes(), bytes);
}

TEST_F(DashboardCardTest, FitTextShrinksToThreeQuartersThenCutsWithATooltip) {
  const QString text = QStringLiteral("Connected through Tokyo 03");
  auto* probe = place(new DashboardFitText(text), QRect(0, 0, 2000, 30));
  const double natural = probe->sizeHint().width();
  const int exact = int(std::ceil(natural * 0.75));
  auto* fits = place(new DashboardFitText(text), QRect(0, 40, int(natural) + 10, 30));
  EXPECT_EQ(fits->shownScale(), 1) << "never scaled up";
  auto* shrunk = place(new DashboardFitText(text), QRect(0, 80, exact, 30));
  EXPECT_FALSE(shrunk->isCut());
  EXPECT_NEAR(shrunk->shownScale(), exact / natural, 0.02);
  EXPECT_TRUE(shrunk->toolTip().isEmpty());
  auto* cut = place(new DashboardFitText(text), QRect(0, 120, exact - 2, 30));
  EXPECT_TRUE(cut->isCut());
  EXPECT_EQ(cut->toolTip(), text);
}

TEST_F(DashboardCardTest, ChipsHaveTwoSizesAndCutTheirTextWithoutAnEllipsis) {
  auto* small = place(new DashboardChip({.text = "Direct"}), QRect(0, 0, 10, 10));
  auto* large = place(new DashboardChip({.text = "Direct", .large = true}), QRect(0, 40, 10, 10));
  EXPECT_EQ(small->sizeHint().height(), 24);
  EXPECT_EQ(large->sizeHint().height(), 28);
  EXPECT_EQ(large->sizeHint().width() - small->sizeHint().width(), 4) << "12 of padding instead of 10 on each end";
  auto* dotted = place(new DashboardChip({.text = "Direct", .dot = true}), QRect(0, 80, 10, 10));
  EXPECT_EQ(dotted->sizeHint().width() - small->sizeHint().width(), 12) << "a 6 px dot and 6 of space";
}

TEST_F(DashboardCardTest, AHeaderCutsALongTitleAndCapsItsTrailingPartAtHalf) {
  auto* chip = new DashboardChip({.text = "A rather long trailing chip text"});
  auto* header = place(new DashboardCardHeader({.title = "A card title that is far too long to fit the header",
                                                .trailing = {chip},
                                                .chevron = true}),
                       QRect(0, 0, 240, 24), DashboardDensityValue{DashboardDensity::compact, 1});
  EXPECT_EQ(header->sizeHint().height(), 24);
  const double rest = 240 - 18 - 8;
  QWidget* trailing = chip->parentWidget();
  EXPECT_LE(trailing->width(), int(std::ceil((rest - 8) * 0.5))) << "the trailing part takes at most half";
  EXPECT_LE(chip->geometry().right(), trailing->width() - 1) << "chip and chevron narrowed alike to fit";
  EXPECT_EQ(trailing->mapTo(header, QPoint(trailing->width(), 0)).x(), 240) << "at the end";
  const QRect title(header->title()->mapTo(header, QPoint()), header->title()->size());
  EXPECT_LE(title.right(), chip->mapTo(header, QPoint()).x() - 8);
  EXPECT_GT(header->title()->width(), 0);
  auto* mobile = place(new DashboardCardHeader({.title = "Status"}), QRect(0, 40, 240, 26),
                       DashboardDensityValue{DashboardDensity::mobile, 1.5});
  EXPECT_EQ(mobile->sizeHint().height(), 39) << "26 × the scale";
}

DashboardConnectedButton* segment(bool first, bool last, bool selected = false) {
  return new DashboardConnectedButton({.selected = selected, .first = first, .last = last, .outerRadius = 16,
                                       .innerRadius = 6, .onPressed = [] {}, .semanticLabel = "segment",
                                       .content = [](brisel::Color) { return new QWidget; }});
}

TEST_F(DashboardCardTest, APressedSegmentIsPaintedAboveItsNeighboursUntilAnotherIsPressed) {
  auto* a = segment(true, false);
  auto* b = segment(false, false);
  auto* c = segment(false, true);
  auto* group = place(new DashboardConnectedGroup({a, b, c}), QRect(0, 0, 306, 40));
  detail::RaisedRow& row = *group->row();
  EXPECT_EQ(row.paintOrder(), (std::vector<QWidget*>{a, b, c})) << "nothing raised: in order";
  EXPECT_EQ(b->x(), 103) << "a third of the width each, 3 apart";
  QTest::mousePress(b->surface(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(row.paintOrder(), (std::vector<QWidget*>{a, c, b}));
  QTest::mouseRelease(b->surface(), Qt::LeftButton, {}, QPoint(10, 10));
  settle();
  EXPECT_EQ(row.raisedChild(), b) << "it stays raised once the pointer is lifted";
  // The 3 px between two segments belongs to neither: a press there changes nothing.
  QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(101, 10));
  EXPECT_EQ(row.raisedChild(), b);
  QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(101, 10));
  QTest::mouseClick(c->surface(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(row.raisedChild(), c);
  delete c;
  EXPECT_EQ(row.raisedChild(), nullptr);
  EXPECT_EQ(row.paintOrder(), (std::vector<QWidget*>{a, b}));
}

TEST_F(DashboardCardTest, SegmentCornersFollowTheirPlaceAndSelection) {
  using Corners = DashboardConnectedButton::Corners;
  const auto same = [](Corners x, Corners y) {
    return x.topLeft == y.topLeft && x.topRight == y.topRight && x.bottomRight == y.bottomRight &&
           x.bottomLeft == y.bottomLeft;
  };
  auto* alone = place(segment(true, true), QRect(0, 0, 100, 40));
  EXPECT_TRUE(same(alone->corners(), {16, 16, 16, 16}));
  auto* first = place(segment(true, false), QRect(0, 50, 100, 40));
  EXPECT_TRUE(same(first->corners(), {16, 6, 6, 16}));
  first->setLayoutDirection(Qt::RightToLeft);
  EXPECT_TRUE(same(first->corners(), {6, 16, 16, 6})) << "start corners are the right ones";
  auto* middle = place(segment(false, false), QRect(0, 100, 100, 40));
  EXPECT_TRUE(same(middle->corners(), {6, 6, 6, 6}));
  // Reduced motion (the fixture's): selection is at once.
  middle->setSelected(true);
  settle();
  EXPECT_EQ(middle->selection(), 1);
  EXPECT_TRUE(same(middle->corners(), {16, 16, 16, 16}));
}

TEST_F(DashboardCardTest, ACappedRowNeverGivesItsTrailingPartANegativeWidth) {
  EXPECT_EQ(DashboardCappedRow::trailingCap(6, 0.5, 8), 0);
  EXPECT_EQ(DashboardCappedRow::trailingCap(208, 0.5, 8), 100);
  auto* trailing = new DashboardChip({.text = "A trailing chip far wider than the row"});
  auto* row = place(new DashboardCappedRow(new QWidget, trailing, 0.5, 8), QRect(0, 0, 6, 24));
  EXPECT_EQ(trailing->width(), 0);
  row->resize(208, 24);
  settle();
  EXPECT_EQ(trailing->width(), 100);
  EXPECT_EQ(trailing->geometry().right() + 1, 208) << "aligned to the end";
}

TEST_F(DashboardCardTest, ASwitchRowTogglesFromItsSwitchAndShowsTheBadgeOfItsValue) {
  bool value = false;
  DashboardSwitchRow* row = nullptr;
  row = place(new DashboardSwitchRow({.title = "System proxy",
                                      .subtitle = QStringLiteral("Sets the proxy of this system"),
                                      .value = false,
                                      .onChanged = [&](bool on) {
                                        value = on;
                                        row->setValue(on);
                                      }}),
              QRect(0, 0, 360, 64), DashboardDensityValue{DashboardDensity::compact, 1});
  EXPECT_EQ(row->badge()->props().polygon, &brisel::MaterialShapes::circle());
  EXPECT_EQ(row->dashboardSwitch()->size(), DashboardSwitch::kBox);
  brisel::Switch* kit = row->dashboardSwitch()->kitSwitch();
  QTest::mouseClick(kit, Qt::LeftButton, {}, kit->rect().center());
  settle();
  EXPECT_TRUE(value);
  EXPECT_EQ(row->badge()->props().polygon, &brisel::MaterialShapes::cookie6Sided());
  const std::size_t paths = ShapeBadge::cachedPathCount();
  row->grab();
  row->grab();
  EXPECT_LE(ShapeBadge::cachedPathCount(), paths + 1) << "one path per polygon for the process";
}

// Where the pointer rests on a title cut for want of room, the tooltip shows it whole; a title
// that fits shows none.
TEST_F(DashboardCardTest, ASwitchRowOffersACutTitleWholeInItsTooltip) {
  const QString title = QStringLiteral("Системный прокси");
  struct Case {
    int width;
    bool badge;
    bool subtitle;
    bool cut;
  };
  const Case cases[] = {{200, true, false, true}, {170, false, true, true}, {420, true, true, false}};
  int y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto* row = place(new DashboardSwitchRow({.title = title,
                                              .subtitle = c.subtitle ? std::optional(QStringLiteral("Выключено"))
                                                                     : std::nullopt,
                                              .onChanged = [](bool) {},
                                              .badge = c.badge}),
                      QRect(0, y, c.width, 64), DashboardDensityValue{DashboardDensity::compact, 1});
    y += 70;
    brisel::StyledText* text = nullptr;
    // By type: the text has no meta-object of its own, so findChildren would hand back any widget.
    for (auto* candidate : brisel::childrenOfType<brisel::StyledText>(row))
      if (candidate->text() == title) text = candidate;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(tooltipOn(*text), c.cut ? std::optional(title.toStdString()) : std::nullopt);
  }
}

TEST_F(DashboardCardTest, AHeaderOffersACutTitleWholeInItsTooltip) {
  const QString title = QStringLiteral("IP в локальной сети");
  struct Case {
    int width;
    bool chevron;
    bool cut;
  };
  const Case cases[] = {{110, false, true}, {150, true, true}, {400, true, false}};
  int y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto* header = place(new DashboardCardHeader({.title = title, .chevron = c.chevron}), QRect(0, y, c.width, 24),
                         DashboardDensityValue{DashboardDensity::compact, 1});
    y += 30;
    EXPECT_EQ(tooltipOn(*header->title()), c.cut ? std::optional(title.toStdString()) : std::nullopt);
  }
}

TEST_F(DashboardCardTest, AnIconButtonIs32SquareAndPressesOnlyWithACallback) {
  int presses = 0;
  auto* button = place(new DashboardIconButton(brisel::glyphs::chevron(), "More", [&] { ++presses; }), QRect(0, 0, 32, 32));
  EXPECT_EQ(button->size(), QSize(32, 32));
  QTest::mouseClick(button->button(), Qt::LeftButton, {}, button->button()->rect().center());
  settle();
  EXPECT_EQ(presses, 1);
  auto* inert = place(new DashboardIconButton(brisel::glyphs::chevron(), "More", nullptr), QRect(40, 0, 32, 32));
  QTest::mouseClick(inert->button(), Qt::LeftButton, {}, inert->button()->rect().center());
  settle();
  EXPECT_EQ(presses, 1);
}

}  // namespace dashboard_card_test
}  // namespace korvel::screens
