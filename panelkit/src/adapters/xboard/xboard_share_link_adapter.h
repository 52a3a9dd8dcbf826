#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/share_link_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_share_link_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardShareLinkAdapter {
 public:
  explicit XBoardShareLinkAdapter(const ApiFactory& factory);

  // Never absent: ShareLinkModel::none() when the panel publishes nothing. A settings object of
  // the wrong kinds fails with records::DecodeError.
  QCoro::Task<ShareLinkModel> getShareLink(ValidityScope scope = {});

 private:
  XBoardShareLinkApi _api;
};

}  // namespace korvel::panelkit
