#include "korvel_app/screens/settings/look/theme_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/routes/open_container.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/nested_panel.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/look/font_family_view.h"
#include "korvel_app/screens/settings/look/text_scale_item.h"
#include "korvel_app/screens/settings/look/theme_color.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "korvel_app/screens/settings/look/theme_preview.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using ThemeVertex = brisel::GlyphVertex;

constexpr double kThemeItemGap = 16;
constexpr double kThemeBottomClearance = 32;

GlyphShape themeGlyphLine(GlyphRole role, std::initializer_list<ThemeVertex> vertices, bool closed = false) {
  return GlyphShape(role, false, brisel::GlyphPolyline{std::vector<ThemeVertex>(vertices), closed});
}
GlyphShape themeGlyphDot(GlyphRole role, double cx, double cy, double radius, bool filled) {
  return GlyphShape(role, filled, brisel::GlyphCircle{cx, cy, radius});
}

const brisel::GlyphPtr& sunGlyph() {
  static const brisel::GlyphPtr glyph = [] {
    std::vector<GlyphShape> shapes{themeGlyphDot(GlyphRole::body, 12, 12, 4, false)};
    const double rays[8][4] = {{12, 2.5, 12, 4.8},     {12, 19.2, 12, 21.5},  {2.5, 12, 4.8, 12},
                               {19.2, 12, 21.5, 12},   {5.3, 5.3, 6.9, 6.9},  {17.1, 17.1, 18.7, 18.7},
                               {5.3, 18.7, 6.9, 17.1}, {17.1, 6.9, 18.7, 5.3}};
    for (const auto& ray : rays)
      shapes.push_back(themeGlyphLine(GlyphRole::detail, {{ray[0], ray[1], 0}, {ray[2], ray[3], 0}}));
    return brisel::makeGlyph(std::move(shapes));
  }();
  return glyph;
}

const brisel::GlyphPtr& monitorGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::body, false, brisel::GlyphBox{3, 4, 21, 16, 2.5}),
                         themeGlyphLine(GlyphRole::detail, {{12, 16, 0}, {12, 20, 0}}),
                         themeGlyphLine(GlyphRole::detail, {{8, 20, 0}, {16, 20, 0}})});
  return glyph;
}

const brisel::GlyphPtr& movingDotGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({themeGlyphDot(GlyphRole::body, 15.5, 12, 4.5, false),
                         themeGlyphLine(GlyphRole::detail, {{3, 8.5, 0}, {8, 8.5, 0}}),
                         themeGlyphLine(GlyphRole::detail, {{2, 12, 0}, {8, 12, 0}}),
                         themeGlyphLine(GlyphRole::detail, {{3, 15.5, 0}, {8, 15.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& dropGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {themeGlyphLine(GlyphRole::body, {{12, 2.8, 0.8}, {18.6, 13, 4.5}, {12, 21, 5.5}, {5.4, 13, 4.5}}, true),
       themeGlyphLine(GlyphRole::detail, {{9, 13.5, 0}, {10, 16.5, 1}, {12.5, 17.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& dottedGridGlyph() {
  static const brisel::GlyphPtr glyph = [] {
    std::vector<GlyphShape> shapes;
    for (double y : {6.0, 12.0, 18.0})
      for (double x : {6.0, 12.0, 18.0}) shapes.push_back(themeGlyphDot(GlyphRole::body, x, y, 1.6, true));
    return brisel::makeGlyph(std::move(shapes));
  }();
  return glyph;
}

const brisel::GlyphPtr& letterAGlyph() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({themeGlyphLine(GlyphRole::body, {{4.5, 20.5, 0}, {12, 3.5, 0.6}, {19.5, 20.5, 0}}),
                         themeGlyphLine(GlyphRole::detail, {{7.5, 14, 0}, {16.5, 14, 0}})});
  return glyph;
}

// The scheme of a brightness with the user's colour and style, pure black as set or forced.
brisel::ColorScheme themeSchemeOf(container::WidgetWatcher& watcher, providers::Brightness brightness,
                                  std::optional<bool> pureBlack = std::nullopt) {
  return watcher.watch(providers::genColorSchemeProvider(
      providers::ColorSchemeRequest{.brightness = brightness, .pureBlack = pureBlack}));
}
// The scheme in force for the page.
brisel::ColorScheme currentThemeSchemeOf(container::WidgetWatcher& watcher) {
  return themeSchemeOf(watcher, watcher.watch(providers::currentBrightnessProvider));
}

// A miniature at rest on its first page, the bar and the glass as given.
MiniScreenProps restingMiniScreen(brisel::ColorScheme scheme, bool floating, bool glass) {
  return {.scheme = std::move(scheme), .floating = floating, .glass = glass};
}

}  // namespace

namespace detail {

// ---- the host ----

ThemeItemHost::ThemeItemHost(container::ProviderContainer& container, Make make)
    : _container(container), _make(std::move(make)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  _values = new container::WidgetWatcher(this, container, [this] {
    QWidget* next = _make(*_values);
    next->setParent(this);
    next->setGeometry(rect());
    next->show();
    delete std::exchange(_content, next);
    updateGeometry();
  });
  _values->refreshNow();
}

QSize ThemeItemHost::sizeHint() const {
  const QSize hint = _content ? _content->sizeHint() : QSize();
  return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
}
int ThemeItemHost::heightForWidth(int width) const {
  if (!_content) return 0;
  return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
}
void ThemeItemHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_content) _content->setGeometry(rect());
}
bool ThemeItemHost::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

// ---- the choice items ----

ThemeModeItem::ThemeModeItem(container::ProviderContainer& container)
    : ThemeChoiceItem(container, [&container](container::WidgetWatcher& watcher) -> QWidget* {
        const models::ThemeMode mode = watcher.watch(
            providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.themeMode; }));
        const bool floating = watcher.watch(floatingBarProvider());
        const bool glass = watcher.watch(liquidGlassProvider());
        const MiniScreenProps light =
            restingMiniScreen(themeSchemeOf(watcher, providers::Brightness::light), floating, glass);
        const MiniScreenProps dark =
            restingMiniScreen(themeSchemeOf(watcher, providers::Brightness::dark), floating, glass);
        const auto& texts = l10n::currentAppLocalizations();
        return new PreviewChoiceGroup<models::ThemeMode>(
            {texts.themeMode(), sunGlyph()},
            {{models::ThemeMode::system, texts.auto_(), MiniSplitScreenProps{light, dark}},
             {models::ThemeMode::light, texts.light(), light},
             {models::ThemeMode::dark, texts.dark(), dark}},
            mode, [&container](const models::ThemeMode& next) {
              writeThemeProps(container, [next](models::ThemeProps& props) { props.themeMode = next; });
            });
      }) {}

PureBlackItem::PureBlackItem(container::ProviderContainer& container)
    : ThemeChoiceItem(container, [&container](container::WidgetWatcher& watcher) -> QWidget* {
        const bool pureBlack = watcher.watch(
            providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.pureBlack; }));
        const bool floating = watcher.watch(floatingBarProvider());
        const bool glass = watcher.watch(liquidGlassProvider());
        const auto& texts = l10n::currentAppLocalizations();
        return new PreviewChoiceGroup<bool>(
            {texts.pureBlackMode(), monitorGlyph()},
            {{false, texts.standard(),
              restingMiniScreen(themeSchemeOf(watcher, providers::Brightness::dark, false), floating, glass)},
             {true, texts.pureBlack(),
              restingMiniScreen(themeSchemeOf(watcher, providers::Brightness::dark, true), floating, glass)}},
            pureBlack, [&container](const bool& next) {
              writeThemeProps(container, [next](models::ThemeProps& props) { props.pureBlack = next; });
            });
      }) {}

NavigationBarItem::NavigationBarItem(container::ProviderContainer& container)
    : ThemeChoiceItem(container, [&container](container::WidgetWatcher& watcher) -> QWidget* {
        const bool floating = watcher.watch(floatingBarProvider());
        const bool glass = watcher.watch(liquidGlassProvider());
        const brisel::ColorScheme scheme = currentThemeSchemeOf(watcher);
        const auto& texts = l10n::currentAppLocalizations();
        // A docked bar is never drawn as glass.
        return new PreviewChoiceGroup<bool>({texts.navigationBarStyle(), glyphs::layers()},
                                            {{true, texts.floating(), restingMiniScreen(scheme, true, glass)},
                                             {false, texts.docked(), restingMiniScreen(scheme, false, false)}},
                                            floating, [&container](const bool& next) {
                                              writeAppSettings(container, [next](models::AppSettingProps& props) {
                                                props.floatingNavigationBar = next;
                                              });
                                            });
      }) {}

TabAnimationItem::TabAnimationItem(container::ProviderContainer& container)
    : ThemeChoiceItem(container, [&container](container::WidgetWatcher& watcher) -> QWidget* {
        const models::TabAnimation animation = watcher.watch(providers::appSettingProvider.select(
            [](const models::AppSettingProps& props) { return props.tabAnimation; }));
        const bool floating = watcher.watch(floatingBarProvider());
        const bool glass = watcher.watch(liquidGlassProvider());
        const brisel::ColorScheme scheme = currentThemeSchemeOf(watcher);
        // The change from the first page to the second, caught part-way.
        const auto midway = [&](models::TabAnimation drawn) {
          MiniScreenProps props = restingMiniScreen(scheme, floating, glass);
          props.selected = 1;
          props.previous = 0;
          props.progress = 0.55;
          props.tabAnimation = drawn;
          return props;
        };
        const auto& texts = l10n::currentAppLocalizations();
        return new PreviewChoiceGroup<models::TabAnimation>(
            {texts.tabAnimation(), movingDotGlyph()},
            {{models::TabAnimation::slide, texts.slide(), midway(models::TabAnimation::slide)},
             {models::TabAnimation::fade, texts.fade(), midway(models::TabAnimation::fade)}},
            animation, [&container](const models::TabAnimation& next) {
              writeAppSettings(container, [next](models::AppSettingProps& props) { props.tabAnimation = next; });
            });
      }) {}

LiquidGlassItem::LiquidGlassItem(container::ProviderContainer& container)
    : ThemeChoiceItem(container, [&container](container::WidgetWatcher& watcher) -> QWidget* {
        const models::LiquidGlassMode mode = watcher.watch(
            providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.liquidGlass; }));
        const brisel::ColorScheme scheme = currentThemeSchemeOf(watcher);
        // Glass shows only on a floating bar: these float whatever the bar setting.
        const auto shown = [&](bool glass) {
          MiniScreenProps props = restingMiniScreen(scheme, true, glass);
          props.selected = 1;
          return props;
        };
        const auto& texts = l10n::currentAppLocalizations();
        return new PreviewChoiceGroup<models::LiquidGlassMode>(
            {texts.liquidGlass(), dropGlyph()},
            {{models::LiquidGlassMode::none, texts.none(), shown(false)},
             {models::LiquidGlassMode::standard, texts.standard(), shown(true)},
             {models::LiquidGlassMode::ultra, texts.ultra(), shown(true)}},
            mode, [&container](const models::LiquidGlassMode& next) {
              writeThemeProps(container, [next](models::ThemeProps& props) { props.liquidGlass = next; });
            });
      }) {}

// ---- the sidebar ----

SidebarBlurItem::SidebarBlurItem(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  const auto& texts = l10n::currentAppLocalizations();
  _toggle = new ConfigToggleItem(
      container, {.selector = configSelectorOf(providers::themeSettingProvider.select(
                      [](const models::ThemeProps& props) { return props.sidebarBlur; })),
                  .title = [](const l10n::AppLocalizations& t) { return t.backgroundBlur(); },
                  .onChanged =
                      [](container::ProviderContainer& ref, const bool& value) {
                        writeThemeProps(ref, [value](models::ThemeProps& props) { props.sidebarBlur = value; });
                      },
                  .leading = {}});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new brisel::InfoHeader({texts.sidebar(), dottedGridGlyph()}));
  // The page has no side insets: the section takes those of the cards beside it.
  auto* section = new QWidget;
  auto* sectionLayout = new QVBoxLayout(section);
  sectionLayout->setContentsMargins(16, 0, 16, 0);
  sectionLayout->addWidget(buildListItems({_toggle}));
  layout->addWidget(section);
}

// ---- the font family ----

FontFamilyItem::FontFamilyItem(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _holder(new QWidget) {
  auto* holderLayout = new QVBoxLayout(_holder);
  holderLayout->setContentsMargins(16, 0, 16, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new brisel::InfoHeader({l10n::currentAppLocalizations().fontFamily(), letterAGlyph()}));
  layout->addWidget(_holder);
  _values = new container::WidgetWatcher(this, container, [this] {
    _family = _values->watch(
        providers::themeSettingProvider.select([](const models::ThemeProps& props) { return props.fontFamily; }));
    showFamily();
  });
  _scopes = new brisel::ScopeWatcher(this, [this] {
    const bool mobile = isMobileOf(*_scopes);
    brisel::Theme::dataOf(*_scopes);
    if (!_built || mobile != _mobile) {
      _mobile = mobile;
      rebuildCard();
    }
    showFamily();
  });
  _values->refreshNow();
  _scopes->refreshNow();
}

QWidget* FontFamilyItem::makeCard(std::function<void()> onTap) {
  _card = new brisel::Card;
  _card->setRadius(20);
  _card->setCardPadding(QMarginsF(16, 14, 16, 14));
  _card->setOnTap(std::move(onTap));
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(12);
  _sample = new EmojiText(QStringLiteral("Aa"));
  _name = new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis);
  _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* chevron = new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = 20});
  chevron->setObjectName(QStringLiteral("fontFamilyChevron"));
  rowLayout->addWidget(_sample, 0, Qt::AlignVCenter);
  rowLayout->addWidget(_name, 1, Qt::AlignVCenter);
  rowLayout->addWidget(chevron, 0, Qt::AlignVCenter);
  _card->setChild(row);
  return _card;
}

void FontFamilyItem::rebuildCard() {
  _built = true;
  QLayout* layout = _holder->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _open = nullptr;
  const auto page = [&container = _container](auto&&) -> QWidget* { return new FontFamilyView(container); };
  if (_mobile) {
    // Grows into the page, clipped to the card's rounded shape.
    _open = new brisel::OpenContainer([this](std::function<void()> open) { return makeCard(std::move(open)); },
                                      [page](brisel::OpenContainer::Close close) { return page(close); });
    _open->setTransition(brisel::OpenContainerTransition::push);
    _open->setClosedRadius(20);
    _open->setClipsClosed(true);
    layout->addWidget(_open);
  } else {
    layout->addWidget(makeCard([this, page] {
      async::detach([](QPointer<FontFamilyItem> self, ItemPageBuilder builder) -> QCoro::Task<> {
        if (!self) co_return;
        auto opening = openItemPage(self, std::move(builder), {.forceFull = false});
        co_await std::move(opening);
      }(this, page));
    }));
  }
}

void FontFamilyItem::showFamily() {
  if (!_sample || !_name) return;
  const brisel::ThemeDataPtr theme = brisel::Theme::dataOf(*_scopes);
  const std::optional<QString> family = _family ? std::optional(QString::fromStdString(*_family)) : std::nullopt;
  brisel::TextStyle sample = brisel::resolveAppTextStyle(brisel::AppTextStyle::headline, *theme);
  brisel::TextStyle name = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, *theme);
  name.color = theme->colorScheme().onSurfaceVariant;
  if (family) {
    sample.fontFamily = *family;
    name.fontFamily = *family;
  }
  _sample->setStyle(sample);
  _name->setStyle(name);
  _name->setText(family ? *family : l10n::currentAppLocalizations().defaultText());
  for (auto* chevron : findChildren<brisel::GlyphIcon*>(QStringLiteral("fontFamilyChevron")))
    chevron->setColor(theme->colorScheme().onSurfaceVariant);
}

}  // namespace detail

// ---- the page ----

ThemeView::ThemeView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  _children = {new ThemeLivePreview(container),          new detail::ThemeModeItem(container),
               new detail::PureBlackItem(container),     new detail::PrimaryColorItem(container),
               new detail::NavigationBarItem(container), new detail::TabAnimationItem(container),
               new detail::LiquidGlassItem(container),   new detail::SidebarBlurItem(container),
               new detail::FontFamilyItem(container),    new detail::TextScaleFactorItem(container)};
  auto* column = new ListColumn;
  for (std::size_t i = 0; i < _children.size(); ++i) {
    if (i > 0) column->addChild(new FixedGap(int(kThemeItemGap)));
    column->addChild(_children[i]);
  }
  // No side insets; the first child starts below the page header and the last clears the bar.
  _list = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    return QMarginsF(0, headerExtentOf(watcher), 0, bottomInsetOf(watcher) + kThemeBottomClearance);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new BaseScaffold(l10n::currentAppLocalizations().theme(), _list));
}

}  // namespace korvel::screens
