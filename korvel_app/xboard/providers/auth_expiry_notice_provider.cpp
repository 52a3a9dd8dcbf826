#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"

namespace korvel::xboard {

const container::NotifierProvider<AuthExpiryNotice> authExpiryNoticeProvider("authExpiryNoticeProvider");

}  // namespace korvel::xboard
