/*
 * Uploads the rows of one mail attachment as records to the service, one request per row.
 * ReadOtvetPostAuto first has the template recognised, then picks each row's cells by the column
 * roles, cleans them, turns country and currency names into dictionary ids and sends the record.
 * true_read_file3 is both gate and result: once a row sets it to false, the following rows are
 * still read and logged, but nothing more is sent. Problems end up in the context's log, koments3
 * and replyText, and the user gets one closing notice.
 */
#include "requests/ReplyUpload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <stdexcept>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "service/KeptConnection.h"
#include "service/ServiceRequest.h"

namespace tv::reply {

namespace {

// Atomic, so that the time-out can be changed while an upload reads it on another thread; each
// record takes the value current when it is sent.
std::atomic<int> g_mailTimeoutMs{5000};

const QString kSeparator = QString(123, u'-');

// Expects a prepared and bound query. No row gives "", while a failing query throws, so "not
// found" and a database error stay apart.
QString firstId(QSqlQuery& q) {
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  return q.next() ? q.value(0).toString() : QString();
}

// The one value is bound to all four placeholders; if several countries fit, the lowest Id is
// taken.
QString lookUpCountry(const QSqlDatabase& db, const QString& value) {
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT Id FROM CountryVed WHERE lowerfold(NameCountry)=lowerfold(?) OR "
                     "lowerfold(EnglCountry)=lowerfold(?) "
                     "OR lowerfold(Alpha2)=lowerfold(?) OR lowerfold(Alpha3)=lowerfold(?) ORDER BY Id"));
  for (int i = 0; i < 4; ++i) q.addBindValue(value);
  return firstId(q);
}

bool programActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

}  // namespace

// Values go in as they stand, so cleaning and resolving must be done before. The maker's IN14
// stands between IN9 and IN10.
QStringList recordFields(const ReplyRecord& r) {
  return {QStringLiteral("INS=I1"),
          QStringLiteral("IN1=") + r.code,
          QStringLiteral("IN2=") + r.name,
          QStringLiteral("IN3=") + r.brand,
          QStringLiteral("IN4=") + r.info,
          QStringLiteral("IN5=") + r.country,
          QStringLiteral("IN6=") + r.currency,
          QStringLiteral("IN7=") + r.unit,
          QStringLiteral("IN8=") + r.its,
          QStringLiteral("IN9=") + r.season,
          QStringLiteral("IN14=") + r.maker,
          QStringLiteral("IN10=") + r.ident,
          QStringLiteral("IN11=") + r.postId,
          QStringLiteral("IN12=") + r.date};
}

// Each comma becomes a blank and blanks are not merged: `Кран 1/2", латунь` becomes `Кран 1/2
// латунь` with two blanks.
QString cleanName(QString name) {
  name.replace(u'\'', u'`');
  name.remove(u'"');
  name.replace(u',', u' ');
  return name;
}

// "8471 30-000.0" gives "8471300000". A text without digits gives "", which makes the upload pass
// over the row.
QString digitsOnly(const QString& text) {
  QString out;
  for (QChar ch : text)
    if (ch >= u'0' && ch <= u'9') out.append(ch);
  return out;
}

// A value that JustDigitsCurr accepts is taken as an id already and not looked up. Otherwise the
// text is tried as written, then once more without blanks and after ChekEnglish. If both fail, the
// reworked text comes back instead of an id, and the caller recognises the failure by applying
// JustDigitsCurr to the result.
QString resolveCountry(const QSqlDatabase& db, const QString& value) {
  if (value.isEmpty() || myfunc::JustDigitsCurr(value)) return value;
  QString v = value;
  const QString id = lookUpCountry(db, v);
  if (!id.isEmpty()) return id;
  v.remove(u' ');
  v = myfunc::ChekEnglish(v);
  v.remove(u' ');
  const QString retry = lookUpCountry(db, v);
  return retry.isEmpty() ? v : retry;
}

// An empty value gives the fixed "161" without a query; a name that is not in the dictionary comes
// back unchanged.
QString resolveCurrency(const QSqlDatabase& db, const QString& value) {
  if (value.isEmpty()) return QStringLiteral("161");
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT Id FROM CountryVal WHERE lowerfold(NameValuta)=lowerfold(?) OR "
                     "lowerfold(BukvKodValuta)=lowerfold(?) "
                     "ORDER BY ChastoIspolsuemye, Osnovnaya"));
  q.addBindValue(value);
  q.addBindValue(value);
  const QString id = firstId(q);
  return id.isEmpty() ? value : id;
}

// An empty return can be a failed request or an empty answer; only `error` tells them apart. It is
// written on failure alone, so the caller must pass it in empty.
QString sendRecord(const ReplyRecord& r, int readTimeoutMs, QString* error) {
  service::Request req;
  req.fields = recordFields(r);
  req.readTimeoutMs = readTimeoutMs;
  const service::Result res = service::serviceRequest(req);
  if (!res.ok) {
    if (error) *error = res.error;
    return QString();
  }
  return res.body;
}

void setMailRecordTimeoutMs(int ms) { g_mailTimeoutMs = ms; }

// While the program is in front the main window gets the notice, otherwise a balloon is queued to
// the application's thread. The strings are captured by value because the balloon is shown after
// this call has returned.
void notifyOutcome(const QString& noticeText, const QString& balloonTitle, const QString& balloonText) {
  if (programActive()) {
    sendMessage(Target::Main, kMsgShowMess, noticeText);
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [balloonTitle, balloonText] { Ui::balloon(balloonTitle, balloonText); }, Qt::QueuedConnection);
}

void ReadOtvetPostAuto(MailReplyContext& ctx, const QString& path) {
  QStringList& log = ctx.LogAutoMail;
  ReplySheet sheet;
  bool haveSheet = false;
  try {
    NewReadShablonAuto(ctx, path, &sheet);
    // The sheet read during the search is used again for the rows, so the file is opened once.
    haveSheet = !ctx.idshabpost_global3.isEmpty();
  } catch (const std::exception& e) {
    log.append(QStringLiteral("Ошибка поиска шаблона:[") + QString::fromUtf8(e.what()) + u']');
    // A failed search is handled like a missing template: the empty id leads into the branch
    // below, and only the log keeps the actual error.
    ctx.idshabpost_global3.clear();
  }
  ctx.replyText.clear();
  if (ctx.idshabpost_global3.isEmpty() || !haveSheet) {
    ctx.koments3 = QStringLiteral("[инфо: Шаблон не найден!]");
    ctx.replyText = QStringLiteral("инфо: Шаблон не найден!");
    log.append(QStringLiteral("Файл не обработан: имя файла:[ ") + path +
               QStringLiteral("] результат записи [") + ctx.replyText + u']');
    ctx.true_read_file3 = false;
    const QString text = u'[' + path + QStringLiteral("] ") + ctx.replyText;
    notifyOutcome(text, QStringLiteral("Файл не обработан:"), text);
    return;
  }

  try {
    const QSqlDatabase db = Db::connection(DbFile::Sett);
    if (!db.isOpen()) throw std::runtime_error(Db::lastError(DbFile::Sett).toStdString());
    const int R = sheet.rows(), C = sheet.cols();
    ctx.col_next = C;
    ctx.row_next = R;
    ctx.fr_zap = 2;
    // An unset role has column 0 and yields "", as does a column beyond the sheet, so the row code
    // needs no checks of its own.
    auto cellOf = [&](int col, int row) { return col > 0 && col <= C ? sheet.text(col, row) : QString(); };
    // The rows' records go one after another over one connection.
    const service::KeptConnection keep;
    // Only rows with cells can carry a record: the empty ones cost and log nothing.
    for (int r : sheet.filledRows()) {
      // Row 1 holds the headers that the template was matched against.
      if (r < 2) continue;
      // the row's role cells, as the hidden work grid held them
      QString code = cellOf(ctx.tnv_cl1, r), name = cellOf(ctx.nam_cl1, r), unit = cellOf(ctx.izm_cl1, r),
              currency = cellOf(ctx.val_cl1, r), countryCell = cellOf(ctx.cou_cl1, r),
              its = cellOf(ctx.its_cl1, r), info = cellOf(ctx.inf_cl1, r), brand = cellOf(ctx.bre_cl1, r),
              maker = cellOf(ctx.fact_cl1, r), season = cellOf(ctx.sez_cl1, r);
      log.append(kSeparator);
      // The logged number counts from the first row under the header: sheet row 2 appears as 1.
      if (ctx.tnv_cl1 > 0 && !code.isEmpty())
        log.append(QStringLiteral("Строка:[") + QString::number(r - 1) + QStringLiteral("] TNV:") + code +
                   QStringLiteral(" nam_cl:") + name + QStringLiteral(" izm:") + unit +
                   QStringLiteral(" val:") + currency + QStringLiteral(" cou:") + countryCell +
                   QStringLiteral(" its:") + its + QStringLiteral(" fact:") + maker);
      if (!code.isEmpty()) {
        code = digitsOnly(code);
        // Remembers the last row with something in its code column, even if the cell has no digits
        // and the row is skipped next.
        ctx.ls_zap = r;
      }
      if (code.trimmed().isEmpty()) continue;
      // A missing value costs only this row: true_read_file3 stays as it is, so later rows can
      // still be sent. The note in replyText lasts until the next record is sent, which clears it.
      if (its.trimmed().isEmpty()) {
        log.append(QStringLiteral("Не найдено значение итс :[") + its +
                   QStringLiteral("] или ошибка чтения ячейки"));
        ctx.replyText += QStringLiteral(" Не найдено значение итс или ошибка чтения ячейки");
        continue;
      }
      // Unlike a missing value, this text closes the gate for this row and the ones after it; the
      // row still runs on so that its fields reach the log.
      if (its.contains(QStringLiteral("неверный"))) {
        log.append(QStringLiteral("Не верный итс: ") + code + QStringLiteral(" its_cl:") + its);
        ctx.koments3 = QStringLiteral("Не верный итс: ") + code;
        ctx.true_read_file3 = false;
      }
      name = cleanName(name);
      ReplyRecord rec;
      rec.code = code;
      rec.name = name;
      rec.brand = brand;
      rec.info = info;
      rec.unit = unit;
      rec.its = its;
      rec.season = season;
      rec.maker = maker;
      rec.ident = shell().identity.global_ident;
      rec.postId = ctx.idpost_global3;
      rec.date = ctx.idpost_date3;
      rec.country = ctx.cou_cl1 > 0 ? resolveCountry(db, countryCell) : countryCell;
      // An unset currency column and an empty currency cell both end as the default of
      // resolveCurrency.
      rec.currency = resolveCurrency(db, ctx.val_cl1 > 0 ? currency : QString());
      // A country that is still text after the lookup stops the sending; an empty country is
      // allowed through.
      if (!rec.country.isEmpty() && !myfunc::JustDigitsCurr(rec.country)) {
        log.append(QStringLiteral("Не опредилилась страна: ") + rec.country + QStringLiteral(" cou_cl:") +
                   countryCell);
        ctx.koments3 = QStringLiteral("[Не опредилилась страна: ") + code + QStringLiteral(" cou_cl:") +
                       countryCell + u']';
        ctx.true_read_file3 = false;
      }
      log.append(QStringLiteral("id_post3:") + ctx.idpost_global3);
      log.append(QStringLiteral("post_name3:") + ctx.post_name3);
      log.append(QStringLiteral("shablon_post_name3:") + ctx.shablon_post_name3);
      log.append(QStringLiteral("idshabpost_global3:") + ctx.idshabpost_global3);
      log.append(QStringLiteral("fileexcel_global3:") + ctx.fileexcel_global3);
      log.append(QStringLiteral("file_excel_otvet:") + path);
      log.append(QStringLiteral("koments3:") + ctx.koments3);
      log.append(QStringLiteral("tnv_ins:") + rec.code + QStringLiteral(" nam_ins:") + rec.name +
                 QStringLiteral(" bre_ins:") + rec.brand + QStringLiteral(" inf_ins:") + rec.info +
                 QStringLiteral(" cou_ins:") + rec.country + QStringLiteral(" val_ins:") + rec.currency +
                 QStringLiteral(" izm_ins:") + rec.unit + QStringLiteral(" its_ins:") + rec.its +
                 QStringLiteral(" fact_ins:") + rec.maker);
      // Asked only while the gate is open, so an earlier problem in koments3 is not replaced by
      // the connection message.
      if (ctx.true_read_file3 && !Connectivity::online()) {
        // nothing can reach the service: the attachment must stay unprocessed
        ctx.true_read_file3 = false;
        ctx.koments3 = QStringLiteral("Нет соединения с интернетом");
        log.append(ctx.koments3);
      }
      // The first refused record ends the sending. If row 3 of rows 2 to 5 is refused, row 2 has
      // already been delivered and rows 4 and 5 are only logged.
      if (ctx.true_read_file3) {
        ctx.replyText.clear();
        QString error;
        ctx.replyText = sendRecord(rec, g_mailTimeoutMs, &error);
        if (!error.isEmpty())
          log.append(QStringLiteral(" Ошибка при отправки данных на сервер:[") + error + u']');
        // The reply text alone decides: a failed request returns "", and the branch below then
        // words it as a lost connection.
        if (acceptedReply(ctx.replyText)) {
          ctx.true_read_file3 = true;
        } else {
          ctx.true_read_file3 = false;
          if (ctx.replyText.isEmpty())
            ctx.replyText = QStringLiteral(" Ошибка ответа - нет соединения с сервером!");
          ctx.replyText = QStringLiteral(" инфо:") + ctx.replyText;
          ctx.koments3 = QStringLiteral("Ошибка инфо:") + ctx.replyText;
        }
        log.append(QStringLiteral(" Инфо:") + ctx.replyText);
        log.append(QStringLiteral("Запись данных обработки на сервер :[") + ctx.replyText + u']');
      }
      log.append(kSeparator);
    }
  } catch (const std::exception& e) {
    // An exception, such as a failing dictionary query, abandons the remaining rows; records sent
    // before it are not taken back.
    const QString line =
        QStringLiteral("Ошибка обработки данных (обработчик):[") + QString::fromUtf8(e.what()) + u']';
    log.append(line);
    ctx.true_read_file3 = false;
    ctx.koments3 = line;
  }
  log.append(ctx.true_read_file3 ? QStringLiteral("true_read_file3=true")
                                 : QStringLiteral("true_read_file3=false"));
  // Reached after refused rows and exceptions too, so the notice says only that the file was gone
  // through; the verdict for the caller is true_read_file3.
  notifyOutcome(QStringLiteral("Файл обработан: имя файла:[") + path +
                    QStringLiteral("] результат записи [") + ctx.replyText + u']',
                QStringLiteral("Файл обработан:"), path + u' ' + ctx.replyText);
  log.append(QStringLiteral("Файл обработан (обработчик): имя файла:[") + path +
             QStringLiteral("] результат записи [") + ctx.replyText + u']');
}

}  // namespace tv::reply
