#pragma once

// The kit's scrollbar floated over any scrolled widget that is not a kit list: the list
// view's thumb over the child's right edge, and while the thumb is dragged a pill beside it
// with a label for where the user is.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/theme/theme_data.h"

class QAbstractSlider;

namespace brisel {

class ScopeWatcher;
class ScrollbarHintPill;

namespace detail {
class ScrollThumb;
class ScrubPill;
}  // namespace detail

// Takes `child` (which fills it) and the slider that scrolls it vertically: value, minimum,
// maximum and page step in pixels. The slider stays the model but is hidden from view; drags
// of the thumb move it. `labelBuilder` gives the pill's text for the scroll fraction (0 … 1),
// none for no pill. Without `thumbVisibility` the thumb shows while the content scrolls or the
// pointer is over its strip, and fades after 1.2 s.
class FloatingScrollbar final : public QWidget {
 public:
  using LabelBuilder = std::function<std::optional<QString>(double fraction)>;

  FloatingScrollbar(QWidget* child, QAbstractSlider* controller, LabelBuilder labelBuilder,
                    bool thumbVisibility = false, QWidget* parent = nullptr);
  ~FloatingScrollbar() override;

  QWidget* child() const { return _child; }
  QAbstractSlider* controller() const { return _controller; }
  void setThumbVisibility(bool visible);
  // Keeps the thumb's track this far from the area's top and bottom, beyond a bar floating over
  // the top.
  void setTrackInsets(double top, double bottom);
  // The pill while it is drawn: during a drag and until it has faded after one.
  bool pillShown() const;
  ScrollbarHintPill* pill() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Keeps the slider hidden, whoever shows it again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Source;

  void _syncPosition();
  void _placePill();
  void _readScopes();
  void _applyTrackInsets();

  QWidget* _child;
  QPointer<QAbstractSlider> _controller;
  LabelBuilder _labelBuilder;
  std::unique_ptr<Source> _source;
  detail::ScrollThumb* _thumb = nullptr;
  detail::ScrubPill* _pill = nullptr;
  ScopeWatcher* _watcher = nullptr;
  ThemeDataPtr _theme;
  double _bottomInset = 0;
  double _floatingBar = 0;
  double _trackTop = 0;
  double _trackBottom = 0;
};

}  // namespace brisel
