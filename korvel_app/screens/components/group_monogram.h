#pragma once

// The letter avatar of a group or proxy that has no icon: the first letter or digit of its
// name (of any script) upper-cased, else its first user-perceived character, drawn in a
// square of the ambient icon size (or the one given) in the ambient icon colour. An empty
// name shows the image placeholder.

#include <QString>
#include <QWidget>
#include <optional>

#include "brisel_ui/colour/color.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

class EmojiText;

namespace detail {
// The monogram letter of a name; empty for an empty name.
QString monogramLetterOf(const QString& name);
}  // namespace detail

class GroupMonogram : public QWidget {
 public:
  explicit GroupMonogram(QString name = {}, QWidget* parent = nullptr);

  void setName(const QString& name);
  const QString& name() const { return _name; }
  QString letter() const { return _letter; }
  // Overrides the ambient icon size and colour.
  void setIconSize(std::optional<double> size);
  void setColor(std::optional<brisel::Color> color);
  double side() const { return _side; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  QString _name;
  QString _letter;
  std::optional<double> _ownSize;
  std::optional<brisel::Color> _ownColor;
  double _side = 24;
  brisel::Color _color;
  brisel::Color _surface;
  brisel::Color _onSurfaceVariant;
  EmojiText* _text;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
