#pragma once

// A column of keyed entries that grow and fade in when added and fade and shrink away when
// removed, in place; for short lists shown whole (a settings group, a section of an editor).

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "brisel_ui/core/snapshot.h"
#include "platform/base/subscription.h"

namespace brisel {

class AnimationController;
class ItemPositionProvider;
class WidgetTickerProvider;
template <class Key>
class EntryTransitions;

// One entry of the column: its height opens from the top (ease-in-out-cubic of the
// animation) and it fades in over the second half; a settled entry (no animation, or a
// completed one) is its live child. While it moves it paints a picture of the child.
class EntryTransition final : public QWidget {
 public:
  EntryTransition(QWidget* child, QWidget* parent = nullptr);
  ~EntryTransition() override;

  QWidget* child() const { return _child; }
  void setChild(QWidget* child);
  void setAnimation(AnimationController* animation);
  void setIgnoring(bool ignoring);
  bool isIgnoring() const { return _ignoring; }
  // The animation value, 1 when settled.
  double value() const;
  double sizeFactor() const;
  double opacity() const;
  bool isSettled() const;

  QSize sizeHint() const override;
  // A child that wraps: its height for `width`, opened as far as the animation is.
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void _retakePicture();

  QPointer<QWidget> _child;
  AnimationController* _animation = nullptr;
  korvel::Subscription _listener;
  korvel::Subscription _statusListener;
  bool _ignoring = false;
  QPixmap _picture;
  DeferredSnapshot _retake;
};

class AnimatedEntries final : public QWidget {
 public:
  struct Entry {
    QString key;
    QWidget* widget;  // taken over; an entry given again with the same key may bring the same widget
  };

  // The first entries show at once, without animation.
  AnimatedEntries(std::vector<Entry> entries, bool grouped = false, QWidget* parent = nullptr);
  ~AnimatedEntries() override;

  // What the column shows from now on: missing keys leave (300 ms, none under reduced
  // motion), new keys enter, a key that comes back while leaving turns round where it is.
  void setEntries(std::vector<Entry> entries);

  // The keys of the entries shown, leaving ones included, top to bottom.
  std::vector<QString> shownKeys() const;
  bool isLeaving(const QString& key) const;
  EntryTransition* transitionOf(const QString& key) const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    QString key;
    EntryTransition* transition;
    ItemPositionProvider* position = nullptr;  // hosted by the transition, when grouped
  };
  void handleLeft(const QString& key);
  void syncEntries();
  void layoutEntries();

  bool _grouped;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<EntryTransitions<QString>> _transitions;
  std::vector<Shown> _shown;
  std::vector<QString> _current;
  std::vector<korvel::Subscription> _listeners;
};

}  // namespace brisel
