#pragma once

// The invitation endpoints: the codes with their statistics, the commission bookings, and the
// generation of a new code. The panel's answer to a generation does not carry the code, so the
// code is confirmed by reading the codes back; and while a sent request is unconfirmed, no second
// one is sent in the same session, since the first may have created a code.

#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_invite_models.h"

namespace korvel::panelkit {

class XBoardInviteApi {
 public:
  // `sessionRevision` reads the current session revision.
  XBoardInviteApi(HttpService& http, std::function<int()> sessionRevision);
  ~XBoardInviteApi();
  XBoardInviteApi(const XBoardInviteApi&) = delete;
  XBoardInviteApi& operator=(const XBoardInviteApi&) = delete;

  // GET /api/v1/user/invite/fetch.
  QCoro::Task<ApiResponse<InviteInfo>> fetchInviteInfo(ValidityScope scope = {});
  // GET /api/v1/user/invite/details, 50 bookings a page; the list bare or inside a map's "data".
  QCoro::Task<ApiResponse<List<CommissionDetail>>> fetchCommissionDetails(std::int64_t page, ValidityScope scope = {});
  // GET /api/v1/user/invite/save unless an earlier one of this session is unconfirmed, then GET
  // /api/v1/user/invite/fetch for the first usable code. Overlapping calls share one generation.
  // An outcome that is not known is an EndpointException (200): check the codes, do not retry.
  QCoro::Task<ApiResponse<InviteCode>> generateInviteCode(ValidityScope scope = {});

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::panelkit
