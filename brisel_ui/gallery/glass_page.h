#pragma once

#include <QWidget>

namespace brisel {
class ScopeWatcher;
class LiquidGlass;
class LiquidGlassHost;
}  // namespace brisel

namespace brisel::gallery {

class GlassBackdrop;

// Glass panes over a striped backdrop and over a generated photograph: popup glass, a lit
// rim with shadows, glass over glass, a group of panes that do not see each other, and the
// dock's lens.
class GlassPage : public QWidget {
 public:
  explicit GlassPage(QWidget* parent = nullptr);
  LiquidGlassHost& host() const { return *_host; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void layoutPanes();

  LiquidGlassHost* _host;
  GlassBackdrop* _backdrop;
  LiquidGlass* _popupOnStripes;
  LiquidGlass* _rimPill;
  LiquidGlass* _lower;
  LiquidGlass* _upper;
  LiquidGlass* _popupOnPhoto;
  QWidget* _group;
  LiquidGlass* _groupA;
  LiquidGlass* _groupB;
  LiquidGlass* _lens;
  ScopeWatcher* _watcher;
};

}  // namespace brisel::gallery
