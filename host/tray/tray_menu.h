#pragma once

// The menu that opens from the tray icon, built from the item maps of the application's
// "show": actions, checkboxes, submenus and separators. A row's detail (a hot key or a
// delay) stands at its right end. Choosing an item reports its id.

#include <cstdint>
#include <functional>

#include <QMenu>

#include "platform/channels/method_channel.h"

namespace vornix {

class TrayMenu : public QMenu {
 public:
  using OnSelect = std::function<void(std::int64_t id)>;

  // `items`: a list of item maps (anything else is an empty menu); submenus share `onSelect`.
  TrayMenu(const korvel::channels::Value& items, OnSelect onSelect, QWidget* parent = nullptr);

  // The row text: the label with its mnemonic marks escaped, then a tab and the detail, which
  // the menu draws right-aligned.
  static QString rowText(const korvel::channels::Value& item);

 private:
  QAction* _makeItem(const korvel::channels::Value& item);

  OnSelect _onSelect;
};

}  // namespace vornix
