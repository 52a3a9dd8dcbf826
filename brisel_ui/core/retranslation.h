#pragma once

// A change of language in place. Views make most of their texts once; when the language
// changes, retranslateWidgets() goes through every widget, and each text a widget keeps is
// replaced by `retranslated` of it: the text in the new language when the application's
// catalogue made it, the text unchanged otherwise (names, values, what the user typed).

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace brisel {

using TextRetranslator = std::function<std::optional<QString>(const QString& shown)>;

// The application's answer; without one, texts stay as they are.
void setTextRetranslator(TextRetranslator retranslator);
QString retranslated(const QString& text);
// Replaces `text` with its retranslation; true when that changed it.
bool retranslate(QString& text);

// How widgets of a kind that keeps texts of its own take their retranslation: called for every
// widget, it passes over those of other kinds. The kit's own kinds and Qt's are known already.
using WidgetRetranslation = std::function<void(QWidget* widget)>;
void addWidgetRetranslation(WidgetRetranslation retranslation);
// The same for a kind whose one text is read by text() and replaced by setText().
template <class W>
void addTextWidgetKind() {
  addWidgetRetranslation([](QWidget* widget) {
    if (auto* shown = dynamic_cast<W*>(widget))
      if (QString text = shown->text(); retranslate(text)) shown->setText(text);
  });
}

// Retranslates every widget of the application, shown or hidden: the texts of the kit's text
// widgets, buttons, chips, bars, tooltips, fields, sidebars, table cells, headers, segments,
// group titles, open menus and banners (waiting ones too), those of Qt's labels, buttons,
// line edits and actions, and every widget's tool tip, accessible name and window title.
void retranslateWidgets();

}  // namespace brisel
