#pragma once

// The hotkey page: every hotkey action in its section, its key combination or "Not set", and
// whether the system took it. A tap on a row opens the recorder; the cross on a bound row
// unbinds it at once.

#include <QString>
#include <QWidget>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/common/keyboard.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/config_item.h"

namespace brisel {
class IconButton;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

namespace detail {
class KeyCaps;
}

struct HotKeySection {
  QString title;
  std::vector<models::HotAction> actions;
};
// The page's sections in order, each action in exactly one.
std::vector<HotKeySection> hotKeySections();

const brisel::GlyphPtr& hotKeyActionGlyph(models::HotAction action);

namespace detail {

// One action's row: its glyph and label, the warning when the system refused the binding,
// and its caps with a remove button, or "Not set". It follows only its own binding and its
// own failure entry.
class HotKeyItem final : public ConfigRowHost {
 public:
  HotKeyItem(container::ProviderContainer& container, models::HotAction action, common::ShortcutLabels labels);
  models::HotAction action() const { return _action; }
  // Null while unbound.
  KeyCaps* caps() const;
  brisel::IconButton* removeButton() const;

 private:
  models::HotAction _action;
};

}  // namespace detail

class HotKeyView final : public QWidget {
 public:
  explicit HotKeyView(container::ProviderContainer& container, QWidget* parent = nullptr);
  // In page order.
  const std::vector<detail::HotKeyItem*>& items() const { return _items; }
  detail::HotKeyItem* item(models::HotAction action) const;

 private:
  std::vector<detail::HotKeyItem*> _items;
};

}  // namespace korvel::screens
