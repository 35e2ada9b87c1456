#pragma once
// The statistics settings window "Настройка расчета анализа по статистике": the base
// and the customs directorates, areas and posts chosen for the client-book analysis.
// The same unit keeps the customs filter state of the tab "Анализ данных ВЭД".
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class QWidget;

namespace tv {
class ClickPanel;
class CustomsCheckLists;
}  // namespace tv

class TFormAnalizIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAnalizIts(QWidget* parent = nullptr);

  // Selects "RUS" and, when the data folder's LocalSett/settanaliz2.dat exists, reads
  // it: the saved directorate, area and post ids ("<CHK>"), the base ("<BASE>" RUS or
  // BY sets analiz_rf_comp2 or analiz_rb_comp2 and selects it; the other flag stays),
  // the brand option ("<BRN>") and the last chosen offices ("<ANALIZ>", "<NAMEANL>" into
  // cus_calc_its, cus_name_its when not empty).
  void ReadSettAnaliz2();
  static QString settingsFilePath();
  // Fills three customs check lists for a base from the directory with the identifiers
  // read from settanaliz2.dat (nothing when the base is blank or the lists are filled).
  void WriteChekCustoms(QListWidget* Sen1, QListWidget* Sen2, QListWidget* Sen3, const QString& country,
                        QLabel* SenPan1, QLabel* SenPan2, QLabel* SenPan3);
  // The customs check-list state of this window's lists.
  QString ReadCodCustomsAnalizSave();
  // "<NAMEANL>" names "#" ... "</NAMEANL><ANALIZ>" prefixes "#" ... "</ANALIZ>" of the
  // chosen offices: posts, else areas, else directorates, by which list's "Все" is unchecked.
  QString ReadCodCustomsAnaliz();
  // Writes settanaliz2.dat; the caption tells whether it worked.
  void SaveSettAnaliz2();
  // The base box changed: the base flags, the lists refilled, the choice taken over, saved.
  void ComboBaseChange();
  // savechek, cus_save_calc, cus_calc_its and cus_name_its from the lists.
  void TakeOverChoice();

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

  QLabel* PanelBase = nullptr;
  QComboBox* ComboBase = nullptr;
  QLabel *Panel38 = nullptr, *Panel1 = nullptr, *Panel39 = nullptr;  // "Управления:", "Области:", "Посты:"
  tv::ClickPanel *Panel42 = nullptr, *Panel2 = nullptr, *Panel43 = nullptr;
  QToolButton *SpeedButton13 = nullptr, *SpeedButton1 = nullptr, *SpeedButton14 = nullptr;
  QListWidget* CLUpr = nullptr;         // directorates
  QListWidget* CLObl = nullptr;         // areas
  QListWidget* CLPost = nullptr;        // posts
  QCheckBox* CBDiffBrend2 = nullptr;    // "Различать BREND при анализе" (hidden)
  QToolButton* SpeedButton3 = nullptr;  // "Закрыть"
  tv::CustomsCheckLists* checks = nullptr;
  // the ids read from the settings file, checked when the lists are next filled
  QStringList id_upr_lst2, id_obl_lst2, id_pst_lst2;
};
