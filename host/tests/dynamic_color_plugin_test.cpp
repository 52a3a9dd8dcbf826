// The accent colour as the host reads it from the platform and the application reads it over
// the channel.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include "host/dynamic_color_plugin.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using korvel::testing::runUntilComplete;

TEST(DynamicColorPlugin, PacksTheComponentsAsArgbCuttingTowardZero) {
  const struct {
    QColor colour;
    std::uint32_t argb;
  } cases[] = {
      {QColor(0, 122, 255), 0xFF007AFFU},
      {QColor(255, 255, 255, 0), 0x00FFFFFFU},
      {QColor(1, 2, 3, 128), 0x80010203U},
      {QColor::fromRgba64(65535, 65534, 32768, 65535), 0xFFFFFE7FU},
      {QColor::fromHsv(0, 255, 255), 0xFFFF0000U},
  };
  for (const auto& c : cases) EXPECT_EQ(DynamicColorPlugin::argb(c.colour), c.argb) << c.colour.name(QColor::HexArgb).toStdString();
}

// The palette's accent role where it has one, else its selection colour.
void setAccent(QPalette& palette, const QColor& colour) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  palette.setColor(QPalette::Active, QPalette::Accent, colour);
#else
  palette.setColor(QPalette::Active, QPalette::Highlight, colour);
#endif
}

TEST(DynamicColorPlugin, AnswersThePaletteAccentAnewOnEveryCallAndNothingElse) {
  korvel::channels::Messenger messenger;
  DynamicColorPlugin::registerWith(messenger);
  const QPalette before = QGuiApplication::palette();
  QPalette palette = before;
  setAccent(palette, QColor(0, 122, 255));
  QGuiApplication::setPalette(palette);
  EXPECT_EQ(runUntilComplete(readAccentColor(messenger)), std::optional<std::int64_t>(4278221567));
  setAccent(palette, QColor(200, 30, 90));
  QGuiApplication::setPalette(palette);
  EXPECT_EQ(runUntilComplete(readAccentColor(messenger)), std::optional<std::int64_t>(0xFFC81E5A)) << "never cached";
  QGuiApplication::setPalette(before);

  const korvel::channels::MethodChannel app(messenger, DynamicColorPlugin::kChannel, korvel::channels::Side::application);
  EXPECT_THROW(runUntilComplete(app.invokeMethod("getCorePalette")), korvel::channels::MissingPluginError);
}

TEST(DynamicColorPlugin, TheReaderRefusesAnAnswerThatIsNoColour) {
  korvel::channels::Messenger messenger;
  const korvel::channels::MethodChannel host(messenger, DynamicColorPlugin::kChannel, korvel::channels::Side::host);
  korvel::channels::Value answer;
  host.setMethodCallHandler([&](const korvel::channels::MethodCall&, korvel::channels::MethodResult result) {
    result.success(answer);
  });
  EXPECT_EQ(runUntilComplete(readAccentColor(messenger)), std::nullopt) << "none: the host has no colour";
  for (const korvel::channels::Value& bad : {korvel::channels::Value("blue"), korvel::channels::Value(-1),
                                             korvel::channels::Value(0x1FFFFFFFFLL), korvel::channels::Value(1.5)}) {
    answer = bad;
    EXPECT_THROW(runUntilComplete(readAccentColor(messenger)), korvel::channels::PlatformError) << bad.dump();
  }
}

}  // namespace
}  // namespace vornix
