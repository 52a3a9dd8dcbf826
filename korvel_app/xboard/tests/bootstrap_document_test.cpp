#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/bootstrap_decryptor.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/base64_text.h"
#include "platform/records/json.h"

namespace korvel::xboard {
namespace {

using records::parseJson;

using testing::documentKey;
using testing::toBase64;

DocumentKey testKey() { return documentKey(); }
std::string seal(const DocumentKey& key, std::string_view context, std::string_view plain) {
  return testing::sealedBytes(key, context, plain);
}
std::string base64(std::string_view bytes, bool urlSafe = false) { return toBase64(bytes, urlSafe); }

const std::string kPayload =
    R"({"api_endpoints":[{"url":"https://api.example.test/","region":"CN"},"https://b.example.test/"],)"
    R"("subscription_endpoints":[{"url":" https://sub.example.test// ","region":"Overseas"}],)"
    R"("next_bootstrap_urls":[" https://m1.example.test/doc ",""]})";

std::string sealedPayload(std::string_view plain = kPayload, std::string_view context = kBootstrapContext) {
  return base64(seal(testKey(), context, plain));
}

// ---- recognising a fetched body ----

struct BodyCase {
  const char* name;
  std::string body;
  std::optional<std::string> path;  // none: nothing recognised
  std::int64_t version = 1;
  std::string encrypted;  // checked when not empty
};

TEST(BootstrapBody, EachWrappingIsRecognisedInItsOrder) {
  const std::string b64 = sealedPayload();
  std::string folded;  // the same text with line breaks and the URL-safe alphabet, unpadded
  for (std::size_t i = 0; i < b64.size(); ++i) {
    if (i % 20 == 0 && i) folded += "\r\n ";
    folded += b64[i] == '+' ? '-' : b64[i] == '/' ? '_' : b64[i];
  }
  while (!folded.empty() && folded.back() == '=') folded.pop_back();
  const std::string bytes27 = base64(std::string(27, 'x'));
  const std::string unpadded = b64.substr(0, b64.find_last_not_of('=') + 1);
  const std::string utf16le = [&] {
    std::string out = "\xFF\xFE";
    for (const char c : R"({"encrypted":"abc"})") out += std::string{c, '\0'};
    return out.substr(0, out.size() - 2);  // without the terminator's pair
  }();
  const std::string utf16be = [&] {
    std::string out = "\xFE\xFF";
    for (const char c : std::string(R"({"encrypted":"abc"})")) out += std::string{'\0', c};
    return out + "\x01";  // an odd last byte is left out
  }();
  const BodyCase cases[] = {
      {"json", R"({"schema_version":2,"encrypted":"abc"})", "json_envelope", 2, "abc"},
      {"json version as text", R"({"encrypted":"abc","version":"7"})", "json_envelope", 7, "abc"},
      {"json version a real", R"({"encrypted":"abc","v":3.9})", "json_envelope", 3, "abc"},
      {"json version that is no number", R"({"encrypted":"abc","v":"two"})", "json_envelope", 1, "abc"},
      {"keys in other cases", R"({"Payload":"xyz","V":"2"})", "json_envelope", 2, "xyz"},
      {"a matching key that is no text is skipped", R"({"data":{"a":1},"cipher":"c1"})", "json_envelope", 1, "c1"},
      {"empty first match ends the reading", R"({"encrypted":"","ciphertext":")" + b64 + R"("})", std::nullopt},
      {"jsonp", "  callback_1 ( {\"encrypted\":\"abc\"} ) ; \n", "jsonp_wrapped", 1, "abc"},
      {"html pre", "<html><body><pre class=x>" + b64 + "</pre></body></html>", "html_wrapped", 1, b64},
      {"html tags only", "<div>" + b64.substr(0, 20) + "<br>" + b64.substr(20) + "</div>", "html_wrapped", 1, b64},
      {"html with entities",
       "<html><p>&lt;b&gt;</p><body>" + b64 + "</body></html>", "html_wrapped", 1, b64},
      {"html in capitals, an unclosed pre before a code element",
       "<HTML><PRE class=x>no end<CoDe>" + b64 + "</cOdE></HTML>", "html_wrapped", 1, b64},
      {"html whose p pattern takes a tag named with a p", "<param>" + b64 + "</p>", "html_wrapped", 1, b64},
      {"html beyond ASCII", "<pre>" + b64 + "</pre><p>\xC3\xA9</p>", "html_wrapped", 1, b64},
      {"raw with breaks and the url-safe alphabet", folded, "raw_base64", 1, b64},
      {"raw on one line with blanks around", " \r\n" + b64 + "\n\t", "raw_base64", 1, b64},
      {"raw on one line without its pads", unpadded, "raw_base64", 1, b64},
      {"raw ending in a blank beyond ASCII", b64 + "\xC2\xA0", "raw_base64", 1, b64},
      {"raw behind a byte-order mark", "\xEF\xBB\xBF" + b64, "raw_base64", 1, b64},
      {"quoted", "\"" + b64 + "\"", "quoted_base64", 1, b64},
      {"27 bytes", bytes27, std::nullopt},
      {"utf-8 byte order mark", "\xEF\xBB\xBF{\"encrypted\":\"abc\"}", "json_envelope", 1, "abc"},
      {"utf-16 le", utf16le, "json_envelope", 1, "abc"},
      {"utf-16 be", utf16be, "json_envelope", 1, "abc"},
      {"blank", " \n\t ", std::nullopt},
      {"not utf-8", "\xC3\x28\xFF", std::nullopt},
      {"a length of 1 mod 4", std::string(41, 'A'), std::nullopt},
      {"a pad inside", b64.substr(0, 40) + "=" + b64.substr(40), std::nullopt},
      {"three pads", b64.substr(0, 41) + "===", std::nullopt},
      {"a character of no alphabet", b64.substr(0, 40) + "*" + b64.substr(41), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = BootstrapFetcher::parseBody(c.body);
    ASSERT_EQ(result.has_value(), c.path.has_value()) << (result ? result->toString() : "none");
    if (!result) continue;
    EXPECT_EQ(result->parsePath, *c.path);
    EXPECT_EQ(result->envelope.schemaVersion, c.version);
    if (!c.encrypted.empty()) {
      EXPECT_EQ(result->envelope.encrypted, c.encrypted);
    }
  }
}

TEST(BootstrapBody, TagStrippedHtmlIsUnescapedAndReadAsBase64) {
  // No element holds text, so the page with its tags blanked is what is read: the entities
  // come back as the characters they stand for, and here that leaves one base64 text.
  const std::string b64 = sealedPayload();
  const auto result = BootstrapFetcher::parseBody("<div><span></span>" + b64 + "</div><img src=a>");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->parsePath, "html_wrapped");
  EXPECT_FALSE(BootstrapFetcher::parseBody("<i>&lt;&gt;&amp;</i>"));
}

// ---- the envelope and the payload ----

TEST(BootstrapEnvelopeJson, StrictReadingAndWriting) {
  const auto envelope = BootstrapEnvelope::fromJson(parseJson(R"({"schema_version":2.7,"encrypted":"e"})"));
  EXPECT_EQ(envelope, (BootstrapEnvelope{.schemaVersion = 2, .encrypted = "e"}));
  EXPECT_EQ(envelope.toJson().dump(), R"({"schema_version":2,"encrypted":"e"})");
  EXPECT_EQ(envelope.toString(), "BootstrapEnvelope(schemaVersion: 2, encrypted: e)");
  for (const char* bad : {R"({"encrypted":"e"})", R"({"schema_version":"1","encrypted":"e"})",
                          R"({"schema_version":1,"encrypted":5})", "[]"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(BootstrapEnvelope::fromJson(parseJson(bad)), records::DecodeError);
  }
}

TEST(BootstrapPayloadJson, ReadingNormalisingAndJudging) {
  const auto payload = BootstrapPayload::fromJson(parseJson(kPayload)).normalized();
  EXPECT_EQ(payload.apiEndpoints.size(), 2u);
  EXPECT_EQ(payload.apiEndpoints[0], (BootstrapEndpoint{"https://api.example.test", BootstrapRegion::cn}));
  EXPECT_EQ(payload.apiEndpoints[1], (BootstrapEndpoint{"https://b.example.test", BootstrapRegion::unknown}));
  EXPECT_EQ(payload.subscriptionEndpoints[0], (BootstrapEndpoint{"https://sub.example.test", BootstrapRegion::overseas}));
  EXPECT_EQ(payload.nextBootstrapUrls, (List<std::string>{"https://m1.example.test/doc"}));
  EXPECT_TRUE(payload.hasValidEndpoints());

  const auto blankApi = BootstrapPayload::fromJson(
      parseJson(R"({"api_endpoints":[" ",{"url":""},5],"subscription_endpoints":["https://s"]})"));
  EXPECT_FALSE(blankApi.normalized().hasValidEndpoints());
  EXPECT_FALSE(BootstrapPayload::fromJson(parseJson(R"({"api_endpoints":"x","subscription_endpoints":["https://s"]})"))
                   .hasValidEndpoints());
  for (const char* bad : {R"({"next_bootstrap_urls":"x"})", R"({"next_bootstrap_urls":[1]})",
                          R"({"api_endpoints":[{"region":"cn"}]})", R"({"api_endpoints":[{"url":"u","region":1}]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(BootstrapPayload::fromJson(parseJson(bad)), records::DecodeError);
  }
  EXPECT_EQ(BootstrapEndpoint::fromDynamic(parseJson(R"({"url":"u","region":"mars"})")).region, BootstrapRegion::unknown);
}

TEST(NormalizeEndpointUrl, TrailingSlashesGoButNeverIntoTheScheme) {
  const std::pair<const char*, const char*> cases[] = {
      {" https://a.test// ", "https://a.test"}, {"https://", "https://"}, {"https:///", "https://"},
      {"a.test/", "a.test"}, {"//", ""}, {"", ""}, {"https://a.test/x/", "https://a.test/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeEndpointUrl(in), out) << in;
}

// ---- the decryptor ----

TEST(BootstrapDecryptor, EachFailureIsItsKind) {
  const BootstrapDecryptor decryptor(testKey());
  const BootstrapDecryptor keyless(std::nullopt);
  std::string flipped = seal(testKey(), kBootstrapContext, kPayload);
  flipped.back() = static_cast<char>(flipped.back() ^ 0x01);
  const std::string valid = sealedPayload();
  const std::string withBreak = valid.substr(0, 8) + "\n" + valid.substr(8);

  EXPECT_EQ(keyless.decryptNow(kBootstrapContext, "%%% not base64").failure(), BootstrapDecryptFailure::noKey);
  EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, withBreak).failure(), BootstrapDecryptFailure::malformedCiphertext);
  EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, base64(std::string(27, 'x'))).failure(),
            BootstrapDecryptFailure::malformedCiphertext);
  EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, "abc").failure(), BootstrapDecryptFailure::malformedCiphertext);
  EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, base64(flipped)).failure(), BootstrapDecryptFailure::decryptError);
  // The tag covers the nonce and every byte of the ciphertext, not only itself.
  for (const std::size_t at : {std::size_t{0}, std::size_t{12}, std::size_t{20}}) {
    std::string changed = seal(testKey(), kBootstrapContext, kPayload);
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, base64(changed)).failure(), BootstrapDecryptFailure::decryptError)
        << "byte " << at;
  }
  EXPECT_EQ(decryptor.decryptNow(kBootstrapContext, sealedPayload(kPayload, kEncryptedSubscriptionContext)).failure(),
            BootstrapDecryptFailure::decryptError);
  const auto opened = decryptor.decryptNow(kBootstrapContext, "  " + base64(seal(testKey(), kBootstrapContext, kPayload), true) + "\n");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.bytes(), kPayload);
  // 28 bytes: the nonce and the tag around nothing.
  const auto empty = decryptor.decryptNow(kBootstrapContext, sealedPayload(""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.bytes(), "");
}

TEST(BootstrapDecryptEnvelope, FromSchemaToUsablePayload) {
  const BootstrapDecryptor decryptor(testKey());
  const auto open = [&](std::int64_t version, std::string encrypted) {
    return BootstrapFetcher::decryptEnvelopeNow(decryptor, {.schemaVersion = version, .encrypted = std::move(encrypted)});
  };
  EXPECT_EQ(open(0, sealedPayload()).failure(), BootstrapDecryptFailure::schemaIncompatible);
  ASSERT_TRUE(open(7, sealedPayload()).ok());
  EXPECT_EQ(open(7, sealedPayload()).payload(), open(1, sealedPayload()).payload());
  EXPECT_EQ(open(1, sealedPayload("")).failure(), BootstrapDecryptFailure::payloadParseError);
  EXPECT_EQ(open(1, sealedPayload("[1]")).failure(), BootstrapDecryptFailure::payloadParseError);
  EXPECT_EQ(open(1, sealedPayload("{\"a\":\"\xFF\"}")).failure(), BootstrapDecryptFailure::payloadParseError);
  EXPECT_EQ(open(1, sealedPayload(R"({"next_bootstrap_urls":[1]})")).failure(), BootstrapDecryptFailure::payloadParseError);
  EXPECT_EQ(open(1, sealedPayload(R"({"api_endpoints":[" "],"subscription_endpoints":["https://s"]})")).failure(),
            BootstrapDecryptFailure::payloadEmpty);
  EXPECT_EQ(decryptFailureLabel(BootstrapDecryptFailure::payloadEmpty), "payload_empty");

  // A raw body all the way through.
  const auto parsed = BootstrapFetcher::parseBody(sealedPayload());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(BootstrapFetcher::decryptEnvelopeNow(decryptor, parsed->envelope).ok());
}

// ---- base64 as the documents carry it ----

TEST(DocumentBase64, EveryLengthDecodesInBothAlphabetsAndAnyStrayCharacterFails) {
  std::string bytes;
  for (int length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    for (const bool urlSafe : {false, true}) {
      const std::string text = base64(bytes, urlSafe);
      if (length == 0) {
        EXPECT_FALSE(decodeStrictBase64(text));
        continue;
      }
      EXPECT_EQ(decodeStrictBase64(text), bytes);
      EXPECT_EQ(decodeTrimmedBase64(" \n" + text + "\t"), bytes);
      // One character of no alphabet anywhere, the pads' group included, or a pad inside.
      for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '=') continue;
        for (const char stray : {'*', '=', '\0', '\x80'}) {
          // A pad in the last two places may be padding proper.
          if (stray == '=' && at + 2 >= text.size()) continue;
          std::string broken = text;
          broken[at] = stray;
          EXPECT_FALSE(decodeStrictBase64(broken)) << at << " " << int(stray);
        }
      }
      EXPECT_FALSE(decodeStrictBase64(text.substr(0, text.size() - 1)));
    }
    bytes.push_back(static_cast<char>(length * 37 + 200));
  }
}

}  // namespace
}  // namespace korvel::xboard
