// The application's pages over fixture state.
//   korvel_screens [--page <id>] [--dark]                      ids: korvel_screens --help
//   korvel_screens --render <output.png> [--page …] [--dark]   draws the page at rest to a PNG
//   korvel_screens … --locale <name>                          in a language ("ru"); English by default
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "brisel_ui/app/app.h"
#include "brisel_ui/testing/screenshot.h"
#include "korvel_app/screens/entry/screens_entry.h"

using namespace korvel::screens::entry;

int main(int argc, char** argv) {
  brisel::screenshot::useOffscreenWithoutDisplay(argc, argv);
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The application's pages over fixture state."));
  parser.addHelpOption();
  const QCommandLineOption pageOption(QStringLiteral("page"), entryPageIds().join(QStringLiteral(", ")),
                                      QStringLiteral("page"), QStringLiteral("home"));
  const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("In the dark theme."));
  const QCommandLineOption renderOption(QStringLiteral("render"),
                                        QStringLiteral("Draw the page at rest to a PNG file and exit."),
                                        QStringLiteral("output.png"));
  const QCommandLineOption localeOption(QStringLiteral("locale"),
                                        QStringLiteral("The language of the texts (fr, es, ru, zh_CN)."),
                                        QStringLiteral("name"), QStringLiteral("en"));
  parser.addOptions({pageOption, darkOption, renderOption, localeOption});
  parser.process(application);
  useEntryLocale(parser.value(localeOption).toStdString());

  const std::optional<EntryPage> page = entryPageNamed(parser.value(pageOption));
  if (!page) {
    std::fprintf(stderr, "unknown page: %s\n", qPrintable(parser.value(pageOption)));
    return 2;
  }
  const bool dark = parser.isSet(darkOption);
  if (parser.isSet(renderOption)) {
    QString error;
    if (!brisel::screenshot::writePng(renderEntryPage(*page, dark), parser.value(renderOption), &error)) {
      std::fprintf(stderr, "could not write %s: %s\n", qPrintable(parser.value(renderOption)), qPrintable(error));
      return 1;
    }
    return 0;
  }
  ScreensFixture fixture(entryOverrides(*page), entryRunsInSafeMode(*page));
  seedEntryPage(fixture, *page);
  auto root = makeEntryRoot(fixture, *page, dark, std::nullopt);
  root->resize(entrySize(*page));
  root->show();
  openEntryOverlay(*page, *root);
  return application.exec();
}
