#include "korvel_app/screens/settings/look/preview_choices.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "korvel_app/screens/components/list_section.h"

namespace korvel::screens {

namespace {

constexpr double kThumbRadius = 8;
// Around the block of rows below the header.
constexpr int kChoicesLeft = 16;
constexpr int kChoicesTop = 8;
constexpr int kChoicesRight = 16;

// A thumb says nothing that the row's title does not: readers skip it.
class AccessibleMiniThumb final : public QAccessibleWidget {
 public:
  explicit AccessibleMiniThumb(QWidget* thumb) : QAccessibleWidget(thumb, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

QAccessibleInterface* miniThumbAccessibleFactory(const QString&, QObject* object) {
  if (auto* thumb = dynamic_cast<MiniScreenThumb*>(object)) return new AccessibleMiniThumb(thumb);
  return nullptr;
}

}  // namespace

MiniSplitScreen::MiniSplitScreen(MiniSplitScreenProps props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {}

void MiniSplitScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  detail::paintMiniSplitScreen(painter, _props, QSizeF(size()), &_light, &_dark);
}

MiniScreenThumb::MiniScreenThumb(Screen screen, QWidget* parent) : QWidget(parent), _screen(std::move(screen)) {
  [[maybe_unused]] static const bool factoryInstalled = [] {
    QAccessible::installFactory(&miniThumbAccessibleFactory);
    return true;
  }();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MiniScreenThumb::sizeHint() const { return {int(std::ceil(kSize.width())), int(std::ceil(kSize.height()))}; }

void MiniScreenThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The thumb's box, centred in whatever whole pixels the widget got.
  const QRectF box(QPointF((width() - kSize.width()) / 2, (height() - kSize.height()) / 2), kSize);
  painter.setClipPath(brisel::roundedSuperellipsePath(box, kThumbRadius));
  // The lower 66 pixels of the 96 × 128 miniature, scaled uniformly into the box.
  const double scale = kSize.height() / kCropHeight;
  painter.translate(box.topLeft());
  painter.scale(scale, scale);
  painter.translate(0, kCropHeight - kReferenceSize.height());
  if (const auto* single = std::get_if<MiniScreenProps>(&_screen))
    detail::paintMiniScreen(painter, *single, kReferenceSize, &_light);
  else
    detail::paintMiniSplitScreen(painter, std::get<MiniSplitScreenProps>(_screen), kReferenceSize, &_light, &_dark);
}

namespace detail {

PreviewChoiceGroupBase::PreviewChoiceGroupBase(brisel::Info info, std::vector<PreviewChoiceRow> rows,
                                               std::optional<std::size_t> checked,
                                               std::function<void(std::size_t)> onTap, QWidget* parent)
    : QWidget(parent), _header(new brisel::InfoHeader(std::move(info), this)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  auto tap = std::make_shared<std::function<void(std::size_t)>>(std::move(onTap));
  std::vector<QWidget*> items;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* row = new brisel::DecorationListItem(rows[i].label);
    row->setLeading(new MiniScreenThumb(std::move(rows[i].thumb)));
    row->setOnTap([tap, i] {
      if (*tap) (*tap)(i);
    });
    _rows.push_back(row);
    items.push_back(row);
  }
  // The group has its own header.
  _items = buildListItems(std::move(items));
  _items->setParent(this);
  _items->show();
  setChecked(checked);
  relayout();
}

void PreviewChoiceGroupBase::setChecked(std::optional<std::size_t> checked) {
  if (checked && *checked >= _rows.size()) checked.reset();
  const bool first = _checks.empty();
  if (first) _checks.assign(_rows.size(), nullptr);
  if (!first && checked == _checked) return;
  _checked = checked;
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    const bool on = _checked == i;
    _rows[i]->setChecked(on);
    if (on == (_checks[i] != nullptr)) continue;
    _checks[i] = on ? new brisel::SelectionCheck : nullptr;
    _rows[i]->setTrailing(_checks[i]);
  }
}

QSize PreviewChoiceGroupBase::sizeHint() const {
  const int w = std::max(_header->sizeHint().width(), _items->sizeHint().width() + kChoicesLeft + kChoicesRight);
  return {w, heightForWidth(w)};
}

int PreviewChoiceGroupBase::heightForWidth(int width) const {
  return _header->sizeHint().height() + kChoicesTop +
         _items->heightForWidth(std::max(0, width - kChoicesLeft - kChoicesRight));
}

void PreviewChoiceGroupBase::resizeEvent(QResizeEvent*) { relayout(); }

void PreviewChoiceGroupBase::relayout() {
  const int headerHeight = _header->sizeHint().height();
  _header->setGeometry(0, 0, width(), headerHeight);
  const int w = std::max(0, width() - kChoicesLeft - kChoicesRight);
  _items->setGeometry(kChoicesLeft, headerHeight + kChoicesTop, w, _items->heightForWidth(w));
}

}  // namespace detail

}  // namespace korvel::screens
