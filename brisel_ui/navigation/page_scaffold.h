#pragma once

// The kit's page frame: a translucent bar floating over the top of the page, the body
// scrolling underneath it, an optional header directly under the bar and an optional bottom
// bar floating over the body. It publishes the insets lists start and end their content at
// (FloatingBarScope, TopInsetScope, BottomInsetScope). And the app bar that goes into the top
// bar: a leading control, a title and a row of actions on one toolbar line.

#include <QString>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/navigation/scaffold_frame.h"
#include "brisel_ui/theme/text_style.h"

class QPainter;

namespace brisel {

class BottomInsetScope;
class FloatingBarScope;
class LoadingBar;
class ScopeWatcher;
class TopInsetScope;

class ActivityIndicator;
class BarItemPresence;
class IconButton;
class SheetOverhangLift;


// An action of the app bar: an icon button whose glyph cross-fades like a bar item's; filled
// in the primary colour while selected (not inside glass buttons); a spinner that takes no
// presses while loading.
class AppBarActionButton : public QWidget {
 public:
  explicit AppBarActionButton(IconButtonData data, QWidget* parent = nullptr);

  void setData(IconButtonData data);
  const IconButtonData& data() const { return _data; }
  IconButton* button() const { return _button; }
  bool showsSpinner() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  IconButtonData _data;
  IconButton* _button;
  ActivityIndicator* _spinner = nullptr;
  ScopeWatcher* _watcher;
};

// A fixed gap that closes an action row.
class ActionEdgeGap : public QWidget {
 public:
  explicit ActionEdgeGap(AppBarActionEdge edge = AppBarActionEdge::container, QWidget* parent = nullptr);
  double gap() const;
  QSize sizeHint() const override;

 private:
  AppBarActionEdge _edge;
  ScopeWatcher* _watcher;
};

class AppBar : public QWidget {
 public:
  explicit AppBar(QWidget* parent = nullptr);

  // The bar takes ownership of the widgets it is given.
  void setLeading(QWidget* leading);
  void setTitle(const QString& title);
  const QString& title() const { return _title; }
  // A view in place of the painted title (owned); it takes its natural width within the room.
  void setTitleView(QWidget* view);
  QWidget* titleView() const { return _titleView; }
  // The style the title is painted in (title3 by default).
  void setTitleStyle(AppTextStyle style);
  // Room kept free after the title, before the actions.
  void setTitleEndGap(double gap);
  void setActions(std::vector<QWidget*> actions);
  void setCenterTitle(bool center);
  void setTitleSpacing(std::optional<double> spacing);
  void setToolbarHeight(std::optional<double> height);
  // The safe area above the toolbar.
  void setTopPadding(double padding);

  bool isCompact() const;
  double leadingWidth() const;
  double toolbarHeight() const { return _toolbarHeight.value_or(72); }
  QRectF titleRect() const { return _titleRect; }
  // The status-bar content style the surface asks for.
  bool wantsDarkStatusContent() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();

  QWidget* _leading = nullptr;
  QString _title;
  QWidget* _titleView = nullptr;
  AppTextStyle _titleStyle = AppTextStyle::title3;
  double _titleEndGap = 0;
  std::vector<QWidget*> _actions;
  bool _centerTitle = false;
  std::optional<double> _titleSpacing;
  std::optional<double> _toolbarHeight;
  double _topPadding = 0;
  QRectF _titleRect;
  ScopeWatcher* _watcher;
};

// The top bar of a scaffold: its content over a header gradient (unless compact) and a
// loading bar 3 below its bottom edge.
class ScaffoldBar : public QWidget {
 public:
  explicit ScaffoldBar(bool compact = false, QWidget* parent = nullptr);

  bool isCompact() const { return _compact; }
  double preferredHeight() const { return scaffoldBarHeight(_compact); }
  // Takes ownership.
  void setContent(QWidget* content);
  QWidget* content() const { return _content; }
  void setLoading(bool loading);
  void setTopPadding(double padding);
  // The page's route: a pushed, opaque page of the root navigator moves the content right of
  // the window's own controls.
  void setRoute(bool opaque, bool firstRoute, bool rootNavigator);
  double contentLeft() const;
  void setColor(std::optional<Color> color) {
    _color = color;
    update();
  }
  // In a bottom or form sheet the bar is the sheet's tool bar: its content fills it, over a
  // header gradient half solid, with no overhang and no room for the window's controls.
  void setSheetToolBar(bool sheet);
  bool isSheetToolBar() const { return _sheet; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool _compact;
  QWidget* _content = nullptr;
  LoadingBar* _loading;
  double _topPadding = 0;
  bool _opaqueRoute = true;
  bool _firstRoute = true;
  bool _rootNavigator = true;
  std::optional<Color> _color;
  bool _sheet = false;
  ScopeWatcher* _watcher;
};

// Paints the floating header's gradient over `rect` (the header plus its overhang): 90 %
// opaque through the solid part, fading to nothing at the bottom of the overhang.
void paintFloatingHeader(QPainter& painter, const QRectF& rect, Color color, double solidFraction,
                         double overhang);

// Content of a page whose body starts below the bar instead of scrolling under it: padded at
// the top by the header extent, with no floating bar below.
class AppBarClearance : public QWidget {
 public:
  explicit AppBarClearance(QWidget* parent = nullptr);
  // Takes ownership.
  void setChild(QWidget* child);
  double topPadding() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> _child;
  FloatingBarScope* _scope;
  ScopeWatcher* _watcher;
};

class BriselScaffold : public QWidget {
  Q_OBJECT

 public:
  explicit BriselScaffold(QWidget* parent = nullptr);
  ~BriselScaffold() override;

  // The scaffold takes ownership of what it is given.
  void setBar(ScaffoldBar* bar);
  void setBody(QWidget* body);
  void setHeader(QWidget* header);
  void setFloatingBar(QWidget* floatingBar);
  void setFloatingBarHidden(bool hidden);
  // Content under the body when the page is in a sheet.
  void setSheetFooter(QWidget* footer);
  void setBackground(std::optional<Color> color);
  void setViewPadding(const ViewPadding& padding);

  // What the body sees.
  const ScaffoldInsets& insets() const { return _insets; }
  QWidget* bodyHost() const { return _bodyHost; }
  // In a bottom or form sheet (unless the sheet's overhang scope says it does not fit its
  // content) the page takes the height of what it holds.
  bool fitsContent() const;
  // The bottom bar's holder: a bar item of kind `foot`.
  BarItemPresence* floatingBarPresence() const { return _foot; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  Color backgroundColor() const;
  void updateOpacity();
  bool inModalSheet() const;
  // The height the parts take at `width` when fitting the content.
  double contentHeight(int width) const;
  // Keyboard focus that lands under the bar scrolls its list until it clears the bar.
  void focusChanged(QWidget* now);

  ScaffoldBar* _bar = nullptr;
  QWidget* _body = nullptr;
  QWidget* _header = nullptr;
  QWidget* _floatingBar = nullptr;
  BarItemPresence* _foot = nullptr;
  // Lifts the foot by the sheet's overhang, in a sheet.
  SheetOverhangLift* _footLift = nullptr;
  QWidget* _sheetFooter = nullptr;
  bool _floatingBarHidden = false;
  std::optional<Color> _background;
  ViewPadding _view;
  QWidget* _bodyHost;
  FloatingBarScope* _floatingScope;
  TopInsetScope* _topScope;
  BottomInsetScope* _bottomScope;
  ScaffoldInsets _insets;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
