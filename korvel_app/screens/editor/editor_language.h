#pragma once

// What an opener of the editor says about the text: its language, which chooses the
// highlighting and the completion, and the configuration schema the completion follows.

#include <QString>

#include "korvel_app/models/enums.h"
#include "korvel_app/screens/editor/yaml_schema.h"

namespace korvel::screens {

using models::Language;

// The highlighting mode of a language, as the code editor names it.
QString grammarModeOf(Language language);

}  // namespace korvel::screens
