#include "brisel_ui/gallery/lists_page.h"

#include <QPainter>
#include <QPainterPath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {
namespace {

constexpr int kListsMargin = 24;
constexpr int kTitleHeight = 36;
constexpr int kHintHeight = 22;
constexpr double kGroupRadius = 14;
constexpr int kInset = 16;
constexpr std::size_t kItemsPerSection = ListsPage::kRowsPerSection + 1;

// Each section is its header followed by its rows.
struct Entry {
  std::size_t section;
  std::optional<std::size_t> row;  // none: the header
};

Entry entryOf(std::size_t item) {
  const std::size_t offset = item % kItemsPerSection;
  if (offset == 0) return {item / kItemsPerSection, std::nullopt};
  return {item / kItemsPerSection, offset - 1};
}

// A section header or a row of a group, painted on the card surface with the group's corners.
class GalleryRow final : public QWidget {
 public:
  explicit GalleryRow(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
    _watcher->refreshNow();
  }

  void bind(std::size_t item) {
    _entry = entryOf(item);
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override {
    if (!_entry.row) return 44;
    // Every third row carries a second line.
    return *_entry.row % 3 == 2 ? 64 : 48;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_theme) return;
    const ColorScheme& s = _theme->colorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_entry.row) {
      p.setFont(resolveAppTextStyle(AppTextStyle::footnote, *_theme, true).toFont());
      p.setPen(s.onSurfaceVariant.toQColor());
      p.drawText(QRectF(kInset * 2, 0, width() - kInset * 4, height() - 6), Qt::AlignLeft | Qt::AlignBottom,
                 QStringLiteral("SECTION %1").arg(_entry.section + 1));
      return;
    }
    const std::size_t row = *_entry.row;
    const ItemPosition position = itemPositionOf(row, ListsPage::kRowsPerSection);
    const bool roundTop = position == ItemPosition::start || position == ItemPosition::startAndEnd;
    const bool roundBottom = position == ItemPosition::end || position == ItemPosition::startAndEnd;
    const QRectF r(kInset, 0, width() - 2 * kInset, height());
    QPainterPath path;
    path.addRoundedRect(r, kGroupRadius, kGroupRadius);
    if (!roundTop) path.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
    if (!roundBottom) path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path.simplified(), s.surfaceForLevel(SurfaceLevel::card).toQColor());
    const std::size_t number = _entry.section * ListsPage::kRowsPerSection + row + 1;
    const TextStyle body = resolveAppTextStyle(AppTextStyle::body, *_theme);
    p.setFont(body.toFont());
    p.setPen(s.onSurface.toQColor());
    const QRectF text = r.adjusted(kInset, 0, -kInset, 0);
    if (row % 3 == 2) {
      p.drawText(text.adjusted(0, 10, 0, -height() / 2.0 + 8), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("Row %1").arg(number));
      p.setFont(resolveAppTextStyle(AppTextStyle::footnote, *_theme).toFont());
      p.setPen(s.onSurfaceVariant.toQColor());
      p.drawText(text.adjusted(0, height() / 2.0 - 2, 0, -8), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("A taller row, measured when it first shows"));
    } else {
      p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Row %1").arg(number));
    }
    if (!roundBottom) {
      p.setPen(QPen(s.outlineVariant.toQColor(), 1));
      p.drawLine(QPointF(r.left() + kInset, height() - 0.5), QPointF(r.right(), height() - 0.5));
    }
  }

 private:
  void refresh() {
    _theme = Theme::dataOf(*_watcher);
    update();
  }

  ScopeWatcher* _watcher;
  ThemeDataPtr _theme;
  Entry _entry{0, std::nullopt};
};

}  // namespace

ListsPage::ListsPage(QWidget* parent) : QWidget(parent) {
  _title = new Label(QStringLiteral("Lists"), AppTextStyle::title2, onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
  _hint = new Label(QStringLiteral("50,000 rows in sections; only the rows in view exist. Arrows, Page Up/Down, Home, End."),
                    AppTextStyle::footnote, onSurfaceVariant, this, Qt::AlignLeft | Qt::AlignVCenter);
  _list = new BriselListView(this);
  _list->setRowFactory([](QWidget* parent) { return new GalleryRow(parent); });
  _list->setRowBinder([](QWidget* row, std::size_t item) { static_cast<GalleryRow*>(row)->bind(item); });
  _list->setEstimatedItemExtent(50);
  _list->setThumbVisibility(true);
  _list->setItemCount(kRows / kRowsPerSection * kItemsPerSection);
}

void ListsPage::resizeEvent(QResizeEvent*) {
  _title->setGeometry(kListsMargin, 12, width() - 2 * kListsMargin, kTitleHeight);
  _hint->setGeometry(kListsMargin, 12 + kTitleHeight, width() - 2 * kListsMargin, kHintHeight);
  const int top = 12 + kTitleHeight + kHintHeight + 8;
  _list->setGeometry(kListsMargin, top, width() - 2 * kListsMargin, height() - top);
  if (!_shownSectionBreak && _list->height() > 0) {
    // Open where one section ends and the next begins.
    _shownSectionBreak = true;
    // Once the list's own viewport has taken its size.
    QMetaObject::invokeMethod(_list, [list = _list] { list->centreOnItem(kItemsPerSection); }, Qt::QueuedConnection);
  }
}

}  // namespace brisel::gallery
