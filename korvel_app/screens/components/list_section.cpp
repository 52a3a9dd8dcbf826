#include "korvel_app/screens/components/list_section.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"

namespace korvel::screens {

namespace {

constexpr QMarginsF kSheetPadding{16, 24, 16, 8};

int listSectionHeightOf(const QWidget* child, int width) {
  if (child->isHidden()) return 0;
  return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

// One row of a section below the scope that tells it its place.
class ListSectionItemHost final : public QWidget {
 public:
  ListSectionItemHost(QWidget* item, brisel::ItemPosition position) : _item(item) {
    new brisel::ItemPositionProvider(this, position);
    item->setParent(this);
    item->show();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return _item->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return listSectionHeightOf(_item, width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _item->setGeometry(rect()); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QWidget* _item;
};

}  // namespace

QMarginsF sheetPaddingAt(double dampedTextScale) {
  return {scaleWithText(kSheetPadding.left(), dampedTextScale), scaleWithText(kSheetPadding.top(), dampedTextScale),
          scaleWithText(kSheetPadding.right(), dampedTextScale), scaleWithText(kSheetPadding.bottom(), dampedTextScale)};
}

QMarginsF sheetPaddingOf(brisel::ScopeWatcher& watcher) { return sheetPaddingAt(dampedTextScaleOf(watcher)); }

double topInsetInsidePaddingOf(brisel::ScopeWatcher& watcher) {
  return std::max(0.0, topInsetOf(watcher) - sheetPaddingOf(watcher).top());
}

QMarginsF sheetScrollPaddingOf(brisel::ScopeWatcher& watcher) {
  constexpr double kSide = 16;
  constexpr double kBelowInset = 20;
  return {kSide, topInsetInsidePaddingOf(watcher), kSide, bottomInsetOf(watcher) + kBelowInset};
}

// ---- ListColumn ----

ListColumn::ListColumn(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ListColumn::addChild(QWidget* child) {
  child->setParent(this);
  child->show();
  _children.push_back(child);
  updateGeometry();
  relayout();
}

QSize ListColumn::sizeHint() const {
  int width = 0;
  for (const QWidget* child : _children) width = std::max(width, child->sizeHint().width());
  return {width, heightForWidth(width)};
}

int ListColumn::heightForWidth(int width) const {
  int height = 0;
  for (const QWidget* child : _children) height += listSectionHeightOf(child, width);
  return height;
}

void ListColumn::resizeEvent(QResizeEvent*) { relayout(); }

bool ListColumn::event(QEvent* event) {
  // A child whose height changed moves the ones below it.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    relayout();
  }
  return QWidget::event(event);
}

void ListColumn::relayout() {
  int y = 0;
  for (QWidget* child : _children) {
    const int h = listSectionHeightOf(child, width());
    child->setGeometry(0, y, width(), h);
    y += h;
  }
}

// ---- ListSectionGap ----

ListSectionGap::ListSectionGap(QWidget* parent)
    : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] {
        _height = sheetPaddingOf(*_watcher).top();
        updateGeometry();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _watcher->refreshNow();
}

QSize ListSectionGap::sizeHint() const { return {0, int(std::round(_height))}; }

// ---- ListFooter ----

brisel::TextStyle mutedFootnoteStyleOf(const brisel::ThemeData& theme) {
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

ListFooter::ListFooter(QString text, QWidget* parent)
    : QWidget(parent),
      _text(new EmojiText(std::move(text), std::nullopt, 0, TextOverflow::clip, this)),
      _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
  _text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
}

void ListFooter::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  _text->setStyle(mutedFootnoteStyleOf(theme));
  _padding = brisel::listFooterPadding(brisel::MeasureScope::textScaleOf(*_watcher));
  updateGeometry();
  resizeEvent(nullptr);
}

QSize ListFooter::sizeHint() const {
  const QSize text = _text->sizeHint();
  const int width = int(std::ceil(text.width() + _padding.left() + _padding.right()));
  return {width, heightForWidth(width)};
}

int ListFooter::heightForWidth(int width) const {
  const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
  return int(std::ceil(_padding.top() + _padding.bottom())) + _text->heightForWidth(inner);
}

void ListFooter::resizeEvent(QResizeEvent*) {
  _text->setGeometry(QRectF(rect()).marginsRemoved(_padding).toAlignedRect());
}

// ---- buildListSection ----

ListColumn* buildListItems(std::vector<QWidget*> items) {
  auto* column = new ListColumn;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    column->addChild(new ListSectionItemHost(items[i], brisel::itemPositionOf(i, items.size())));
  }
  return column;
}

ListSection* buildListSection(std::vector<QWidget*> items, ListSectionOptions options) {
  auto* section = new ListSection;
  if (!items.empty()) {
    if (options.title) {
      section->_header = new brisel::ListHeader(*options.title);
      section->addChild(section->_header);
    } else {
      section->_gap = new ListSectionGap;
      section->addChild(section->_gap);
    }
  }
  const bool any = !items.empty();
  section->_items = buildListItems(std::move(items));
  section->addChild(section->_items);
  if (any && options.footer) {
    section->_footer = new ListFooter(*options.footer);
    section->addChild(section->_footer);
  }
  return section;
}

ListSectionRow::ListSectionRow(QWidget* parent) : QWidget(parent) {}

void ListSectionRow::setSection(ListSection* section) {
  delete _section;
  _section = section;
  if (!section) return;
  section->setParent(this);
  section->show();
  relayout();
  updateGeometry();
}

ListSection* ListSectionRow::section() const { return static_cast<ListSection*>(_section.data()); }
int ListSectionRow::heightForWidth(int width) const { return _section ? _section->heightForWidth(width) : 0; }
QSize ListSectionRow::sizeHint() const { return {0, heightForWidth(width())}; }
void ListSectionRow::resizeEvent(QResizeEvent*) { relayout(); }

void ListSectionRow::relayout() {
  if (_section) _section->setGeometry(0, 0, width(), heightForWidth(width()));
}

DetailSectionList::DetailSectionList(std::vector<SectionOf> sections, QWidget* parent)
    : BriselListView(parent),
      _sections(std::make_shared<const std::vector<SectionOf>>(std::move(sections))),
      _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
  setRowFactory([](QWidget* row) -> QWidget* { return new ListSectionRow(row); });
  setRowBinder([sections = _sections](QWidget* row, std::size_t index) {
    static_cast<ListSectionRow*>(row)->setSection((*sections)[index]());
  });
  setItemCount(_sections->size());
  _watcher->refreshNow();
}

void DetailSectionList::refresh() {
  setPadding(sheetScrollPaddingOf(*_watcher));
  _measured.reset();
  updateGeometry();
}

int DetailSectionList::heightForWidth(int width) const {
  if (_measured && _measured->first == width) return _measured->second;
  const QMarginsF padding = this->padding();
  const int inner = std::max(0, int(width - padding.left() - padding.right()));
  double height = padding.top() + padding.bottom();
  for (const SectionOf& make : *_sections) {
    // Made inside the list, so that it measures its text with the list's theme.
    std::unique_ptr<ListSection> section(make());
    if (!section) continue;
    section->setParent(const_cast<DetailSectionList*>(this));
    section->hide();
    height += section->heightForWidth(inner);
  }
  _measured = std::pair(width, int(std::ceil(height)));
  return _measured->second;
}

void makeBareScrollArea(QScrollArea& area) {
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.viewport()->setAutoFillBackground(false);
}

void setBareScrollContent(QScrollArea& area, QWidget* content) {
  area.setWidget(content);
  content->setAutoFillBackground(false);
}

ScrolledListColumn::ScrolledListColumn(ListColumn* column, PaddingOf paddingOf, QWidget* parent)
    : brisel::ScrollArea(parent), _column(column), _content(new QWidget), _paddingOf(std::move(paddingOf)) {
  makeBareScrollArea(*this);
  _column->setParent(_content);
  _column->installEventFilter(this);
  setBareScrollContent(*this, _content);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _padding = _paddingOf(*_watcher);
    relayout();
  });
  _watcher->refreshNow();
}

void ScrolledListColumn::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

bool ScrolledListColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _column && event->type() == QEvent::LayoutRequest) relayout();
  return QScrollArea::eventFilter(watched, event);
}

void ScrolledListColumn::setExtraTopPadding(double extra) {
  if (extra == _extraTop) return;
  _extraTop = extra;
  relayout();
}

void ScrolledListColumn::relayout() {
  const int width = viewport()->width();
  const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
  const int height = _column->heightForWidth(inner);
  const double top = _padding.top() + _extraTop;
  _column->setGeometry(int(_padding.left()), int(top), inner, height);
  _content->resize(width, int(std::ceil(top + height + _padding.bottom())));
}

}  // namespace korvel::screens
