#pragma once

#include <QString>
#include <span>
#include <string>
#include <string_view>

#include "korvel_app/common/localized_text.h"

class QLocale;

namespace korvel::l10n {

enum class MessageKey : std::uint16_t;

// One argument of a message: a text shown unchanged, or a number shown in plain digits (no
// grouping) that can also select a plural form.
class MessageArg {
 public:
  MessageArg(QString text) : _text(std::move(text)) {}  // NOLINT: implicit on purpose
  MessageArg(const char* text) : _text(QString::fromUtf8(text)) {}
  MessageArg(const std::string& text) : _text(QString::fromStdString(text)) {}
  MessageArg(int number) : _text(QString::number(number)), _number(number), _isNumber(true) {}
  MessageArg(long number) : _text(QString::number(number)), _number(double(number)), _isNumber(true) {}
  MessageArg(long long number) : _text(QString::number(number)), _number(double(number)), _isNumber(true) {}
  MessageArg(unsigned number) : _text(QString::number(number)), _number(number), _isNumber(true) {}
  MessageArg(unsigned long number) : _text(QString::number(number)), _number(double(number)), _isNumber(true) {}
  MessageArg(double number);

  const QString& text() const { return _text; }
  bool isNumber() const { return _isNumber; }
  double number() const { return _number; }

 private:
  QString _text;
  double _number = 0;
  bool _isNumber = false;
};

// The catalogue: one member per message key, answering in the current locale. A member reads
// nothing of the object, so every instance answers alike; a key that the current locale's
// table lacks, or a locale without a table, gives the English text.
class AppLocalizations {
 public:
  // Makes `localeName` ("zh-CN", "zh_Hans_CN", "en_US", "de") the current locale: its table
  // (if any is related to it) answers every lookup and its plural rules select the forms.
  // Qt's own texts (the file dialogs') follow, where Qt ships them for the language. Stores
  // and returns the new current instance.
  static const AppLocalizations& load(std::string_view localeName);
  static const AppLocalizations& load(const QLocale& locale);

  // The text of `key` with `arguments`, in the current locale.
  static QString text(MessageKey key, std::span<const MessageArg> arguments = {});

#include "korvel_app/l10n/intl/app_localizations_members.inc"
};

// The name of a platform locale: its language, with its country when it has one ("en_US").
std::string platformLocaleName(const QLocale& locale);

// The instance of the last load; before the first load, the English catalogue.
const AppLocalizations& currentAppLocalizations();
// The name of the current locale as loaded ("zh_CN", "de"), and the table answering it.
std::string currentLocaleName();
std::string currentTableName();

// Initialises the messages of a locale name: true when a table is filed for it.
bool initializeMessages(std::string_view localeName);

// Which locales the application's messages cover.
class AppLocalizationDelegate {
 public:
  // True when the locale's language is that of en, es, fr, ja, ko, ru or zh_CN, after ICU has
  // replaced deprecated subtags ("iw" reads as "he"); the country is not compared, so every
  // Chinese locale is covered.
  static bool isSupported(std::string_view localeName);
  static bool isSupported(const QLocale& locale);
};

inline bool isSupportedLocale(std::string_view localeName) { return AppLocalizationDelegate::isSupported(localeName); }

// A lookup over the catalogue for code that takes texts by key name: nothing for a key that
// the catalogue does not know, whose argument count differs, or whose count is not a number;
// the current locale's text otherwise.
common::TextLookup appTextLookup();

}  // namespace korvel::l10n
