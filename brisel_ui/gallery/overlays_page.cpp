#include "brisel_ui/gallery/overlays_page.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/snap_sheet_model.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kOverlaysMargin = 24;
constexpr QSize kPhone{250, 440};
// The fitted sheet's content: taller than its first detent (220), shorter than its top (396).
constexpr int kFittedHeight = 236;

std::vector<PopupMenuItem> menuEntries() {
  return {
      {.label = QStringLiteral("Edit profile"), .icon = glyphs::edit().get(), .onTap = [] {}},
      {.label = QStringLiteral("Search"), .icon = glyphs::search().get(), .onTap = [] {}},
      {.label = QStringLiteral("Sort by"),
       .children = {{.label = QStringLiteral("Name"), .onTap = [] {}, .checked = true},
                    {.label = QStringLiteral("Latency"), .onTap = [] {}, .checked = false},
                    {.label = QStringLiteral("Newest first"), .onTap = [] {}, .checked = false,
                     .section = PopupMenuSection{QStringLiteral("Order")}}}},
      {.label = QStringLiteral("Show hidden"), .onTap = [] {}, .checked = true, .keepOpen = true,
       .section = PopupMenuSection{QStringLiteral("View")}},
      {.label = QStringLiteral("Delete"), .subtitle = QStringLiteral("Removes the profile and its rules"),
       .onTap = [] {}, .destructive = true, .section = PopupMenuSection{}},
  };
}

std::vector<PopupMenuItem> compactEntries() {
  std::vector<PopupMenuItem> out;
  const char* names[] = {"Auto", "Hong Kong 01", "Hong Kong 02", "Japan 01", "Japan 02", "Singapore 01",
                         "Taiwan 01", "United States 01", "United States 02", "Germany 01", "Direct"};
  for (const char* name : names) out.push_back({.label = QString::fromLatin1(name), .onTap = [] {}, .checked = false});
  out[6].checked = true;
  return out;
}

// What lies under the glass menu: discs of the scheme's accent colours, peeking out at its edge.
void paintBackdrop(QPainter& p, const QRectF& whole, const ThemeData& theme) {
  const ColorScheme& s = theme.colorScheme();
  // The page itself, which the glass sees too; the discs lie around the card.
  p.fillRect(whole, s.surfaceForLevel(SurfaceLevel::page).toQColor());
  const double room = PopupMenu::kShadowRoom;
  const QRectF area = whole.adjusted(room - 16, room - 12, 16 - room, 12 - room);
  const struct {
    QPointF at;  // as fractions of the area
    double radius;
    Color color;
  } discs[] = {{{0.34, 0.13}, 36, s.primary},
               {{0.8, 0.42}, 40, s.tertiary},
               {{0.38, 0.72}, 36, s.secondary},
               {{0.78, 0.9}, 26, s.primaryContainer}};
  for (const auto& d : discs)
    p.fillPath([&] {
      QPainterPath path;
      path.addEllipse(QPointF(area.left() + d.at.x() * area.width(), area.top() + d.at.y() * area.height()), d.radius,
                      d.radius);
      return path;
    }(), d.color.toQColor());
}

// A picture drawn from the theme: placeholder content for the page.
class Sketch final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&, const ThemeData&)>;
  // `naturalHeight`: the height it asks for (a fitted sheet's content); none asks nothing.
  Sketch(Paint paint, QWidget* parent = nullptr, int naturalHeight = -1)
      : QWidget(parent), _paint(std::move(paint)), _naturalHeight(naturalHeight), _watcher(new ScopeWatcher(this, [this] {
          _theme = Theme::dataOf(*_watcher);
          update();
        })) {
    _watcher->refreshNow();
  }
  QSize sizeHint() const override { return _naturalHeight < 0 ? QSize() : QSize(200, _naturalHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_theme) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(rect()), *_theme);
  }

 private:
  Paint _paint;
  int _naturalHeight;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

// A small window's content under the sheet: a title and rows of placeholder cards.
void paintPhone(QPainter& p, const QRectF& area, const ThemeData& theme) {
  const ColorScheme& s = theme.colorScheme();
  p.fillRect(area, s.surfaceForLevel(SurfaceLevel::page).toQColor());
  p.setPen(s.outlineVariant.toQColor());
  p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
  drawText(p, QRectF(20, 20, area.width() - 40, 30), QStringLiteral("Proxies"),
           resolveAppTextStyle(AppTextStyle::title3, theme), s.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 6; ++i)
    p.fillPath(roundedSuperellipsePath(QRectF(16, 64 + i * 52, area.width() - 32, 44), 14),
               s.surfaceForLevel(SurfaceLevel::card).toQColor());
}

// The sheet below: a title and rows of rules.
void paintRules(QPainter& p, const QRectF& area, const ThemeData& theme) {
  const ColorScheme& s = theme.colorScheme();
  drawText(p, QRectF(20, 16, area.width() - 40, 28), QStringLiteral("Rules"),
           resolveAppTextStyle(AppTextStyle::headline, theme), s.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 6; ++i)
    p.fillPath(roundedSuperellipsePath(QRectF(16, 56 + i * 48, area.width() - 32, 40), 14),
               s.surfaceForLevel(SurfaceLevel::card).toQColor());
}

// What the sheet shows: a title and a few rows.
void paintSheet(QPainter& p, const QRectF& area, const ThemeData& theme) {
  const ColorScheme& s = theme.colorScheme();
  drawText(p, QRectF(20, 16, area.width() - 40, 28), QStringLiteral("Add profile"),
           resolveAppTextStyle(AppTextStyle::headline, theme), s.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  const QString rows[] = {QStringLiteral("From a link"), QStringLiteral("From a file"), QStringLiteral("Scan a code")};
  for (int i = 0; i < 3; ++i) {
    const QRectF row(16, 56 + i * 48, area.width() - 32, 40);
    p.fillPath(roundedSuperellipsePath(row, 14), s.surfaceForLevel(SurfaceLevel::card).toQColor());
    drawText(p, row.adjusted(14, 0, -14, 0), rows[i], resolveAppTextStyle(AppTextStyle::subheadline, theme),
             s.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

}  // namespace

OverlaysPage::OverlaysPage(QWidget* parent)
    : QWidget(parent),
      _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })),
      _menu(new PopupMenu(menuEntries(), {}, this)),
      _glassArea(new QWidget(this)),
      _glassHost(new LiquidGlassHost(_glassArea)),
      _backdrop(new Sketch(paintBackdrop, _glassHost)),
      _compact(new PopupMenu(compactEntries(), {.visibleItems = 7}, _glassHost)),
      _phone(new Sketch(paintPhone, this)),
      _below(new SnapSheetRoute(new Sketch(paintRules), {}, _phone)),
      _sheet(new SnapSheetRoute(new SnapSheetHome(true, {}, {}, new Sketch(paintSheet, nullptr, kFittedHeight)),
                           {.detents = {0.5, 0.9}, .fitsContent = true}, _phone)) {
  new ViewScope(_phone, ViewFacts{QSizeF(kPhone), true, {}});
  _watcher->refreshNow();
  new LiquidGlassScope(_glassArea, LiquidGlassSettings{.enabled = true});
  _menu->openSubmenu(2);
  // Its card reaches over the edge of the glass area, which holds the page's colour.
  _menu->raise();
  // The rules sheet expanded, covered by a fitted sheet at its top detent: the one below
  // shrinks and rises a little, the upper barrier is lighter.
  _sheet->setCoveredSheet(_below);
  _below->open();
  _sheet->open();
}

void OverlaysPage::resizeEvent(QResizeEvent*) {
  const int room = PopupMenu::kShadowRoom;
  _menu->setGeometry(QRect(QPoint(kOverlaysMargin - room, kOverlaysMargin - room), _menu->sizeHint()));
  // The compact list under glass, over bands of colour that show through it.
  const QRect compact(QPoint(kOverlaysMargin + 270 - room, kOverlaysMargin - room), _compact->sizeHint());
  _glassArea->setGeometry(compact);
  _glassHost->setGeometry(_glassArea->rect());
  _backdrop->setGeometry(_glassHost->rect());
  _compact->setGeometry(_glassHost->rect());
  _phone->setGeometry(width() - kOverlaysMargin - kPhone.width(), kOverlaysMargin, kPhone.width(), kPhone.height());
  _below->setGeometry(_phone->rect());
  _below->model().rest(1);
  _sheet->setGeometry(_phone->rect());
  _sheet->model().rest(1);
}

void OverlaysPage::paintEvent(QPaintEvent*) {
  if (!_theme) return;
  QPainter p(this);
  p.fillRect(rect(), _theme->colorScheme().surfaceForLevel(SurfaceLevel::page).toQColor());
}

}  // namespace brisel::gallery
