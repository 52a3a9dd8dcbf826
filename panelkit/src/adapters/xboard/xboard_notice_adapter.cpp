#include "panelkit/src/adapters/xboard/xboard_notice_adapter.h"

#include <vector>

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardNoticeAdapter::XBoardNoticeAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<List<NoticeModel>> XBoardNoticeAdapter::getNotices(std::int64_t page, ValidityScope scope) {
  const ApiResponse<List<Notice>> response = co_await _api.fetchNotices(page, std::move(scope));
  if (!response.data) co_return List<NoticeModel>{};
  std::vector<NoticeModel> notices;
  notices.reserve(response.data->size());
  for (const Notice& notice : *response.data) notices.push_back(mapNotice(notice));
  co_return List<NoticeModel>(std::move(notices));
}

NoticeModel XBoardNoticeAdapter::mapNotice(const Notice& n) {
  return {.id = n.id,
          .title = n.title,
          .content = n.content,
          .show = n.show,
          .imgUrl = n.imgUrl,
          .tags = n.tags,
          .createdAt = n.createdAt,
          .updatedAt = n.updatedAt};
}

}  // namespace korvel::panelkit
