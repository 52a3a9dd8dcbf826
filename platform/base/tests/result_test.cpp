#include "platform/base/result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace korvel {
namespace {

enum class StoreError { full, locked };
enum class LinkError { full };

constexpr std::string_view kStoreNames[] = {"full", "locked"};
constexpr std::string_view kLinkNames[] = {"full"};

const ErrorDomain& errorDomain(StoreError) {
  static constexpr ErrorDomain kDomain{"store", kStoreNames};
  return kDomain;
}
const ErrorDomain& errorDomain(LinkError) {
  static constexpr ErrorDomain kDomain{"link", kLinkNames};
  return kDomain;
}

// Codes used to be texts, so two domains that named a failure alike could be taken for
// each other; now a code is its domain's enum value.
TEST(ErrorCode, ComparesByDomainAndValueNotByText) {
  const ErrorCode store = StoreError::full;
  EXPECT_EQ(store, StoreError::full);
  EXPECT_NE(store, StoreError::locked);
  EXPECT_NE(store, LinkError::full) << "the same value in another domain";
  EXPECT_NE(store, ErrorCode()) << "no code";
  EXPECT_EQ(store.toString(), "store.full");
  EXPECT_EQ(ErrorCode(LinkError::full).toString(), "link.full");
  EXPECT_EQ(ErrorCode().toString(), "unknown");
  std::ostringstream out;
  out << ErrorCode(StoreError::locked);
  EXPECT_EQ(out.str(), "store.locked");
}

TEST(Result, CarriesAValueOrANamedError) {
  const auto failed = Result<int>::failure(StoreError::locked, "held by another process", "/db");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, StoreError::locked);
  EXPECT_EQ(failed.error().toString(), "store.locked: held by another process (/db)");
  EXPECT_THROW((void)failed.value(), BadResultAccess);
  EXPECT_EQ(failed.valueOr(7), 7);

  const Result<void> voidFailure(Error{.code = StoreError::full, .message = "no space"});
  EXPECT_EQ(voidFailure.error().toString(), "store.full: no space");
  EXPECT_TRUE(Result<int>(3).ok());
}

}  // namespace
}  // namespace korvel
