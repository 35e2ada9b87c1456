#pragma once
// The statistics settings window "Настройка расчета анализа по статистике": the base
// and the customs directorates, areas and posts chosen for an analysis.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QComboBox;
class QListWidget;
class QWidget;

class TFormAnalizIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAnalizIts(QWidget* parent = nullptr);

  // Selects "RUS" and, when the data folder's LocalSett/settanaliz2.dat exists, reads
  // it: the saved directorate, area and post ids ("<CHK>"), the base ("<BASE>" RUS or
  // BY sets analiz_rf_comp2 or analiz_rb_comp2 and selects it; the other flag stays),
  // the brand option ("<BRN>") and the last chosen areas ("<ANALIZ>", "<NAMEANL>" into
  // cus_calc_its, cus_name_its when not empty).
  void ReadSettAnaliz2();
  static QString settingsFilePath();
  // Fills the three customs check lists for a base (not when the base is empty).
  void WriteChekCustoms(const QStringList& directorates, const QStringList& areas, const QStringList& posts,
                        const QString& base, QWidget* panel1, QWidget* panel2, QWidget* panel3);
  // The saved customs selection as text.
  QString ReadCodCustomsAnalizSave();
  // "<NAMEANL>" names "#" ... "</NAMEANL>" "<ANALIZ>" codes "#" ... "</ANALIZ>" of the
  // chosen units: posts, else areas, else directorates, by which list's "Все" is unchecked.
  QString ReadCodCustomsAnaliz();

  // The statistics tab's half: its lists are the main window's CLBUpr, CheckListBox1,
  // CheckListBox2 with the identifiers cus_id_upr, cus_id_obl, cus_id_post.
  // Reads LocalSett/settstat2.dat: the saved identifiers into id_upr_lst, id_obl_lst,
  // id_pst_lst and the tab's base. Nothing when the file is missing; an unreadable file
  // throws, and nothing changes.
  void ReadSettStat2();
  // Writes settstat2.dat (the state text and the base line); a failure is told in the
  // main window's status line and the old file stays.
  void SaveSettStat2();
  static QString statFilePath();
  // Fills the tab's lists for the base from the directory with the saved identifiers.
  void WriteChekCustomsStat(QListWidget* upr, QListWidget* obl, QListWidget* post, const QString& country,
                            QLabel* panel1, QLabel* panel2, QLabel* panel3);
  // The customs check-list state of the tab's lists.
  QString ReadCodCustomsStatSave();

  QComboBox* ComboBase = nullptr;
  QListWidget* ListUpr = nullptr;     // directorates
  QListWidget* ListObl = nullptr;     // areas
  QListWidget* ListPost = nullptr;    // posts
  QCheckBox* CBDiffBrend2 = nullptr;  // "Различать BREND при анализе" (hidden)
  // the ids read from the settings file, checked when the lists are next filled
  QStringList id_upr_lst2, id_obl_lst2, id_pst_lst2;
};
