// The kit's gallery.
//   brisel_gallery [--page <id>] [--dark]                      ids: brisel_gallery --help
//   brisel_gallery --render <output.png> [--page …] [--dark]   draws the page at rest to a PNG
//                                                              with the screenshot font
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/app/app.h"

int main(int argc, char** argv) {
  brisel::screenshot::useOffscreenWithoutDisplay(argc, argv);
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Every kit component, one page per family."));
  parser.addHelpOption();
  // The ids family by family, as the bar orders them: "core: focus; colour: colors; …".
  QStringList families;
  for (const QString& id : brisel::gallery::pageIds()) {
    const QString family = brisel::gallery::pageFamily(*brisel::gallery::pageNamed(id));
    if (families.isEmpty() || !families.back().startsWith(family + QLatin1Char(':')))
      families.push_back(family + QStringLiteral(": ") + id);
    else
      families.back() += QStringLiteral(", ") + id;
  }
  const QCommandLineOption pageOption(QStringLiteral("page"), families.join(QStringLiteral("; ")),
                                      QStringLiteral("page"), QStringLiteral("springs"));
  const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Start in the dark theme."));
  const QCommandLineOption renderOption(QStringLiteral("render"),
                                        QStringLiteral("Draw the page at rest to a PNG file and exit."),
                                        QStringLiteral("output.png"));
  const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Window width of the picture."),
                                       QStringLiteral("pixels"));
  parser.addOptions({pageOption, darkOption, renderOption, widthOption});
  parser.process(application);

  const QString pageName = parser.value(pageOption);
  const std::optional<brisel::gallery::Page> page = brisel::gallery::pageNamed(pageName);
  if (!page) {
    std::fprintf(stderr, "unknown page: %s\n", qPrintable(pageName));
    return 2;
  }
  const bool dark = parser.isSet(darkOption);

  if (parser.isSet(renderOption)) {
    QString error;
    const QString output = parser.value(renderOption);
    QSize size = brisel::gallery::kGallerySize;
    if (parser.isSet(widthOption)) size.setWidth(parser.value(widthOption).toInt());
    if (!brisel::screenshot::writePng(brisel::gallery::renderGalleryPage(*page, dark, size), output, &error)) {
      std::fprintf(stderr, "could not write %s: %s\n", qPrintable(output), qPrintable(error));
      return 1;
    }
    return 0;
  }

  auto gallery = brisel::gallery::makeGallery({.page = *page, .dark = dark});
  gallery->resize(brisel::gallery::kGallerySize);
  gallery->show();
  return application.exec();
}
