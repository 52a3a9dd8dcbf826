#pragma once

// How a bar item's presence shows: the item fades and scales in its slot (items enter from
// 1.2×) and pulses when it takes over from another; a glyph that took over cross-fades with
// the one it replaced. The presence state owns the motion; these only read it.

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QPointer>
#include <QWidget>

#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/icons/glyph.h"
#include "platform/base/subscription.h"

namespace brisel {

class BarItemPresenceState;
class ScopeWatcher;

// The pulse's horizontal and vertical scale at pulse value v (0 … 1 over 900 ms); (1, 1) at
// rest.
QPointF presencePulseScale(double v);
// 1.2 at presence 0 down to 1 at presence 1 for items that scale in; 1 otherwise.
double presenceEntryScale(double presence, bool scalesIn);
// Fully present: presence exactly 1 and no pulse under way.
bool presenceIsPresent(double presence, double pulse);
// The item's drawing in a box: scaled about its centre by the entry scale and the pulse.
QTransform presenceTransform(const QRectF& box, double presence, double pulse, bool scalesIn);
// 0 … 255.
int presenceAlpha(double presence);
// The blur of an entering glyph at presence v (with glass at its best quality): 10 at 0.
double glyphBlurSigma(double v);

// Shows its child plainly while present; otherwise draws it faded and scaled from a snapshot,
// and not at all while absent (then it also takes no pointer).
class PresenceFrame : public QWidget {
 public:
  PresenceFrame(BarItemPresenceState& state, bool scalesIn, QWidget* parent = nullptr);

  // Takes ownership.
  void setChild(QWidget* child);
  bool isPresent() const { return _present; }
  bool paintsChild() const { return _paintedChild; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void handlePresence();
  void takePicture();

  BarItemPresenceState& _state;
  bool _scalesIn;
  QPointer<QWidget> _child;
  bool _present = true;
  bool _paintedChild = false;
  QPixmap _picture;
  korvel::Subscription _listener;
  DeferredSnapshot _retake;
};

// A bar button's glyph that cross-fades from the glyph it replaced as the presence swaps.
class BarItemGlyph : public QWidget {
 public:
  explicit BarItemGlyph(GlyphPtr glyph, QWidget* parent = nullptr);

  void setGlyph(GlyphPtr glyph);
  const GlyphPtr& glyph() const { return _glyph; }
  const GlyphPtr& outgoing() const { return _outgoing; }
  // The glyph this one took over from, and the presence whose swap drives the cross-fade.
  void setOutgoing(GlyphPtr outgoing, BarItemPresenceState* presence);

  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GlyphPtr _glyph;
  GlyphPtr _outgoing;
  BarItemPresenceState* _presence = nullptr;
  korvel::Subscription _listener;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
