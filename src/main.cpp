#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("Tarvelin");
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Tarvelin Онлайн"));
  w.show();
  return app.exec();
}
