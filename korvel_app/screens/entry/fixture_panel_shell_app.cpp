// The panel shell narrow (bottom bar) and wide (rail), over the tabs' stand-in pages.

#include <QWidget>

#include "korvel_app/providers/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

bool isPanelShellAppPage(EntryPage page) { return page == EntryPage::panelShellNarrow || page == EntryPage::panelShellWide; }

QWidget* makePanelShellAppPage(EntryPage page) {
  // One state per layout: the shell reads its layout from the view size.
  static container::ProviderContainer narrow;
  static container::ProviderContainer wide;
  const bool isNarrow = page == EntryPage::panelShellNarrow;
  container::ProviderContainer& container = isNarrow ? narrow : wide;
  const QSize size = entrySize(page);
  container.read(providers::viewSizeProvider.notifier())
      ->setValue({.width = double(size.width()), .height = double(size.height())});
  return new xboard::XboardAppShell(container);
}

}  // namespace korvel::screens::entry
