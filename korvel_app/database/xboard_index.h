#pragma once

// The panel's profile index (a table of its own database file): which panel account and
// build flavour a stored profile was synchronised for. The panel services own that database,
// its file and its ownership triggers; the table and its two writes are here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/executor.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"

namespace korvel::database {

inline constexpr std::string_view kXboardFlavorId = "brand_a";

struct XboardProfileIndexV1Data {
  std::int64_t profileId = 0;
  std::string flavorId;
  std::string userIdHash;
  KORVEL_ROW_RECORD(XboardProfileIndexV1Data, profileId, flavorId, userIdHash)
};

struct XboardProfileIndexV1Companion {
  Value<std::int64_t> profileId;
  Value<std::string> flavorId;
  Value<std::string> userIdHash;
  KORVEL_RECORD(XboardProfileIndexV1Companion, profileId, flavorId, userIdHash)
};

const TableInfo& xboardProfileIndexV1Info();
using XboardProfileIndexV1Table =
    Table<RowTraits<XboardProfileIndexV1Data, XboardProfileIndexV1Companion, &xboardProfileIndexV1Info>>;

// Records the profile for the account under this build's flavour (replacing its row).
QCoro::Task<void> insertProfileIndex(std::shared_ptr<QueryExecutor> executor, std::int64_t profileId,
                                     std::string userIdHash);
QCoro::Task<std::int64_t> deleteProfileIndex(std::shared_ptr<QueryExecutor> executor, std::int64_t profileId);

}  // namespace korvel::database
