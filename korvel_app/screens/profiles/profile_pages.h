#pragma once

// The pages a profile card opens, declared apart so that the card does not depend on them.

#include <QWidget>
#include <cstdint>

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::models {
struct Profile;
}

namespace korvel::screens {

// The edit page of a file or URL profile: a full page on the compact layout, else a side sheet.
void openEditProfilePage(QWidget* from, container::ProviderContainer& container, const models::Profile& profile);
// Pushes the extension page of a file or URL profile on the navigator of `from`.
void pushExtendPage(QWidget* from, container::ProviderContainer& container, std::int64_t profileId);

}  // namespace korvel::screens
