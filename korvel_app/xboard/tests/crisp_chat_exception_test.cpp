#include "korvel_app/xboard/crisp_chat_exception.h"

#include <gtest/gtest.h>

namespace korvel::xboard {
namespace {

TEST(CrispChatException, TextIsTheBareFailureName) {
  using models::CrispChatFailure;
  EXPECT_STREQ(CrispChatException(CrispChatFailure::webViewUnavailable).what(),
               "CrispChatException(webViewUnavailable)");
  EXPECT_STREQ(CrispChatException(CrispChatFailure::profileUnavailable).what(),
               "CrispChatException(profileUnavailable)");
  EXPECT_EQ(CrispChatException(CrispChatFailure::cancelled).failure(), CrispChatFailure::cancelled);
}

}  // namespace
}  // namespace korvel::xboard
