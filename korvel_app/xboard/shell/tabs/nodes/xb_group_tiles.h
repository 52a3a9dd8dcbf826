#pragma once

// The nodes tab's group navigation: a plain list of group tiles (a column in the rail, a
// horizontal strip on the narrow layout) and the titled rail of the wide layout. They only show
// the groups and the selection, and report the tapped group; they hold no state of their own.

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "korvel_app/xboard/widgets/xb_components.h"

namespace korvel::xboard::detail {

// A group's node count in a small pill beside its name: white on translucent white on a
// selected tile, the primary colour on its faint tint otherwise.
struct CountBadge {
  int count = 0;
  bool selected = false;
  QSizeF size(const QFont& font) const;
  // `background`: the unselected tile's fill, for the figures' contrast.
  void paint(QPainter& painter, const QPointF& topLeft, const QFont& font, brisel::Color primary,
             brisel::Color background) const;
};

// One group's tile; a click on it reports the group.
class GroupTile : public XbPainted {
 public:
  GroupTile(std::string name, int count, bool selected, bool vertical, std::function<void(const std::string&)> onSelect,
            QWidget* parent = nullptr);
  const std::string& name() const { return _name; }
  bool selected() const { return _selected; }
  // The painted tile within the widget, and its corner radius.
  QRectF box() const;
  double radius() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return _vertical; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont nameFont() const;
  QFont badgeFont() const;

  std::string _name;
  int _count;
  bool _selected;
  bool _vertical;
  bool _pressed = false;
  std::function<void(const std::string&)> _onSelect;
};

class GroupTabBar : public QWidget {
 public:
  enum class Axis { vertical, horizontal };
  static constexpr int kHorizontalHeight = 42;

  GroupTabBar(const std::vector<XbGroupSummary>& groups, const std::string& selected,
              std::function<void(const std::string&)> onSelect, Axis axis, QWidget* parent = nullptr);
  const std::vector<GroupTile*>& tiles() const { return _tiles; }
  // The horizontal strip's scroll area; null for a column.
  QScrollArea* strip() const { return _strip; }

 private:
  std::vector<GroupTile*> _tiles;
  QScrollArea* _strip = nullptr;
};

class GroupRail : public QWidget {
 public:
  static constexpr int kWidth = 160;
  GroupRail(const std::vector<XbGroupSummary>& groups, const std::string& selected,
            std::function<void(const std::string&)> onSelect, QWidget* parent = nullptr);
  GroupTabBar* bar() const { return _bar; }
  QScrollArea* scrollArea() const { return _scroll; }

 private:
  GroupTabBar* _bar;
  QScrollArea* _scroll;
};

}  // namespace korvel::xboard::detail
