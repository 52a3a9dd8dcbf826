// KorvelPanel, the stand-in panel server on 127.0.0.1: see README.md. It leaves on SIGTERM.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <exception>

#include "outside/panel/panel_server.h"
#include "platform/process/termination.h"

namespace {

int usage(const QString& problem) {
  std::fprintf(stderr, "KorvelPanel: %s\n", qPrintable(problem));
  return 64;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace korvel::outside::panel;
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The stand-in panel server, on 127.0.0.1 only."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 takes a free one."),
                                      QStringLiteral("port"), QStringLiteral("8787"));
  const QCommandLineOption faultsOption(QStringLiteral("faults"), QStringLiteral("Fault script (JSON) to answer with."),
                                        QStringLiteral("file"));
  const QCommandLineOption shapeOption(QStringLiteral("shape"),
                                       QStringLiteral("Envelope of the answers: status, success or page."),
                                       QStringLiteral("shape"), QStringLiteral("status"));
  const QCommandLineOption verifyOption(QStringLiteral("email-verify"),
                                        QStringLiteral("Registration needs the e-mail code (written to the log)."));
  const QCommandLineOption endpointOption(
      QStringLiteral("endpoint"),
      QStringLiteral("An endpoint the bootstrap document names, [cn=|overseas=]URL; repeated for several (default: "
                     "this instance)."),
      QStringLiteral("endpoint"));
  const QCommandLineOption bootstrapOption(
      QStringLiteral("write-bootstrap"),
      QStringLiteral("Writes a fallback asset and the mirror list for a development build into the folder."),
      QStringLiteral("folder"));
  const QCommandLineOption flavorOption(QStringLiteral("flavor"), QStringLiteral("Flavour of the fallback asset."),
                                        QStringLiteral("id"), QStringLiteral("brand_a"));
  const QCommandLineOption subscriptionKeyOption(
      QStringLiteral("subscription-key"), QStringLiteral("Base64 of the 32-byte key of the encrypted subscriptions."),
      QStringLiteral("base64"));
  const QCommandLineOption rulesOption(
      QStringLiteral("subscription-rules"),
      QStringLiteral("Serves accounts a subscription of the two stand-in proxies with that many generated rules."),
      QStringLiteral("count"));
  const QCommandLineOption suffixOption(
      QStringLiteral("email-suffix"), QStringLiteral("A mail domain registration takes; repeated for several (default: any)."),
      QStringLiteral("domain"));
  parser.addOptions({portOption, faultsOption, shapeOption, verifyOption, endpointOption, bootstrapOption,
                     flavorOption, subscriptionKeyOption});
  parser.addOption(suffixOption);
  parser.addOption(rulesOption);
  parser.process(app);
  if (!parser.positionalArguments().isEmpty()) return usage(QStringLiteral("takes no arguments; see --help"));

  bool portRead = false;
  const uint port = parser.value(portOption).toUInt(&portRead);
  if (!portRead || port > 65535) return usage(QStringLiteral("--port takes a number from 0 to 65535"));
  PanelOptions options;
  const QString shape = parser.value(shapeOption);
  if (shape == QLatin1String("status")) {
    options.shape = EnvelopeShape::status;
  } else if (shape == QLatin1String("success")) {
    options.shape = EnvelopeShape::success;
  } else if (shape == QLatin1String("page")) {
    options.shape = EnvelopeShape::page;
  } else {
    return usage(QStringLiteral("--shape is status, success or page"));
  }
  options.guest.emailVerify = parser.isSet(verifyOption);
  options.guest.emailSuffixes = parser.values(suffixOption);
  options.recordRequests = false;
  for (const QString& value : parser.values(endpointOption)) {
    MirrorEndpoint endpoint;
    QString url = value;
    for (const char* region : {"cn", "overseas"}) {
      if (value.startsWith(QLatin1String(region) + QLatin1Char('='))) {
        endpoint.region = QLatin1String(region);
        url = value.mid(endpoint.region.size() + 1);
      }
    }
    endpoint.url = QUrl(url, QUrl::StrictMode);
    if (!endpoint.url.isValid() || endpoint.url.host().isEmpty()) {
      return usage(QStringLiteral("--endpoint takes [cn=|overseas=]URL, not %1").arg(value));
    }
    options.mirrors.endpoints.push_back(endpoint);
  }
  const QString flavor = parser.value(flavorOption);
  static const QRegularExpression flavorShape(QStringLiteral("^[A-Za-z0-9_-]+$"));
  // The flavour becomes a folder name: nothing that leaves the folder given.
  if (!flavorShape.match(flavor).hasMatch()) return usage(QStringLiteral("--flavor takes letters, digits, - and _"));

  PanelServer server(options);
  // The application opens the subscriptions with its bootstrap key when the build has no other.
  QByteArray subscriptionKey = buildBootstrapKey();
  if (parser.isSet(subscriptionKeyOption)) {
    subscriptionKey = QByteArray::fromBase64(parser.value(subscriptionKeyOption).toLatin1());
    if (subscriptionKey.size() != 32) return usage(QStringLiteral("--subscription-key takes the base64 of 32 bytes"));
  }
  server.encryptedSubscriptions().setKey(subscriptionKey);
  if (parser.isSet(rulesOption)) {
    // A million rules is some 40 MB of YAML: past that a typo, not a subscription.
    bool rulesRead = false;
    const int rules = parser.value(rulesOption).toInt(&rulesRead);
    if (!rulesRead || rules < 0 || rules > 1'000'000)
      return usage(QStringLiteral("--subscription-rules takes a number from 0 to 1000000"));
    server.encryptedSubscriptions().setDefaultConfiguration(generatedSubscriptionConfiguration(rules));
  }
  if (parser.isSet(faultsOption)) {
    QFile file(parser.value(faultsOption));
    if (!file.open(QIODevice::ReadOnly)) {
      return usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    try {
      for (const auto& [route, faults] : parseFaultScript(file.readAll())) server.addFaults(route, faults);
    } catch (const std::exception& e) {
      return usage(QString::fromUtf8(e.what()));
    }
  }
  if (!korvel::process::quitOnSigterm(app)) {
    std::fprintf(stderr, "KorvelPanel: cannot watch for SIGTERM\n");
    return 1;
  }
  if (!server.start(static_cast<quint16>(port))) {
    std::fprintf(stderr, "KorvelPanel: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  if (parser.isSet(bootstrapOption)) {
    // After listening: the document names this instance's own address when no endpoint is given.
    try {
      const QString problem =
          writeDevelopmentBootstrap(parser.value(bootstrapOption), flavor, options.mirrors, server.url());
      if (!problem.isEmpty()) return usage(problem);
    } catch (const std::exception& e) {
      return usage(QString::fromUtf8(e.what()));
    }
  }
  std::printf("KorvelPanel: listening on %s\n", qPrintable(server.url().toString()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}
