#include "platform/base/soft_assert.h"

#include <cstdio>
#include <cstdlib>

namespace korvel::detail {

void softAssertFailed(std::string_view condition, std::string_view file, int line) {
  std::fprintf(stderr, "SOFT ASSERT: \"%.*s\" in %.*s:%d\n", int(condition.size()), condition.data(),
               int(file.size()), file.data(), line);
  if (std::getenv("KORVEL_SOFT_ASSERT_FATAL")) std::abort();
}

}  // namespace korvel::detail
