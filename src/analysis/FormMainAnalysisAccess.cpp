// Main window members of the trade statistics analysis: the rights to the statistics
// bases, and the two older statistics requests ("ANALIZ=", "ANALIZ2=").
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QProgressBar>
#include <QtConcurrent>

#include "analysis/AnalysisGlobals.h"
#include "analysis/FormStat.h"
#include "app/DirectoriesUi.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "common/FieldScrambler.h"
#include "common/myfunc.h"
#include "service/Gate.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace {

// Asks the service for one right: true exactly when the reply's field is "1". A failing
// request counts as an empty reply; without a connection nothing is asked (false).
bool askRight(const QString& key, const QString& field, bool* asked) {
  tv::service::Request r;
  r.fields = {key + tv::shell().identity.global_ident};
  r.readTimeoutMs = 15000;
  const tv::service::Result reply = tv::service::serviceRequest(r);
  *asked = !reply.offline;
  const QString body = reply.ok ? reply.body : QString();
  return myfunc::FindTag2(QLatin1Char('<') + field + QLatin1Char('>'),
                          QStringLiteral("</") + field + QLatin1Char('>'), body) == QLatin1String("1");
}

}  // namespace

// Both run on the calling thread (the start-up worker); the window thread takes the
// right over. Without a connection the right keeps its value.
void TFormMain::LookMinRb() {
  bool asked = false;
  const bool right = askRight(QStringLiteral("MNRB="), QStringLiteral("MN"), &asked);
  if (!asked) return;
  tv::directory::runOnThreadOf(this, [right] { tv::analysis().analiz_verify_true = right; });
}

void TFormMain::LookMinRf() {
  bool asked = false;
  const bool right = askRight(QStringLiteral("MNRF="), QStringLiteral("MNRF"), &asked);
  if (!asked) return;
  tv::directory::runOnThreadOf(this, [right] {
    tv::analysis().analiz_rf_true = right;
    tv::analysis().analiz_rf_true2 = right;
  });
}

namespace {

// The fields both older requests share after their first ones.
QStringList olderFields(TFormMain* w) {
  QStringList f;
  if (w->EditTop->text() != QLatin1String("0")) f << QStringLiteral("topn=") + w->EditTop->text();
  if (w->ComboBox7->currentIndex() > 0)
    f << QStringLiteral("country=") + tv::shell().identity.cntr_buk2.value(w->ComboBox7->currentIndex());
  if (!w->CheckBox4->isChecked()) {
    f << QStringLiteral("godn=") + w->DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"))
      << QStringLiteral("gode=") + w->DateTimePicker3->date().toString(QStringLiteral("yyyy-MM-dd"));
  }
  const QString base = w->ComboBase->currentText();
  if (base == QLatin1String("RUS"))
    f << QStringLiteral("basestat=") + tv::WriteCodeOpenKey16(QStringLiteral("russtat"));
  else if (base == QLatin1String("BY"))
    f << QStringLiteral("basestat=") + tv::WriteCodeOpenKey16(QStringLiteral("belstat"));
  return f;
}

// The request off the window thread; the window keeps painting, `busy` refuses a second start.
tv::service::Result olderStatRequest(const QStringList& fields, int timeoutMs, bool* busy) {
  tv::service::Request request;
  request.fields = fields;
  request.readTimeoutMs = timeoutMs;
  *busy = true;
  QFuture<tv::service::Result> future =
      QtConcurrent::run([request] { return tv::service::serviceRequest(request); });
  {
    QFutureWatcher<tv::service::Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<tv::service::Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
  }
  *busy = false;
  return future.result();
}

// The messages, the rows and the window of an older request's reply.
void showOlderStat(TFormMain* w, const QString& reply) {
  const QString err = myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), reply);
  if (!err.isEmpty())
    tv::Ui::inform(QStringLiteral("Ошибка:") + err, QString(), tv::UiIcon::None, w);
  else if (!myfunc::FindTag2(QStringLiteral("<HED2>"), QStringLiteral("</HED2>"), reply)
                .contains(QLatin1String("200 OK")))
    tv::Ui::inform(QStringLiteral("Сервер2 недоступен!:") + reply, QString(), tv::UiIcon::None, w);
  const QStringList records = myfunc::SplitRecords(reply);
  if (records.isEmpty()) return;
  const auto& id = tv::shell().identity;
  QVector<QStringList> rows;
  rows.reserve(records.size());
  QProgressBar* bar = w->ProgressBar1;
  bar->setMaximum(int(records.size()));
  bar->setValue(0);
  bar->setVisible(true);
  for (int i = 0; i < records.size(); ++i) {
    QCoreApplication::processEvents();
    const QStringList full = tv::stat::recordRow(records[i], i + 1, id.cntr_buk2, id.cntr_nmru);
    // the older form's columns: date, number, code, description, country, ИТС, payment,
    // gross/net, weight; no mark and no post
    QStringList row(16, QString());
    const int from[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11};
    for (int c = 0; c < 10; ++c) row[c] = full.value(from[c]);
    rows << row;
    bar->setValue(i + 1);
  }
  bar->setVisible(false);
  const QString caption = QStringLiteral("Запрос:[") + w->EditFindTnved->text() + QStringLiteral("] База:[") +
                          w->ComboBase->currentText() + QStringLiteral("] Найдено: [") +
                          QString::number(rows.size()) + QLatin1Char(']');
  TFormStat::openOlder(caption, rows);
}

}  // namespace

void TFormMain::StatZaprosDig() {
  if (statSearchBusy) return;
  if (!myfunc::InetTrue()) {
    tv::Ui::inform(QStringLiteral("Плохое соединение с интернетом"), QString(), tv::UiIcon::None, this);
    return;
  }
  QStringList fields{QStringLiteral("ANALIZ=") + tv::shell().identity.global_ident,
                     QStringLiteral("tnved=") + tv::analysis().search.text_analiz_sql};
  fields << olderFields(this);
  const tv::service::Result result = olderStatRequest(fields, 15000, &statSearchBusy);
  if (result.offline) {
    tv::Ui::inform(QStringLiteral("Плохое соединение с интернетом"), QString(), tv::UiIcon::None, this);
    return;
  }
  const QString reply = result.ok ? result.body : QString();
  if (!reply.contains(QLatin1String("<RESP>"))) {
    tv::Ui::inform(QStringLiteral("Нет ответа от сервера:Read timed out!"), QString(), tv::UiIcon::None,
                   this);
    return;
  }
  showOlderStat(this, reply);
}

void TFormMain::StatZaprosFind() {
  if (statSearchBusy) return;
  if (!myfunc::InetTrue()) return;
  QStringList fields{QStringLiteral("ANALIZ2=") + tv::shell().identity.global_ident,
                     QStringLiteral("finding=") + tv::analysis().search.text_analiz_sql_info};
  fields << olderFields(this);
  const tv::service::Result result = olderStatRequest(fields, 40000, &statSearchBusy);
  if (result.offline) return;
  if (!result.ok)
    tv::Ui::inform(QStringLiteral("Ошибка запроса кода:") + result.error, QString(), tv::UiIcon::None, this);
  const QString reply = result.ok ? result.body : QString();
  if (!reply.contains(QLatin1String("<RESP>"))) return;
  showOlderStat(this, reply);
}
