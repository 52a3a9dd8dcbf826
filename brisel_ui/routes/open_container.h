#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "brisel_ui/routes/navigator.h"

namespace brisel {

class Surface;

// A closed card that opens into a page. The card is what `closedBuilder` makes, on a
// transparent kit surface of the closed shape (clipped when asked, no elevation); `open()`
// grows it into the page of `openBuilder` with the container transform of the nearest
// navigator (or pushes that page as a plain card page route). While the page is open the navigator's
// pictures leave the card out and the card keeps its place on the page below. The page closes
// through the callback it is given, with a value that reaches `onClosed`; a page left another
// way (back, drag) reports an invalid value.
class OpenContainer final : public QWidget {
 public:
  using Close = std::function<void(QVariant returnValue)>;
  // Builds the card's content, given the action that opens the container.
  using ClosedBuilder = std::function<QWidget*(std::function<void()> open)>;
  // Builds the page, given the action that closes it.
  using OpenBuilder = std::function<QWidget*(Close close)>;

  OpenContainer(ClosedBuilder closedBuilder, OpenBuilder openBuilder, QWidget* parent = nullptr);

  // The corner radius of the closed card's rounded superellipse; 0 for a plain rectangle.
  void setClosedRadius(double radius);
  double closedRadius() const { return _radius; }
  void setClipsClosed(bool clips);
  void setTransition(OpenContainerTransition transition) { _transition = transition; }
  void setOnClosed(std::function<void(QVariant result)> onClosed) { _onClosed = std::move(onClosed); }

  // Opens the page over the nearest navigator; nothing without one or while already open.
  void open();
  bool isOpen() const { return bool(_page); }
  Surface* closedSurface() const { return _surface; }
  QWidget* closedChild() const { return _closed; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  OpenBuilder _openBuilder;
  Surface* _surface;
  QPointer<QWidget> _closed;
  QPointer<QWidget> _page;
  double _radius = 0;
  OpenContainerTransition _transition = OpenContainerTransition::containerTransform;
  std::function<void(QVariant)> _onClosed;
};

}  // namespace brisel
