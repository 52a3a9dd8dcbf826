#include "korvel_app/database/xboard_index.h"

#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(XboardProfileIndexV1Data)
KORVEL_RECORD_IMPL(XboardProfileIndexV1Companion)

namespace {

constexpr ColumnInfo kXboardIndexColumns[] = {
    {"profile_id", "profileId", SqlType::integer, false},
    {"flavor_id", "flavorId", SqlType::text, false},
    {"user_id_hash", "userIdHash", SqlType::text, false},
};
constexpr std::string_view kXboardIndexKey[] = {"profile_id"};
constexpr TableInfo kXboardIndexTable{"xboard_profile_index_v1", kXboardIndexColumns, kXboardIndexKey};

}  // namespace

const TableInfo& xboardProfileIndexV1Info() { return kXboardIndexTable; }

QCoro::Task<void> insertProfileIndex(std::shared_ptr<QueryExecutor> executor, std::int64_t profileId,
                                     std::string userIdHash) {
  XboardProfileIndexV1Companion values;
  values.profileId = profileId;
  values.flavorId = std::string(kXboardFlavorId);
  values.userIdHash = std::move(userIdHash);
  auto call = executor->buildWrite([values = std::move(values)] { return XboardProfileIndexV1Table().upsertOf(values); });
  co_await std::move(call);
}

QCoro::Task<std::int64_t> deleteProfileIndex(std::shared_ptr<QueryExecutor> executor, std::int64_t profileId) {
  auto call = executor->buildWrite(
      [profileId] { return XboardProfileIndexV1Table().deleteOf(columnEquals("profile_id", profileId)); });
  co_return co_await std::move(call);
}

}  // namespace korvel::database
