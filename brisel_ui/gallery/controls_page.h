#pragma once

#include <QWidget>
#include <vector>

namespace brisel {
class GooSurface;
class LiquidGlassHost;
class ScopeWatcher;
}

namespace brisel::gallery {

class GlassBackdrop;
class Label;

// A named row of the state grid: one control per state.
struct StateRow {
  Label* name;
  std::vector<QWidget*> cells;
};

// Every kit button in every state: text, filled, outlined, icon, filled icon and tonal
// buttons across rest, hover, pressed, focused and disabled, and a tonal button group; tonal
// buttons on glass over a striped backdrop (at rest, selected, disabled, filled) and as the
// panes of a goo surface.
class ButtonsPage : public QWidget {
 public:
  explicit ButtonsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  std::vector<Label*> _columns;
  std::vector<StateRow> _rows;
  QWidget* _group;
  Label* _groupName;
  Label* _backgroundsName;
  LiquidGlassHost* _glassHost;
  GlassBackdrop* _glassBackdrop;
  std::vector<QWidget*> _glassButtons;
  GooSurface* _goo;
  std::vector<QWidget*> _gooButtons;
  ScopeWatcher* _watcher;
};

// Press surfaces in their three looks and five states, checkboxes, surfaces on each level with
// a focus ring, and selectable text wrapped over lines.
class SurfacesPage : public QWidget {
 public:
  explicit SurfacesPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<Label*> _columns;
  std::vector<StateRow> _rows;
  std::vector<QWidget*> _levels;
  std::vector<QWidget*> _checks;
  Label* _levelsName;
  Label* _checksName;
  Label* _selectableName;
  QWidget* _selectable;
  ScopeWatcher* _watcher;

  void refreshColors();
};

}  // namespace brisel::gallery
