#pragma once

// The scaffold's own views: the bar's stack, the action row, the search layer over the bar,
// the docked search, the keyword strip and the fade the bar items take under the search.

#include <QGraphicsEffect>
#include "platform/base/subscription.h"
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/search_motion.h"

namespace brisel {
class AnimationController;
class AppBar;
class BarItemPresence;
class GooPane;
class GooSurface;
class GlyphIcon;
class ScopeWatcher;
class WidgetTickerProvider;
}

namespace korvel::screens::detail {

// Draws its widget at an opacity, blurred by (1 − opacity) × 6 while `blurs`, moved and scaled
// by a transform of its own coordinates; nothing at opacity 0.
class SearchFadeEffect final : public QGraphicsEffect {
 public:
  explicit SearchFadeEffect(bool blurs, QObject* parent = nullptr) : QGraphicsEffect(parent), _blurs(blurs) {}
  void setValue(double value);
  double value() const { return _value; }
  void setTransform(const QTransform& transform);
  const QTransform& transform() const { return _transform; }
  // Keeps the drawing inside `clip`, in the widget's coordinates (none: all of it).
  void setClip(std::optional<QRectF> clip);

 protected:
  void draw(QPainter* painter) override;
  QRectF boundingRectFor(const QRectF& rect) const override;

 private:
  void drawFaded(QPainter* painter);

  bool _blurs;
  double _value = 1;
  QTransform _transform;
  std::optional<QRectF> _clip;
};

// Sets `widget`'s fade to `value` and its drawing's transform: no effect at all while it is
// fully shown in place.
void setSearchFade(QWidget* widget, double value, bool blurs = false, const QTransform& transform = QTransform(),
                   const std::optional<QRectF>& clip = std::nullopt);
// The swell of a bar item under the search: scaled about its centre by
// 1 + v × min(16 / (width − collapsing × lead collapse), 0.25), times `scale`, and moved by `dx`.
QTransform searchSwellTransform(const QSizeF& size, double v, double collapsing, double leadCollapse, double scale,
                                double dx);
// While inert the widget takes no pointer and none of it takes the focus.
void setSearchInert(QWidget* widget, bool inert);

// The bar's action row: its views in order, each a bar item that comes and goes with its page,
// 8 apart, closed by the edge gap. Views marked as kept (the page's own action views) are
// handed back on a rebuild instead of deleted.
class ActionRow final : public QWidget {
 public:
  explicit ActionRow(QWidget* parent = nullptr);
  // Takes ownership of the views.
  void setViews(std::vector<QWidget*> views, std::vector<QWidget*> kept, QWidget* keeper);
  const std::vector<QWidget*>& views() const { return _views; }
  const std::vector<brisel::BarItemPresence*>& presences() const { return _presences; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  // Room left at the row's end so that no action lies under the safe-mode ribbon across the
  // window's corner (the ribbon takes no input, but it hides what it covers).
  double ribbonClearance() const;
  // The window's children come and go (the ribbon is made after the pages): the row hears it.
  void watchWindow();
  std::vector<QWidget*> _views;
  std::vector<brisel::BarItemPresence*> _presences;
  QWidget* _edge;
  double _clearance = 0;
  QPointer<QWidget> _window;
};

// The search layer over the app bar: the capsule with the field, the buttons beside it and,
// compact, the close button, placed frame by frame from the motion.
class BarSearch final : public QWidget {
 public:
  BarSearch(SearchMotion& motion, QWidget* parent = nullptr);
  ~BarSearch() override;

  // The row views (owned) and the close button (owned; none when not compact).
  void setRow(std::vector<QWidget*> views, double rowWidth, QWidget* close);
  void setOrigin(std::optional<SearchOrigin> origin) { _origin = std::move(origin); sync(); }
  const std::optional<SearchOrigin>& origin() const { return _origin; }
  void setSearching(bool searching);
  // The bar whose title the capsule keeps clear of.
  void setTitleBar(brisel::AppBar* bar);
  // Takes the shared field into the capsule.
  void adoptField(QWidget* field);
  QWidget* capsule() const;
  // The capsule's final rectangle, and the one drawn now.
  QRectF finalCapsule() const { return _geometry.capsule; }
  QRectF shownCapsule() const { return _shownCapsule; }
  const std::vector<QWidget*>& rowViews() const { return _row; }
  QWidget* closeButton() const { return _close; }
  void sync();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SearchMotion& _motion;
  brisel::GooSurface* _surface;
  brisel::GooPane* _capsule;
  brisel::GlyphIcon* _glyph;
  QPointer<QWidget> _field;
  QPointer<brisel::AppBar> _titleBar;
  std::vector<QWidget*> _row;
  double _rowWidth = 0;
  QWidget* _close = nullptr;
  std::optional<SearchOrigin> _origin;
  bool _searching = false;
  BarSearchGeometry _geometry;
  QRectF _shownCapsule;
  brisel::ScopeWatcher* _watcher;
};

// The floating search at the bottom of the page: the field and, while it is active, the
// cancel button sliding in beside it.
class DockedSearch final : public QWidget {
 public:
  DockedSearch(std::function<void()> onCancel, QWidget* parent = nullptr);
  ~DockedSearch() override;
  void adoptField(QWidget* field);
  QWidget* cancelButton() const { return _cancel; }
  bool isActive() const { return _active; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshActive();
  void relayout();

  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _controller;
  korvel::Subscription _controllerListener;
  brisel::GooSurface* _surface;
  brisel::GooPane* _pane;
  QWidget* _cancelHolder;
  QWidget* _cancel;
  QPointer<QWidget> _field;
  bool _active = false;
  brisel::ScopeWatcher* _watcher;
};

// The keyword chips, one line tall, scrolling sideways when they do not fit.
class KeywordStrip final : public QWidget {
 public:
  explicit KeywordStrip(std::shared_ptr<ScaffoldKeywords> keywords, QWidget* parent = nullptr);
  ~KeywordStrip() override;
  QSize sizeHint() const override;
  const std::vector<QWidget*>& chips() const { return _chips; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void rebuild();
  void relayout();

  std::shared_ptr<ScaffoldKeywords> _keywords;
  korvel::Subscription _listener;
  std::vector<QWidget*> _chips;
  std::vector<QVariant> _keys;
  double _scroll = 0;
  double _extent = 0;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens::detail
