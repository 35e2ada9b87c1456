#include "analysis/FormAnalizIts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

#include "analysis/AnalysisGlobals.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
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
  return tv::DataRoot::documentsFolder() + tv::shell().start.pathuser + QStringLiteral("/LocalSett/settanaliz2.dat");
}

void TFormAnalizIts::ReadSettAnaliz2() {
  ComboBase->setCurrentIndex(0);
  QStringList lines;
  if (!tv::tagged::readLines(settingsFilePath(), &lines)) return;
  auto& a = tv::analysis();
  auto tag = [](const QString& name, const QString& text) {
    return myfunc::FindTag2(QLatin1Char('<') + name + QLatin1Char('>'), QStringLiteral("</") + name + QLatin1Char('>'),
                            text);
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
