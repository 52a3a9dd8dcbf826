#include "korvel_app/xboard/sdk/guarded_call.h"

#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/base/describe_error.h"

namespace korvel::xboard {

std::shared_ptr<const XbDomainError> guardedFailure(const std::exception_ptr& error, const std::string& operation) {
  using panelkit::NetworkErrorKind;
  try {
    std::rethrow_exception(error);
  } catch (const panelkit::AuthException& e) {
    return std::make_shared<const XbUnauthorized>(e.message());
  } catch (const panelkit::EndpointException& e) {
    return std::make_shared<const XbServer>(e.message(), e.statusCode().value_or(0));
  } catch (const panelkit::RequestNotDispatchedException& e) {
    return std::make_shared<const XbNetwork>(e.message(), NetworkErrorKind::cancelled);
  } catch (const panelkit::NetworkException& e) {
    return std::make_shared<const XbNetwork>(e.message(), NetworkErrorKind::unknown);
  } catch (const panelkit::ApiException& e) {
    return std::make_shared<const XbBusiness>(e.message(), panelkit::BusinessErrorKind::generic);
  } catch (...) {
  }
  SentryBootstrap::captureError(error, {}, "api:" + operation);
  return std::make_shared<const XbUnexpected>(describeError(error), operation);
}

void throwOrderUnconfirmed() { throw panelkit::EndpointException("订单字段或状态无法确认", 200); }

}  // namespace korvel::xboard
