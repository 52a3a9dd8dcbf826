#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornix"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vornix"));
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}
