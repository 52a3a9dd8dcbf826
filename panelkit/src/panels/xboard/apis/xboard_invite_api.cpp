#include "panelkit/src/panels/xboard/apis/xboard_invite_api.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/models/record_list.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

namespace {

constexpr const char* kSessionChanged = "Invitation request cancelled after session change";
constexpr const char* kReadBackUnconfirmed = "邀请码已提交，查询结果尚未确认";
constexpr const char* kNoUsableCode = "邀请码已提交，但尚未查询到有效结果";

struct Generation {
  async::Completer<ApiResponse<InviteCode>> done;
};

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool isRefusal(const ApiException& e) { return e.statusCode() && *e.statusCode() >= 400 && *e.statusCode() <= 499; }

}  // namespace

// Shared with a generation in flight, so that one outliving the endpoint touches nothing freed.
struct XBoardInviteApi::State {
  HttpService* http;
  std::function<int()> revision;
  bool submitted = false;  // a save was sent in this session and its outcome is not confirmed
  std::optional<int> submittedRevision;
  std::shared_ptr<Generation> pending;
};

namespace {

using InviteState = XBoardInviteApi::State;

int currentRevision(const InviteState& state) { return state.revision ? state.revision() : 0; }

void requireRevision(const InviteState& state, int revision) {
  if (currentRevision(state) != revision) throw NetworkException(kSessionChanged);
}

QCoro::Task<void> submit(std::shared_ptr<InviteState> state, int revision, ValidityScope scope) {
  state->submitted = true;
  try {
    const Json answer = co_await state->http->getRequest("/api/v1/user/invite/save", {}, std::move(scope));
    requireRevision(*state, revision);
    requireConfirmedSuccess(answer);
  } catch (const RequestNotDispatchedException&) {
    // Never sent: nothing can have been created.
    if (currentRevision(*state) == revision) state->submitted = false;
    throw;
  } catch (const ApiException& e) {
    // Refused: nothing was created.
    if (isRefusal(e) && currentRevision(*state) == revision) state->submitted = false;
    throw;
  }
  // Any other failure leaves the flag set: the panel may have created the code.
}

QCoro::Task<ApiResponse<InviteCode>> confirm(std::shared_ptr<InviteState> state, int revision, ValidityScope scope) {
  try {
    requireRevision(*state, revision);
    const Json answer = co_await state->http->getRequest("/api/v1/user/invite/fetch", {}, std::move(scope));
    requireRevision(*state, revision);
    throwIfRejected(answer);
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object()) records::throwWrongType(Json(), "Map<String, dynamic>", "data");
    const InviteInfo info = InviteInfo::fromJson(*data);
    const auto usable = std::find_if(info.codes.begin(), info.codes.end(),
                                     [](const InviteCode& c) { return !c.status && !isBlank(c.code); });
    if (usable == info.codes.end()) throw EndpointException(kNoUsableCode, 200);
    state->submitted = false;
    ApiResponse<InviteCode> response;
    response.success = true;
    if (const auto message = answer.find("message"); message != answer.end() && message->is_string()) {
      response.message = message->get<std::string>();
    }
    response.data = *usable;
    co_return response;
  } catch (const AuthException&) {
    throw;
  } catch (const ApiException& e) {
    if (e.statusCode() == 429) throw;
    throw EndpointException(kReadBackUnconfirmed, 200);
  } catch (const NetworkException&) {
    throw;
  } catch (...) {
    throw EndpointException(kReadBackUnconfirmed, 200);
  }
}

// A generation for `revision`, shared through `generation` by every caller.
QCoro::Task<void> runGeneration(std::shared_ptr<InviteState> state, std::shared_ptr<Generation> generation, int revision,
                                ValidityScope scope) {
  try {
    if (!state->submitted) co_await submit(state, revision, scope);
    ApiResponse<InviteCode> response = co_await confirm(state, revision, std::move(scope));
    if (state->pending == generation) state->pending.reset();
    generation->done.complete(std::move(response));
  } catch (...) {
    if (state->pending == generation) state->pending.reset();
    generation->done.completeError(std::current_exception());
  }
}

}  // namespace

XBoardInviteApi::XBoardInviteApi(HttpService& http, std::function<int()> sessionRevision)
    : _state(std::make_shared<InviteState>(InviteState{.http = &http, .revision = std::move(sessionRevision)})) {}

XBoardInviteApi::~XBoardInviteApi() = default;

QCoro::Task<ApiResponse<InviteInfo>> XBoardInviteApi::fetchInviteInfo(ValidityScope scope) {
  try {
    const Json answer = co_await _state->http->getRequest("/api/v1/user/invite/fetch", {}, std::move(scope));
    co_return ApiResponse<InviteInfo>::fromMap(answer, [](const Json& data) { return InviteInfo::fromJson(data); });
  } catch (...) {
    rethrowWithPrefix("Fetch invite codes failed: ");
  }
}

QCoro::Task<ApiResponse<List<CommissionDetail>>> XBoardInviteApi::fetchCommissionDetails(std::int64_t page,
                                                                                         ValidityScope scope) {
  try {
    const std::string path = "/api/v1/user/invite/details?current=" + std::to_string(page) + "&page_size=50";
    const Json answer = co_await _state->http->getRequest(path, {}, std::move(scope));
    ApiResponse<List<CommissionDetail>> response;
    response.success = true;
    if (answer.is_object()) {
      if (const auto message = answer.find("message"); message != answer.end() && !message->is_null()) {
        if (!message->is_string()) records::throwWrongType(*message, "String?", "message");
        response.message = message->get<std::string>();
      }
    }
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data != answer.end() && data->is_array()) {
      response.data = recordListOf<CommissionDetail>(*data, "data");
    } else if (data != answer.end() && data->is_object()) {
      // The page form: the list under the map's own "data".
      const auto inner = data->find("data");
      response.data = inner == data->end() || inner->is_null() ? List<CommissionDetail>()
                                                               : recordListOf<CommissionDetail>(*inner, "data.data");
    } else {
      response.data = List<CommissionDetail>();
    }
    co_return response;
  } catch (...) {
    rethrowWithPrefix("Fetch commission details failed: ");
  }
}

QCoro::Task<ApiResponse<InviteCode>> XBoardInviteApi::generateInviteCode(ValidityScope scope) {
  const int revision = currentRevision(*_state);
  if (_state->submittedRevision != revision) {
    _state->submittedRevision = revision;
    _state->submitted = false;
    _state->pending.reset();
  }
  std::shared_ptr<Generation> generation = _state->pending;
  if (!generation) {
    generation = std::make_shared<Generation>();
    _state->pending = generation;
    // Runs on its own, so that it ends for every caller sharing it.
    async::detach(runGeneration(_state, generation, revision, std::move(scope)));
  }
  co_return co_await generation->done;
}

}  // namespace korvel::panelkit
