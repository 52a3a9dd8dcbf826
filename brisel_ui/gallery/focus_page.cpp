#include "brisel_ui/gallery/focus_page.h"

#include <QPainter>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/widgets/focus.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kMargin = 24;
constexpr int kCell = 56;
constexpr int kGap = 10;
constexpr int kPanelPadding = 14;
constexpr int kPanelTitle = 28;
constexpr double kPanelRadius = 22;

// A group's panel, painted on the card surface.
class Panel final : public QWidget {
 public:
  explicit Panel(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(QRectF(rect()), kPanelRadius); }),
                     _fill.toQColor());
  }

 private:
  void refresh() {
    _fill = Theme::colorSchemeOf(*_watcher).surfaceForLevel(SurfaceLevel::card);
    update();
  }

  Color _fill;
  ScopeWatcher* _watcher;
};

}  // namespace

FocusPage::FocusPage(QWidget* parent) : QWidget(parent) {
  new PageFocusScope(this);
  auto onSurface = [](const ColorScheme& s) { return s.onSurface; };
  auto onSurfaceVariant = [](const ColorScheme& s) { return s.onSurfaceVariant; };
  _title = new Label(QStringLiteral("Focus traversal"), AppTextStyle::title2, onSurface, this,
                     Qt::AlignLeft | Qt::AlignVCenter);
  _hint = new Label(QStringLiteral("Tab into the tiles, then use the arrow keys. Each panel is a focus scope."),
                    AppTextStyle::footnote, onSurfaceVariant, this, Qt::AlignLeft | Qt::AlignVCenter);
  _pressed = new Label(QString(), AppTextStyle::footnote, onSurfaceVariant, this, Qt::AlignLeft | Qt::AlignVCenter);

  const struct {
    const char* name;
    int count;
    int columns;
  } groups[] = {{"Grid", 9, 3}, {"Side", 8, 2}, {"Row", 5, 5}};
  for (const auto& spec : groups) {
    Group group{new Panel(this), nullptr, {}, spec.columns};
    new FocusScope(group.panel);
    group.title = new Label(QString::fromLatin1(spec.name), AppTextStyle::subheadline, onSurfaceVariant, group.panel,
                            Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < spec.count; ++i) {
      const QString text = QStringLiteral("%1%2").arg(QChar(spec.name[0])).arg(i + 1);
      auto* cell = new FocusCell(text, group.panel);
      cell->setOnPressed([this, text] { _pressed->setText(QStringLiteral("Pressed %1").arg(text)); });
      group.cells.push_back(cell);
    }
    _groups.push_back(std::move(group));
  }
}

void FocusPage::resizeEvent(QResizeEvent*) {
  _title->setGeometry(kMargin, kMargin, width() - 2 * kMargin, 40);
  _hint->setGeometry(kMargin, kMargin + 40, width() - 2 * kMargin, 20);
  _pressed->setGeometry(kMargin, height() - kMargin - 20, width() - 2 * kMargin, 20);

  // Side by side, each lower than the one before, so that no two panels' rows line up.
  const int top = kMargin + 72;
  QPoint origin(kMargin, top);
  for (std::size_t g = 0; g < _groups.size(); ++g) {
    Group& group = _groups[g];
    const int width = group.columns * kCell + (group.columns - 1) * kGap + 2 * kPanelPadding;
    group.origin = origin;
    origin = QPoint(origin.x() + width + kGap * 2, origin.y() + (g == 0 ? kCell / 2 : 2 * kCell));
  }
  for (std::size_t g = 0; g < _groups.size(); ++g) {
    Group& group = _groups[g];
    const int rows = int((group.cells.size() + std::size_t(group.columns) - 1) / std::size_t(group.columns));
    const int w = group.columns * kCell + (group.columns - 1) * kGap + 2 * kPanelPadding;
    const int h = kPanelTitle + rows * kCell + (rows - 1) * kGap + 2 * kPanelPadding;
    group.panel->setGeometry(group.origin.x(), group.origin.y(), w, h);
    group.title->setGeometry(kPanelPadding, kPanelPadding - 4, w - 2 * kPanelPadding, kPanelTitle);
    for (std::size_t i = 0; i < group.cells.size(); ++i) {
      const int row = int(i) / group.columns;
      const int column = int(i) % group.columns;
      group.cells[i]->setGeometry(kPanelPadding + column * (kCell + kGap),
                                  kPanelPadding + kPanelTitle + row * (kCell + kGap), kCell, kCell);
    }
  }
}

void FocusPage::paintEvent(QPaintEvent*) {}

}  // namespace brisel::gallery
