#include "korvel_app/screens/editor/completion_popup.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/text/text_selection_geometry.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

using codeloom::CodeLoomSuggestion;
using codeloom::CodeLoomSuggestionDetails;

namespace {

struct CompletionPopupStyle {
  double fallbackFontSize = 14;
  double fallbackRowHeight = 32;
  double detailScale = 0.85;
  // Label to detail.
  double detailGap = 16;
  // List margins, then the row's own.
  double listMarginX = 8;
  double listMarginY = 6;
  double rowPaddingX = 10;
  double rowGap = 2;
  double rowRadius = 8;
  double minWidth = 160;
  double cornerRadius = 16;
  double scrollBarInset = 8;
  // Room the list keeps below the revealed row.
  double revealMargin = 12;
  double elevation = 6;
};
constexpr CompletionPopupStyle kPopup;

}  // namespace

// The rows, painted at the list's scroll offset, with a scroll bar while they overflow.
class EditorCompletionPopup::Rows final : public QWidget {
 public:
  explicit Rows(EditorCompletionPopup& popup) : QWidget(&popup), _popup(popup), _bar(new QScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::NoFocus);
    _bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(_bar, &QScrollBar::valueChanged, this, [this](int value) {
      _offset = value;
      update();
    });
  }

  double offset() const { return _offset; }
  double maxOffset() const { return std::max(0.0, contentHeight() - height()); }
  double contentHeight() const {
    return static_cast<double>(_popup._details.suggestions.size()) * _popup.rowHeight() + 2 * kPopup.listMarginY;
  }
  void jumpTo(double offset) {
    _offset = std::clamp(offset, 0.0, maxOffset());
    syncBar();
    update();
  }
  void syncBar() {
    const QSignalBlocker block(_bar);
    const double extent = maxOffset();
    _bar->setRange(0, static_cast<int>(std::ceil(extent)));
    _bar->setPageStep(std::max(1, height()));
    _bar->setSingleStep(static_cast<int>(_popup.rowHeight()));
    _bar->setValue(static_cast<int>(std::lround(_offset)));
    _bar->setVisible(extent > 0);
    const int barWidth = _bar->sizeHint().width();
    const int inset = static_cast<int>(kPopup.scrollBarInset);
    _bar->setGeometry(width() - barWidth, inset, barWidth, std::max(0, height() - 2 * inset));
  }
  QRectF rowRect(int index) const {
    const double h = _popup.rowHeight();
    return {kPopup.listMarginX, kPopup.listMarginY + index * h - _offset, width() - 2 * kPopup.listMarginX, h};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _offset = std::clamp(_offset, 0.0, maxOffset());
    syncBar();
  }

  void wheelEvent(QWheelEvent* event) override {
    const double by = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * _popup.rowHeight() * 3
                                                   : event->pixelDelta().y();
    jumpTo(_offset - by);
    event->accept();
  }

  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    _pressed = rowAt(event->position());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    const std::optional<int> index = rowAt(event->position());
    const bool same = index && index == _pressed;
    _pressed.reset();
    if (same && _popup._details.onSelect) _popup._details.onSelect(*index);
  }

  void paintEvent(QPaintEvent*) override {
    const brisel::ColorScheme& colors = brisel::Theme::colorSchemeOf(*_popup._watcher);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont labelFont = _popup.labelFont();
    const QFont detailFont = _popup.detailFont();
    const double area = labelArea(width());
    const auto& suggestions = _popup._details.suggestions;
    const int count = static_cast<int>(suggestions.size());
    const int first = std::max(0, static_cast<int>((_offset - kPopup.listMarginY) / _popup.rowHeight()));
    for (int i = first; i < count; ++i) {
      const QRectF slot = rowRect(i);
      if (slot.top() > height()) break;
      const QRectF box = slot.adjusted(0, kPopup.rowGap / 2, 0, -kPopup.rowGap / 2);
      const bool selected = _popup._details.selectedIndex == i;
      if (selected) {
        QPainterPath path;
        path.addRoundedRect(box, kPopup.rowRadius, kPopup.rowRadius);
        painter.fillPath(path, colors.primaryContainer.toQColor());
      }
      const CodeLoomSuggestion& suggestion = suggestions[static_cast<std::size_t>(i)];
      const QRectF content = box.adjusted(kPopup.rowPaddingX, 0, -kPopup.rowPaddingX, 0);
      const double labelWidth = std::min(_popup.labelWidth(suggestion.label), area);
      painter.setFont(labelFont);
      painter.setPen((selected ? colors.onPrimaryContainer : colors.onSurface).toQColor());
      const QFontMetricsF labelMetrics(labelFont);
      const QRectF labelBox(content.left(), content.top(), labelWidth, content.height());
      painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                       labelMetrics.elidedText(suggestion.label, Qt::ElideRight, labelWidth + 0.5));
      if (!_popup.showsDetail(suggestion, area)) continue;
      painter.setFont(detailFont);
      painter.setPen(
          (selected ? colors.onPrimaryContainer.withOpacity(0.75) : colors.onSurfaceVariant).toQColor());
      const QRectF detailBox(labelBox.right() + kPopup.detailGap, content.top(),
                             content.right() - labelBox.right() - kPopup.detailGap, content.height());
      painter.drawText(detailBox, Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetricsF(detailFont).elidedText(suggestion.detail, Qt::ElideRight, detailBox.width()));
    }
  }

 private:
  std::optional<int> rowAt(QPointF point) const {
    const auto count = static_cast<int>(_popup._details.suggestions.size());
    for (int i = 0; i < count; ++i)
      if (rowRect(i).contains(point)) return i;
    return std::nullopt;
  }

  EditorCompletionPopup& _popup;
  QScrollBar* _bar;
  double _offset = 0;
  std::optional<int> _pressed;
};

EditorCompletionPopup::EditorCompletionPopup(CodeLoomSuggestionDetails details, codeloom::TextStyle textStyle,
                                             QWidget* parent)
    : brisel::Surface(parent), _details(std::move(details)), _textStyle(std::move(textStyle)) {
  // A click on a row must leave the focus in the text.
  setFocusPolicy(Qt::NoFocus);
  setShape(brisel::CornerRadii::circular(kPopup.cornerRadius));
  setClipsContent(true);
  setElevation(kPopup.elevation);
  setAbsorbsHits(true);
  _rows = new Rows(*this);
  setChild(_rows);
  _watcher = new brisel::ScopeWatcher(this, [this] { _refresh(); });
  _watcher->refreshNow();
  // A list may open with its highlight further down than the popup shows.
  if (_details.selectedIndex) _scheduleReveal();
}

EditorCompletionPopup::~EditorCompletionPopup() = default;

void EditorCompletionPopup::_refresh() {
  const brisel::ColorScheme& colors = brisel::Theme::colorSchemeOf(*_watcher);
  setColor(colors.surfaceContainerHigh);
  _rows->update();
}

QWidget* EditorCompletionPopup::place(QWidget* layer, const CodeLoomSuggestionDetails& details, QWidget* current,
                                      const codeloom::TextStyle& textStyle, QMarginsF insets) {
  auto* popup = dynamic_cast<EditorCompletionPopup*>(current);
  if (popup) {
    popup->setTextStyle(textStyle);
    popup->setDetails(details);
  } else {
    popup = new EditorCompletionPopup(details, textStyle, layer);
  }
  const brisel::CaretPopupLayout layout{details.caretRect, insets};
  const QSizeF area = layer->size();
  const QSizeF size = popup->sizeFor(layout.maxChildSize(area));
  // The layout places the shape; its shadow lies around it.
  const QRectF shape(layout.childPosition(area, size), size);
  popup->setGeometry(shape.marginsAdded(shadowRoom()).toAlignedRect());
  return popup;
}

void EditorCompletionPopup::setDetails(CodeLoomSuggestionDetails details) {
  const bool reveal = details.selectedIndex != _details.selectedIndex;
  const bool otherList = details.suggestions != _details.suggestions;
  _details = std::move(details);
  if (otherList) _rows->jumpTo(_rows->offset());
  _rows->update();
  if (reveal) _scheduleReveal();
}

void EditorCompletionPopup::setTextStyle(codeloom::TextStyle textStyle) {
  if (textStyle == _textStyle) return;
  _textStyle = std::move(textStyle);
  _rows->update();
}

QMarginsF EditorCompletionPopup::shadowRoom() {
  // As the surface keeps it inside its box.
  const double room = std::min(kPopup.elevation, 12.0);
  return {room, room / 2, room, room * 1.5};
}

double EditorCompletionPopup::rowHeight() const {
  return _textStyle.fontSize ? *_textStyle.fontSize * 2 + 4 : kPopup.fallbackRowHeight;
}

double EditorCompletionPopup::detailFontSize() const {
  return kPopup.detailScale * _textStyle.fontSize.value_or(kPopup.fallbackFontSize);
}

QFont EditorCompletionPopup::labelFont() const {
  return codeloom::fontOf(_textStyle, codeloom::kDefaultCodeFontFamily,
                          _textStyle.fontSize.value_or(kPopup.fallbackFontSize));
}

QFont EditorCompletionPopup::detailFont() const {
  return codeloom::fontOf(_textStyle, codeloom::kDefaultCodeFontFamily, detailFontSize());
}

double EditorCompletionPopup::labelWidth(const QString& label) const {
  return std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(label));
}

double EditorCompletionPopup::naturalWidth() const {
  const QFontMetricsF detail(detailFont());
  double widest = 0;
  for (const CodeLoomSuggestion& suggestion : _details.suggestions) {
    double width = labelWidth(suggestion.label);
    if (!suggestion.detail.isEmpty()) width += detail.horizontalAdvance(suggestion.detail) + kPopup.detailGap;
    widest = std::max(widest, width);
  }
  return widest + 2 * (kPopup.listMarginX + kPopup.rowPaddingX);
}

double EditorCompletionPopup::labelArea(double width) {
  return std::max(0.0, width - 2 * (kPopup.listMarginX + kPopup.rowPaddingX));
}

bool EditorCompletionPopup::showsDetail(const CodeLoomSuggestion& suggestion, double area) const {
  return !suggestion.detail.isEmpty() && area - labelWidth(suggestion.label) > kPopup.detailGap;
}

QSizeF EditorCompletionPopup::sizeFor(QSizeF room) const {
  const double width = std::clamp(naturalWidth(), std::min(kPopup.minWidth, room.width()), room.width());
  const double height = std::min(_rows->contentHeight(), room.height());
  return {width, height};
}

double EditorCompletionPopup::scrollOffset() const { return _rows->offset(); }

QWidget* EditorCompletionPopup::rowsWidget() const { return _rows; }

QRectF EditorCompletionPopup::rowRect(int index) const { return _rows->rowRect(index); }

void EditorCompletionPopup::_scheduleReveal() {
  // After the next layout, when the list knows its height.
  QTimer::singleShot(0, this, [self = QPointer<EditorCompletionPopup>(this)] {
    if (self && self->isVisible()) self->_revealSelected();
  });
}

void EditorCompletionPopup::_revealSelected() {
  if (!_details.selectedIndex) return;
  const double row = rowHeight();
  const double top = *_details.selectedIndex * row;
  const double offset = _rows->offset();
  double target = std::min(top, offset);
  target = std::max(target, top + row + kPopup.revealMargin - _rows->height());
  target = std::clamp(target, 0.0, _rows->maxOffset());
  if (target != offset) _rows->jumpTo(target);
}

}  // namespace korvel::screens
