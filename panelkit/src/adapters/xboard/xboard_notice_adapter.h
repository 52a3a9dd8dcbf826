#pragma once

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/notice_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_notice_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardNoticeAdapter {
 public:
  explicit XBoardNoticeAdapter(const ApiFactory& factory);

  // The page's notices in the panel's order, shown or not: the caller decides what to show.
  QCoro::Task<List<NoticeModel>> getNotices(std::int64_t page, ValidityScope scope = {});

 private:
  static NoticeModel mapNotice(const Notice& notice);

  XBoardNoticeApi _api;
};

}  // namespace korvel::panelkit
