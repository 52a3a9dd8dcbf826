// The kit's gallery.
//   brisel_gallery [--page springs|focus|colors|dashboard|banners|goo|glyphs|chart|fade|glass|loading|empty|
//                  entries|buttons|surfaces|lists|navigator|toggles|cards|alerts|fields|navigation|dock|rows|overlays|sheets] [--dark]
//   brisel_gallery --render <output.png> [--page …] [--dark]   draws the page at rest to a PNG
//                                                              with the screenshot font
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/widgets/app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Every kit component, one page per family."));
  parser.addHelpOption();
  const QCommandLineOption pageOption(QStringLiteral("page"),
                                      QStringLiteral("springs, focus, colors, dashboard, banners, goo, glyphs, chart, fade, "
                                                     "glass, loading, empty, entries, buttons, surfaces, lists, navigator, toggles, cards, alerts, fields, navigation, dock, rows, overlays or sheets"),
                                      QStringLiteral("page"), QStringLiteral("springs"));
  const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Start in the dark theme."));
  const QCommandLineOption renderOption(QStringLiteral("render"),
                                        QStringLiteral("Draw the page at rest to a PNG file and exit."),
                                        QStringLiteral("output.png"));
  const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Window width of the picture."),
                                       QStringLiteral("pixels"));
  parser.addOptions({pageOption, darkOption, renderOption, widthOption});
  parser.process(application);

  using brisel::gallery::Page;
  const QString pageName = parser.value(pageOption);
  Page page = Page::springs;
  if (pageName == QStringLiteral("focus")) page = Page::focus;
  else if (pageName == QStringLiteral("colors")) page = Page::colors;
  else if (pageName == QStringLiteral("dashboard")) page = Page::dashboard;
  else if (pageName == QStringLiteral("banners")) page = Page::banners;
  else if (pageName == QStringLiteral("goo")) page = Page::goo;
  else if (pageName == QStringLiteral("glyphs")) page = Page::glyphs;
  else if (pageName == QStringLiteral("chart")) page = Page::chart;
  else if (pageName == QStringLiteral("fade")) page = Page::crossFade;
  else if (pageName == QStringLiteral("glass")) page = Page::glass;
  else if (pageName == QStringLiteral("overlays")) page = Page::overlays;
  else if (pageName == QStringLiteral("loading")) page = Page::loading;
  else if (pageName == QStringLiteral("empty")) page = Page::empty;
  else if (pageName == QStringLiteral("entries")) page = Page::entries;
  else if (pageName == QStringLiteral("buttons")) page = Page::buttons;
  else if (pageName == QStringLiteral("surfaces")) page = Page::surfaces;
  else if (pageName == QStringLiteral("lists")) page = Page::lists;
  else if (pageName == QStringLiteral("navigator")) page = Page::navigator;
  else if (pageName == QStringLiteral("toggles")) page = Page::toggles;
  else if (pageName == QStringLiteral("cards")) page = Page::cards;
  else if (pageName == QStringLiteral("alerts")) page = Page::alerts;
  else if (pageName == QStringLiteral("fields")) page = Page::fields;
  else if (pageName == QStringLiteral("navigation")) page = Page::navigation;
  else if (pageName == QStringLiteral("dock")) page = Page::dock;
  else if (pageName == QStringLiteral("rows")) page = Page::rows;
  else if (pageName == QStringLiteral("sheets")) page = Page::sheets;
  else if (pageName != QStringLiteral("springs")) {
    std::fprintf(stderr, "unknown page: %s\n", qPrintable(pageName));
    return 2;
  }
  const bool dark = parser.isSet(darkOption);

  if (parser.isSet(renderOption)) {
    QString error;
    const QString output = parser.value(renderOption);
    QSize size = brisel::gallery::kGallerySize;
    if (parser.isSet(widthOption)) size.setWidth(parser.value(widthOption).toInt());
    if (!brisel::screenshot::writePng(brisel::gallery::renderGalleryPage(page, dark, size), output, &error)) {
      std::fprintf(stderr, "could not write %s: %s\n", qPrintable(output), qPrintable(error));
      return 1;
    }
    return 0;
  }

  auto gallery = brisel::gallery::makeGallery({.page = page, .dark = dark});
  gallery->resize(brisel::gallery::kGallerySize);
  gallery->show();
  return application.exec();
}
