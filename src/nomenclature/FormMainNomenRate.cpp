// Main window members of the rate table: loading it at start-up and looking up a code.
#include <QMutexLocker>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "common/Seams.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/RateTable.h"

// Runs on the start-up synchronisation's worker: it reads through the thread's own
// connection, builds the table aside and swaps it in under the lock. A database that
// cannot be read leaves the table as it was and says so in the start-up log.
bool TFormMain::LoadStavka() {
  tv::RateTable fresh;
  QString dateup = tv::nomen().dateup_tnved;
  QString info = tv::nomen().dateup_info_tnved;
  QString error;
  QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
  if (!db.isOpen()) {
    error = tv::Db::lastError(tv::DbFile::Base);
    if (error.isEmpty()) error = QStringLiteral("база local_base не открыта");
  } else if (tv::loadRateTable(db, tv::Clock::today(), fresh, &dateup, &info, &error)) {
    {
      QMutexLocker lock(&tv::rateTableMutex());
      tv::rateTable() = std::move(fresh);
    }
    tv::nomen().dateup_tnved = dateup;
    tv::nomen().dateup_info_tnved = info;
    tv::shell().start.LogSync.append(QStringLiteral("Загрузка пошлин и кодов:Ok"));
    return true;
  }
  tv::shell().start.LogSync.append(QStringLiteral("Загрузка пошлин и кодов:Ошибка:[") + error + u']');
  return false;
}

QString TFormMain::FindReadKod(const QString& code) {
  QMutexLocker lock(&tv::rateTableMutex());
  return tv::FindReadKod(tv::rateTable(), code);
}
