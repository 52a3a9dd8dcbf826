#include "host/tray/tray_menu.h"

#include <string>

namespace vornix {

using korvel::channels::Value;

namespace {

// A value of the wrong type counts as absent.
std::string stringOr(const Value& map, const char* key, std::string fallback = {}) {
  const auto found = map.find(key);
  return found != map.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool boolOr(const Value& map, const char* key, bool fallback) {
  const auto found = map.find(key);
  return found != map.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

}  // namespace

TrayMenu::TrayMenu(const Value& items, OnSelect onSelect, QWidget* parent)
    : QMenu(parent), _onSelect(std::move(onSelect)) {
  if (!items.is_array()) return;
  for (const Value& item : items) {
    if (item.is_object()) addAction(_makeItem(item));
  }
}

QString TrayMenu::rowText(const Value& item) {
  QString text = QString::fromStdString(stringOr(item, "label"));
  // "&" marks a mnemonic and a tab starts the detail: neither belongs to a proxy's name.
  text.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
  const std::string detail = stringOr(item, "detail");
  if (!detail.empty()) text += QLatin1Char('\t') + QString::fromStdString(detail).replace(QLatin1Char('&'), QLatin1String("&&"));
  return text;
}

QAction* TrayMenu::_makeItem(const Value& item) {
  auto* action = new QAction(this);
  const std::string type = stringOr(item, "type");
  if (type == "separator") {
    action->setSeparator(true);
    return action;
  }
  action->setText(rowText(item));
  const auto id = item.find("id");
  const std::int64_t tag = id != item.end() && id->is_number_integer() ? id->get<std::int64_t>() : 0;
  action->setEnabled(boolOr(item, "enabled", true));
  if (type == "checkbox") {
    action->setCheckable(true);
    action->setChecked(boolOr(item, "checked", false));
  }
  if (type == "submenu") {
    const auto children = item.find("items");
    action->setMenu(new TrayMenu(children != item.end() ? *children : Value::array(), _onSelect, this));
    return action;
  }
  connect(action, &QAction::triggered, this, [this, tag] {
    if (_onSelect) _onSelect(tag);
  });
  return action;
}

}  // namespace vornix
