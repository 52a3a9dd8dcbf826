#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/dav_password.h"
#include "platform/records/json.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::models {
namespace {

TEST(DavPassword, ScrambledFormReadsBack) {
  for (const std::string& password : std::vector<std::string>{"a", "correct horse battery staple", "pässwörd-€-😀", std::string(40, 'x')}) {
    const std::string first = davPasswordEncode(password);
    const std::string second = davPasswordEncode(password);
    EXPECT_NE(first, second);  // a fresh key every time
    EXPECT_EQ(first.rfind("v1.", 0), 0u);
    if (password.size() >= 8) {
      EXPECT_EQ(first.find(password), std::string::npos);
    }
    EXPECT_EQ(davPasswordDecode(first), password);
    EXPECT_EQ(davPasswordDecode(second), password);
  }
  EXPECT_EQ(davPasswordEncode(""), "");
}

TEST(DavPassword, DecodingOlderAndDamagedForms) {
  struct Case {
    const char* stored;
    const char* password;
  };
  const Case cases[] = {
      {"", ""},
      {"plain-old-password", "plain-old-password"},  // stored in the clear by older versions
      {"v1.only-two", "v1.only-two"},
      {"v2.AAAA.AAAA", "v2.AAAA.AAAA"},
      {"v1.a.b.c", "v1.a.b.c"},
      {"v1.AAAA.AAAA", ""},                             // a 3-byte key
      {"v1.!!!.AAAA", ""},                              // not base64url
      {"v1.AAAAAAAAAAAAAAAAAAAAAA==.AAAA=", ""},        // data of a bad length
  };
  for (const auto& c : cases) EXPECT_EQ(davPasswordDecode(c.stored), c.password) << c.stored;

  // Bytes that do not form UTF-8 give an empty password. Turning the data byte of "x" into
  // one that decodes to 0xFF needs neither the key nor the mask: flip it by 'x' ^ 0xFF.
  const std::string valid = davPasswordEncode("x");
  const auto dataAt = valid.rfind('.') + 1;
  const auto options = QByteArray::Base64UrlEncoding;
  QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(valid.substr(dataAt)), options);
  ASSERT_EQ(data.size(), 1);
  data[0] = static_cast<char>(data[0] ^ 'x' ^ '\xFF');
  const std::string damaged = valid.substr(0, dataAt) + data.toBase64(options).toStdString();
  EXPECT_EQ(davPasswordDecode(damaged), "");
  EXPECT_EQ(davPasswordDecode(valid), "x");
}

// Whether any text anywhere in `document` is the password, as it is or in the scrambled form.
bool carriesPassword(const Json& document, const std::string& password) {
  std::vector<const Json*> pending{&document};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      const auto& text = value->get_ref<const std::string&>();
      if (text.find(password) != std::string::npos || davPasswordDecode(text) == password) return true;
    }
    if (value->is_structured()) {
      for (const auto& child : *value) pending.push_back(&child);
    }
  }
  return false;
}

TEST(DavPassword, TheDocumentCarriesNoPassword) {
  const DAVProps dav{.uri = "https://dav.test", .user = "me"};
  EXPECT_EQ(dav.toJson()["password"], "");
  EXPECT_EQ(DAVProps::fromJson(dav.toJson()), dav);
  EXPECT_EQ(DAVProps::fromJson(Json{{"uri", "u"}, {"user", "me"}}).fileName, "backup.zip");

  // A password of an older document, plain or scrambled, reads back so that it can be moved;
  // a configuration that still holds one is saved without any form of it.
  const std::string password = "correct horse battery";
  for (const std::string& stored : {password, davPasswordEncode(password)}) {
    const Config legacy = Config::strictFromJson(Json{{"davProps", {{"uri", "u"}, {"user", "me"}, {"password", stored}}}});
    ASSERT_EQ(legacy.davProps->password.reveal(), password);
    const Json saved = legacy.toJson();
    EXPECT_EQ(saved["davProps"]["password"], "");
    EXPECT_FALSE(carriesPassword(saved, password)) << saved.dump();
  }
}

class MoveDavPassword : public ::testing::Test {
 protected:
  static Config legacyConfig() {
    return Config::strictFromJson(Json::parse(R"({"davProps": {"uri": "https://dav.test", "user": "me",
                                                                "password": "v1-less-plain"}, "currentProfileId": 7})"));
  }
  Result<Config> move(const Config& config) {
    return korvel::testing::runUntilComplete(moveDavPasswordToSecureStore(config, _store));
  }
  securestore::MemorySecureStore _store;
};

TEST_F(MoveDavPassword, MovesAnOlderPasswordToSecureStorage) {
  const Config before = legacyConfig();
  auto moved = move(before);
  ASSERT_TRUE(moved.ok());
  // The client finds it where it now lives.
  EXPECT_EQ(korvel::testing::runUntilComplete(readDavPassword(_store)).value(),
            std::optional<std::string>("v1-less-plain"));
  EXPECT_TRUE(moved->davProps->password.empty());
  EXPECT_EQ(moved->davProps->uri, "https://dav.test");
  EXPECT_EQ(moved->currentProfileId, 7);
  EXPECT_EQ(moved->toJson()["davProps"]["password"], "");
  // Once moved there is nothing more to do.
  auto again = move(*moved);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *moved);
}

TEST_F(MoveDavPassword, AFailingStoreLeavesThePasswordInPlace) {
  _store.failWith(Error{.code = securestore::SecureStoreError::unavailable, .message = "no keyring"});
  const Config before = legacyConfig();
  auto moved = move(before);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().code, securestore::SecureStoreError::unavailable);
  EXPECT_EQ(before.davProps->password.reveal(), "v1-less-plain");
}

TEST_F(MoveDavPassword, NothingToMoveTouchesNothing) {
  _store.failWith(Error{.code = securestore::SecureStoreError::unavailable, .message = "no keyring"});
  for (const Config& config : {defaultConfig(), defaultConfig().with(&Config::davProps, DAVProps{.uri = "u", .user = "me"})}) {
    auto result = move(config);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, config);
  }
}

}  // namespace
}  // namespace korvel::models
