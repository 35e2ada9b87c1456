#pragma once
// The statistics settings window "Настройка расчета анализа по статистике": the base
// and the customs directorates, areas and posts chosen for an analysis.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QWidget;

class TFormAnalizIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAnalizIts(QWidget* parent = nullptr);

  // Selects "RUS" and reads the saved settings when their file exists.
  void ReadSettAnaliz2();
  // Fills the three customs check lists for a base (not when the base is empty).
  void WriteChekCustoms(const QStringList& directorates, const QStringList& areas, const QStringList& posts,
                        const QString& base, QWidget* panel1, QWidget* panel2, QWidget* panel3);
  // The saved customs selection as text.
  QString ReadCodCustomsAnalizSave();
  // "<NAMEANL>" names "#" ... "</NAMEANL>" "<ANALIZ>" codes "#" ... "</ANALIZ>" of the
  // chosen units: posts, else areas, else directorates, by which list's "Все" is unchecked.
  QString ReadCodCustomsAnaliz();

  QComboBox* ComboBase = nullptr;
  QListWidget* ListUpr = nullptr;   // directorates
  QListWidget* ListObl = nullptr;   // areas
  QListWidget* ListPost = nullptr;  // posts
};
