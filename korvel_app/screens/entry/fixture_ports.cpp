// The port form as the port row opens it, over stored ports, with the SOCKS port typed over to
// the mixed port's number so that both fields and the form's list show the clash.

#include <QApplication>
#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/general/port_form.h"

namespace korvel::screens::entry {

void seedPorts(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::ports) return;
  fixture.container().read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.mixedPort = 7890;
    patch.port = 0;
    patch.socksPort = 7891;
    patch.redirPort = 0;
    patch.tproxyPort = 0;
    return patch;
  });
}

void openPortsOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::ports) return;
  const auto& make = configItemPages().portForm;
  QWidget* made = make ? make() : nullptr;
  if (!made) return;
  brisel::showSheet(root.home(), made);
  QApplication::processEvents();
  auto* form = brisel::childOfType<PortForm>(&root);
  if (!form) return;
  QLineEdit* socks = form->field(PortFormField::socks)->editor();
  socks->selectAll();
  socks->insert(QStringLiteral("7890"));
}

}  // namespace korvel::screens::entry
