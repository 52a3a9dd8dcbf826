// The client download packages of tutorial download links.

#include <gtest/gtest.h>

#include "korvel_app/xboard/html/tutorial_packages.h"

namespace korvel::xboard::html::package_tests {
namespace {

using models::TutorialPackage;

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(TutorialPackageForLink, FindsThePackageOfTheLinksAttributes) {
  const struct {
    const char* platform;
    const char* slot;  // nullptr: absent
    const char* apk;
    std::optional<TutorialPackage> package;
  } cases[] = {
      {"android", nullptr, "arm64-v8a", TutorialPackage::android64},
      {"android", nullptr, "armeabi-v7a", TutorialPackage::android32},
      {"android", nullptr, "x86", std::nullopt},
      {"android", "android-arm64-v8a-apk", "armeabi-v7a", TutorialPackage::android64},  // the slot wins
      {"Android", nullptr, "arm64-v8a", std::nullopt},
      {"windows", "windows-arm64-exe", "", TutorialPackage::windowsArm},
      {"macos", "windows-arm64-exe", "", std::nullopt},  // platform and slot must agree
      {"windows", nullptr, "", std::nullopt},
      {"linux", "linux-amd64-deb", "", TutorialPackage::debX64},
      {"linux", "linux-amd64-rpm", "", TutorialPackage::rpm},
  };
  for (const auto& c : cases) {
    const auto slot = c.slot ? std::optional<QString>(u(c.slot)) : std::nullopt;
    EXPECT_EQ(tutorialPackageForLink(u(c.platform), slot, u(c.apk)), c.package)
        << c.platform << " " << (c.slot ? c.slot : "(none)") << " " << c.apk;
  }
}

TEST(TutorialPackageAccepts, WantsAWebAddressWhosePathEndsInTheFormat) {
  const struct {
    TutorialPackage package;
    const char* url;
    bool accepted;
  } cases[] = {
      {TutorialPackage::windowsX64, "https://dl.example/Korvel-Setup.EXE", true},
      {TutorialPackage::windowsX64, "https://user@dl.example/Korvel-Setup.exe", false},
      {TutorialPackage::windowsX64, "ftp://dl.example/Korvel-Setup.exe", false},
      {TutorialPackage::windowsX64, "https://dl.example/a.exe?x=1#f", true},
      {TutorialPackage::windowsX64, "https://dl.example/download?f=a.exe", false},
      {TutorialPackage::windowsX64, "https://dl.example/a.exe.zip", false},
      {TutorialPackage::macApple, "https://dl.example/a.exe", false},
      {TutorialPackage::macApple, "http://dl.example/a.dmg", true},
      {TutorialPackage::linuxX64, "https://dl.example/Korvel.AppImage", true},
      {TutorialPackage::rpm, "https:///a.rpm", false},
      {TutorialPackage::rpm, "a.rpm", false},
      {TutorialPackage::rpm, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tutorialPackageAccepts(c.package, u(c.url)), c.accepted) << c.url;
}

}  // namespace
}  // namespace korvel::xboard::html::package_tests
