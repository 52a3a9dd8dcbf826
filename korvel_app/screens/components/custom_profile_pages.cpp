#include "korvel_app/screens/components/custom_profile_pages.h"

#include "brisel_ui/routes/navigator.h"

namespace korvel::screens {

namespace {

CustomProfileViewBuilder& customProfileBuilderSlot() {
  static CustomProfileViewBuilder builder;
  return builder;
}

}  // namespace

void setCustomProfileViewBuilder(CustomProfileViewBuilder builder) { customProfileBuilderSlot() = std::move(builder); }
const CustomProfileViewBuilder& customProfileViewBuilder() { return customProfileBuilderSlot(); }

void pushCustomProfileView(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                           bool isNew) {
  brisel::Navigator* navigator = from ? brisel::Navigator::of(from) : nullptr;
  if (!navigator || !customProfileViewBuilder()) return;
  if (QWidget* view = customProfileViewBuilder()(container, profileId, isNew)) navigator->push(view);
}

}  // namespace korvel::screens
