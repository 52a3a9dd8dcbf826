#include "brisel_ui/controls/button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/overlays/tooltip.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() : theme(ThemeData::create({.brightness = Brightness::light, .visualDensity = VisualDensity::standard()})) {
    new Theme(&window, theme);
    scheme = &theme->colorScheme();
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) manual.clock.advance(milliseconds(16));
  }

  test::ManualFrames manual;
  QWidget window;
  ThemeDataPtr theme;
  const ColorScheme* scheme;
};

TEST_F(ButtonTest, PaddingFollowsTheTextScale) {
  auto* measure = new MeasureScope(&window, std::make_shared<Measure>(1.5));
  auto* text = new TextButton(QStringLiteral("Go"), &window);
  text->setOnPressed([] {});
  auto* filled = new FilledButton(QStringLiteral("Go"), &window);
  test::settle();
  EXPECT_EQ(text->resolved().padding, QMarginsF(10, 4, 10, 4));
  EXPECT_EQ(filled->resolved().padding, QMarginsF(18, 0, 18, 0));
  // The label's font grows with the scale as well.
  EXPECT_EQ(text->resolved().textStyle.fontSize, 15);
  measure->setValue(std::make_shared<Measure>(3));
  test::settle();
  EXPECT_EQ(text->resolved().padding, QMarginsF(4, 0, 4, 0));
  measure->setValue(std::make_shared<Measure>(1));
  test::settle();
  EXPECT_EQ(text->resolved().padding, QMarginsF(12, 8, 12, 8));
  // With an icon, the gap between icon and label narrows with the scale.
  text->setIcon([](QPainter&, const QRectF&, Color) {});
  EXPECT_EQ(text->resolved().padding, QMarginsF(12, 8, 16, 8));
  EXPECT_EQ(text->resolved().iconGap, 8);
}

TEST_F(ButtonTest, ADisabledOutlinedButtonIsFaint) {
  auto* button = new OutlinedButton(QStringLiteral("Off"), &window);
  test::settle();
  EXPECT_TRUE(button->statesController().value().disabled);
  EXPECT_EQ(button->resolved().foreground, scheme->onSurface.withOpacity(kDisabledLabelOpacity));
  EXPECT_EQ(button->resolved().side, (BorderSide{scheme->onSurface.withAlpha(31), 1, -1}));
  EXPECT_EQ(button->resolved().background, Color(0));
  button->setOnPressed([] {});
  EXPECT_EQ(button->resolved().foreground, scheme->primary);
  EXPECT_EQ(button->resolved().side, (BorderSide{scheme->outline, 1, -1}));
}

TEST_F(ButtonTest, PropertiesResolveOwnThenThemeThenDefault) {
  ButtonStyle themeFilled;
  themeFilled.backgroundColor = allStates(Color(0xFF123456));
  themeFilled.foregroundColor = allStates(Color(0xFF00FF00));
  new ButtonTheme(&window, std::make_shared<const ButtonThemeData>(ButtonThemeData{.filled = themeFilled}));
  auto* button = new FilledButton(QStringLiteral("Go"), &window);
  button->setOnPressed([] {});
  // The own foreground yields nothing while disabled: the theme's serves then.
  ButtonStyle own;
  own.foregroundColor = byStates<Color>({{StateCondition::hovered, Color(0xFFFF0000)}});
  button->setStyle(own);
  test::settle();
  EXPECT_EQ(button->resolved().background, Color(0xFF123456));
  EXPECT_EQ(button->resolved().shape, CornerRadii::circular(1000));
  EXPECT_EQ(button->resolved().constraints.minHeight, 40);
  EXPECT_EQ(button->resolved().foreground, Color(0xFF00FF00));
  QTest::mouseMove(button, QPoint(5, 5));
  button->setAttribute(Qt::WA_UnderMouse);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->resolved().foreground, Color(0xFFFF0000));
}

TEST_F(ButtonTest, IconButtonsShowSelectionInPrimary) {
  auto* button = new IconButton([](QPainter&, const QRectF&, Color) {}, &window);
  button->setOnPressed([] {});
  test::settle();
  EXPECT_EQ(button->resolved().foreground, scheme->onSurfaceVariant);
  button->setSelected(true);
  EXPECT_EQ(button->resolved().foreground, scheme->primary);
  button->setFilled(true);
  EXPECT_EQ(button->resolved().foreground, scheme->onPrimary);
  EXPECT_EQ(button->resolved().background, scheme->primary);
  button->setOnPressed(nullptr);
  EXPECT_EQ(button->resolved().foreground, scheme->onSurface.withOpacity(kDisabledLabelOpacity));
  EXPECT_EQ(button->resolved().background, scheme->onSurface.withAlpha(31));
}

TEST_F(ButtonTest, IconButtonsTakeACustomIconThemeColourWhileEnabled) {
  auto* host = new QWidget(&window);
  new IconTheme(host, IconThemeData{.color = Color(0xFF00AA00), .size = 24});
  auto* button = new IconButton({}, host);
  button->setOnPressed([] {});
  test::settle();
  EXPECT_EQ(button->resolved().foreground, Color(0xFF00AA00));
  EXPECT_EQ(button->resolved().iconSize, 24);
  button->setOnPressed(nullptr);
  EXPECT_EQ(button->resolved().foreground, scheme->onSurface.withOpacity(kDisabledLabelOpacity));
  // The plain icon colour of the brightness is no choice: the button's own defaults serve.
  auto* plainHost = new QWidget(&window);
  new IconTheme(plainHost, IconThemeData{.color = Color(0xDE000000)});
  auto* plain = new IconButton({}, plainHost);
  plain->setOnPressed([] {});
  test::settle();
  EXPECT_EQ(plain->resolved().foreground, scheme->onSurfaceVariant);
}

TEST_F(ButtonTest, DensityTapTargetsFixedSizesAndHoverOverlays) {
  auto* button = new IconButton({}, &window);
  ButtonStyle style;
  style.visualDensity = VisualDensity{-2, -2};
  style.tapTargetSize = TapTargetSize::padded;
  style.fixedSize = QSizeF(std::numeric_limits<double>::infinity(), 30);
  style.overlayColor = byStates<Color>({{StateCondition::hovered, Color(0x20000000)}});
  button->setStyle(style);
  test::settle();
  EXPECT_EQ(button->resolved().tapTarget, QSizeF(40, 40));
  // The fixed height is kept within the constraints first: at least 40 less the density's 8.
  EXPECT_EQ(button->resolved().constraints.minHeight, 32);
  EXPECT_EQ(button->resolved().constraints.maxHeight, 32);
  EXPECT_EQ(button->resolved().constraints.minWidth, 32);  // 40 less the density's 8
  EXPECT_EQ(button->resolved().constraints.maxWidth, BoxConstraints::kInfinity);
  EXPECT_FALSE(button->resolved().hoverTint);
  style.overlayColor = allStates(Color(0));
  button->setStyle(style);
  EXPECT_TRUE(button->resolved().hoverTint);
  EXPECT_EQ(button->resolved().background, Color(0));
}

TEST_F(ButtonTest, MergedThemesCombineSlotsFieldByField) {
  ButtonStyle outerIcon;
  outerIcon.iconSize = 30;
  new ButtonTheme(&window, std::make_shared<const ButtonThemeData>(ButtonThemeData{.icon = outerIcon}));
  auto* inner = new QWidget(&window);
  ButtonStyle innerIcon;
  innerIcon.foregroundColor = allStates(Color(0xFF00FF00));
  new MergedButtonTheme(inner, ButtonThemeData{.icon = innerIcon});
  auto* button = new IconButton({}, inner);
  button->setOnPressed([] {});
  test::settle();
  EXPECT_EQ(button->resolved().iconSize, 30);
  EXPECT_EQ(button->resolved().foreground, Color(0xFF00FF00));
}

TEST_F(ButtonTest, CompactIconThemesGrowWithHalfTheExtraTextScale) {
  new MeasureScope(&window, std::make_shared<Measure>(2));
  auto* host = new QWidget(&window);
  makeMinIconButtonTheme(host);
  auto* button = new IconButton({}, host);
  test::settle();
  EXPECT_EQ(button->resolved().iconSize, 30);
  EXPECT_EQ(button->resolved().tapTarget, QSizeF(0, 0));
}

TEST_F(ButtonTest, ButtonsAreNamedForAssistiveTechnologyAndReachedByTab) {
  auto* text = new TextButton(QStringLiteral("Save"), &window);
  text->setOnPressed([] {});
  auto* icon = new IconButton({}, &window);
  icon->setTooltip(QStringLiteral("Favourite"));
  icon->setOnPressed([] {});
  icon->move(0, 60);
  test::showOffscreen(window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), QStringLiteral("Save"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), QStringLiteral("Favourite"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->role(), QAccessible::Button);
  EXPECT_EQ(text->focusPolicy(), Qt::TabFocus);
  text->setOnPressed(nullptr);
  EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
}

TEST_F(ButtonTest, AButtonTooltipIsTheKitBubble) {
  auto* icon = new IconButton({}, &window);
  icon->setTooltip(QStringLiteral("Favourite"));
  icon->setOnPressed([] {});
  test::showOffscreen(window);
  const Tooltip* bubble = childOfType<Tooltip>(icon);
  ASSERT_TRUE(bubble);
  QHelpEvent rest(QEvent::ToolTip, QPoint(10, 10), icon->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(icon, &rest);
  ASSERT_TRUE(bubble->bubble()) << "the kit's bubble shows where the platform would show its own";
  EXPECT_EQ(bubble->message(), QStringLiteral("Favourite"));
  icon->setTooltip(QString());
  EXPECT_FALSE(bubble->bubble());
  EXPECT_EQ(childrenOfType<Tooltip>(icon).size(), 1u);
}

TEST_F(ButtonTest, TonalButtonsOnGlassStandTheirRingOff) {
  const ButtonThemeData glass =
      TonalButtonTheme::styles(*scheme, Color(0xFF101010), false, true, TonalButtonSize::docked, {});
  auto* host = new QWidget(&window);
  new ButtonTheme(host, std::make_shared<const ButtonThemeData>(glass));
  auto* filled = new FilledButton(QStringLiteral("Go"), host);
  filled->setOnPressed([] {});
  auto* icon = new IconButton({}, host);
  icon->setOnPressed([] {});
  test::settle();
  EXPECT_EQ(filled->resolved().foreground, scheme->onPrimary);
  EXPECT_TRUE(filled->resolved().ringStandsOff);
  EXPECT_TRUE(icon->resolved().ringStandsOff);
  EXPECT_EQ(icon->resolved().background, Color(0));  // the glass pane is the background
  EXPECT_EQ(icon->resolved().constraints.minWidth, 48);
}

TEST_F(ButtonTest, GlassButtonsPaintAPaneInTheStyleForTheirStates) {
  auto* host = new QWidget(&window);
  new TonalButtonTheme(host, false, true, TonalButtonSize::docked);
  auto* icon = new IconButton({}, host);
  icon->setOnPressed([] {});
  test::showOffscreen(window);
  icon->resize(icon->sizeHint());
  PressedGlass* glass = childOfType<PressedGlass>(icon);
  ASSERT_TRUE(glass);
  const auto tint = [&] { return glass->pane().layer().style.tint; };
  icon->grab();
  EXPECT_EQ(tint(), LiquidGlassStyle::pane(*scheme).tint);
  icon->setSelected(true);
  icon->grab();
  EXPECT_EQ(tint(), LiquidGlassStyle::control(*scheme, scheme->primary).tint) << "selected: the control style";
  // A press lights the glow; the release lets it fade.
  QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(10, 10));
  frames(12);
  EXPECT_NEAR(glass->highlight(), 1, 1e-9);
  EXPECT_NEAR(glass->glow(QSizeF(48, 48)).intensity, 0.16, 1e-9);
  QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(10, 10));
  frames(30);
  EXPECT_NEAR(glass->highlight(), 0, 1e-9);
  // Leaving glass lets the pane go.
  ButtonStyle plain;
  plain.backgroundBuilder = hoverWrapped(nullptr);
  icon->setStyle(plain);
  EXPECT_FALSE(childOfType<PressedGlass>(icon));
}

TEST_F(ButtonTest, TonalButtonsInsideAGooSurfaceBecomeItsPanes) {
  auto* surface = new GooSurface(&window);
  surface->setColor(Color(0xFF808080));
  surface->resize(300, 100);
  new TonalButtonTheme(surface, false, true, TonalButtonSize::bar);
  auto* first = new IconButton({}, surface);
  auto* second = new IconButton({}, surface);
  for (IconButton* b : {first, second}) b->setOnPressed([] {});
  first->setGeometry(10, 10, 44, 44);
  second->setGeometry(60, 10, 44, 44);
  test::showOffscreen(window);
  EXPECT_EQ(first->resolved().background, Color(0)) << "no backdrop of its own";
  EXPECT_FALSE(childOfType<PressedGlass>(first)) << "goo wins over glass";
  const std::vector<GooEntry> entries = surface->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].rect, QRectF(10, 10, 44, 44));
  EXPECT_EQ(entries[1].rect, QRectF(60, 10, 44, 44));
}

TEST_F(ButtonTest, AGroupBelowGlassButtonsHoldsItsGlassPressedForOnePress) {
  auto* host = new QWidget(&window);
  new TonalButtonTheme(host, false, true, TonalButtonSize::bar);
  auto* group = new TonalButtonGroup(TonalButtonSize::bar, host);
  auto* a = new IconButton();
  auto* b = new IconButton();
  for (IconButton* button : {a, b}) {
    button->setOnPressed([] {});
    group->addButton(button);
  }
  test::showOffscreen(window);
  group->resize(group->sizeHint());
  ASSERT_TRUE(group->glass());
  EXPECT_FALSE(childOfType<PressedGlass>(a)) << "grouped buttons sit on the group's pane";
  QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(group->glass()->isPressed());
  frames(30);
  EXPECT_GT(group->elasticPress()->values().lift, 0.9) << "the whole group swells";
  QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_TRUE(group->glass()->isPressed()) << "another button's release does not end it";
  QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(group->glass()->isPressed());
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
  group->hide();
  EXPECT_FALSE(group->glass()->isPressed()) << "a press cancelled by hiding ends too";
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
  frames(120);
  // Inside a goo surface the group is a pane of it instead.
  auto* surface = new GooSurface(&window);
  auto* onGoo = new TonalButtonGroup(TonalButtonSize::bar, surface);
  EXPECT_TRUE(onGoo->onGoo());
  EXPECT_FALSE(onGoo->glass());
}

TEST_F(ButtonTest, ElasticButtonsSwellInsteadOfShowingAPressLook) {
  auto* elastic = new ElasticButton(&window);
  auto* button = new FilledButton(QStringLiteral("Go"));
  button->setOnPressed([] {});
  elastic->setButton(button);
  elastic->resize(elastic->sizeHint());
  test::showOffscreen(window);
  EXPECT_EQ(button->resolved().pressLook, PressLook::none);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  frames(10);
  EXPECT_GT(elastic->elasticPress()->values().amount, 0.5);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
  frames(120);
  EXPECT_NEAR(elastic->elasticPress()->values().amount, 0, 0.02);
}

TEST_F(ButtonTest, GroupedTonalButtonsAreTransparentWithTheRingInside) {
  new SurfaceScope(&window, SurfaceLevel::card);
  auto* group = new TonalButtonGroup(TonalButtonSize::section, &window);
  auto* icon = new IconButton();
  icon->setOnPressed([] {});
  auto* filled = new FilledButton(QStringLiteral("Add"));
  filled->setOnPressed([] {});
  group->addButton(icon);
  group->addButton(filled);
  test::settle();
  EXPECT_EQ(icon->resolved().background, Color(0));
  EXPECT_EQ(icon->resolved().foreground, scheme->onSurface);
  EXPECT_EQ(icon->resolved().constraints.minWidth, 36);
  EXPECT_EQ(icon->resolved().iconSize, 20);
  EXPECT_FALSE(icon->resolved().ringStandsOff);
  EXPECT_EQ(filled->resolved().foreground, scheme->onSurface);
  EXPECT_EQ(filled->resolved().pressLook, PressLook::none);
  EXPECT_FALSE(filled->resolved().ringStandsOff);
  // An ungrouped theme fills in the level below the card.
  auto* host = new QWidget(&window);
  new TonalButtonTheme(host, false, false, TonalButtonSize::bar);
  auto* single = new IconButton({}, host);
  test::settle();
  EXPECT_EQ(single->resolved().background, scheme->surfaceForLevel(SurfaceLevel::block));
}

TEST_F(ButtonTest, TheHoverMarkSlidesBetweenButtonsAndFadesWhereItWas) {
  auto* group = new TonalButtonGroup(TonalButtonSize::bar, &window);
  std::vector<IconButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new IconButton();
    b->setOnPressed([] {});
    group->addButton(b);
    buttons.push_back(b);
  }
  test::showOffscreen(window);
  group->resize(group->sizeHint());
  HoverMark* mark = group->hoverMark();
  ASSERT_NE(mark, nullptr);
  const auto enter = [](QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &event);
  };
  const auto leave = [](QWidget* w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
  };
  enter(buttons[0]);
  frames(40);
  EXPECT_NEAR(mark->fade(), 1, 0.01);
  EXPECT_EQ(mark->currentRect(), QRectF(2, 4, 40, 36));  // the first slot, deflated
  leave(buttons[0]);
  enter(buttons[1]);
  frames(2);
  const QRectF moving = *mark->currentRect();
  EXPECT_GT(moving.left(), 2);
  EXPECT_LT(moving.left(), 46);
  frames(40);
  EXPECT_NEAR(mark->currentRect()->left(), 46, 0.5);
  leave(buttons[1]);
  frames(60);
  EXPECT_LT(mark->fade(), 0.01);
  // Disabling a hovered button lets the mark go.
  enter(buttons[2]);
  frames(10);
  buttons[2]->setOnPressed(nullptr);
  EXPECT_EQ(mark->slot(), nullptr);
  // A hovered button that goes lets the mark fade out.
  enter(buttons[0]);
  frames(10);
  delete buttons[0];
  EXPECT_EQ(mark->slot(), nullptr);
  EXPECT_EQ(group->buttons().size(), 2u);
  frames(60);
  EXPECT_LT(mark->fade(), 0.01);

  auto* lone = new TonalButtonGroup(TonalButtonSize::bar, &window);
  lone->addButton(new IconButton());
  EXPECT_EQ(lone->hoverMark(), nullptr);
}

}  // namespace
}  // namespace brisel
namespace brisel {
namespace {
// A surface not painted yet takes the colours of its first real theme at once.
// The fill a button shows over the page, sampled inside its outline away from the label.
QColor fillOf(QWidget& button, const QColor& page) {
  QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(page);
  button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.pixelColor(12, button.height() / 2);
}

int lightness(const QColor& c) { return c.red() * 299 + c.green() * 587 + c.blue() * 114; }
int channelStep(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Hover shows, and a press goes further the same way: a filled button darkens (a lighter fill
// reads as disabled), on a light surface as on a dark one; a clear button's press is stronger
// than its hover.
TEST(ButtonStates, HoverShowsAndAPressGoesFurther) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    test::ManualFrames manual;
    QWidget window;
    const ThemeDataPtr theme = ThemeData::create({.brightness = brightness});
    new Theme(&window, theme);
    const QColor page = theme->colorScheme().surfaceForLevel(SurfaceLevel::page).toQColor();
    auto* filled = new FilledButton(QStringLiteral("Add"), &window);
    auto* text = new TextButton(QStringLiteral("Text"), &window);
    auto* outlined = new OutlinedButton(QStringLiteral("Outlined"), &window);
    int x = 0;
    for (StyledButton* b : std::initializer_list<StyledButton*>{filled, text, outlined}) {
      b->setOnPressed([] {});
      b->setGeometry(x, 0, 120, 40);
      x += 140;
    }
    test::showOffscreen(window, {440, 60});
    for (StyledButton* b : std::initializer_list<StyledButton*>{filled, text, outlined}) {
      const std::string name = b->accessibleName().toStdString() + (brightness == Brightness::dark ? " dark" : " light");
      const QColor rest = fillOf(*b, page);
      QEnterEvent enter(QPointF(10, 10), b->mapToGlobal(QPointF(10, 10)), b->mapToGlobal(QPointF(10, 10)));
      QCoreApplication::sendEvent(b, &enter);
      QTest::mouseMove(b, QPoint(10, 10));
      for (int i = 0; i < 30; ++i) manual.clock.advance(milliseconds(16));
      const QColor hovered = fillOf(*b, page);
      EXPECT_GT(channelStep(hovered, rest), 5) << name << ": hover must show " << rest.name().toStdString() << " " << hovered.name().toStdString() << " " << page.name().toStdString();
      QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      for (int i = 0; i < 30; ++i) manual.clock.advance(milliseconds(16));
      const QColor pressed = fillOf(*b, page);
      EXPECT_GT(channelStep(pressed, rest), channelStep(hovered, rest)) << name << ": press stronger than hover";
      if (b == filled) {
        EXPECT_LT(lightness(pressed), lightness(rest)) << name << ": a pressed filled button darkens";
      }
      // Pressing carries on from hover, never back the other way.
      EXPECT_EQ(lightness(hovered) > lightness(rest), lightness(pressed) > lightness(hovered)) << name;
      QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(b, &leave);
      for (int i = 0; i < 30; ++i) manual.clock.advance(milliseconds(16));
    }
  }
}

TEST(TonalGroups, TakeTheThemeTheyAreMovedUnder) {
  QWidget window;
  auto* home = new QWidget;
  auto* group = new TonalButtonGroup(TonalButtonSize::bar, home);
  auto* label = new FilledButton(QStringLiteral("Share"));
  label->setOnPressed([] {});
  group->addButton(label);
  new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
  home->setParent(&window);
  test::showOffscreen(window);
  test::settle();
  EXPECT_EQ(label->resolved().background, Color(0));
  EXPECT_EQ(label->shownFill(), Color(0));
}
}  // namespace
}  // namespace brisel
namespace brisel {
namespace {
// What a style built from plain colours resolves, enabled and disabled: each colour only in
// its own state, and the button's own default where the style gives nothing.
TEST(ButtonStyleFrom, ResolvesEachColourPairPerStateAndFallsBackToTheDefault) {
  QWidget window;
  new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
  const Color fg(0xFF112233), bg(0xFF445566), disabledBg(0xFF778899);
  const auto resolvedWith = [&](const std::optional<ButtonStyle>& style, bool enabled) {
    auto* button = new FilledButton(QStringLiteral("Go"), &window);
    if (enabled) button->setOnPressed([] {});
    button->setStyle(style);
    test::settle();
    return button->resolved();
  };
  const struct Case {
    const char* name;
    ButtonStyleOptions options;
    std::optional<Color> enabledFg, disabledFg, enabledBg, disabledBg;  // none: the default
  } cases[] = {
      {"only a foreground", {.foregroundColor = fg}, fg, std::nullopt, std::nullopt, std::nullopt},
      {"only a disabled background", {.disabledBackgroundColor = disabledBg}, std::nullopt, std::nullopt, std::nullopt,
       disabledBg},
      {"both backgrounds", {.backgroundColor = bg, .disabledBackgroundColor = disabledBg}, std::nullopt, std::nullopt,
       bg, disabledBg},
      {"no colours", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ButtonStyle style = buttonStyleFrom(c.options);
    for (const bool enabled : {true, false}) {
      const std::string name = std::string(c.name) + (enabled ? " enabled" : " disabled");
      const StyledButton::Resolved plain = resolvedWith(std::nullopt, enabled);
      const StyledButton::Resolved styled = resolvedWith(style, enabled);
      EXPECT_EQ(styled.foreground, (enabled ? c.enabledFg : c.disabledFg).value_or(*plain.foreground)) << name;
      EXPECT_EQ(styled.background, (enabled ? c.enabledBg : c.disabledBg).value_or(plain.background)) << name;
    }
  }
  const ButtonStyle bare = buttonStyleFrom({.minimumSize = QSizeF(80, 40)});
  EXPECT_FALSE(bare.foregroundColor) << "no colour entries";
  EXPECT_FALSE(bare.backgroundColor);
  EXPECT_EQ(bare.minimumSize, QSizeF(80, 40)) << "the other values pass through";
}
}  // namespace
}  // namespace brisel
