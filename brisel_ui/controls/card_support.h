#pragma once

// What the sources of cards, chips and rows share behind their classes.

#include <QFont>
#include <QString>
#include <QStringList>

namespace brisel::detail {

// `text` in lines no wider than `width`, broken at spaces where it can, at most `maxLines` of
// them; the last one holds the rest, elided to fit.
QStringList layoutLines(const QString& text, const QFont& font, double width, int maxLines);

}  // namespace brisel::detail
