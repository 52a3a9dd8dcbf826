#pragma once

// The shop's plan catalog before anyone logs in: one GET of the panel's public plan list with its
// own client (no redirects, a 1 MiB body at most, 5 s in all), read strictly.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_result.h"
#include "platform/async/clock.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
struct PlanModel;
}

namespace korvel::xboard {

inline constexpr std::int64_t kGuestCatalogMaxBytes = 1'048'576;

using PlanMapping = std::function<PlanItem(const panelkit::PlanModel&)>;

// "<base>/api/v1/guest/plan/fetch" for an https base with a host, no user, query or fragment and a
// port from 1 to 65535 (trailing empty segments dropped); none otherwise. Plain http to a loopback
// host only when `allowLoopbackHttp` (tests, the stand-in panel).
std::optional<QUrl> guestPlanFetchUri(std::string_view baseUrl, bool allowLoopbackHttp = false);

// A JSON object with "status" "success" and a list of plan objects as "data", read strictly: a
// plan of the wrong form or a price that is not whole cents fails the whole list
// (models::FormatError "Invalid catalog envelope", "Invalid plan", "Invalid plan price"). Plans
// not shown, not sold, sold out or with nothing but a reset price to buy are left out.
List<PlanItem> parseGuestCatalog(const QByteArray& body, const PlanMapping& mapping);
List<PlanItem> parseGuestCatalog(const Json& answer, const PlanMapping& mapping);

struct GuestCatalogOptions {
  async::Clock* clock = nullptr;
  bool allowLoopbackHttp = false;
};

QCoro::Task<XbResult<List<PlanItem>>> fetchGuestCatalog(std::string baseUrl, PlanMapping mapping,
                                                        GuestCatalogOptions options = {});

}  // namespace korvel::xboard
