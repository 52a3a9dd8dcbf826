#include "korvel_app/screens/components/record/record_table.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <cmath>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

struct RecordTableStyle {
  double margin = 8;
  double cellPadding = 8;
  double headerLine = 16;
  double headerPadding = 16;
  double rowLine = 20;
  double rowPadding = 16;
  double arrowSize = 12;
  double arrowGap = 2;
  double listTopInset = 4;
};
constexpr RecordTableStyle kRecordTable;

// A vertical stroke with a chevron at its lower end (down) or upper end (up).
const brisel::Glyph& sortArrowGlyph(bool down) {
  static const brisel::GlyphPtr downGlyph = brisel::makeGlyph(
      {brisel::glyphLine({{12, 5}, {12, 19}}), brisel::glyphLine({{7, 14}, {12, 19}, {17, 14}})});
  static const brisel::GlyphPtr upGlyph = brisel::makeGlyph(
      {brisel::glyphLine({{12, 19}, {12, 5}}), brisel::glyphLine({{7, 10}, {12, 5}, {17, 10}})});
  return down ? *downGlyph : *upGlyph;
}

// Up to two lines of `text` at `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, double width) {
  const QFontMetricsF metrics(font);
  if (metrics.horizontalAdvance(text) <= width) return {text};
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(width);
  layout.endLayout();
  const int cut = first.textLength();
  const QString head = text.left(cut).trimmed();
  const QString rest = text.mid(cut).trimmed();
  if (head.isEmpty() || rest.isEmpty()) return {metrics.elidedText(text, Qt::ElideRight, width)};
  return {head, metrics.elidedText(rest, Qt::ElideRight, width)};
}

// A cell draws its label itself: a change of language hands it the new one, from the first
// cell made on.
void addHeaderCellRetranslation() {
  static const bool added = [] {
    brisel::addWidgetRetranslation([](QWidget* widget) {
      if (auto* cell = dynamic_cast<RecordHeaderCell*>(widget))
        if (QString label = cell->label(); brisel::retranslate(label)) cell->setLabel(label);
    });
    return true;
  }();
  (void)added;
}

}  // namespace

// ---- cells ----

RecordCellText::RecordCellText(const QString& text, bool muted, QWidget* parent)
    : brisel::TableCellText(text.isEmpty() ? QStringLiteral("—") : text, brisel::AppTextStyle::subheadline, muted,
                            parent) {}

RecordHeaderCell::RecordHeaderCell(const QString& label, bool alignEnd, std::optional<bool> descending,
                                   std::function<void()> onTap, QWidget* parent)
    : PressSurface(parent), _label(label), _alignEnd(alignEnd), _descending(descending) {
  setPressLook(brisel::PressLook::ink);
  setShape(brisel::CornerRadii::circular(0));
  setPadding(QMarginsF(kRecordTable.cellPadding, 0, kRecordTable.cellPadding, 0));
  setMinSize(QSizeF(0, 0));
  setTightChild(false);
  setAccessibleName(label);
  setOnPressed(std::move(onTap));
  addHeaderCellRetranslation();
}

void RecordHeaderCell::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

brisel::TextStyle RecordHeaderCell::labelStyle() const {
  const brisel::ThemeData& theme = brisel::Theme::of(scopeWatcher());
  const brisel::AppTextStyleMetrics caption = brisel::appTextStyleMetrics(brisel::AppTextStyle::caption1);
  const double scale = brisel::MeasureScope::textScaleOf(scopeWatcher());
  brisel::TextStyle style = brisel::textStyleForSize(theme, caption.emphasizedWeight, kRecordTable.headerLine * scale,
                                                     caption.fontSize * scale);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  style.color = _descending ? scheme.onSurface : scheme.onSurfaceVariant;
  return style;
}

QSizeF RecordHeaderCell::contentSize(const brisel::BoxConstraints& constraints) const {
  const brisel::TextStyle style = labelStyle();
  const QFontMetricsF metrics(style.toFont());
  const double arrow = _descending ? kRecordTable.arrowSize + kRecordTable.arrowGap : 0;
  return constraints.constrain(QSizeF(std::ceil(metrics.horizontalAdvance(_label) + arrow),
                                      style.lineHeight().value_or(metrics.height())));
}

void RecordHeaderCell::paintContent(QPainter& painter, const QRectF& rect, const ContentStyle&) {
  const brisel::TextStyle style = labelStyle();
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  const double arrow = _descending ? kRecordTable.arrowSize + kRecordTable.arrowGap : 0;
  const QStringList lines = twoLines(_label, font, std::max(0.0, rect.width() - arrow));
  double textWidth = 0;
  for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  const double lineHeight = std::max(metrics.height(), style.lineHeight().value_or(metrics.height()));
  const double blockHeight = lineHeight * double(lines.size());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const bool atRight = _alignEnd != rtl;
  const double total = std::min(rect.width(), textWidth + arrow);
  const double left = atRight ? rect.right() - total : rect.left();
  const double top = rect.top() + (rect.height() - blockHeight) / 2;
  painter.setFont(font);
  painter.setPen(style.color->toQColor());
  const double textLeft = rtl && _descending ? left + arrow : left;
  for (int i = 0; i < lines.size(); ++i) {
    const double lineWidth = metrics.horizontalAdvance(lines[i]);
    const double x = atRight ? textLeft + textWidth - lineWidth : textLeft;
    painter.drawText(QPointF(x, top + lineHeight * i + (lineHeight - metrics.height()) / 2 + metrics.ascent()), lines[i]);
  }
  if (_descending) {
    const double arrowCentre =
        rtl ? left + kRecordTable.arrowSize / 2 : textLeft + textWidth + kRecordTable.arrowGap + kRecordTable.arrowSize / 2;
    brisel::paintGlyphAt(painter, sortArrowGlyph(*_descending), QPointF(arrowCentre, rect.center().y()), *style.color,
                         kRecordTable.arrowSize, 0);
  }
}

// ---- header ----

RecordTableHeader::RecordTableHeader(std::vector<TableColumn> columns, std::vector<double> widths,
                                     std::optional<RecordSort> sort, RecordTableHeaderActions actions, QWidget* parent)
    : QWidget(parent) {
  std::vector<QWidget*> cells;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TableColumn& column = columns[i];
    std::optional<bool> descending;
    if (sort && sort->id == column.id) descending = sort->descending;
    auto* cell = new RecordHeaderCell(column.label, column.alignEnd, descending, [onSort = actions.onSort, i] {
      if (onSort) onSort(i);
    });
    _cells.push_back(cell);
    cells.push_back(cell);
  }
  auto* surface = new brisel::Surface(this);
  surface->setClipsContent(true);
  _surface = surface;
  _row = new brisel::TableCells(columns, std::move(cells));
  _row->setCellPadding(0);
  _row->setWidths(widths);
  // A boundary after a column the user may not resize does nothing.
  std::vector<bool> resizable;
  for (const TableColumn& column : columns) resizable.push_back(column.resizable);
  _resizer = new brisel::TableColumnResizer(
      _row, {.onResize = [onResize = actions.onResize, resizable](int column, double delta) {
               if (onResize && std::size_t(column) < resizable.size() && resizable[std::size_t(column)])
                 onResize(std::size_t(column), delta);
             },
             .onResizeEnd = actions.onResizeEnd,
             .onReset = actions.onReset});
  _resizer->setWidths(std::move(widths));
  surface->setChild(_resizer);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
    auto* surface = static_cast<brisel::Surface*>(_surface);
    surface->setColor(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)));
    _height = brisel::MeasureScope::textScaleOf(*_watcher) * kRecordTable.headerLine + kRecordTable.headerPadding;
    surface->setShape(brisel::CornerRadii::circular(recordTableRadius(_height)));
    _row->setRowHeight(_height);
    updateGeometry();
    relayout();
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher->refreshNow();
}

void RecordTableHeader::setWidths(const std::vector<double>& widths) {
  _row->setWidths(widths);
  _resizer->setWidths(widths);
}

QSize RecordTableHeader::sizeHint() const { return {0, int(std::ceil(_height))}; }

void RecordTableHeader::resizeEvent(QResizeEvent*) { relayout(); }

void RecordTableHeader::relayout() {
  _surface->setGeometry(QRectF(kRecordTable.margin, 0, std::max(0.0, width() - 2 * kRecordTable.margin), _height)
                            .toAlignedRect());
}

// ---- rows ----

RecordTableRow::RecordTableRow(std::vector<TableColumn> columns, std::vector<double> widths, double rowHeight,
                               std::vector<QWidget*> cells, bool striped, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      _surface(new brisel::PressSurface(this)),
      _cells(new brisel::TableCells(std::move(columns), std::move(cells))),
      _rowHeight(rowHeight),
      _striped(striped) {
  _cells->setWidths(std::move(widths));
  _cells->setRowHeight(rowHeight);
  _cells->setCellPadding(kRecordTable.cellPadding);
  _surface->setPressLook(brisel::PressLook::ink);
  _surface->setShape(brisel::CornerRadii::circular(recordTableRadius(rowHeight)));
  _surface->setPadding(QMarginsF());
  _surface->setMinSize(QSizeF(0, 0));
  _surface->setOnPressed(std::move(onTap));
  _surface->setChild(_cells);
  // The stripe is the next level's tone; a row keeps its level scope striped or not, so that
  // it can change its stripe in place.
  _watcher = fillWithNestedLevel(this, _surface, [this] { return _striped; });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RecordTableRow::setStriped(bool striped) {
  if (striped == _striped) return;
  _striped = striped;
  _watcher->refreshNow();
}

const std::vector<QWidget*>& RecordTableRow::cells() const { return _cells->cells(); }
void RecordTableRow::placeCells(const std::vector<std::size_t>& columns) {
  for (const std::size_t column : columns) _cells->placeCell(column);
}

QSize RecordTableRow::sizeHint() const { return {0, int(std::ceil(_rowHeight))}; }

void RecordTableRow::resizeEvent(QResizeEvent*) {
  _surface->setGeometry(QRectF(kRecordTable.margin, 0, std::max(0.0, width() - 2 * kRecordTable.margin), height())
                            .toAlignedRect());
}

// ---- frame ----

namespace detail {

RecordTableFrameBase::RecordTableFrameBase(container::ProviderContainer& container, QString id, QWidget* parent)
    : QWidget(parent), _container(container), _id(std::move(id)), _tableScopes(new QWidget(this)) {
  // Lists under the header start right below it.
  new brisel::FloatingBarScope(_tableScopes, 0);
  new brisel::TopInsetScope(_tableScopes, std::optional<double>(kRecordTable.listTopInset));
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _topInset = topInsetOf(*_watcher);
    // The table depends on the text scale, the theme and the language.
    brisel::MeasureScope::textScaleOf(*_watcher);
    brisel::Theme::of(*_watcher);
    appLocalizationsOf(*_watcher);
    if (_width >= 0) tableChanged();
    relayout();
  });
  // Inside the application root the scopes are read; a frame made apart reads them once placed.
  if (parent) _watcher->refreshNow();
}

RecordTableFrameBase::~RecordTableFrameBase() = default;

const ColumnWidths& RecordTableFrameBase::columnWidths() {
  if (!_columnWidths) {
    _columnWidths.emplace();
    const models::AppSettingProps& settings = _container.read(providers::appSettingProvider);
    if (const auto* saved = settings.tableColumnWidths.find(_id.toStdString()))
      for (const auto& [column, width] : *saved) (*_columnWidths)[QString::fromStdString(column)] = width;
  }
  return *_columnWidths;
}

void RecordTableFrameBase::setColumnWidths(ColumnWidths widths) {
  _columnWidths = std::move(widths);
  tableChanged();
}

void RecordTableFrameBase::saveColumnWidths() {
  const ColumnWidths& widths = columnWidths();
  std::vector<std::pair<std::string, double>> own;
  for (const auto& [column, width] : widths) own.emplace_back(column.toStdString(), width);
  const std::string id = _id.toStdString();
  _container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
    std::vector<std::pair<std::string, Map<std::string, double>>> tables;
    bool placed = false;
    for (const auto& [table, columns] : settings.tableColumnWidths) {
      if (table == id) {
        placed = true;
        if (!own.empty()) tables.emplace_back(table, Map<std::string, double>(own));
      } else if (!columns.empty()) {
        tables.emplace_back(table, columns);
      }
    }
    if (!placed && !own.empty()) tables.emplace_back(id, Map<std::string, double>(own));
    settings.tableColumnWidths = Map<std::string, Map<std::string, double>>(std::move(tables));
    return settings;
  });
}

void RecordTableFrameBase::resetColumnWidths() {
  setColumnWidths({});
  saveColumnWidths();
}

double RecordTableFrameBase::rowHeight() const {
  return brisel::MeasureScope::textScaleOf(*_watcher) * kRecordTable.rowLine + kRecordTable.rowPadding;
}

void RecordTableFrameBase::resizeEvent(QResizeEvent* event) {
  const double width = event->size().width();
  if (width != _width) {
    _width = width;
    tableChanged();
  }
  relayout();
}

void RecordTableFrameBase::place(QWidget* body, bool withHeader) {
  std::vector<QString> columnIds;
  if (const auto* columns = withHeader ? currentColumns() : nullptr)
    for (const TableColumn& column : *columns) columnIds.push_back(column.id);
  const bool headerStale = !withHeader || !_header || columnIds != _headerColumns || _sort != _headerSort;
  if (_header && !headerStale) _header->setWidths(*currentWidths());
  if (_header && headerStale) {
    _header->deleteLater();
    _header->hide();
    _header = nullptr;
  }
  if (body != _body) {
    if (_body) _body->deleteLater(), _body->hide();
    _body = body;
  }
  // Rows sit right under the scaffold's bar; a table's body sits under its header.
  QWidget* host = withHeader ? _tableScopes : static_cast<QWidget*>(this);
  if (_body && _body->parentWidget() != host) _body->setParent(host);
  _tableScopes->setVisible(withHeader);
  if (withHeader && headerStale) {
    _headerColumns = std::move(columnIds);
    _headerSort = _sort;
    const auto* columns = currentColumns();
    const auto* widths = currentWidths();
    _header = new RecordTableHeader(
        *columns, *widths, sort(),
        {.onSort =
             [this](std::size_t column) {
               const auto* columns = currentColumns();
               if (!columns || column >= columns->size()) return;
               _sort = nextRecordSort(_sort, (*columns)[column].id, descendingFirstAt(column));
               rebuild();
             },
         .onResize =
             [this](std::size_t column, double delta) {
               const auto* columns = currentColumns();
               const auto* widths = currentWidths();
               if (!columns || !widths) return;
               const std::vector<double> before = *widths;
               setColumnWidths(
                   changedColumnWidths(columnWidths(), *columns, before, resizeColumnWidths(before, column, delta)));
             },
         .onResizeEnd = [this] { saveColumnWidths(); },
         .onReset = [this] { resetColumnWidths(); }},
        _tableScopes);
    _header->show();
  }
  if (_body) _body->show();
  relayout();
}

void RecordTableFrameBase::relayout() {
  const int w = QWidget::width();
  const int top = int(std::lround(_topInset));
  _tableScopes->setGeometry(0, top, w, std::max(0, QWidget::height() - top));
  if (_header) {
    const int h = _header->sizeHint().height();
    _header->setGeometry(0, 0, w, h);
    if (_body && _body->parentWidget() == _tableScopes) _body->setGeometry(0, h, w, std::max(0, _tableScopes->height() - h));
  } else if (_body) {
    _body->setGeometry(rect());
  }
}

}  // namespace detail

}  // namespace korvel::screens
