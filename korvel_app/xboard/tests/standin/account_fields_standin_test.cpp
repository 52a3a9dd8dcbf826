// The registration sheet's e-mail field against the stand-in panel on loopback: the suffixes the
// panel publishes reach the drop-down in its own order and spelling.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

class AccountFieldsStandIn : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override {
    startPanel({.guest = {.emailSuffixes = {" @Example.ORG", "mail.example.net", "example.org"}}});
    service = std::make_shared<XboardServiceImpl>(*sdk);
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; })});
  }
  void TearDown() override {
    container.reset();
    service.reset();
    StandInPanelTest::TearDown();
  }

  std::shared_ptr<XboardService> service;
  std::unique_ptr<container::ProviderContainer> container;
};

TEST_F(AccountFieldsStandIn, TheRegistrationFieldOffersThePanelsSuffixes) {
  const List<std::string> read = korvel::testing::runUntilComplete(container->read(emailSuffixesProvider.future()));
  EXPECT_FALSE(container->read(suffixLookupFailedProvider));
  QStringList suffixes;
  for (const std::string& suffix : read) suffixes << QString::fromStdString(suffix);

  xbtest::PanelWindow w({500, 400});
  QApplication::setActiveWindow(&w.window);
  auto* email = new XbEmailAccountField({.field = new brisel::TextField, .suffixes = suffixes}, w.page);
  email->setGeometry(10, 10, 460, email->heightForWidth(460));
  email->show();
  QCoreApplication::processEvents();
  XbEmailSuffixChooser* chooser = email->chooser();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->chosen(), QStringLiteral("example.org"));
  xbtest::clickAt(w.window, chooser->mapTo(&w.window, chooser->rect().center()));
  brisel::PopupMenu* menu = nullptr;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        brisel::AnchoredPopup* popup = chooser->popup();
        menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
        return menu != nullptr;
      },
      3s));
  QStringList rows;
  for (const brisel::PopupMenuItem& item : *menu->state().levels().back().entries) rows << item.label;
  EXPECT_EQ(rows, (QStringList{QStringLiteral("@example.org"), QStringLiteral("@mail.example.net")}));
  EXPECT_EQ(composeEmailAddress(QStringLiteral("Ada"), suffixes, QStringLiteral("mail.example.net")),
            QStringLiteral("Ada@mail.example.net"));
}

}  // namespace
}  // namespace korvel::xboard
