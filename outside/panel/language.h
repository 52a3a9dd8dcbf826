#pragma once

// The language the panel answers its refusals in: the one the request asks for, as a
// production panel does (`Content-Language`, else the first of `Accept-Language`).

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

#include "outside/panel/answer.h"

namespace korvel::outside::panel {

enum class AnswerLanguage { english, simplifiedChinese };

AnswerLanguage requestedLanguage(const std::vector<std::pair<QByteArray, QByteArray>>& headers);

// The panel's own text for `english` in `language`; `english` itself where it has none.
QString panelText(const QString& english, AnswerLanguage language);

// `answer` with its `message` and field errors in `language`.
Answer inLanguage(Answer answer, AnswerLanguage language);

}  // namespace korvel::outside::panel
