#include "brisel_ui/lists/table_layout.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct HandleStyle {
  double width = 12;
  QSizeF pill{2, 16};
};
constexpr HandleStyle kHandle;

double mirrored(double x, double w, bool rtl, double rowWidth) { return rtl ? rowWidth - x - w : x; }

// A strip over one column boundary: column-resize cursor, drags, double clicks, and a pill
// while hovered or dragged.
class ResizeHandle final : public QWidget {
 public:
  ResizeHandle(QWidget* parent, std::function<void(double)> onDrag, std::function<void()> onDragEnd,
               std::function<void()> onDoubleTap)
      : QWidget(parent),
        _onDrag(std::move(onDrag)),
        _onDragEnd(std::move(onDragEnd)),
        _onDoubleTap(std::move(onDoubleTap)),
        _watcher(new ScopeWatcher(this, [this] {
          _pill = Theme::colorSchemeOf(*_watcher).outline;
          update();
        })) {
    _watcher->refreshNow();
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
  }
  bool indicatorShown() const { return _hovered || _dragging; }

 protected:
  void enterEvent(QEnterEvent*) override { setHovered(true); }
  void leaveEvent(QEvent*) override { setHovered(false); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _dragging = true;
    _lastX = event->globalPosition().x();
    update();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!_dragging) return;
    const double x = event->globalPosition().x();
    if (x != _lastX && _onDrag) _onDrag(x - _lastX);
    _lastX = x;
  }
  void mouseReleaseEvent(QMouseEvent*) override { endDrag(); }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (_onDoubleTap) _onDoubleTap();
  }
  bool event(QEvent* event) override {
    // A grab taken away mid-drag cancels it.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) endDrag();
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    if (!indicatorShown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_pill.toQColor());
    const QRectF pill(QPointF((width() - kHandle.pill.width()) / 2, (height() - kHandle.pill.height()) / 2),
                      kHandle.pill);
    painter.drawRoundedRect(pill, 1, 1);
  }

 private:
  void setHovered(bool hovered) {
    _hovered = hovered;
    update();
  }
  void endDrag() {
    if (!_dragging) return;
    _dragging = false;
    update();
    if (_onDragEnd) _onDragEnd();
  }

  std::function<void(double)> _onDrag;
  std::function<void()> _onDragEnd;
  std::function<void()> _onDoubleTap;
  ScopeWatcher* _watcher;
  Color _pill;
  bool _hovered = false;
  bool _dragging = false;
  double _lastX = 0;
};

}  // namespace

std::vector<QRectF> tableCellRects(const std::vector<double>& widths, double height, double cellPadding,
                                   bool rtl, double rowWidth) {
  std::vector<QRectF> rects;
  double x = 0;
  for (double w : widths) {
    const double inner = std::max(0.0, w - 2 * cellPadding);
    rects.emplace_back(mirrored(x + cellPadding, inner, rtl, rowWidth), 0, inner, height);
    x += w;
  }
  return rects;
}

std::vector<QRectF> resizeHandleRects(const std::vector<double>& widths, double height, bool rtl, double rowWidth) {
  std::vector<QRectF> rects;
  double x = 0;
  for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
    x += widths[i];
    rects.emplace_back(mirrored(x - kHandle.width / 2, kHandle.width, rtl, rowWidth), 0, kHandle.width, height);
  }
  return rects;
}

TableCellText::TableCellText(QString text, AppTextStyle style, bool muted, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(style), _muted(muted), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        _hint.reset();
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void TableCellText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  _hint.reset();
  updateGeometry();
  update();
}

void TableCellText::setMuted(bool muted) {
  if (muted == _muted) return;
  _muted = muted;
  update();
}

QString TableCellText::shownText() const {
  if (!_theme) return _text;
  const QFontMetricsF metrics(resolveAppTextStyle(_style, *_theme).toFont());
  return metrics.elidedText(_text, Qt::ElideRight, width());
}

QSize TableCellText::sizeHint() const {
  if (!_theme) return {};
  if (!_hint) {
    const QFontMetricsF metrics(resolveAppTextStyle(_style, *_theme).toFont());
    _hint = QSizeF(std::ceil(metrics.horizontalAdvance(_text)), std::ceil(metrics.height())).toSize();
  }
  return *_hint;
}

void TableCellText::paintEvent(QPaintEvent*) {
  if (!_theme) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  painter.setFont(resolveAppTextStyle(_style, *_theme).toFont());
  painter.setPen((_muted ? scheme.onSurfaceVariant : scheme.onSurface).toQColor());
  painter.drawText(QRectF(rect()), Qt::AlignLeading | Qt::AlignVCenter, shownText());
}

TableCells::TableCells(std::vector<TableColumn> columns, std::vector<QWidget*> cells, QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _cells(std::move(cells)) {
  for (QWidget* cell : _cells) cell->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TableCells::setWidths(std::vector<double> widths) {
  _widths = std::move(widths);
  updateGeometry();
  place();
}
void TableCells::setRowHeight(double height) {
  _height = height;
  updateGeometry();
  place();
}
void TableCells::setCellPadding(double padding) {
  _cellPadding = padding;
  place();
}

QSize TableCells::sizeHint() const {
  double w = 0;
  for (double x : _widths) w += x;
  return {int(std::ceil(w)), int(std::ceil(_height))};
}

void TableCells::resizeEvent(QResizeEvent*) { place(); }
void TableCells::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) place();
  QWidget::changeEvent(event);
}

void TableCells::place() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto rects = tableCellRects(_widths, _height, _cellPadding, rtl, width());
  for (std::size_t i = 0; i < _cells.size(); ++i) placeIn(i, i < rects.size() ? std::optional(rects[i]) : std::nullopt, rtl);
}

void TableCells::placeCell(std::size_t index) {
  if (index >= _cells.size()) return;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto rects = tableCellRects(_widths, _height, _cellPadding, rtl, width());
  placeIn(index, index < rects.size() ? std::optional(rects[index]) : std::nullopt, rtl);
}

void TableCells::placeIn(std::size_t i, const std::optional<QRectF>& box, bool rtl) {
  QWidget* cell = _cells[i];
  if (!box) {
    cell->hide();
    return;
  }
  // A cell without a size of its own fills its box and aligns its content itself.
  const QSize own = cell->sizeHint();
  const QSizeF hint = own.isValid() ? QSizeF(own).boundedTo(box->size()) : box->size();
  const bool toEnd = i < _columns.size() && _columns[i].alignEnd;
  const bool atRight = toEnd != rtl;
  const double x = atRight ? box->right() - hint.width() : box->left();
  cell->setGeometry(QRectF(QPointF(x, (box->height() - hint.height()) / 2), hint).toAlignedRect());
  cell->show();
}

TableColumnResizer::TableColumnResizer(QWidget* header, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _header(header), _callbacks(std::move(callbacks)) {
  header->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TableColumnResizer::~TableColumnResizer() = default;

void TableColumnResizer::setWidths(std::vector<double> widths) {
  const std::size_t boundaries = widths.empty() ? 0 : widths.size() - 1;
  _widths = std::move(widths);
  while (_handles.size() > boundaries) {
    delete _handles.back();
    _handles.pop_back();
  }
  while (_handles.size() < boundaries) {
    const int column = int(_handles.size());
    auto* handle = new ResizeHandle(
        this,
        [this, column](double dx) {
          const double direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
          if (_callbacks.onResize) _callbacks.onResize(column, dx * direction);
        },
        [this] {
          if (_callbacks.onResizeEnd) _callbacks.onResizeEnd();
        },
        [this] {
          if (_callbacks.onReset) _callbacks.onReset();
        });
    handle->show();
    _handles.push_back(handle);
  }
  place();
}

std::vector<QWidget*> TableColumnResizer::handles() const { return _handles; }

bool TableColumnResizer::indicatorShown(int handle) const {
  return static_cast<ResizeHandle*>(_handles.at(std::size_t(handle)))->indicatorShown();
}

QSize TableColumnResizer::sizeHint() const { return _header->sizeHint(); }

void TableColumnResizer::resizeEvent(QResizeEvent*) { place(); }
void TableColumnResizer::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) place();
  QWidget::changeEvent(event);
}

void TableColumnResizer::place() {
  _header->setGeometry(rect());
  const auto rects = resizeHandleRects(_widths, height(), layoutDirection() == Qt::RightToLeft, width());
  for (std::size_t i = 0; i < _handles.size(); ++i) {
    _handles[i]->setGeometry(rects[i].toAlignedRect());
    _handles[i]->raise();
  }
}

}  // namespace brisel
