#include "korvel_app/startup/xboard_config.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "korvel_app/common/preferences.h"
#include "korvel_app/startup/crash_reporting.h"
#include "platform/http/loopback.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::startup {

namespace {

XboardConfig& currentSlot() {
  static XboardConfig current = XboardConfig::placeholder();
  return current;
}

std::vector<std::string> splitMirrors(const std::string& text) {
  std::vector<std::string> urls;
  for (const QString& piece : QString::fromStdString(text).split(QLatin1Char(','))) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) urls.push_back(trimmed.toStdString());
  }
  return urls;
}

std::optional<PanelKey> decodeKey(const std::string& text) {
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                      QByteArray::Base64Encoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
  // A key of another length is refused, never shortened or padded.
  if (!decoded || decoded.decoded.size() != static_cast<qsizetype>(PanelKey().size())) return std::nullopt;
  PanelKey key{};
  std::copy(decoded.decoded.begin(), decoded.decoded.end(), key.begin());
  return key;
}

}  // namespace

XboardConfig XboardConfig::placeholder() {
  XboardConfig config;
  config.panelEnabled = false;
  config.appName = "MyClient";
  config.userAgent = "Multi-Platform-Client/v0.1.0 korvel";
  config.apiBaseUrl = "https://panel.invalid";
  config.subscriptionBaseUrl = "https://panel.invalid";
  config.sdkLogging = true;
  config.flavorId = "brand_a";
  config.brandColor = 0xFFD92E1A;
  return config;
}

const XboardConfig& XboardConfig::current() { return currentSlot(); }

void XboardConfig::setCurrent(XboardConfig config) { currentSlot() = std::move(config); }

XboardConfig buildXboardConfig(const XboardBuildSettings& settings) {
  XboardConfig config = settings.values;
  config.bootstrapUrls = splitMirrors(settings.bootstrapMirrors);
  config.bootstrapKey = decodeKey(settings.bootstrapKeyBase64);
  config.subscriptionKey.reset();
  return config;
}

XboardConfig buildXboardConfig() { return buildXboardConfig(buildSettings()); }

QCoro::Task<void> startEarlyCrashReporting(XboardConfig config, common::Preferences* preferences) {
  XboardConfig::setCurrent(config);
  auto readEnabled = [preferences] {
    prefs::PrefsStore* store = (preferences ? *preferences : common::preferences()).store();
    if (!store) return true;
    return store->getBool(kCrashReportingEnabledKey).value_or(true);
  };
  try {
    auto starting = crashReporter().startEarly(config, std::move(readEnabled));
    co_await std::move(starting);
  } catch (...) {
    // The reporter reports its own failures; nothing stops the start.
  }
}

bool XboardConfig::apiOnLoopbackHttp() const {
  const QUrl base(QString::fromStdString(apiBaseUrl).trimmed());
  return base.scheme() == QLatin1String("http") && http::isLoopbackHost(base.host());
}

}  // namespace korvel::startup
