// Currencies and countries into the shared combos of the main window.
#include <QComboBox>
#include <QLayout>

#include "app/CountryLists.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"

namespace {

// The combo of that name on the page, made there when the page has none yet.
QComboBox* comboOn(QWidget* page, QComboBox* known, const char* name) {
  if (known) return known;
  const QString objectName = QString::fromLatin1(name);
  if (QComboBox* c = page->findChild<QComboBox*>(objectName)) return c;
  auto* c = new QComboBox(page);
  c->setObjectName(objectName);
  if (page->layout()) page->layout()->addWidget(c);
  return c;
}

void fill(QComboBox* combo, const QString& first, const QStringList& items) {
  combo->clear();
  if (items.isEmpty()) return;  // an empty table: not even the first item
  if (!first.isEmpty()) combo->addItem(first);
  combo->addItems(items);
  combo->setCurrentIndex(0);
}

}  // namespace

void TFormMain::ComboRead() {
  TV_WINDOW_THREAD();
  QComboBox* box1 = comboOn(TabSheet4, nullptr, "ComboBox1");
  QComboBox* box2 = comboOn(TabSheet4, nullptr, "ComboBox2");
  QComboBox* box6 = comboOn(TabSheet1, ComboBox6, "ComboBox6");
  QComboBox* box7 = comboOn(TabSheet7, nullptr, "ComboBox7");
  for (QComboBox* c : {box1, box2, box6, box7}) c->clear();

  // Every database is made ready here, so that a file that cannot be used is told once.
  const QStringList errors = tv::Db::prepareAll();
  if (!errors.isEmpty()) tv::Ui::error(errors.join(u'\n'), this);
  const QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  if (!db.isOpen()) return;

  tv::CountryComboItems items;
  QString error;
  const bool ok = tv::loadCountryLists(db, tv::shell().identity, &items, &error);
  fill(box1, QString(), items.currencies);
  fill(box2, tv::kCountryFromTable, items.countries);
  fill(box6, tv::kOtherCountries, items.countries);
  fill(box7, tv::kAllCountries, items.countries);
  if (!ok) tv::Ui::error(QStringLiteral("Ошибка чтения справочников стран и валют: ") + error, this);
}
