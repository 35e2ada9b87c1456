#include "analysis/FormAnalizIts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "service/Tags.h"

TFormAnalizIts::TFormAnalizIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAnalizIts"));
  setWindowTitle(QStringLiteral("Настройка расчета анализа по статистике"));
  auto* layout = new QVBoxLayout(this);
  ComboBase = new QComboBox(this);
  ComboBase->setObjectName(QStringLiteral("ComboBase"));
  ComboBase->addItems({QStringLiteral("RUS"), QStringLiteral("BY")});
  layout->addWidget(ComboBase);
  for (auto [list, name] : {std::pair{&ListUpr, "ListUpr"}, {&ListObl, "ListObl"}, {&ListPost, "ListPost"}}) {
    *list = new QListWidget(this);
    (*list)->setObjectName(QString::fromLatin1(name));
    layout->addWidget(*list);
  }
  CBDiffBrend2 = new QCheckBox(QStringLiteral("Различать BREND при анализе"), this);
  CBDiffBrend2->setObjectName(QStringLiteral("CBDiffBrend2"));
  CBDiffBrend2->setVisible(false);
  layout->addWidget(CBDiffBrend2);
  connect(CBDiffBrend2, &QCheckBox::toggled, this, [](bool on) { tv::analysis().analiz_brend_true2 = on; });
}

QString TFormAnalizIts::settingsFilePath() {
  return tv::DataRoot::documentsFolder() + tv::shell().start.pathuser +
         QStringLiteral("/LocalSett/settanaliz2.dat");
}

void TFormAnalizIts::ReadSettAnaliz2() {
  ComboBase->setCurrentIndex(0);
  QStringList lines;
  if (!tv::tagged::readLines(settingsFilePath(), &lines)) return;
  auto& a = tv::analysis();
  auto tag = [](const QString& name, const QString& text) {
    return myfunc::FindTag2(QLatin1Char('<') + name + QLatin1Char('>'),
                            QStringLiteral("</") + name + QLatin1Char('>'), text);
  };
  for (const QString& line : lines) {
    const QString chk = tag(QStringLiteral("CHK"), line);
    if (!chk.isEmpty()) {
      // a level whose id text is empty keeps the ids it had
      auto ids = [&](const QString& level, QStringList* into) {
        const QString t = tag(QStringLiteral("ID"), tag(level, chk));
        if (!t.isEmpty()) *into = t.split(u'#');
      };
      ids(QStringLiteral("UPR"), &id_upr_lst2);
      ids(QStringLiteral("OBL"), &id_obl_lst2);
      ids(QStringLiteral("PST"), &id_pst_lst2);
    }
    const QString base = tag(QStringLiteral("BASE"), line);
    if (base == QLatin1String("RUS")) {
      a.analiz_rf_comp2 = true;
      ComboBase->setCurrentIndex(0);
    } else if (base == QLatin1String("BY")) {
      a.analiz_rb_comp2 = true;
      ComboBase->setCurrentIndex(1);
    }
    const QString brn = tag(QStringLiteral("BRN"), line);
    if (brn == QLatin1String("1") || brn == QLatin1String("0")) {
      CBDiffBrend2->setChecked(brn == QLatin1String("1"));
      a.analiz_brend_true2 = CBDiffBrend2->isChecked();
    }
    const QString codes = tag(QStringLiteral("ANALIZ"), line);
    if (!codes.isEmpty()) a.cus_calc_its = codes;
    const QString names = tag(QStringLiteral("NAMEANL"), line);
    if (!names.isEmpty()) a.cus_name_its = names;
  }
}

void TFormAnalizIts::WriteChekCustoms(const QStringList&, const QStringList&, const QStringList&,
                                      const QString& base, QWidget*, QWidget*, QWidget*) {
  if (base.isEmpty()) return;
}

QString TFormAnalizIts::ReadCodCustomsAnalizSave() { return tv::analysis().savechek; }

QString TFormAnalizIts::ReadCodCustomsAnaliz() {
  // Each list holds "Все" first; an item's code is kept in its UserRole data.
  auto chosen = [](QListWidget* list, QString& names, QString& codes) {
    if (list->count() == 0 || list->item(0)->checkState() == Qt::Checked) return false;
    for (int i = 1; i < list->count(); ++i) {
      QListWidgetItem* it = list->item(i);
      if (it->checkState() != Qt::Checked) continue;
      names += it->text() + QLatin1Char('#');
      codes += it->data(Qt::UserRole).toString() + QLatin1Char('#');
    }
    return true;
  };
  QString names, codes;
  if (!chosen(ListPost, names, codes) && !chosen(ListObl, names, codes)) chosen(ListUpr, names, codes);
  return QStringLiteral("<NAMEANL>") + names + QStringLiteral("</NAMEANL><ANALIZ>") + codes +
         QStringLiteral("</ANALIZ>");
}

QString TFormAnalizIts::statFilePath() {
  return tv::DataRoot::documentsFolder() + tv::shell().start.pathuser +
         QStringLiteral("/LocalSett/settstat2.dat");
}

void TFormAnalizIts::ReadSettStat2() {
  QStringList lines;
  QString error;
  if (!tv::tagged::readLines(statFilePath(), &lines, &error)) {
    if (error.isEmpty()) return;  // no file yet
    throw std::runtime_error(error.toStdString());
  }
  auto& a = tv::analysis();
  TFormMain* main = tv::windows().FormMain;
  for (const QString& line : lines) {
    tv::customs::savedIds(line, QStringLiteral("UPR"), &a.id_upr_lst);
    tv::customs::savedIds(line, QStringLiteral("OBL"), &a.id_obl_lst);
    tv::customs::savedIds(line, QStringLiteral("PST"), &a.id_pst_lst);
    const QString base = tv::tagged::value(line, QStringLiteral("BASE"));
    if (!main || !main->ComboBase) continue;
    if (base == QLatin1String("RUS") && main->ComboBase->count() > 0) main->ComboBase->setCurrentIndex(0);
    if (base == QLatin1String("BY") && main->ComboBase->count() > 1) main->ComboBase->setCurrentIndex(1);
  }
}

void TFormAnalizIts::SaveSettStat2() {
  TFormMain* main = tv::windows().FormMain;
  QStringList lines{tv::analysis().savechek2_stat};
  if (main && main->ComboBase) {
    if (main->ComboBase->currentIndex() == 0) lines << QStringLiteral("<BASE>RUS</BASE>");
    if (main->ComboBase->currentIndex() == 1) lines << QStringLiteral("<BASE>BY</BASE>");
  }
  QString error;
  if (tv::tagged::writeLines(statFilePath(), lines, &error)) {
    setWindowTitle(QStringLiteral("Надстройки анализа базы - Сохранены!"));
  } else if (main && main->PanelInfo) {
    main->PanelInfo->setText(QStringLiteral("Настройки для анализа базы - Ошибка сохранения:") + error);
  }
}

void TFormAnalizIts::WriteChekCustomsStat(QListWidget* upr, QListWidget* obl, QListWidget* post,
                                          const QString& country, QLabel* panel1, QLabel* panel2,
                                          QLabel* panel3) {
  auto& a = tv::analysis();
  QListWidget* const lists[3] = {upr, obl, post};
  QLabel* const panels[3] = {panel1, panel2, panel3};
  QStringList* const ids[3] = {&a.cus_id_upr, &a.cus_id_obl, &a.cus_id_post};
  const QStringList* const saved[3] = {&a.id_upr_lst, &a.id_obl_lst, &a.id_pst_lst};
  tv::customs::fillLists(a, country, lists, panels, ids, saved);
}

QString TFormAnalizIts::ReadCodCustomsStatSave() {
  TFormMain* main = tv::windows().FormMain;
  if (!main || !main->CLBUpr) return QString();
  const auto& a = tv::analysis();
  return tv::customs::stateText(a, tv::customs::levelState(main->CLBUpr, a.cus_id_upr),
                                tv::customs::levelState(main->CheckListBox1, a.cus_id_obl),
                                tv::customs::levelState(main->CheckListBox2, a.cus_id_post));
}
