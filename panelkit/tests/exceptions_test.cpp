#include "panelkit/exceptions.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvel::panelkit {
namespace {

// The base is abstract by construction; a kind of failure that adds nothing stands in.
class SomeFailure : public XBoardException {
 public:
  SomeFailure(std::string message, std::optional<int> code) : XBoardException(std::move(message), code) {}
};

TEST(XBoardException, TextShowsTheCodeOnlyWhenThereIsOne) {
  struct Case {
    std::optional<int> code;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, "XBoardException: token expired"},
      {401, "XBoardException(401): token expired"},
      {0, "XBoardException(0): token expired"},
  };
  for (const auto& c : cases) {
    const SomeFailure failure("token expired", c.code);
    EXPECT_EQ(std::string(failure.what()), c.text);
    EXPECT_EQ(failure.message(), "token expired");
    EXPECT_EQ(failure.code(), c.code);
  }
}

}  // namespace
}  // namespace korvel::panelkit
