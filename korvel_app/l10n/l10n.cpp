#include "korvel_app/l10n/l10n.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel_app/l10n/current_text.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/whole_plurals.h"

namespace korvel::l10n {

namespace {

// Plain digits at any size: the shortest exponent form would show a million as "1e+06". A whole
// number takes the integer path, several times cheaper than the shortest decimal.
QString plainDigits(double number) {
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (number == std::floor(number) && std::fabs(number) < kExactWhole) return QString::number(qint64(number));
  return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

}  // namespace

MessageArg::MessageArg(double number) : _text(plainDigits(number)), _number(number), _isNumber(true) {}

// ---- registry ----

namespace {

enum Mark : char16_t { kArg = 1, kNum, kPlural, kBranch, kBranchEnd, kPluralEnd };

// Reads pieces up to the end of the text or to the end mark of a branch.
std::vector<MessagePiece> decodePieces(const char16_t*& at) {
  std::vector<MessagePiece> pieces;
  auto literal = [&]() -> QString& {
    if (pieces.empty() || pieces.back().kind != MessagePiece::Kind::literal) pieces.emplace_back();
    return pieces.back().text;
  };
  while (*at && *at != kBranchEnd) {
    const char16_t c = *at++;
    if (c != kArg && c != kNum && c != kPlural) {
      literal() += QChar(c);
      continue;
    }
    MessagePiece piece;
    piece.argument = static_cast<std::uint8_t>(*at++ - u'0');
    if (c == kArg) piece.kind = MessagePiece::Kind::argument;
    if (c == kNum) piece.kind = MessagePiece::Kind::number;
    if (c == kPlural) {
      piece.kind = MessagePiece::Kind::plural;
      while (*at == kBranch) {
        const auto category = static_cast<PluralCategory>(at[1] - u'0');
        at += 2;
        piece.branches.emplace_back(category, decodePieces(at));
        ++at;  // the branch's end mark
      }
      ++at;  // the plural's end mark
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

MessageTable decodedTable(std::string localeName, std::span<const EncodedMessage> messages) {
  MessageTable table(std::move(localeName));
  table.messages.reserve(messages.size());
  for (const auto& encoded : messages) {
    Message message;
    message.arity = encoded.arity;
    if (encoded.arity == 0) {
      message.fixed = QString::fromUtf16(encoded.text);
    } else {
      const char16_t* at = encoded.text;
      message.pieces = decodePieces(at);
    }
    table.messages.emplace_back(std::move(message));
  }
  return table;
}

std::optional<MessageKey> messageKeyNamed(std::string_view name) {
  static const auto byName = [] {
    std::unordered_map<std::string_view, MessageKey> map;
    map.reserve(kMessageCount);
    for (int i = 0; i < kMessageCount; ++i) map.emplace(keyInfo(MessageKey(i)).name, MessageKey(i));
    return map;
  }();
  const auto it = byName.find(name);
  if (it == byName.end()) return std::nullopt;
  return it->second;
}

bool messagesAvailableFor(std::string_view name) {
  const auto locales = registeredLocales();
  return std::any_of(locales.begin(), locales.end(), [&](const LocaleEntry& e) { return name == e.name; });
}

const MessageTable* exactLocaleTable(std::string_view name) {
  for (const auto& e : registeredLocales()) {
    if (name == e.name) return &e.table();
  }
  return nullptr;
}

const MessageTable& englishTable() { return registeredLocales().front().table(); }

namespace {

std::vector<std::string> splitName(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '_' || c == '-') {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(std::move(part));
  return parts;
}

bool isScript(const std::string& part) {
  return part.size() == 4 && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c); });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('_');
    out += p;
  }
  return out;
}

// The counterpart of a legacy language code, both ways.
std::optional<std::string> swappedLanguage(const std::string& language) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPairs{
      {{"iw", "he"}, {"fil", "tl"}, {"id", "in"}, {"no", "nb"}}};
  for (const auto& [a, b] : kPairs) {
    if (language == a) return std::string(b);
    if (language == b) return std::string(a);
  }
  return std::nullopt;
}

}  // namespace

std::string canonicalLocaleName(std::string_view name) {
  auto parts = splitName(name);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto& p = parts[i];
    if (p.size() == 2) {
      std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    }
  }
  return join(parts);
}

std::optional<std::string> verifiedLocaleName(std::string_view name,
                                              const std::function<bool(std::string_view)>& accepts) {
  const std::string canonical = canonicalLocaleName(name);
  auto parts = splitName(canonical);
  std::vector<std::string> candidates{std::string(name), canonical};
  if (parts.size() >= 2 && isScript(parts[1])) {
    std::vector<std::string> reduced{parts[0]};
    reduced.insert(reduced.end(), parts.begin() + 2, parts.end());
    candidates.push_back(join(reduced));
  }
  candidates.push_back(parts[0]);
  const std::size_t plain = candidates.size();
  for (std::size_t i = 0; i < plain; ++i) {
    auto p = splitName(candidates[i]);
    if (auto swapped = swappedLanguage(lower(p[0]))) {
      p[0] = *swapped;
      candidates.push_back(join(p));
    }
  }
  candidates.emplace_back("fallback");
  for (const auto& c : candidates) {
    if (accepts(c)) return c;
  }
  return std::nullopt;
}

// ---- current locale ----

namespace {

PluralCategory categoryNamed(const icu::UnicodeString& name) {
  static const std::array<std::pair<const char16_t*, PluralCategory>, 5> kNames{{{u"zero", PluralCategory::zero},
                                                                                 {u"one", PluralCategory::one},
                                                                                 {u"two", PluralCategory::two},
                                                                                 {u"few", PluralCategory::few},
                                                                                 {u"many", PluralCategory::many}}};
  for (const auto& [text, category] : kNames) {
    if (name == icu::UnicodeString(text)) return category;
  }
  return PluralCategory::other;
}

// A language's plural rules. The categories of small whole counts are remembered: ICU's
// selection costs several times the rest of a counted lookup, and most counts shown are small.
// Larger whole counts take the rules as read from ICU's description of them, as cheap as the
// remembered ones; a fraction, or rules that reader does not know, go to ICU.
class Plurals {
 public:
  explicit Plurals(std::unique_ptr<icu::PluralRules> rules) : _rules(std::move(rules)) {
    for (auto& known : _wholeCounts) known.store(kUnknown, std::memory_order_relaxed);
    std::string description;
    _rules->getRules().toUTF8String(description);
    _whole = WholePlurals::read(description);
  }

  PluralCategory select(double count) const {
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    const bool whole = count >= 0 && count < kExactWhole && count == std::floor(count);
    if (!whole) return categoryNamed(_rules->select(count));
    if (count >= double(kRemembered)) {
      if (_whole) return _whole->select(std::uint64_t(count));
      return categoryNamed(_rules->select(count));
    }
    auto& known = _wholeCounts[std::size_t(count)];
    std::int8_t category = known.load(std::memory_order_relaxed);
    if (category == kUnknown) {
      category = std::int8_t(categoryNamed(_rules->select(count)));
      known.store(category, std::memory_order_relaxed);
    }
    return PluralCategory(category);
  }

 private:
  static constexpr std::size_t kRemembered = 1024;
  static constexpr std::int8_t kUnknown = -1;
  std::unique_ptr<icu::PluralRules> _rules;
  std::optional<WholePlurals> _whole;
  mutable std::array<std::atomic<std::int8_t>, kRemembered> _wholeCounts;
};

struct CurrentLocale {
  std::string name = "en";
  const MessageTable* table = nullptr;  // nullptr: the English defaults answer
  // Made on the first count that needs them: ICU's plural data costs a start about a megabyte,
  // and most pages show no such count.
  std::mutex rulesMutex;
  bool rulesMade = false;
  std::unique_ptr<Plurals> rules;
};

CurrentLocale& current() {
  static CurrentLocale state;
  return state;
}

// Tables filed by locale name, under the verified name and its canonical form.
std::map<std::string, const MessageTable*, std::less<>>& filedTables() {
  static std::map<std::string, const MessageTable*, std::less<>> filed;
  return filed;
}

std::unique_ptr<Plurals> pluralRulesFor(const std::string& localeName) {
  const std::string language = lower(splitName(localeName).front());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
  if (U_FAILURE(status) || !rules) return nullptr;
  return std::make_unique<Plurals>(std::move(rules));
}

// English's rules: an English text answers a key its table lacks, and picks its form as English.
const Plurals* englishRules() {
  static const std::unique_ptr<Plurals> rules = pluralRulesFor("en");
  return rules.get();
}

const Plurals* currentRules() {
  auto& state = current();
  const std::lock_guard lock(state.rulesMutex);
  if (!state.rulesMade) {
    state.rules = pluralRulesFor(state.name);
    state.rulesMade = true;
  }
  return state.rules.get();
}

using Branches = std::vector<std::pair<PluralCategory, std::vector<MessagePiece>>>;

const std::vector<MessagePiece>* branchOf(const Branches& branches, PluralCategory category) {
  for (const auto& [c, pieces] : branches) {
    if (c == category) return &pieces;
  }
  return nullptr;
}

// Exactly 1 takes the one form when there is one; otherwise the category of `rules` (none:
// always other), and the other form for a category without a form.
const std::vector<MessagePiece>& selectBranch(const Branches& branches, double count, const Plurals* rules) {
  if (count == 1) {
    if (const auto* one = branchOf(branches, PluralCategory::one)) return *one;
  }
  if (rules) {
    if (const auto* chosen = branchOf(branches, rules->select(count))) return *chosen;
  }
  const auto* other = branchOf(branches, PluralCategory::other);
  return other ? *other : branches.back().second;
}

void appendPieces(QString& out, const std::vector<MessagePiece>& pieces, std::span<const MessageArg> args,
                  const Plurals* rules) {
  for (const auto& p : pieces) {
    switch (p.kind) {
      case MessagePiece::Kind::literal:
        out += p.text;
        break;
      case MessagePiece::Kind::argument:
      case MessagePiece::Kind::number:
        if (p.argument < args.size()) out += args[p.argument].text();
        break;
      case MessagePiece::Kind::plural: {
        const double count = p.argument < args.size() ? args[p.argument].number() : 0;
        appendPieces(out, selectBranch(p.branches, count, rules), args, rules);
        break;
      }
    }
  }
}

qsizetype estimatedSize(const std::vector<MessagePiece>& pieces, std::span<const MessageArg> args) {
  qsizetype size = 0;
  for (const auto& p : pieces) {
    if (p.kind == MessagePiece::Kind::literal) size += p.text.size();
    else if (p.kind == MessagePiece::Kind::plural) size += 16;
    else if (p.argument < args.size()) size += args[p.argument].text().size();
  }
  return size;
}

QString format(const Message& message, std::span<const MessageArg> args, const Plurals* rules) {
  if (message.isFixed()) return message.fixed;
  QString out;
  out.reserve(estimatedSize(message.pieces, args));
  appendPieces(out, message.pieces, args, rules);
  return out;
}

// The composite lookup: the table filed under a name related to the current one.
const MessageTable* filedTableFor(const std::string& name) {
  const auto& filed = filedTables();
  const auto found = verifiedLocaleName(name, [&](std::string_view n) { return filed.find(n) != filed.end(); });
  if (!found) return nullptr;
  return filed.find(*found)->second;
}

// The toolkit's own texts in the application's language: the file dialogs are Qt's, and
// without its translations they stay English in every language. Only on the application's
// thread, where Qt reads them; nothing when Qt has none for the language.
void followQtTexts(const std::string& name) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  static QTranslator* installed = nullptr;
  static std::string installedName;
  if (installed && installedName == name) return;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QString::fromStdString(name)), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  installedName = name;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
}

}  // namespace

bool initializeMessages(std::string_view localeName) {
  const auto name = verifiedLocaleName(localeName, messagesAvailableFor);
  if (!name) return false;
  auto& filed = filedTables();
  if (filed.find(*name) != filed.end()) return true;
  const auto tableName = verifiedLocaleName(canonicalLocaleName(*name),
                                            [](std::string_view n) { return exactLocaleTable(n) != nullptr; });
  if (!tableName) return false;
  const MessageTable* table = exactLocaleTable(*tableName);
  filed.emplace(*name, table);
  filed.emplace(canonicalLocaleName(*name), table);
  return true;
}

const AppLocalizations& AppLocalizations::load(std::string_view localeName) {
  const std::string name = canonicalLocaleName(localeName);
  initializeMessages(name);
  auto& state = current();
  state.name = name;
  state.table = filedTableFor(name);
  {
    const std::lock_guard lock(state.rulesMutex);
    state.rules.reset();
    state.rulesMade = false;
  }
  // Outside the lock: Qt tells every widget of the change at once, and they may look texts up.
  followQtTexts(name);
  return currentAppLocalizations();
}

const AppLocalizations& AppLocalizations::load(const QLocale& locale) { return load(platformLocaleName(locale)); }

std::string platformLocaleName(const QLocale& locale) {
  const QString language = QLocale::languageToCode(locale.language());
  const QString territory =
      locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
  return (territory.isEmpty() ? language : language + u'_' + territory).toStdString();
}

const AppLocalizations& currentAppLocalizations() {
  static const AppLocalizations instance;
  return instance;
}

std::string currentLocaleName() { return current().name; }

std::string currentTableName() {
  const auto* table = current().table;
  return table ? table->localeName : std::string();
}

QString lookupText(const MessageTable* table, MessageKey key, std::span<const MessageArg> arguments) {
  if (const Message* message = table ? table->find(key) : nullptr) return format(*message, arguments, currentRules());
  return format(*englishTable().find(key), arguments, englishRules());
}

namespace {

// A message with arguments as it was made: the text is kept, so that its storage stays its own
// and names it.
struct MadeText {
  QString text;
  std::vector<MessageArg> arguments;
};

// The uses remembered of each message with arguments; older ones give way. A text still shown
// after more uses of its message than this keeps its language.
constexpr std::size_t kMadeTextsPerKey = 256;

// What a change of language in place needs to tell a catalogue text from any other: the fixed
// texts of every table by their storage, and the last texts made with arguments.
struct MadeTexts {
  std::mutex mutex;
  std::vector<std::vector<MadeText>> byKey = std::vector<std::vector<MadeText>>(kMessageCount);
  std::vector<std::size_t> next = std::vector<std::size_t>(kMessageCount);
  std::vector<const MessageTable*> indexed;
  std::unordered_map<const QChar*, std::pair<MessageKey, qsizetype>> fixedByStorage;
};

MadeTexts& madeTexts() {
  static MadeTexts made;
  return made;
}

void remember(MessageKey key, const QString& text, std::span<const MessageArg> arguments) {
  auto& made = madeTexts();
  const auto index = static_cast<std::size_t>(key);
  const std::lock_guard lock(made.mutex);
  auto& uses = made.byKey[index];
  if (uses.size() < kMadeTextsPerKey) {
    uses.push_back({text, {arguments.begin(), arguments.end()}});
    return;
  }
  MadeText& oldest = uses[made.next[index]];
  oldest.text = text;
  oldest.arguments.assign(arguments.begin(), arguments.end());
  made.next[index] = (made.next[index] + 1) % kMadeTextsPerKey;
}

// Under the lock: every table a text can come from (English and the filed ones), indexed.
void indexFixedTexts(MadeTexts& made) {
  std::vector<const MessageTable*> tables{&englishTable()};
  for (const auto& [name, table] : filedTables()) tables.push_back(table);
  for (const MessageTable* table : tables) {
    if (std::find(made.indexed.begin(), made.indexed.end(), table) != made.indexed.end()) continue;
    made.indexed.push_back(table);
    for (std::size_t i = 0; i < table->messages.size(); ++i) {
      const auto& message = table->messages[i];
      if (message && message->isFixed() && !message->fixed.isEmpty())
        made.fixedByStorage.emplace(message->fixed.constData(), std::pair{MessageKey(i), message->fixed.size()});
    }
  }
}

std::optional<MessageKey> fixedKeyOf(const QString& shown) {
  auto& made = madeTexts();
  const std::lock_guard lock(made.mutex);
  indexFixedTexts(made);
  const auto found = made.fixedByStorage.find(shown.constData());
  // The same storage with another length is a part of the text, not the text.
  if (found == made.fixedByStorage.end() || found->second.second != shown.size()) return std::nullopt;
  return found->second.first;
}

std::optional<std::pair<MessageKey, std::vector<MessageArg>>> madeUseOf(const QString& shown) {
  auto& made = madeTexts();
  const std::lock_guard lock(made.mutex);
  for (std::size_t key = 0; key < made.byKey.size(); ++key) {
    for (const MadeText& use : made.byKey[key]) {
      if (use.text.constData() == shown.constData() && use.text.size() == shown.size())
        return std::pair{MessageKey(key), use.arguments};
    }
  }
  return std::nullopt;
}

}  // namespace

QString AppLocalizations::text(MessageKey key, std::span<const MessageArg> arguments) {
  QString made = lookupText(current().table, key, arguments);
  if (!arguments.empty()) remember(key, made, arguments);
  return made;
}

std::optional<QString> currentTextOf(const QString& shown) {
  if (shown.isEmpty()) return std::nullopt;
  if (const auto key = fixedKeyOf(shown)) return AppLocalizations::text(*key);
  auto use = madeUseOf(shown);
  if (!use) return std::nullopt;
  // An argument may be a catalogue text itself ("No " + the name of the list + " yet").
  for (MessageArg& argument : use->second) {
    if (argument.isNumber()) continue;
    if (auto current = currentTextOf(argument.text())) argument = MessageArg(std::move(*current));
  }
  return AppLocalizations::text(use->first, use->second);
}

namespace {

// The language of a locale name once ICU has replaced its deprecated subtags.
std::string canonicalLanguage(std::string_view localeName) {
  const icu::Locale locale = icu::Locale::createCanonical(std::string(localeName).c_str());
  return locale.isBogus() ? std::string() : std::string(locale.getLanguage());
}

}  // namespace

bool AppLocalizationDelegate::isSupported(std::string_view localeName) {
  static constexpr std::array<std::string_view, 7> kSupported{"en", "es", "fr", "ja", "ko", "ru", "zh_CN"};
  const std::string language = canonicalLanguage(localeName);
  if (language.empty()) return false;
  return std::any_of(kSupported.begin(), kSupported.end(),
                     [&](std::string_view supported) { return canonicalLanguage(supported) == language; });
}

bool AppLocalizationDelegate::isSupported(const QLocale& locale) { return isSupported(platformLocaleName(locale)); }

common::TextLookup appTextLookup() {
  return [](std::string_view name, const std::vector<std::string>& arguments) -> std::optional<std::string> {
    const auto key = messageKeyNamed(name);
    if (!key) return std::nullopt;
    const KeyInfo& info = keyInfo(*key);
    if (static_cast<std::size_t>(info.arity) != arguments.size()) return std::nullopt;
    const MessageTable* table = current().table;
    const Message* message = table ? table->find(*key) : nullptr;
    if (!message) return std::nullopt;
    std::vector<MessageArg> args;
    args.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (static_cast<int>(i) == info.pluralSelector) {
        bool ok = false;
        const double count = QString::fromStdString(arguments[i]).toDouble(&ok);
        if (!ok) return std::nullopt;
        args.emplace_back(count);
      } else {
        args.emplace_back(arguments[i]);
      }
    }
    return format(*message, args, currentRules()).toStdString();
  };
}

}  // namespace korvel::l10n
