#include "panelkit/src/adapters/xboard/xboard_share_link_adapter.h"

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardShareLinkAdapter::XBoardShareLinkAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<ShareLinkModel> XBoardShareLinkAdapter::getShareLink(ValidityScope scope) {
  const std::optional<Json> settings = co_await _api.fetchShareLink(std::move(scope));
  if (!settings) co_return ShareLinkModel::none();
  co_return ShareLinkModel::fromJson(*settings);
}

}  // namespace korvel::panelkit
