#pragma once

// Links handed to the program: the first start's argument, or a later start's argument handed
// over to the running one. A link adds its profile once the user agrees.

#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
}

namespace vornix {

// The first argument after the program's name that is a link of ours; every other argument
// that is not an option is logged and dropped.
std::optional<QString> linkArgument(const QStringList& arguments);

// Brings the window forward, asks "Add profile", and adds the profile of `url` when the user
// agrees; its failures show as the profile actions show them.
QCoro::Task<void> addProfileFromLink(korvel::container::ProviderContainer& container,
                                     std::function<QCoro::Task<void>()> showWindow, std::string url);

// From now on the process's incoming links go to addProfileFromLink, one after the other.
void listenForLinks(korvel::container::ProviderContainer& container, std::function<QCoro::Task<void>()> showWindow);

}  // namespace vornix
