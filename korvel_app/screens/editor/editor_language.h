#pragma once

// What an opener of the editor says about the text: its language, which chooses the
// highlighting and the completion, and the configuration schema the completion follows.

#include <QString>

#include "korvel_app/screens/editor/yaml_schema.h"
#include "platform/records/enums.h"

namespace korvel::screens {

KORVEL_ENUM(Language, yaml, javaScript, json, ini, xml, text)

// The highlighting mode of a language, as the code editor names it.
QString grammarModeOf(Language language);

}  // namespace korvel::screens
