#include "korvel_app/screens/settings/about/about_view.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/update.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/nested_panel.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/palette.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/about/about_parts.h"
#include "korvel_app/screens/settings/about/developer_mode_detector.h"
#include "korvel_app/screens/settings/about/update_entry.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using AboutVertex = brisel::GlyphVertex;

struct AboutStyle {
  QMargins heroPadding{24, 16, 24, 0};
  int iconSide = 68;
  int iconPadding = 14;
  double iconRadius = 28;
  int nameGap = 20;
  int pillsGap = 12;
  int pillSpacing = 8;
  int descriptionGap = 16;
  int descriptionWidth = 420;
  double descriptionLineHeight = 1.5;
  int buttonGap = 20;
  double pillPaddingX = 12;
  double pillPaddingY = 4;
  double badgeRadius = 16;
  double badgeGlyph = 20;
  int heroSectionGap = 8;
  double listSides = 16;
  double listBottomExtra = 32;
  QMarginsF rowPadding{16, 0, 16, 0};
  int avatarSide = 40;
};
constexpr AboutStyle kAbout;

// The product's name as the host program calls itself, and its licence.
constexpr const char* kAboutProductName = "Vornix";
constexpr const char* kAboutLicence = "GPL-3.0";
// Where the project talks to its users, and the branch of the core that builds use.
constexpr const char* kAboutChannel = "https://t.me/korvel_app";
constexpr const char* kAboutCoreRepository = "korvel-core";
constexpr const char* kAboutCoreBranch = "main";

const l10n::AppLocalizations& aboutTexts() { return l10n::currentAppLocalizations(); }

GlyphShape aboutLine(std::initializer_list<AboutVertex> vertices, bool closed = false) {
  return GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{std::vector<AboutVertex>(vertices), closed});
}

const brisel::GlyphPtr& codeBracketsGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {aboutLine({{8.5, 6.5, 0}, {3.5, 12, 0.6}, {8.5, 17.5, 0}}),
       aboutLine({{15.5, 6.5, 0}, {20.5, 12, 0.6}, {15.5, 17.5, 0}}), aboutLine({{13.5, 4.5, 0}, {10.5, 19.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& chipGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphBox{6, 6, 18, 18, 2.5}),
       GlyphShape(GlyphRole::detail, false, brisel::GlyphBox{9.5, 9.5, 14.5, 14.5, 1}),
       aboutLine({{9.5, 3, 0}, {9.5, 6, 0}}), aboutLine({{14.5, 3, 0}, {14.5, 6, 0}}),
       aboutLine({{9.5, 18, 0}, {9.5, 21, 0}}), aboutLine({{14.5, 18, 0}, {14.5, 21, 0}}),
       aboutLine({{3, 9.5, 0}, {6, 9.5, 0}}), aboutLine({{3, 14.5, 0}, {6, 14.5, 0}}),
       aboutLine({{18, 9.5, 0}, {21, 9.5, 0}}), aboutLine({{18, 14.5, 0}, {21, 14.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& paperPlaneGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {GlyphShape(GlyphRole::body, false, brisel::GlyphPath{"M3.5 11.2L20.5 4 16.8 20 11.6 14.6z"}),
       aboutLine({{20.5, 4, 0}, {11.6, 14.6, 0}}), aboutLine({{11.6, 14.6, 0}, {11, 19.5, 0}})});
  return glyph;
}

const brisel::GlyphPtr& openInNewGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {aboutLine({{11, 4.5, 0}, {6.5, 4.5, 2}, {4.5, 4.5, 0}, {4.5, 19.5, 2}, {19.5, 19.5, 2}, {19.5, 13, 0}}),
       aboutLine({{14, 4.5, 0}, {19.5, 4.5, 0.6}, {19.5, 10, 0}}), aboutLine({{19.5, 4.5, 0}, {11, 13, 0}})},
      true);
  return glyph;
}

providers::GlobalState& aboutStateOf(container::ProviderContainer& container) {
  const auto environment = container.read(providers::actionEnvironmentProvider);
  return environment && environment->state ? *environment->state : providers::globalState();
}

// The running version; nothing where the start-up has not told it (a page over bare state).
QString aboutVersionOf(container::ProviderContainer& container) {
  try {
    return QString::fromStdString(aboutStateOf(container).packageInfo().version);
  } catch (const std::logic_error&) {
    return {};
  }
}

// The application's icon from the assets, when the build ships one.
QImage aboutIconImage(container::ProviderContainer& container) {
  const auto environment = container.read(providers::actionEnvironmentProvider);
  if (!environment || !environment->assetsDir) return {};
  return QImage(environment->assetsDir() + QStringLiteral("/images/icon.png"));
}

// The icon tile: the icon on a tile one surface level in. Without an icon file it draws the
// application's mark, the ring and dot of its tray icon, in the accent colour.
class AboutIconTile final : public QWidget {
 public:
  explicit AboutIconTile(QImage icon) : _icon(std::move(icon)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {}
  QSize sizeHint() const override {
    const int side = kAbout.iconSide + 2 * kAbout.iconPadding;
    return {side, side};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintNestedCard(painter, QRectF(rect()), kAbout.iconRadius, *_watcher);
    const QRectF icon(kAbout.iconPadding, kAbout.iconPadding, kAbout.iconSide, kAbout.iconSide);
    if (!_icon.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(icon, _icon);
      return;
    }
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(brisel::roundedSuperellipsePath(icon, 20), scheme.primary.toQColor());
    const QPointF centre = icon.center();
    painter.setPen(QPen(scheme.onPrimary.toQColor(), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 19, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.onPrimary.toQColor());
    painter.drawEllipse(centre, 8, 8);
  }

 private:
  QImage _icon;
  brisel::ScopeWatcher* _watcher;
};

// A contributor's picture: the initials on a filled circle.
class AboutAvatar final : public QWidget {
 public:
  explicit AboutAvatar(QString initials)
      : _initials(std::move(initials)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {}
  QSize sizeHint() const override { return {kAbout.avatarSide, kAbout.avatarSide}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, kAbout.avatarSide, kAbout.avatarSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.secondaryContainer.toQColor());
    painter.drawEllipse(circle);
    brisel::TextStyle style =
        brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, *brisel::Theme::dataOf(*_watcher), true);
    painter.setFont(style.toFont());
    painter.setPen(scheme.onSecondaryContainer.toQColor());
    painter.drawText(circle, Qt::AlignCenter, _initials);
  }

 private:
  QString _initials;
  brisel::ScopeWatcher* _watcher;
};

struct AboutContributor {
  QString initials;
  QString name;
};

// The designers of the application icon.
std::vector<AboutContributor> aboutContributors() {
  return {{QStringLiteral("ML"), QStringLiteral("Mira Lindqvist")}, {QStringLiteral("TO"), QStringLiteral("Tomas Okafor")}};
}

ListItem* aboutContributorRow(const AboutContributor& contributor) {
  return new ListItem(ItemView(contributor.name), {.leading = new AboutAvatar(contributor.initials),
                                                   .subtitle = aboutTexts().appIconDesign(),
                                                   .padding = kAbout.rowPadding});
}

// Asks before leaving the application for `url`; opens it only on "Go", and only while the
// row that asked is still there.
QCoro::Task<> openAboutLink(container::ProviderContainer& container, QString url, QPointer<ListItem> from) {
  const auto& texts = aboutTexts();
  QWidget* context = from ? Dialogs::contextOf(from) : nullptr;
  auto asking = dialogs().showConfirm(url, {.title = texts.externalLink(), .confirmText = texts.go()}, context);
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true || !from) co_return;
  const auto host = container.read(providers::desktopHostProvider);
  if (host && host->openUrl) host->openUrl(url.toStdString());
}

// The developer-mode action: stored on, and said so every time.
void enableDeveloperMode(container::ProviderContainer& container) {
  container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.developerMode = true;
    return settings;
  });
  brisel::showBanner(aboutTexts().developerModeEnableTip(), brisel::BannerLevel::success);
}

}  // namespace

namespace detail {

// ---- Pill ----

Pill::Pill(const QString& text, brisel::Color background, brisel::Color foreground, QWidget* parent)
    : QWidget(parent), _background(background), _text(new brisel::StyledText(text, this)) {
  _text->setAppStyle(brisel::AppTextStyle::caption1, true);
  _text->setColor(foreground);
  _text->setMaxLines(1);
  _text->setAlignment(Qt::AlignCenter);
}

void Pill::setColors(brisel::Color background, brisel::Color foreground) {
  _text->setColor(foreground);
  if (_background == background) return;
  _background = background;
  update();
}

QSize Pill::sizeHint() const {
  const QSize text = _text->sizeHint();
  return {int(std::ceil(text.width() + 2 * kAbout.pillPaddingX)), int(std::ceil(text.height() + 2 * kAbout.pillPaddingY))};
}

void Pill::resizeEvent(QResizeEvent*) {
  _text->setGeometry(rect().adjusted(int(kAbout.pillPaddingX), int(kAbout.pillPaddingY), -int(kAbout.pillPaddingX),
                                     -int(kAbout.pillPaddingY)));
}

void Pill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), 1000), _background.toQColor());
}

// ---- LinkBadge ----

LinkBadge::LinkBadge(brisel::GlyphPtr glyph, QWidget* parent)
    : QWidget(parent), _glyph(std::move(glyph)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
  setFixedSize(sizeHint());
}

void LinkBadge::paintEvent(QPaintEvent*) {
  // One step in from the row, which itself lies one step in from the page.
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const brisel::SurfaceLevel row = brisel::nestedSurfaceLevelOf(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), kAbout.badgeRadius),
                   scheme.surfaceForLevel(brisel::nestedSurfaceLevel(row)).toQColor());
  brisel::paintGlyphAt(painter, *_glyph, QRectF(rect()).center(), scheme.onSurfaceVariant, kAbout.badgeGlyph, 0);
}

// ---- AboutHero ----

AboutHero::AboutHero(AboutHeroOptions options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  auto* tile = new AboutIconTile(_options.icon);
  _detector = new DeveloperModeDetector(tile, *_options.clock, _options.onDeveloperMode, this);
  _name = new brisel::StyledText(QString::fromLatin1(kAboutProductName), this);
  _name->setAppStyle(brisel::AppTextStyle::title2, true);
  _name->setAlignment(Qt::AlignCenter);
  _name->setMaxLines(1);
  _descriptionBox = new QWidget(this);
  _description = new brisel::StyledText(aboutTexts().desc(), _descriptionBox);
  _description->setAlignment(Qt::AlignCenter);
  _description->setMaxLines(4);
  auto* styleScope = new brisel::DefaultTextStyle(_descriptionBox, brisel::TextStyle());
  _check = new brisel::TonalButton(brisel::TonalButtonSize::bar, aboutTexts().checkUpdate(), glyphs::refresh(), this);
  _watcher = new brisel::ScopeWatcher(this, [this, styleScope] {
    const brisel::ThemeDataPtr theme = brisel::Theme::dataOf(*_watcher);
    const brisel::ColorScheme& scheme = theme->colorScheme();
    brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, *theme);
    style.height = kAbout.descriptionLineHeight;
    style.color = scheme.onSurfaceVariant;
    styleScope->setValue(style);
    // Made once and recoloured after: a refresh that deleted them would take their text's
    // watchers from under whoever is walking the page's watchers then.
    if (_pills.empty()) {
      if (!_options.version.isEmpty())
        _pills.push_back(new Pill(QStringLiteral("v") + _options.version, scheme.primaryContainer,
                                  scheme.onPrimaryContainer, this));
      _pills.push_back(new Pill(QString::fromLatin1(kAboutLicence), scheme.secondaryContainer,
                                scheme.onSecondaryContainer, this));
      for (Pill* pill : _pills) pill->show();
    } else {
      const bool versioned = _pills.size() > 1;
      if (versioned) _pills.front()->setColors(scheme.primaryContainer, scheme.onPrimaryContainer);
      _pills.back()->setColors(scheme.secondaryContainer, scheme.onSecondaryContainer);
    }
    relayout();
  });
  _watcher->refreshNow();
  setChecking(_options.checking);
}

void AboutHero::setChecking(bool checking) {
  _options.checking = checking;
  _check->setOnPressed(checking ? std::function<void()>() : _options.onCheckUpdate);
}

int AboutHero::heightForWidth(int width) const {
  const int inner = std::max(0, width - kAbout.heroPadding.left() - kAbout.heroPadding.right());
  const int pills = _pills.empty() ? 0 : kAbout.pillsGap + _pills.front()->sizeHint().height();
  return kAbout.heroPadding.top() + _detector->sizeHint().height() + kAbout.nameGap + _name->heightForWidth(inner) +
         pills + kAbout.descriptionGap + _description->heightForWidth(std::min(inner, kAbout.descriptionWidth)) +
         kAbout.buttonGap + _check->sizeHint().height() + kAbout.heroPadding.bottom();
}

QSize AboutHero::sizeHint() const {
  const int width = kAbout.descriptionWidth + kAbout.heroPadding.left() + kAbout.heroPadding.right();
  return {width, heightForWidth(width)};
}

void AboutHero::resizeEvent(QResizeEvent*) { relayout(); }

void AboutHero::relayout() {
  const int inner = std::max(0, width() - kAbout.heroPadding.left() - kAbout.heroPadding.right());
  const int left = kAbout.heroPadding.left();
  const auto centred = [&](QWidget* widget, int y, QSize size) {
    widget->setGeometry(left + (inner - size.width()) / 2, y, size.width(), size.height());
    return y + size.height();
  };
  int y = kAbout.heroPadding.top();
  y = centred(_detector, y, _detector->sizeHint());
  y += kAbout.nameGap;
  y = centred(_name, y, QSize(inner, _name->heightForWidth(inner)));
  if (!_pills.empty()) {
    y += kAbout.pillsGap;
    int total = 0;
    int height = 0;
    for (Pill* pill : _pills) {
      total += pill->sizeHint().width();
      height = std::max(height, pill->sizeHint().height());
    }
    total += kAbout.pillSpacing * int(_pills.size() - 1);
    int x = left + (inner - total) / 2;
    for (Pill* pill : _pills) {
      const QSize size = pill->sizeHint();
      pill->setGeometry(x, y + (height - size.height()) / 2, size.width(), size.height());
      x += size.width() + kAbout.pillSpacing;
    }
    y += height;
  }
  y += kAbout.descriptionGap;
  const int descriptionWidth = std::min(inner, kAbout.descriptionWidth);
  y = centred(_descriptionBox, y, QSize(descriptionWidth, _description->heightForWidth(descriptionWidth)));
  _description->setGeometry(_descriptionBox->rect());
  y += kAbout.buttonGap;
  centred(_check, y, _check->sizeHint());
}

// ---- links ----

std::vector<AboutLink> aboutLinks() {
  // The release page names the project's host and repository: "https://<host>/<owner>/<name>/releases/latest".
  QString project = QString::fromStdString(common::latestReleasePageUrl());
  project.chop(QStringLiteral("/releases/latest").size());
  const QString ownerPage = project.left(project.lastIndexOf(QLatin1Char('/')));
  const QString core = ownerPage + QLatin1Char('/') + QString::fromLatin1(kAboutCoreRepository) +
                       QStringLiteral("/tree/") + QString::fromLatin1(kAboutCoreBranch);
  const auto& texts = aboutTexts();
  return {{codeBracketsGlyph(), texts.project(), project},
          {chipGlyph(), texts.core(), core},
          {paperPlaneGlyph(), QStringLiteral("Telegram"), QString::fromLatin1(kAboutChannel)}};
}

QString shownAddress(const QString& url) {
  const qsizetype scheme = url.indexOf(QStringLiteral("://"));
  return scheme < 0 ? url : url.mid(scheme + 3);
}

ListItem* aboutLinkRow(container::ProviderContainer& container, const AboutLink& link) {
  auto self = std::make_shared<QPointer<ListItem>>();
  auto* row = new ListItem(
      ItemView(link.label),
      {.leading = new LinkBadge(link.glyph),
       .subtitle = shownAddress(link.url),
       .trailing = new brisel::GlyphIcon({.glyph = openInNewGlyph(), .size = kAbout.badgeGlyph}),
       .padding = kAbout.rowPadding,
       .onTap = [&container, url = link.url, self] { async::detach(openAboutLink(container, url, *self)); }});
  *self = row;
  return row;
}

}  // namespace detail

AboutView::AboutView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {
  auto* column = new ListColumn;
  _hero = new detail::AboutHero({.version = aboutVersionOf(container),
                                 .icon = aboutIconImage(container),
                                 .checking = false,
                                 .onCheckUpdate = [&container] { async::detach(detail::startUpdateCheck(container)); },
                                 .onDeveloperMode = [&container] { enableDeveloperMode(container); },
                                 .clock = &container.clock()});
  column->addChild(_hero);
  column->addChild(new FixedGap(kAbout.heroSectionGap));
  std::vector<QWidget*> links;
  for (const detail::AboutLink& link : detail::aboutLinks()) links.push_back(detail::aboutLinkRow(container, link));
  column->addChild(buildListSection(std::move(links), {.title = aboutTexts().more()}));
  std::vector<QWidget*> contributors;
  for (const AboutContributor& contributor : aboutContributors()) contributors.push_back(aboutContributorRow(contributor));
  column->addChild(buildListSection(std::move(contributors), {.title = aboutTexts().otherContributors()}));
  auto* list = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    return QMarginsF(kAbout.listSides, topInsetOf(watcher), kAbout.listSides,
                     bottomInsetOf(watcher) + kAbout.listBottomExtra);
  });
  _scaffold = new Scaffold(list, {.title = aboutTexts().about()});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);
  _watcher = new container::WidgetWatcher(this, container, [this] {
    const bool checking = _watcher->watch(providers::loadingProvider(models::LoadingTag::checkUpdate));
    _scaffold->setLoading(checking);
    _hero->setChecking(checking);
  });
  _watcher->refreshNow();
}

AboutView::~AboutView() = default;

}  // namespace korvel::screens
