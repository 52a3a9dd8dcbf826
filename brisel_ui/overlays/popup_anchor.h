#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/colour/color.h"

namespace brisel {

class AnchoredPopup;
class FrameClock;

// Makes a pressable view the anchor of a popup menu. The menu opens on the press, not the
// release, and the press goes on inside it: sliding onto a row and releasing picks it in one
// gesture, a plain click leaves the menu open. Only a primary-button press opens it, and only
// while the view's first press surface or press region has an action.
class PopupAnchor : public QWidget {
 public:
  struct Options {
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    // The anchor has no surface of its own (a bare glyph).
    bool bareSource = false;
  };

  // `builder` makes the anchor view from the opening action, which it should use as its own
  // press action (so that keys open the popup too); `entries` gives the menu at each opening.
  PopupAnchor(const std::function<QWidget*(std::function<void()> open)>& builder,
              std::function<std::vector<PopupMenuItem>()> entries, Options options, QWidget* parent = nullptr,
              FrameClock* clock = nullptr);

  void open();
  bool canOpen() const;
  // Whether the anchor has stepped aside for its popup's picture of it.
  bool steppedAside() const { return _hidden; }
  // The popup this anchor has open, if any.
  AnchoredPopup* popup() const;
  QWidget* view() const { return _view; }
  QSize sizeHint() const override;
  // The colour the popup grows from: the anchor's surface fill, transparent for a bare anchor,
  // absent when the anchor shows no fill of its own.
  std::optional<Color> sourceColor() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reveal();

  std::function<std::vector<PopupMenuItem>()> _entries;
  Options _options;
  FrameClock* _clock;
  QWidget* _view = nullptr;
  QPointer<AnchoredPopup> _popup;
  bool _hidden = false;
};

}  // namespace brisel
