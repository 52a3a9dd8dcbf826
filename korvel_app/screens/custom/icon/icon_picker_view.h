#pragma once

// The page on which the user chooses the icon of a proxy group.

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// Pushes the icon picker on the navigator nearest `context` (the editor's sheet) with the
// current icon and the name to match; ends with the chosen icon's address, "" when the user
// removed the icon, or none when the page was left without a choice.
QCoro::Task<std::optional<std::string>> pickGroupIcon(QWidget* context, container::ProviderContainer& container,
                                                      std::optional<std::string> currentIcon, std::string name);

}  // namespace korvel::screens::custom
