#include "panelkit/src/core/exceptions/error_guard.h"

#include <exception>
#include <string>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/base/describe_error.h"

namespace korvel::panelkit {

void rethrowWithPrefix(std::string_view prefix) {
  const std::exception_ptr error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const XBoardException&) {
    throw;
  } catch (...) {
    throw ApiException(std::string(prefix) + describeError(error));
  }
}

}  // namespace korvel::panelkit
