#include "host/tray/tray_menu.h"

#include <string>
#include <string_view>

namespace vornix {

using korvel::channels::Value;

namespace {

// A value of the wrong type counts as absent.
const std::string* stringAt(const Value& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

QString textOf(const std::string* text) { return text ? QString::fromStdString(*text) : QString(); }

// "&" marks a mnemonic and a tab starts the detail: neither belongs to a proxy's name.
QString plain(QString text, bool label) {
  if (text.contains(QLatin1Char('&'))) text.replace(QLatin1Char('&'), QLatin1String("&&"));
  if (label && text.contains(QLatin1Char('\t'))) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return text;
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
  QString text = plain(textOf(stringAt(item, "label")), true);
  const std::string* detail = stringAt(item, "detail");
  if (detail && !detail->empty()) text += QLatin1Char('\t') + plain(textOf(detail), false);
  return text;
}

QAction* TrayMenu::_makeItem(const Value& item) {
  auto* action = new QAction(this);
  const std::string* typeValue = stringAt(item, "type");
  const std::string_view type = typeValue ? std::string_view(*typeValue) : std::string_view();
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
