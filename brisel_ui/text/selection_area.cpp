#include "brisel_ui/text/selection_area.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/text/text_selection_menu.h"

namespace brisel {

Color textSelectionColor(const ColorScheme& scheme) {
  return scheme.primary.withOpacity(scheme.brightness == Brightness::dark ? 0.35 : 0.20);
}

namespace {

// The x of the boundary before the `k`-th character the line shows; past its characters, the
// end of what is drawn (an elided line's ellipsis included).
double boundaryX(const SelectableLine& line, const QFontMetricsF& metrics, int k) {
  if (k <= 0) return line.box.left();
  if (k >= line.shown.size()) return line.box.right();
  return line.box.left() + metrics.horizontalAdvance(line.shown.left(k));
}

int lineCount(const SelectableLine& line, const std::vector<SelectableLine>& lines, std::size_t index, int length) {
  const int end = index + 1 < lines.size() ? lines[index + 1].start : length;
  return std::max(0, end - line.start);
}

}  // namespace

std::vector<SelectableLine> selectableLinesOf(const QString& text, const QStringList& shown,
                                              const std::vector<QRectF>& boxes) {
  std::vector<SelectableLine> lines;
  int cursor = 0;
  for (qsizetype i = 0; i < shown.size() && std::size_t(i) < boxes.size(); ++i) {
    QString line = shown[i];
    int at = int(text.indexOf(line, cursor));
    if (at < 0 && line.endsWith(QChar(0x2026))) {
      // Elided: what it shows of the text, without the ellipsis.
      line.chop(1);
      at = int(text.indexOf(line, cursor));
    }
    if (at < 0) at = cursor;
    lines.push_back({line, at, boxes[std::size_t(i)]});
    cursor = at + int(line.size());
  }
  return lines;
}

int selectableOffsetAt(const std::vector<SelectableLine>& lines, const QFont& font, QPointF point, int length) {
  if (lines.empty() || point.y() < lines.front().box.top()) return 0;
  const QFontMetricsF metrics(font);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SelectableLine& line = lines[i];
    if (point.y() >= line.box.bottom() && i + 1 < lines.size()) continue;
    if (point.y() >= line.box.bottom()) return length;
    const int count = lineCount(line, lines, i, length);
    if (point.x() >= line.box.right()) return line.start + count;
    // The boundary nearest the point.
    for (int k = 0; k < line.shown.size(); ++k) {
      const double mid = (boundaryX(line, metrics, k) + boundaryX(line, metrics, k + 1)) / 2;
      if (point.x() < mid) return line.start + std::min(k, count);
    }
    return line.start + count;
  }
  return length;
}

void paintSelectedRange(QPainter& painter, const std::vector<SelectableLine>& lines, const QFont& font, int start,
                        int end, Color fill) {
  if (start >= end) return;
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill.toQColor());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SelectableLine& line = lines[i];
    const int lineEnd = i + 1 < lines.size() ? lines[i + 1].start : std::max(end, line.start + int(line.shown.size()));
    const int from = std::max(start, line.start);
    const int to = std::min(end, lineEnd);
    if (from >= to) continue;
    const double left = boundaryX(line, metrics, from - line.start);
    const double right = boundaryX(line, metrics, to - line.start);
    painter.drawRect(QRectF(left, line.box.top(), std::max(1.0, right - left), line.box.height()));
  }
  painter.restore();
}

SelectionArea::SelectionArea(QWidget* child, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::IBeamCursor);
  _menu = std::make_unique<TextSelectionMenu>(TextSelectionMenu::Host{
      .widget = this,
      .state =
          [this] {
            // The menu reasons over all the texts joined, one per line.
            TextMenuState state{.readOnly = true};
            const std::vector<Entry> all = texts();
            std::optional<std::pair<Point, Point>> range;
            if (_anchor && _focus) {
              const auto before = [](Point a, Point b) { return a.text != b.text ? a.text < b.text : a.offset < b.offset; };
              range = before(*_focus, *_anchor) ? std::pair(*_focus, *_anchor) : std::pair(*_anchor, *_focus);
            }
            for (std::size_t i = 0; i < all.size(); ++i) {
              if (i > 0) state.text += QLatin1Char('\n');
              const int base = int(state.text.size());
              if (range && int(i) == range->first.text) state.selectionStart = base + range->first.offset;
              if (range && int(i) == range->second.text) state.selectionEnd = base + range->second.offset;
              state.text += all[i].selectable->selectableText();
            }
            if (!range) state.selectionStart = state.selectionEnd = 0;
            return state;
          },
      .selection = [this]() -> std::optional<QRectF> {
        if (!hasSelection()) return std::nullopt;
        QRect box;
        for (const Entry& entry : _texts) box |= QRect(entry.widget->mapToGlobal(QPoint(0, 0)), entry.widget->size());
        return QRectF(box);
      },
      .run =
          [area = QPointer(this)](TextMenuAction action) {
            if (!area) return;
            if (action == TextMenuAction::copy) area->copy();
            if (action == TextMenuAction::selectAll) area->selectAll();
          }});
  setChild(child);
}

SelectionArea::~SelectionArea() = default;

void SelectionArea::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect())) updateGeometry();
  clearSelection();
}

QSize SelectionArea::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }
QSize SelectionArea::minimumSizeHint() const { return _child ? _child->minimumSizeHint() : QSize(); }
bool SelectionArea::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int SelectionArea::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : -1; }

void SelectionArea::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

std::vector<SelectionArea::Entry> SelectionArea::texts() const {
  std::vector<Entry> found;
  if (!_child) return found;
  for (QWidget* widget : _child->findChildren<QWidget*>()) {
    if (auto* selectable = dynamic_cast<Selectable*>(widget); selectable && widget->isVisibleTo(this))
      found.push_back({widget, selectable});
  }
  // Reading order: by line, then from the left.
  std::stable_sort(found.begin(), found.end(), [this](const Entry& a, const Entry& b) {
    const QPoint pa = a.widget->mapTo(this, QPoint(0, 0));
    const QPoint pb = b.widget->mapTo(this, QPoint(0, 0));
    const int bottomA = pa.y() + a.widget->height();
    const int bottomB = pb.y() + b.widget->height();
    // Texts side by side in one band read left to right.
    if (pa.y() < bottomB && pb.y() < bottomA) return pa.x() < pb.x();
    return pa.y() < pb.y();
  });
  return found;
}

std::optional<SelectionArea::Point> SelectionArea::pointAt(const std::vector<Entry>& all, QPointF areaPoint) const {
  std::optional<Point> passed;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const QWidget* widget = all[i].widget;
    const QRectF box(widget->mapTo(this, QPoint(0, 0)), widget->size());
    const int length = int(all[i].selectable->selectableText().size());
    if (box.contains(areaPoint)) {
      const QPointF local = areaPoint - box.topLeft();
      return Point{int(i), selectableOffsetAt(all[i].selectable->selectableLines(), all[i].selectable->selectableFont(),
                                              local, length)};
    }
    const bool before = areaPoint.y() < box.top() || (areaPoint.y() < box.bottom() && areaPoint.x() < box.left());
    if (before) return Point{int(i), 0};
    passed = Point{int(i), length};
  }
  return passed;
}

void SelectionArea::apply() {
  std::optional<Point> from, to;
  if (_anchor && _focus) {
    const bool reversed =
        _focus->text != _anchor->text ? _focus->text < _anchor->text : _focus->offset < _anchor->offset;
    from = reversed ? _focus : _anchor;
    to = reversed ? _anchor : _focus;
  }
  for (std::size_t i = 0; i < _texts.size(); ++i) {
    Selectable* selectable = _texts[i].selectable;
    const int index = int(i);
    if (!from || index < from->text || index > to->text) {
      selectable->setSelectedRange(0, 0);
      continue;
    }
    const int start = index == from->text ? from->offset : 0;
    const int end = index == to->text ? to->offset : int(selectable->selectableText().size());
    selectable->setSelectedRange(start, end);
  }
  _menu->selectionChanged();
}

bool SelectionArea::hasSelection() const { return !selectedText().isEmpty(); }

QString SelectionArea::selectedText() const {
  if (!_anchor || !_focus) return {};
  const bool reversed = _focus->text != _anchor->text ? _focus->text < _anchor->text : _focus->offset < _anchor->offset;
  const Point from = reversed ? *_focus : *_anchor;
  const Point to = reversed ? *_anchor : *_focus;
  QStringList parts;
  for (int i = from.text; i <= to.text && i < int(_texts.size()); ++i) {
    const QString text = _texts[std::size_t(i)].selectable->selectableText();
    const int start = i == from.text ? from.offset : 0;
    const int end = i == to.text ? to.offset : int(text.size());
    if (end > start) parts << text.mid(start, end - start);
  }
  return parts.join(QLatin1Char('\n'));
}

void SelectionArea::selectAll() {
  _texts = texts();
  if (_texts.empty()) return clearSelection();
  _anchor = Point{0, 0};
  _focus = Point{int(_texts.size()) - 1, int(_texts.back().selectable->selectableText().size())};
  apply();
}

void SelectionArea::select(SelectionPoint anchor, SelectionPoint focus) {
  _texts = texts();
  const auto valid = [this](SelectionPoint p) {
    return p.text >= 0 && p.text < int(_texts.size()) && p.offset >= 0 &&
           p.offset <= int(_texts[std::size_t(p.text)].selectable->selectableText().size());
  };
  if (!valid(anchor) || !valid(focus)) return clearSelection();
  _anchor = anchor;
  _focus = focus;
  apply();
}

void SelectionArea::clearSelection() {
  _anchor.reset();
  _focus.reset();
  apply();
}

AnchoredPopup* SelectionArea::menu() const { return _menu->popup(); }

void SelectionArea::copy() const {
  const QString text = selectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void SelectionArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  for (const Entry& entry : _texts) entry.selectable->setSelectedRange(0, 0);
  _texts = texts();
  _anchor = _focus = pointAt(_texts, event->position());
  _dragging = true;
  apply();
  event->accept();
}

void SelectionArea::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return QWidget::mouseMoveEvent(event);
  if (auto point = pointAt(_texts, event->position())) _focus = point;
  apply();
  event->accept();
}

void SelectionArea::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _dragging = false;
  event->accept();
}

void SelectionArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  _texts = texts();
  const std::optional<Point> at = pointAt(_texts, event->position());
  if (!at) return;
  // The word under the pointer.
  const QString text = _texts[std::size_t(at->text)].selectable->selectableText();
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(std::min(at->offset, int(text.size())));
  int start = words.isAtBoundary() && words.position() < text.size() && at->offset < text.size() ? words.position()
                                                                                                   : int(words.toPreviousBoundary());
  if (start < 0) start = 0;
  words.setPosition(start);
  int end = int(words.toNextBoundary());
  if (end < 0) end = int(text.size());
  _anchor = Point{at->text, start};
  _focus = Point{at->text, end};
  _dragging = false;
  apply();
  event->accept();
}

void SelectionArea::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return event->accept();
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

void SelectionArea::contextMenuEvent(QContextMenuEvent* event) {
  if (_texts.empty()) _texts = texts();
  _menu->show(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center()));
  event->accept();
}

}  // namespace brisel
