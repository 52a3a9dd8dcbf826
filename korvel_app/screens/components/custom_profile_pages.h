#pragma once

// The custom profile editor, opened by the profile list and the dashboard without depending on
// it: whoever builds the editor sets its builder at start-up.

#include <QWidget>
#include <cstdint>
#include <functional>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// Makes the editor of a custom profile; `isNew` for a profile created just before.
using CustomProfileViewBuilder =
    std::function<QWidget*(container::ProviderContainer&, std::int64_t profileId, bool isNew)>;
void setCustomProfileViewBuilder(CustomProfileViewBuilder builder);
const CustomProfileViewBuilder& customProfileViewBuilder();

// Pushes the editor on the navigator around `from`; nothing without a builder.
void pushCustomProfileView(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                           bool isNew);

}  // namespace korvel::screens
