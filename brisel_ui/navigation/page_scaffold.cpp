#include "brisel_ui/navigation/page_scaffold.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLinearGradient>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/view_scope.h"

namespace brisel {

namespace {

bool inSheetOf(ScopeWatcher& watcher) {
  const std::optional<SheetType> type = SheetProvider::typeOf(watcher);
  return type && *type != SheetType::page;
}

Color pageSurfaceOf(ScopeWatcher& watcher) {
  return Theme::colorSchemeOf(watcher).surfaceForLevel(SurfaceLevel::page);
}

}  // namespace

AppBarActionButton::AppBarActionButton(IconButtonData data, QWidget* parent)
    : QWidget(parent),
      _data(std::move(data)),
      _button(new IconButton({}, this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  _watcher->refreshNow();
}

void AppBarActionButton::setData(IconButtonData data) {
  _data = std::move(data);
  refresh();
}

bool AppBarActionButton::showsSpinner() const { return _spinner != nullptr; }

QSize AppBarActionButton::sizeHint() const { return _button->sizeHint(); }

void AppBarActionButton::resizeEvent(QResizeEvent*) {
  _button->setGeometry(rect());
  if (_spinner) {
    const QSize s = _spinner->sizeHint();
    _spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
  }
}

void AppBarActionButton::refresh() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  if (_data.isSelected) {
    ButtonStyleOptions options{.foregroundColor = scheme.onPrimary};
    if (!glassButtonsOf(*_watcher)) options.backgroundColor = scheme.primary;
    _button->setStyle(buttonStyleFrom(options));
  } else {
    _button->setStyle(std::nullopt);
  }
  _button->setSelected(_data.isSelected);
  _button->setTooltip(_data.tooltip);
  if (_data.isLoading) {
    // Disabled while loading: the spinner stands in for the glyph.
    _button->setIcon({});
    _button->setOnPressed(nullptr);
    if (!_spinner) {
      _spinner = new ActivityIndicator(ActivityIndicator::Options{.size = tonalIconSizeOf(TonalButtonSize::bar)}, this);
      _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
      _spinner->show();
    }
  } else {
    delete std::exchange(_spinner, nullptr);
    _button->setIcon(glyphButtonIcon(_data.glyph));
    if (_data.onPressed) {
      _button->setOnPressed([pressed = _data.onPressed] { (*pressed)(); });
    } else {
      _button->setOnPressed({});
    }
  }
  resizeEvent(nullptr);
}

ActionEdgeGap::ActionEdgeGap(AppBarActionEdge edge, QWidget* parent)
    : QWidget(parent), _edge(edge), _watcher(new ScopeWatcher(this, [this] { updateGeometry(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

double ActionEdgeGap::gap() const {
  const bool mobile = ViewScope::isMobileOf(*_watcher);
  const bool compact = mobile || inSheetOf(*_watcher);
  const bool padded = Theme::of(*_watcher).tapTargetSize() == TapTargetSize::padded;
  return actionEdgeGap(_edge, mobile, compact, padded);
}

QSize ActionEdgeGap::sizeHint() const { return {int(std::lround(gap())), 0}; }

AppBar::AppBar(QWidget* parent) : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { relayout(); })) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("app bar"));
  _watcher->refreshNow();
}

void AppBar::setLeading(QWidget* leading) {
  delete _leading;
  _leading = leading;
  if (_leading) {
    _leading->setParent(this);
    _leading->show();
  }
  relayout();
}

void AppBar::setTitle(const QString& title) {
  _title = title;
  setAccessibleDescription(title);
  relayout();
}

void AppBar::setTitleView(QWidget* view) {
  if (view == _titleView) return;
  delete _titleView;
  _titleView = view;
  if (_titleView) {
    _titleView->setParent(this);
    _titleView->show();
  }
  relayout();
}

void AppBar::setTitleStyle(AppTextStyle style) {
  _titleStyle = style;
  relayout();
}

void AppBar::setTitleEndGap(double gap) {
  _titleEndGap = gap;
  relayout();
}

void AppBar::setActions(std::vector<QWidget*> actions) {
  for (QWidget* a : _actions) delete a;
  _actions = std::move(actions);
  for (QWidget* a : _actions) {
    a->setParent(this);
    a->show();
  }
  relayout();
}

void AppBar::setCenterTitle(bool center) {
  _centerTitle = center;
  relayout();
}

void AppBar::setTitleSpacing(std::optional<double> spacing) {
  _titleSpacing = spacing;
  relayout();
}

void AppBar::setToolbarHeight(std::optional<double> height) {
  _toolbarHeight = height;
  updateGeometry();
  relayout();
}

void AppBar::setTopPadding(double padding) {
  _topPadding = padding;
  updateGeometry();
  relayout();
}

bool AppBar::isCompact() const { return ViewScope::isMobileOf(*_watcher) || inSheetOf(*_watcher); }

double AppBar::leadingWidth() const { return appBarLeadingWidth(tonalExtentOf(TonalButtonSize::bar), isCompact()); }

bool AppBar::wantsDarkStatusContent() const {
  return appBarWantsDarkStatusContent(Theme::colorSchemeOf(*_watcher).surface);
}

QSize AppBar::sizeHint() const { return {QWIDGETSIZE_MAX, int(std::ceil(toolbarHeight() + _topPadding))}; }

void AppBar::relayout() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double h = toolbarHeight();
  const double top = _topPadding;
  const auto place = [&](QWidget* w, double start, double width) {
    const double x = rtl ? this->width() - start - width : start;
    w->setGeometry(QRectF(x, top + (h - w->sizeHint().height()) / 2, width, w->sizeHint().height()).toRect());
  };
  double start = 0;
  if (_leading) {
    const double lw = leadingWidth();
    const double cw = std::min<double>(lw, _leading->sizeHint().width());
    place(_leading, (lw - cw) / 2, cw);
    start = lw;
  }
  double end = width();
  for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
    const double w = (*it)->sizeHint().width();
    end -= w;
    place(*it, end, w);
  }
  const double spacing = _titleSpacing.value_or(16);
  const double titleStart = start + spacing;
  const double titleEnd = end - spacing - _titleEndGap;
  const QFont font = resolveAppTextStyle(_titleStyle, Theme::of(*_watcher)).toFont();
  const double natural =
      _titleView ? _titleView->sizeHint().width() : QFontMetricsF(font).horizontalAdvance(_title);
  const double room = std::max(0.0, titleEnd - titleStart);
  double left = titleStart;
  const double w = std::min(natural, room);
  if (_centerTitle) left = std::clamp((width() - w) / 2, titleStart, std::max(titleStart, titleEnd - w));
  _titleRect = QRectF(rtl ? width() - left - w : left, top, w, h);
  if (_titleView) {
    const double th = std::min<double>(h, _titleView->sizeHint().height());
    _titleView->setGeometry(QRectF(_titleRect.left(), top + (h - th) / 2, w, th).toRect());
  }
  update();
}

void AppBar::paintEvent(QPaintEvent*) {
  if (_title.isEmpty() || _titleView) return;
  const ThemeData& theme = Theme::of(*_watcher);
  QPainter p(this);
  const QFont font = resolveAppTextStyle(_titleStyle, theme).toFont();
  p.setFont(font);
  p.setPen(theme.colorScheme().onSurface.toQColor());
  p.drawText(_titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(_title, Qt::ElideRight, _titleRect.width() + 0.5));
}

void AppBar::resizeEvent(QResizeEvent*) { relayout(); }

bool AppBar::event(QEvent* event) {
  // An action whose size hint changed (a button that grew a label) asks for room again.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

namespace {
// A sheet's bar fades over its last part (a page's below it, over the overhang).
constexpr double kSheetBarFade = 16;
}  // namespace

void paintFloatingHeader(QPainter& p, const QRectF& rect, Color color, double solidFraction, double overhang) {
  const double h = rect.height();
  if (h <= 0) return;
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, color.withOpacity(0.9).toQColor());
  const double s = (h - overhang) * solidFraction / h;
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0;
    const double eased = i == 0 || i == 8 ? t : curves::kEaseInOut.transform(t);
    gradient.setColorAt(std::clamp(s + (1 - s) * t, 0.0, 1.0), color.withOpacity(0.9 * (1 - eased)).toQColor());
  }
  p.fillRect(rect, gradient);
}

ScaffoldBar::ScaffoldBar(bool compact, QWidget* parent)
    : QWidget(parent),
      _compact(compact),
      _loading(new LoadingBar(false, this)),
      _watcher(new ScopeWatcher(this, [this] {
        update();
        resizeEvent(nullptr);
      })) {
  _watcher->refreshNow();
}

void ScaffoldBar::setRoute(bool opaque, bool firstRoute, bool rootNavigator) {
  _opaqueRoute = opaque;
  _firstRoute = firstRoute;
  _rootNavigator = rootNavigator;
  resizeEvent(nullptr);
}

void ScaffoldBar::setSheetToolBar(bool sheet) {
  if (_sheet == sheet) return;
  _sheet = sheet;
  update();
  resizeEvent(nullptr);
}

double ScaffoldBar::contentLeft() const {
  if (_compact || _sheet) return 0;
  return windowControlsClearance(ViewScope::windowControlsOf(*_watcher), 0, _opaqueRoute, _firstRoute,
                                 _rootNavigator);
}

void ScaffoldBar::setContent(QWidget* content) {
  delete _content;
  _content = content;
  if (_content) {
    _content->setParent(this);
    _content->show();
    _loading->raise();
  }
  resizeEvent(nullptr);
}

void ScaffoldBar::setLoading(bool loading) { _loading->setActive(loading); }

void ScaffoldBar::setTopPadding(double padding) {
  _topPadding = padding;
  update();
}

void ScaffoldBar::paintEvent(QPaintEvent*) {
  if (_compact && !_sheet) return;
  QPainter p(this);
  const Color color = _color.value_or(pageSurfaceOf(*_watcher));
  // Content scrolled under the bar never shows through its title and actions: the bar is
  // opaque where they lie and fades only below them, over the overhang (the scaffold lets the
  // bar paint there) or, in a sheet, over the last part of its own height.
  const double fade = _sheet ? kSheetBarFade : kPageBarOverhang;
  const double solid = std::max(0.0, height() - fade);
  p.fillRect(QRectF(0, 0, width(), solid), color.toQColor());
  paintFloatingHeader(p, QRectF(0, solid, width(), height() - solid), color, 0, 0);
}

void ScaffoldBar::resizeEvent(QResizeEvent*) {
  // The page bar's gradient reaches below it; the sheet's tool bar has no overhang.
  const double barHeight = std::max(0, height() - (_sheet ? 0 : int(kPageBarOverhang)));
  const int left = int(std::lround(contentLeft()));
  if (_content) _content->setGeometry(left, 0, width() - left, int(barHeight));
  _loading->setGeometry(QRectF(0, barHeight + 3, width(), 3).toRect());
}

AppBarClearance::AppBarClearance(QWidget* parent)
    : QWidget(parent),
      _scope(new FloatingBarScope(this, 0)),
      _watcher(new ScopeWatcher(this, [this] { resizeEvent(nullptr); })) {
  _watcher->refreshNow();
}

void AppBarClearance::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, std::nullopt)) resizeEvent(nullptr);
}

double AppBarClearance::topPadding() const {
  // Read above this widget: its own scope publishes 0 to the child.
  const double* bar = FloatingBarScope::maybeOf(*_watcher);
  const std::optional<double> floating = bar ? std::optional(*bar) : std::nullopt;
  const std::optional<SheetType> type = SheetProvider::typeOf(*_watcher);
  const bool sheet = type == SheetType::bottomSheet || type == SheetType::formSheet;
  return scaffoldHeaderExtent(floating, sheet, 0);
}

void AppBarClearance::resizeEvent(QResizeEvent*) {
  if (!_child) return;
  const int top = int(std::lround(topPadding()));
  _child->setGeometry(0, top, width(), std::max(0, height() - top));
}

BriselScaffold::BriselScaffold(QWidget* parent)
    : QWidget(parent),
      _bodyHost(new QWidget(this)),
      _floatingScope(new FloatingBarScope(_bodyHost, 0)),
      _topScope(new TopInsetScope(_bodyHost, std::nullopt)),
      _bottomScope(new BottomInsetScope(_bodyHost, 0)),
      _watcher(new ScopeWatcher(this, [this] {
        updateOpacity();
        relayout();
      })) {
  _watcher->refreshNow();
  FocusMovedByKey::instance().acquire();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

BriselScaffold::~BriselScaffold() {
  // Deleting the children moves the focus: no longer a scaffold, this must not hear of it.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  FocusMovedByKey::instance().release();
}

void BriselScaffold::focusChanged(QWidget* now) {
  // Only keyboard focus, and only within this scaffold's body (not a nested one's).
  if (!now || !_bar || _insets.barHeight <= 0 || !FocusMovedByKey::instance().active()) return;
  if (!_bodyHost->isAncestorOf(now)) return;
  for (QWidget* w = now->parentWidget(); w && w != this; w = w->parentWidget()) {
    if (qobject_cast<BriselScaffold*>(w)) return;
  }
  QPointer<QWidget> focused(now);
  QTimer::singleShot(0, this, [this, focused] {
    if (!focused) return;
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = focused->parentWidget(); w && w != this; w = w->parentWidget()) {
      if ((area = qobject_cast<QAbstractScrollArea*>(w))) break;
    }
    if (!area || !area->viewport()->isAncestorOf(focused)) return;
    QScrollBar* bar = area->verticalScrollBar();
    const double barBottom = mapToGlobal(QPointF(0, _insets.barHeight)).y();
    const std::optional<double> offset =
        focusClearOffset(bar->value(), bar->minimum(), bar->maximum(), barBottom,
                         focused->mapToGlobal(QPointF(0, 0)).y(), area->mapToGlobal(QPointF(0, 0)).y(), false);
    if (offset) bar->setValue(int(std::lround(*offset)));
  });
}

void BriselScaffold::setBar(ScaffoldBar* bar) {
  delete _bar;
  _bar = bar;
  if (_bar) {
    _bar->setParent(this);
    _bar->show();
  }
  relayout();
}

void BriselScaffold::setBody(QWidget* body) {
  delete _body;
  _body = body;
  if (_body) {
    _body->setParent(_bodyHost);
    _body->show();
  }
  relayout();
}

void BriselScaffold::setHeader(QWidget* header) {
  delete _header;
  _header = header;
  if (_header) {
    _header->setParent(this);
    _header->show();
  }
  relayout();
}

void BriselScaffold::setFloatingBar(QWidget* floatingBar) {
  delete _footLift;
  _footLift = nullptr;
  delete _foot;
  _foot = nullptr;
  _floatingBar = floatingBar;
  // A bar item: it comes and goes with its page as routes move.
  if (_floatingBar) _foot = new BarItemPresence(PresenceKind::foot, _floatingBar, this);
  relayout();
}

void BriselScaffold::setSheetFooter(QWidget* footer) {
  delete _sheetFooter;
  _sheetFooter = footer;
  if (_sheetFooter) _sheetFooter->setParent(this);
  relayout();
}

bool BriselScaffold::inModalSheet() const {
  const std::optional<SheetType> type = SheetProvider::typeOf(*_watcher);
  return type == SheetType::bottomSheet || type == SheetType::formSheet;
}

bool BriselScaffold::fitsContent() const {
  if (!inModalSheet()) return false;
  const SheetOverhang* overhang = SheetOverhangScope::maybeOf(*_watcher);
  return !overhang || overhang->fitsContent;
}

namespace {

int hintedHeight(const QWidget* widget, int width) {
  if (!widget) return 0;
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

}  // namespace

double BriselScaffold::contentHeight(int width) const {
  // The body counts its own top inset (it reads the bar's height from FloatingBarScope); a
  // header pushes it below the tool bar instead.
  const double header = _header ? kSheetBarHeight + hintedHeight(_header, width) : 0;
  const double height = header + hintedHeight(_body, width) + hintedHeight(_sheetFooter, width);
  return std::max(height, kSheetBarHeight);
}

QSize BriselScaffold::sizeHint() const {
  if (!fitsContent()) return QWidget::sizeHint();
  const int w = width() > 0 ? width() : 400;
  return {w, int(std::ceil(contentHeight(w)))};
}

bool BriselScaffold::hasHeightForWidth() const { return fitsContent(); }

int BriselScaffold::heightForWidth(int width) const {
  return fitsContent() ? int(std::ceil(contentHeight(width))) : QWidget::heightForWidth(width);
}

void BriselScaffold::setFloatingBarHidden(bool hidden) {
  _floatingBarHidden = hidden;
  relayout();
}

void BriselScaffold::setBackground(std::optional<Color> color) {
  _background = color;
  updateOpacity();
  update();
}

void BriselScaffold::setViewPadding(const ViewPadding& padding) {
  _view = padding;
  relayout();
}

void BriselScaffold::relayout() {
  const bool sheet = inModalSheet();
  const ScaffoldFrameLayout frame = scaffoldFrameLayout(
      size(), _view, _bar && !sheet ? std::optional(_bar->preferredHeight()) : std::nullopt);
  _insets = scaffoldInsets({.mediaTop = frame.body.top,
                            .inModalSheet = sheet,
                            .hasHeader = _header != nullptr,
                            .hasFloatingBar = _floatingBar != nullptr,
                            .floatingBarHidden = _floatingBarHidden,
                            .enclosingTopInset = TopInsetScope::of(*_watcher),
                            .enclosingBottomInset = BottomInsetScope::of(*_watcher)});
  // The body's end clears the floating bar as tall as it is laid out (a docked search grows
  // with the text), so that its last row can scroll out from under it.
  if (_floatingBar)
    _insets.bottomInset = std::max(_insets.bottomInset, BottomInsetScope::of(*_watcher) +
                                                            double(_floatingBar->sizeHint().height()));
  _floatingScope->setValue(_insets.floatingBar);
  _topScope->setValue(_insets.topInset);
  _bottomScope->setValue(_insets.bottomInset);

  // In a sheet the foot rides on the sheet's overhang lift; on a page it floats by itself.
  if (_foot && sheet && !_footLift) {
    _footLift = new SheetOverhangLift(this);
    _footLift->setChild(_foot);
  } else if (_foot && !sheet && _footLift) {
    _foot->setParent(this);
    delete _footLift;
    _footLift = nullptr;
  }

  const double footerHeight = sheet ? hintedHeight(_sheetFooter, width()) : 0;
  const double bodyBottom = sheet ? height() - footerHeight : frame.bodyRect.bottom();
  double bodyTop = sheet ? 0 : frame.bodyRect.top();
  if (_header) {
    const double h = _header->sizeHint().height();
    _header->setGeometry(QRectF(0, _insets.headerTop, width(), h).toRect());
    bodyTop = _insets.headerTop + h;
  }
  _bodyHost->setGeometry(QRectF(0, bodyTop, width(), bodyBottom - bodyTop).toRect());
  if (_body) _body->setGeometry(_bodyHost->rect());
  if (_sheetFooter) {
    _sheetFooter->setVisible(sheet);
    _sheetFooter->setGeometry(QRectF(0, bodyBottom, width(), footerHeight).toRect());
  }
  if (_bar) {
    _bar->setSheetToolBar(sheet);
    if (sheet) {
      _bar->setTopPadding(0);
      _bar->setGeometry(QRectF(0, 0, width(), kSheetBarHeight).toRect());
    } else if (frame.barRect) {
      _bar->setTopPadding(_view.top);
      _bar->setGeometry(QRectF(frame.barRect->left(), frame.barRect->top(), frame.barRect->width(),
                               frame.barRect->height() + (_bar->isCompact() ? 0 : kPageBarOverhang))
                            .toRect());
    }
    _bar->raise();
  }
  if (_header) _header->raise();
  if (_foot) {
    QWidget* foot = _footLift ? static_cast<QWidget*>(_footLift) : _foot;
    foot->setVisible(_insets.showsFloatingBar);
    const int h = _floatingBar->sizeHint().height();
    foot->setGeometry(QRectF(0, bodyBottom - h, width(), h).toRect());
    foot->raise();
  }
  if (fitsContent()) updateGeometry();
  update();
}

void BriselScaffold::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), backgroundColor().toQColor()); }

Color BriselScaffold::backgroundColor() const { return _background.value_or(pageSurfaceOf(*_watcher)); }

void BriselScaffold::updateOpacity() {
  // A scaffold that covers itself hides whatever lies under it: the window does not paint
  // those layers only for the scaffold to cover them again.
  setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor().alpha() == 255);
}

void BriselScaffold::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace brisel

// Compiled here rather than in the target's moc unit, which would parse the widget headers again.
#include "moc_page_scaffold.cpp"
