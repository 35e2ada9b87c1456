#pragma once
// The application object. An error thrown by an event handler is caught here, shown in
// the standard error box and the program carries on: nothing escapes into the event
// loop.
#include <QApplication>

namespace tv {

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tv
