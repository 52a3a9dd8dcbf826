#include "brisel_ui/gallery/rows_page.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/keyed_animated_list_view.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kRowsMargin = 24;
constexpr int kRowsGap = 16;
constexpr int kRowsCaption = 28;
constexpr int kTableRow = 32;
constexpr double kMinColumn = 40;
constexpr double kMaxColumn = 200;

const std::vector<TableColumn> kColumns{{.id = "time", .label = "Time", .width = 56},
                                        {.id = "domain", .label = "Domain", .width = 116},
                                        {.id = "size", .label = "Size", .width = 72, .alignEnd = true}};

TableCells* tableRow(const std::vector<QString>& texts, bool header, QWidget* parent) {
  std::vector<QWidget*> cells;
  for (const QString& text : texts)
    cells.push_back(new TableCellText(text, header ? AppTextStyle::caption1 : AppTextStyle::footnote, header));
  auto* row = new TableCells(kColumns, cells, parent);
  row->setRowHeight(kTableRow);
  return row;
}

// A profile of the sortable list; binding it changes its name only.
class ProfileRow final : public DecorationListItem {
 public:
  explicit ProfileRow(QWidget* parent) : DecorationListItem(QString(), parent), _name(new StyledText) {
    row().setTitle(_name);
    setSubtitle("Profile");
  }
  void setName(const QString& name) { _name->setText(name); }

 private:
  StyledText* _name;
};

// The line under a keyed row.
class Hairline final : public QWidget {
 public:
  Hairline() : _watcher(new ScopeWatcher(this, [this] {
      _color = Theme::colorSchemeOf(*_watcher).outlineVariant;
      update();
    })) {
    setFixedHeight(1);
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color.toQColor()); }

 private:
  ScopeWatcher* _watcher;
  Color _color;
};

}  // namespace

RowsPage::RowsPage(QWidget* parent) : QWidget(parent) {
  for (const char* caption : {"Sortable list", "Collapsible groups", "Table", "Keyed list"})
    _captions.push_back(new Label(caption, AppTextStyle::headline, onSurface, this, Qt::AlignLeft | Qt::AlignVCenter));

  auto* sortHost = new QWidget(this);
  new SortModeScope(sortHost, true);
  _profiles = {"Home", "Office", "Travel", "Backup"};
  for (int i = 5; i <= 400; ++i) _profiles.push_back(QString("Profile %1").arg(i));
  _sortable = new BriselReorderableListView(sortHost);
  _sortable->setRowFactory([](QWidget* parent) { return new ProfileRow(parent); });
  _sortable->setRowBinder([this](QWidget* row, std::size_t i) { static_cast<ProfileRow*>(row)->setName(_profiles[i]); });
  _sortable->setOnReorder([this](int from, int to) {
    const QString moved = _profiles[std::size_t(from)];
    _profiles.erase(_profiles.begin() + from);
    _profiles.insert(_profiles.begin() + to, moved);
  });
  _sortable->setEstimatedItemExtent(58);
  _sortable->setItemCount(_profiles.size());

  auto* keyed = new KeyedAnimatedList<QString, QString>(
      {"Direct", "Proxy", "Reject"}, [](const QString& name) { return name; },
      [](const QString& name) {
        auto* item = new Label(name, AppTextStyle::body, onSurface, nullptr, Qt::AlignLeft | Qt::AlignVCenter);
        item->setFixedHeight(40);
        return item;
      },
      this);
  keyed->setSeparator([] { return new Hairline; });
  _keyed = keyed;

  _groups = new CollapsibleGroups(
      [](int group, int row) {
        auto* item = new DecorationListItem(QString("%1 %2").arg(group == 0 ? "Proxy" : "Rule").arg(row + 1));
        return item;
      },
      56, this);
  _groups->setGroups({{.key = "proxies", .title = "Proxies", .count = 3}, {.key = "rules", .title = "Rules", .count = 5}});

  std::vector<QString> labels;
  for (const TableColumn& c : kColumns) labels.push_back(c.label);
  _header = new TableColumnResizer(tableRow(labels, true, nullptr),
                                   {.onResize =
                                        [this](int column, double delta) {
                                          double& w = _widths[std::size_t(column)];
                                          w = std::clamp(w + delta, kMinColumn, kMaxColumn);
                                          setWidths();
                                        },
                                    .onResizeEnd = [] {},
                                    .onReset =
                                        [this] {
                                          _widths = {56, 116, 72};
                                          setWidths();
                                        }},
                                   this);
  const std::vector<std::vector<QString>> data{{"12:01", "example.org", "4 KB"},
                                               {"12:02", "cdn.example.net", "118 KB"},
                                               {"12:02", "api.example.com", "912 B"},
                                               {"12:04", "mail.example.org", "36 KB"}};
  for (const auto& texts : data) _rows.push_back(tableRow(texts, false, this));
  setWidths();
}

void RowsPage::setWidths() {
  static_cast<TableCells*>(_header->findChild<TableCells*>())->setWidths(_widths);
  _header->setWidths(_widths);
  for (TableCells* row : _rows) row->setWidths(_widths);
}

bool RowsPage::event(QEvent* event) {
  // The first group opens when the page is first shown, not while it waits hidden.
  if (event->type() == QEvent::Show && !_opened) {
    _opened = true;
    _groups->toggle(0);
  }
  return QWidget::event(event);
}

void RowsPage::resizeEvent(QResizeEvent*) {
  const int column = (width() - 2 * kRowsMargin - 2 * kRowsGap) / 3;
  for (int i = 0; i < 3; ++i)
    _captions[std::size_t(i)]->setGeometry(kRowsMargin + i * (column + kRowsGap), kRowsMargin, column, kRowsCaption);
  const int top = kRowsMargin + kRowsCaption + 8;
  QWidget* sortHost = _sortable->parentWidget();
  sortHost->setGeometry(kRowsMargin, top, column, height() - top);
  _sortable->setGeometry(0, 0, column, sortHost->height());
  _groups->setGeometry(kRowsMargin + column + kRowsGap, top, column, height() - top);
  const int x = kRowsMargin + 2 * (column + kRowsGap);
  _header->setGeometry(x, top, column, kTableRow);
  for (std::size_t i = 0; i < _rows.size(); ++i)
    _rows[i]->setGeometry(x, top + kTableRow * int(i + 1), column, kTableRow);
  const int keyedTop = top + kTableRow * int(_rows.size() + 1) + kRowsGap;
  _captions[3]->setGeometry(x, keyedTop, column, kRowsCaption);
  _keyed->setGeometry(x, keyedTop + kRowsCaption + 8, column, std::max(0, height() - keyedTop - kRowsCaption - 8));
}

}  // namespace brisel::gallery
