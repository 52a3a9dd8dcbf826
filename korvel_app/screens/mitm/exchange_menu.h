#pragma once

// The action menu of an inspected exchange, as a line of the exchange list and the exchange
// page show it: copies, the HAR export and rules for a module, with the app's confirmation
// dialog, clipboard, banners, save dialog and module editor behind them.

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/exchange_actions.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/mitm/module_editor.h"

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// What a line or the page knows of its exchange when the menu is built.
struct MitmExchangeMenuFacts {
  bool pending = false;
  std::int64_t responseSize = 0;
  std::int64_t status = 0;
  std::string url;
};

// The exchange menu of one line or page: `load` gives the full exchange (the core's direct
// call on a line, the shown exchange on the page); `modules` are every inspection module as
// the modules list holds them (local ones are picked here). Dialogs, banners, the clipboard
// and the save dialog are shown from `context`.
std::vector<brisel::PopupMenuItem> mitmExchangeMenu(QWidget* context, container::ProviderContainer& container,
                                                    providers::ExchangeLoader load, const MitmExchangeMenuFacts& facts,
                                                    const std::vector<models::MitmModule>& modules);
// The same with another save dialog.
std::vector<brisel::PopupMenuItem> mitmExchangeMenu(QWidget* context, container::ProviderContainer& container,
                                                    providers::ExchangeLoader load, const MitmExchangeMenuFacts& facts,
                                                    const std::vector<models::MitmModule>& modules,
                                                    ChooseSavePath chooseSave);

namespace mitm {

// Adds `line` to `section` of `module`'s text, read from its file, and opens the editor with
// the change unsaved and the attachments kept for the save; without a module, the editor of a
// new one. A module that cannot take the line (a structured override) gets it on the
// clipboard with a note, and no editor. The page, or null when none opened.
QCoro::Task<EditorPage*> openModuleRuleEditor(QWidget* context, container::ProviderContainer& container,
                                              std::optional<models::MitmModule> module, std::string section,
                                              std::string line, MitmAttachments attachments = {});

}  // namespace mitm

}  // namespace korvel::screens
