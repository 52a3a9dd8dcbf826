#include "korvel_app/screens/profiles/profile_pages.h"

namespace korvel::screens {

void openEditProfilePage(QWidget*, container::ProviderContainer&, const models::Profile&) {}

}  // namespace korvel::screens
