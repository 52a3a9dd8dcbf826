#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vornix {

// A question with two answers, window-modal over `parent`: true for "Yes", false for "No"
// (Escape too), none when the box goes away unanswered with its parent.
QCoro::Task<std::optional<bool>> askYesNo(QWidget* parent, QString title, QString text);

}  // namespace vornix
