#include "analysis/FormAnalizIts.h"

#include <QComboBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "analysis/AnalysisGlobals.h"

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
}

// The settings file is read once the statistics settings have their own code; until
// then the base is "RUS".
void TFormAnalizIts::ReadSettAnaliz2() {
  ComboBase->setCurrentIndex(0);
  tv::analysis().analiz_rf_comp2 = true;
  tv::analysis().analiz_rb_comp2 = false;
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
