#pragma once
// The code view window "Просмотр тн вэд кода": the agreed prices of a code with a filter
// group, its risk profiles and its texts. It is made at start and kept; no control of
// the program opens it, and only its two filter lists are kept current (LoadPreCombo).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// One agreed-price record of the code view's reply.
struct TViewTnvedIts {
  QString tn, nt, its, dbg, id, dbe, izm, ips, cnr, val;
};

class TFormViewTnved : public QDialog {
  Q_OBJECT
 public:
  explicit TFormViewTnved(QWidget* parent = nullptr);

  // The two filter lists: "Все страны" and every country from index 1 on as
  // name + "(" + two-letter code + ")"; "Все" and every active post. Both at item 0.
  void LoadPreCombo(const QStringList& countryNames, const QStringList& countryCodes,
                    const QStringList& posts);
  // The agreed prices of a code from the service into StringGrid1 and its texts from
  // the local nomenclature into Memo1. False (the grid left as it was) when the request fails.
  bool ReadTnved(const QString& code);
  // Risk profiles of a code for this window; the service request comes with the
  // window's own code.
  void ReadTnvedRsk(const QString& code, const QString& country);

  // The records of a reply: <TN>, <NT>, <ITS>, <DBG>, <ID>, <DBE>, <IZM>, <IPS>, <CNR>,
  // and the currency between "<VAL>" and "</AC>".
  static QVector<TViewTnvedIts> parseIts(const QString& reply);

  QTableWidget* StringGrid1 = nullptr;  // agreed prices
  QGroupBox* GroupBox1 = nullptr;       // "Фильтра" (hidden)
  QComboBox* ComboBox1 = nullptr;       // countries
  QComboBox* ComboBox2 = nullptr;       // posts
  QDateEdit* DateTimePicker1 = nullptr;
  QDateEdit* DateTimePicker2 = nullptr;
  QTableWidget* StringGrid2 = nullptr;  // risk profiles
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Закрыть"
};
