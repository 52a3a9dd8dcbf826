#include "brisel_ui/gallery/focus_page.h"

#include <QPainter>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/focus.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kFocusMargin = 24;
constexpr int kFocusCell = 56;
constexpr int kFocusGap = 10;
constexpr int kPanelPadding = 14;
constexpr int kPanelTitle = 28;
constexpr double kFocusPanelRadius = 22;

// A group's panel, painted on the card surface.
class FocusPanel final : public QWidget {
 public:
  explicit FocusPanel(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(QRectF(rect()), kFocusPanelRadius); }),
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
  for (const auto& shape : groups) {
    Group group{new FocusPanel(this), nullptr, {}, shape.columns};
    new FocusScope(group.panel);
    group.title = new Label(QString::fromLatin1(shape.name), AppTextStyle::subheadline, onSurfaceVariant, group.panel,
                            Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < shape.count; ++i) {
      const QString text = QStringLiteral("%1%2").arg(QChar(shape.name[0])).arg(i + 1);
      auto* cell = new FocusCell(text, group.panel);
      cell->setOnPressed([this, text] { _pressed->setText(QStringLiteral("Pressed %1").arg(text)); });
      group.cells.push_back(cell);
    }
    _groups.push_back(std::move(group));
  }
}

void FocusPage::resizeEvent(QResizeEvent*) {
  _title->setGeometry(kFocusMargin, kFocusMargin, width() - 2 * kFocusMargin, 40);
  _hint->setGeometry(kFocusMargin, kFocusMargin + 40, width() - 2 * kFocusMargin, 20);
  _pressed->setGeometry(kFocusMargin, height() - kFocusMargin - 20, width() - 2 * kFocusMargin, 20);

  // Side by side, each lower than the one before, so that no two panels' rows line up.
  const int top = kFocusMargin + 72;
  QPoint origin(kFocusMargin, top);
  for (std::size_t g = 0; g < _groups.size(); ++g) {
    Group& group = _groups[g];
    const int width = group.columns * kFocusCell + (group.columns - 1) * kFocusGap + 2 * kPanelPadding;
    group.origin = origin;
    origin = QPoint(origin.x() + width + kFocusGap * 2, origin.y() + (g == 0 ? kFocusCell / 2 : 2 * kFocusCell));
  }
  for (std::size_t g = 0; g < _groups.size(); ++g) {
    Group& group = _groups[g];
    const int rows = int((group.cells.size() + std::size_t(group.columns) - 1) / std::size_t(group.columns));
    const int w = group.columns * kFocusCell + (group.columns - 1) * kFocusGap + 2 * kPanelPadding;
    const int h = kPanelTitle + rows * kFocusCell + (rows - 1) * kFocusGap + 2 * kPanelPadding;
    group.panel->setGeometry(group.origin.x(), group.origin.y(), w, h);
    group.title->setGeometry(kPanelPadding, kPanelPadding - 4, w - 2 * kPanelPadding, kPanelTitle);
    for (std::size_t i = 0; i < group.cells.size(); ++i) {
      const int row = int(i) / group.columns;
      const int column = int(i) % group.columns;
      group.cells[i]->setGeometry(kPanelPadding + column * (kFocusCell + kFocusGap),
                                  kPanelPadding + kPanelTitle + row * (kFocusCell + kFocusGap), kFocusCell, kFocusCell);
    }
  }
}

void FocusPage::paintEvent(QPaintEvent*) {}

}  // namespace brisel::gallery
