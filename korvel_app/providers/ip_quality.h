#pragma once

// The IP-quality verdict of an address, served from the database cache while it is young
// enough and looked up on the network otherwise. A found result is held (kept alive) until
// it expires and then looked up again; a failed lookup is held for a cool-down so that
// watchers coming and going do not repeat it.

#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/ip_quality.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/ip_quality.h"
#include "platform/container/providers.h"
#include "platform/http/http_client.h"
#include "platform/records/datetime.h"

namespace korvel::database {
class Database;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

using common::IpQualityAttempt;
using common::ipQualityAttemptsText;
using common::IpQualityLookupException;

// The network lookup of one address. `cancel` is cancelled once the provider member that asked
// is disposed or rebuilt; the lookup then abandons its requests. Fails with
// IpQualityLookupException when no source answered.
using IpQualityLookup = std::function<QCoro::Task<models::IpQuality>(std::string ip, http::CancelToken cancel)>;

// How long a stored result is served: 3 days.
extern const container::Provider<Duration> ipQualityMaxAgeProvider;
// How long a failed lookup is held before it may run again: 5 minutes.
extern const container::Provider<Duration> ipQualityFailureCooldownProvider;
// The database whose ip_qualities table caches the results; the process-wide one.
extern const container::Provider<database::Database*> ipQualityDatabaseProvider;
// The network lookup: the six services through the application's general HTTP client, timed
// on the container's clock.
extern const container::Provider<IpQualityLookup> ipQualityLookupProvider;
// The verdict of an address; disposed when unwatched (unless held); never retried by itself.
extern const container::FutureProviderFamily<models::IpQuality, std::string> ipQualityProvider;

// Looks the address up on the network again, past a stored row that is still young: the
// user asked to check again. Nothing happens while no one holds the address's verdict.
void refreshIpQuality(container::ProviderContainer& container, const std::string& ip);

}  // namespace korvel::providers
