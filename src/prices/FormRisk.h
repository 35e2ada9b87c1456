#pragma once
// The risk loading window "Загрузка рисков": a risk list workbook into the grid, then one
// insert statement per risk level into dump_rsk.sql. Nothing in the program opens it.
#include <QDialog>
#include <QString>
#include <QVector>

#include "prices/RiskList.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;
class QToolButton;

class TFormRisk : public QDialog {
  Q_OBJECT
 public:
  explicit TFormRisk(QWidget* parent = nullptr);

  void SpeedButton1Click();  // "Открыть"
  void SpeedButton2Click();  // "Обработать"
  void SpeedButton5Click();  // "Закрыть"
  void ButtCloseClick();
  // Sends one risk value to the service; PanInfo shows "Ok" or "Ошибка:" + the reply.
  void InsertRsk(const QString& rsk, const QString& pref, const QString& dataRsk, const QString& tnvd,
                 const QString& idCountry, const QString& znach, const QString& brand, const QString& alpha2);
  // The statement file in the data folder.
  static QString dumpPath();

  QTableWidget* SG1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* PanInfo = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton5 = nullptr;

  int rowx = 0, colx = 0;      // last used row and column, each plus one
  tv::risklist::Sheet FData2;  // the sheet's values
  QVector<QString> strana_id;  // country id per country column
};
