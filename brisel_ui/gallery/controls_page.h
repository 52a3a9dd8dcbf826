#pragma once

#include <QWidget>
#include <vector>

namespace brisel {
class ScopeWatcher;
}

namespace brisel::gallery {

class Label;

// Every kit button in every state: text, filled, outlined, icon, filled icon and tonal
// buttons across rest, hover, pressed, focused and disabled, and a tonal button group.
class ButtonsPage : public QWidget {
 public:
  explicit ButtonsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    Label* name;
    std::vector<QWidget*> cells;
  };
  std::vector<Label*> _columns;
  std::vector<Row> _rows;
  QWidget* _group;
  Label* _groupName;
};

// Press surfaces in their three looks and five states, checkboxes, and surfaces on each
// level with a focus ring.
class SurfacesPage : public QWidget {
 public:
  explicit SurfacesPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    Label* name;
    std::vector<QWidget*> cells;
  };
  std::vector<Label*> _columns;
  std::vector<Row> _rows;
  std::vector<QWidget*> _levels;
  std::vector<QWidget*> _checks;
  Label* _levelsName;
  Label* _checksName;
  ScopeWatcher* _watcher;

  void refreshColors();
};

}  // namespace brisel::gallery
