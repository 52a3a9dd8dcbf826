#pragma once

// The editor of a traffic-inspection module: a code editor over the module's text (the
// template of a new module, or the module's file) that saves through the modules action, with
// the files its opener hands over stored beside the module, and the module's ignored lines in
// its menu. A module whose scripts are new comes back switched off: the editor then asks
// whether to run them.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/models/resources.h"
#include "korvel_app/screens/editor/editor_page.h"

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {
class GlobalState;
}

namespace korvel::screens::mitm {

// Files to store beside a module: each name with its bytes, in order.
using MitmAttachments = std::vector<std::pair<std::string, QByteArray>>;

// How the editor stores a module; each answers the module as stored.
struct ModuleSaveSteps {
  // A new module from its text.
  std::function<QCoro::Task<models::MitmModule>(std::string text)> create;
  // An existing module changed in the editor.
  std::function<QCoro::Task<models::MitmModule>(models::MitmModule module, std::string text)> saveEdited;
  // The attachments stored and named in the saved module's resources.
  std::function<QCoro::Task<models::MitmModule>(models::MitmModule saved, MitmAttachments attachments)> attach;
};

// The guarded runner of the modules' screens: the container's, else the process's.
providers::GlobalState& moduleEditorRunnerOf(container::ProviderContainer& container);

// The steps of the container's modules action.
ModuleSaveSteps moduleSaveStepsOf(container::ProviderContainer& container);

// The text of a new module named `name`.
QString newModuleTemplate(const QString& name);

// Opens the editor of `module`, or of a new module without one, over the window's navigator
// around `context`; `edit` is applied to the loaded text as one undoable change. Steps left
// empty are the modules action's. The page, or null when there is no navigator.
EditorPage* openModuleEditor(QWidget* context, container::ProviderContainer& container,
                             std::optional<models::MitmModule> module, MitmAttachments attachments = {},
                             EditorPage::Edit edit = {}, ModuleSaveSteps steps = {});

}  // namespace korvel::screens::mitm
