#include "outside/core/config_methods.h"

#include <yaml-cpp/yaml.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "korvel_app/models/yaml_read.h"
#include "outside/core/profile.h"

namespace korvel::outside {

namespace {

using Json = korvel::Json;

// A request this core refuses; the code and message go into the error answer.
struct Refusal {
  QString code;
  QString message;
};

[[noreturn]] void refuse(const char* code, const QString& message) {
  throw Refusal{QString::fromLatin1(code), message};
}

QString pathArgument(const QJsonObject& args) {
  const QJsonValue value = args.value(QLatin1String("path"));
  const QString path = value.toString();
  if (!value.isString() || !QDir::isAbsolutePath(path)) {
    refuse("invalid_arguments", "path must be an absolute file path: " + value.toVariant().toString());
  }
  return path;
}

// The file's bytes, at most one byte over the reader's size cap, so that the reader refuses
// an oversized file without it being read whole.
QByteArray readCapped(const QString& path) {
  QFile file(path);
  const auto failed = [&] { refuse("config_rejected", "cannot read " + path + ": " + file.errorString()); };
  if (!file.open(QIODevice::ReadOnly)) failed();
  const auto cap = static_cast<qint64>(models::YamlReadLimits{}.maxBytes);
  QByteArray bytes = file.read(cap + 1);
  if (file.error() != QFileDevice::NoError) failed();
  return bytes;
}

// A configuration document: a map; an empty text is an empty one. `YamlError` and
// `ProfileError` say what is wrong with it.
Json documentOf(const QByteArray& text) {
  Json document = models::readYaml(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (document.is_null()) return Json::object();
  if (!document.is_object()) throw ProfileError("the configuration is not a map");
  return document;
}

// The sections that this core reads from a document must have their shape.
void checkSections(const Json& document) {
  const auto present = [&](const char* key) -> const Json* {
    auto it = document.find(key);
    return it == document.end() || it->is_null() ? nullptr : &*it;
  };
  for (const char* key : {"proxies", "proxy-groups"}) {
    const Json* list = present(key);
    if (!list) continue;
    if (!list->is_array()) throw ProfileError("\"" + std::string(key) + "\" is not a list");
    for (const auto& entry : *list)
      if (!entry.is_object()) throw ProfileError("\"" + std::string(key) + "\" holds an entry that is not a map");
  }
  if (const Json* rules = present("rules")) {
    if (!rules->is_array()) throw ProfileError("\"rules\" is not a list");
    for (const auto& rule : *rules)
      if (!rule.is_string()) throw ProfileError("\"rules\" holds an entry that is not a text: " + rule.dump());
  }
  for (const char* key : {"proxy-providers", "rule-providers", "sub-rules"}) {
    const Json* map = present(key);
    if (map && !map->is_object()) throw ProfileError("\"" + std::string(key) + "\" is not a map");
  }
}

struct Configuration {
  QByteArray bytes;
  Json document;
};

// The file as a document, its sections checked when asked; a file that is no configuration
// is refused, its path first.
Configuration readConfiguration(const QString& path, bool checked) {
  Configuration read{readCapped(path), {}};
  try {
    read.document = documentOf(read.bytes);
    if (checked) checkSections(read.document);
  } catch (const std::exception& e) {
    refuse("config_rejected", path + ": " + QString::fromUtf8(e.what()));
  }
  return read;
}

// Recursion is bounded: documents come from the reader, which caps their depth.
QJsonValue toQt(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      QJsonObject object;
      for (const auto& [key, entry] : value.items()) object.insert(QString::fromStdString(key), toQt(entry));
      return object;
    }
    case Json::value_t::array: {
      QJsonArray array;
      for (const auto& entry : value) array.append(toQt(entry));
      return array;
    }
    case Json::value_t::string:
      return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return static_cast<qint64>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.get<double>();
    default:
      return QJsonValue::Null;
  }
}

std::size_t countOf(const Json& document, const char* key) {
  auto it = document.find(key);
  return it != document.end() && it->is_array() ? it->size() : 0;
}

// The document as this core reports it: the rule list under "rule".
Json reported(Json document) {
  auto it = document.find("rules");
  if (it == document.end()) return document;
  Json rules = std::move(*it);
  document.erase("rules");
  document["rule"] = std::move(rules);
  return document;
}

bool isMatchRule(const std::string& rule) {
  const QString type = QString::fromStdString(rule.substr(0, rule.find(','))).trimmed();
  return type.compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
}

MethodAnswer profileBase(const QJsonObject& args) {
  auto [bytes, document] = readConfiguration(pathArgument(args), true);
  QJsonArray matchRules;
  if (auto rules = document.find("rules"); rules != document.end() && rules->is_array()) {
    for (const auto& rule : *rules) {
      const auto& text = rule.get_ref<const std::string&>();
      if (isMatchRule(text)) matchRules.append(QString::fromStdString(text));
    }
  }
  const auto proxies = static_cast<qint64>(countOf(document, "proxies"));
  const auto groups = static_cast<qint64>(countOf(document, "proxy-groups"));
  const auto rules = static_cast<qint64>(countOf(document, "rules"));
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  return {QJsonObject{{"config", toQt(reported(std::move(document)))},
                      {"digest", digest},
                      {"match-rules", matchRules},
                      {"proxies", proxies},
                      {"proxy-groups", groups},
                      {"rules", rules}},
          {},
          {}};
}

MethodAnswer profileOutbounds(const QJsonObject& args) {
  const Json document = readConfiguration(pathArgument(args), true).document;
  QJsonObject outbounds;
  for (const char* key : {"proxy-groups", "rules", "proxies", "proxy-providers", "rule-providers", "sub-rules"}) {
    auto it = document.find(key);
    if (it != document.end() && !it->is_null()) outbounds.insert(QLatin1String(key), toQt(*it));
  }
  return {outbounds, {}, {}};
}

// The core's verdict on a file: nothing when it would run it, else why not. A file it cannot
// read at all is a failed call, not a verdict.
MethodAnswer configValidate(const QJsonObject& args) {
  const QByteArray bytes = readCapped(pathArgument(args));
  try {
    const Json document = documentOf(bytes);
    checkSections(document);
    Profile::fromDocument(toQt(document).toObject());
  } catch (const std::exception& e) {
    return {QString::fromUtf8(e.what()), {}, {}};
  }
  return {};
}

// ---- writing the built configuration ----

void emitText(YAML::Emitter& out, const std::string& text, bool key) {
  // A text that would read back as something else (or as a merge key) is quoted.
  if ((key && text == "<<") || !models::readPlainScalar(text).is_string()) out << YAML::DoubleQuoted;
  out << text;
}

std::string floatText(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";  // else it reads back as an integer
  return text;
}

// Recursion is bounded as in toQt.
void emitValue(YAML::Emitter& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [key, entry] : value.items()) {
        out << YAML::Key;
        emitText(out, key, true);
        out << YAML::Value;
        emitValue(out, entry);
      }
      out << YAML::EndMap;
      break;
    case Json::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& entry : value) emitValue(out, entry);
      out << YAML::EndSeq;
      break;
    case Json::value_t::string:
      emitText(out, value.get_ref<const std::string&>(), false);
      break;
    case Json::value_t::boolean:
      out << value.get<bool>();
      break;
    case Json::value_t::number_integer:
      out << value.get<std::int64_t>();
      break;
    case Json::value_t::number_unsigned:
      out << value.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      out << floatText(value.get<double>());
      break;
    default:
      out << YAML::Null;
  }
}

// Written whole or not at all, readable by the owner only: it may hold credentials.
QString writeSpill(const QString& home, const std::string& text) {
  static quint64 written = 0;
  const QString directory = QDir(home).filePath(QStringLiteral("responses"));
  if (!QDir().mkpath(directory)) refuse("spill_error", "cannot create " + directory);
  QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = QDir(directory).filePath(
      QStringLiteral("build-%1-%2.yaml").arg(QCoreApplication::applicationPid()).arg(++written));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit()) {
    refuse("spill_error", "cannot write " + path + ": " + file.errorString());
  }
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);  // the directory is the owner's alone already
  return path;
}

// The file with the overlay's top-level keys laid over it, as "config.setup" applies them:
// the overlay's rules go before the file's, which the application leaves with the core.
MethodAnswer profileBuild(const QJsonObject& args, const QString& home) {
  if (home.isEmpty()) refuse("not_initialized", "core.init has not been called");
  const QString path = pathArgument(args);
  const QJsonValue overlayText = args.value(QLatin1String("overlay"));
  if (!overlayText.isString()) refuse("invalid_arguments", "overlay must be a YAML text");
  Json document = readConfiguration(path, false).document;
  Json overlay;
  try {
    overlay = documentOf(overlayText.toString().toUtf8());
  } catch (const std::exception& e) {
    refuse("config_rejected", "the overlay: " + QString::fromUtf8(e.what()));
  }
  for (auto& [key, value] : overlay.items()) {
    if (key == "rules" && value.is_array() && document.contains(key) && document[key].is_array()) {
      value.insert(value.end(), document[key].begin(), document[key].end());
    }
    document[key] = std::move(value);
  }
  YAML::Emitter out;
  out.SetIndent(2);
  emitValue(out, document);
  if (!out.good()) {
    refuse("config_rejected", "cannot write the configuration as YAML: " + QString::fromStdString(out.GetLastError()));
  }
  std::string text = out.c_str();
  text += '\n';
  return {writeSpill(home, text), {}, {}};
}

// This core keeps nothing for a profile (no downloaded providers, no caches), so there is
// nothing to forget; the argument is still checked.
MethodAnswer profileClearEffect(const QJsonObject& args) {
  const QJsonValue id = args.value(QLatin1String("profile-id"));
  if (!id.isDouble() || id.toDouble() != std::trunc(id.toDouble())) {
    refuse("invalid_arguments", "profile-id must be an integer: " + id.toVariant().toString());
  }
  return {};
}

}  // namespace

QJsonObject configurationDocument(const QByteArray& text, const QString& what) {
  try {
    return toQt(documentOf(text)).toObject();
  } catch (const std::exception& e) {
    throw ProfileError((what + ": " + QString::fromUtf8(e.what())).toStdString());
  }
}

std::optional<MethodAnswer> answerConfigMethod(const QString& method, const QJsonObject& args, const QString& home) {
  try {
    if (method == QLatin1String("config.read")) {
      return MethodAnswer{toQt(reported(readConfiguration(pathArgument(args), false).document)), {}, {}};
    }
    if (method == QLatin1String("config.validate")) return configValidate(args);
    if (method == QLatin1String("profile.base")) return profileBase(args);
    if (method == QLatin1String("profile.outbounds")) return profileOutbounds(args);
    if (method == QLatin1String("profile.build")) return profileBuild(args, home);
    if (method == QLatin1String("profile.clearEffect")) return profileClearEffect(args);
  } catch (const Refusal& refusal) {
    return MethodAnswer{QJsonValue::Null, refusal.code, refusal.message};
  }
  return std::nullopt;
}

}  // namespace korvel::outside
