#pragma once
// The code view window "Просмотр тн вэд кода" (never shown).
#include <QDialog>
#include <QString>

class TFormViewTnved : public QDialog {
  Q_OBJECT
 public:
  explicit TFormViewTnved(QWidget* parent = nullptr);
  // Risk profiles of a code for this window; the service request comes with the
  // window's own code.
  void ReadTnvedRsk(const QString& code, const QString& country);
};
