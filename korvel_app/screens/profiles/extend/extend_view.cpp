#include "korvel_app/screens/profiles/profile_pages.h"

namespace korvel::screens {

void pushExtendPage(QWidget*, container::ProviderContainer&, std::int64_t) {}

}  // namespace korvel::screens
