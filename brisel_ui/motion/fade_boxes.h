#pragma once
// Boxes that swap their child with a fade: fade-through, fade, and fade-scale.

#include <QString>
#include <QWidget>

namespace brisel {

class PageTransitionSwitcher;

// 300 ms, none when the platform asks for no animations.
PageTransitionSwitcher* makeFadeThroughBox(QWidget* child, QWidget* parent = nullptr);
// Always 300 ms.
PageTransitionSwitcher* makeFadeScaleBox(QWidget* child, QWidget* parent = nullptr);

// Fades a new child in (ease-out) over the old one fading out (ease-in), 300 ms, at once under
// reduced motion. Each child sits at `alignment` inside an ActivityPresence of its way in, so
// that a relay indicator entering through the box grows and fades with it.
class FadeBox : public QWidget {
 public:
  explicit FadeBox(QWidget* child = nullptr, Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

  // Takes `child` over. A child of the same type under the same key replaces the current one
  // without a fade.
  void setChild(QWidget* child, const QString& key = {});
  QWidget* currentChild() const;
  bool isTransitioning() const;
  // Children alive, the current one included.
  int activeCount() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Qt::Alignment _alignment;
  PageTransitionSwitcher* _switcher;
};

}  // namespace brisel
