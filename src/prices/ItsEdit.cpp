/*
 * Builds the requests for risk profiles and for saving or excluding an agreed price, and prepares
 * the values around them. A risk request can be run with awaitRequest, after which riskRecords
 * turns the reply body into records. The values of a save travel in ItsValues: saveRequest spreads
 * them over numbered fields, and applySaved writes the same values into the grid row. Nothing is
 * kept between calls.
 */
#include "prices/ItsEdit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "common/FieldScrambler.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::its {

service::Request rimkRequest(const QString& code, const QString& alpha2, const QString& identity) {
  service::Request r;
  r.readTimeoutMs = 10000;
  r.acceptCharset = QStringLiteral("utf8");
  r.decoding = service::ReplyDecoding::Text;
  r.fields << QStringLiteral("RIMK=") + code << QStringLiteral("Country=") + alpha2
           << QStringLiteral("GLB=") + identity;
  return r;
}

service::Request rskfnRequest(const QString& identity, const QString& alpha2, const QString& code) {
  service::Request r;
  r.readTimeoutMs = 10000;
  r.acceptCharset = QStringLiteral("utf8");
  r.decoding = service::ReplyDecoding::Text;
  r.fields << QStringLiteral("RSKFN=") + identity;
  if (!alpha2.isEmpty()) r.fields << QStringLiteral("STRRS=") + alpha2;
  r.fields << QStringLiteral("TNVRS=") + code;
  return r;
}

QStringList riskRecords(const QString& scrambledReply) {
  return myfunc::SplitRecords(ReadCodeOpenKey16(scrambledReply));
}

service::Result awaitRequest(const service::Request& request) {
  // Without an application object, or on another thread, there is no window to keep painting, so
  // the call simply blocks.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return service::serviceRequest(request);
  // The lambda copies the request, so the pool thread does not depend on the caller's reference.
  QFuture<service::Result> future = QtConcurrent::run([request] { return service::serviceRequest(request); });
  QFutureWatcher<service::Result> watcher;
  QEventLoop loop;
  // Connected before setFuture, so that the finish of a very quick request cannot be missed.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  // A finish between this check and exec still reaches the watcher as an event inside the loop, so
  // the loop ends.
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return future.result();
}

QString memoLines(const QString& plainText) {
  if (plainText.isEmpty()) return QString();
  QString out;
  // "a\nb" becomes "a\r\nb\r\n": the last line gets its CR LF too.
  for (const QString& line : plainText.split(u'\n')) out += line + QStringLiteral("\r\n");
  return out;
}

service::Request saveRequest(const ItsValues& v) {
  service::Request r;
  r.readTimeoutMs = 5000;
  r.decoding = service::ReplyDecoding::Text;
  QStringList& f = r.fields;
  f << QStringLiteral("NEWITS=I1");
  if (!v.id.isEmpty()) f << QStringLiteral("IDITS=") + v.id;
  f << QStringLiteral("IN1=") + v.code << QStringLiteral("IN2=") + v.name << QStringLiteral("IN3=") + v.brand
    << QStringLiteral("IN4=") + v.group << QStringLiteral("IN5=") + v.countryId
    << QStringLiteral("IN6=") + v.currencyId << QStringLiteral("IN7=") + v.unit
    << QStringLiteral("IN8=") + v.price << QStringLiteral("IN9=") + v.season
    << QStringLiteral("IN10=") + v.identity;
  // IN11 is repeated once per post id, and is absent when there are none.
  for (const QString& id : v.postIds) f << QStringLiteral("IN11=") + id;
  f << QStringLiteral("IN12=") + v.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
    << QStringLiteral("IN13=") << QStringLiteral("IN14=") + v.maker << QStringLiteral("IN15=") + v.comment;
  return r;
}

service::Request deleteRequest(const QString& id, const QString& del, const QString& identity) {
  service::Request r;
  r.readTimeoutMs = 5000;
  r.decoding = service::ReplyDecoding::Text;
  r.fields << QStringLiteral("DELITS=") + id << QStringLiteral("IN1=") + del
           << QStringLiteral("IN10=") + identity;
  return r;
}

QString priceOnExit(const QString& text) {
  const qsizetype comma = text.indexOf(u',');
  // "12," becomes "12", while "1,5" and "1,5," stay, because their first comma is not the last
  // character.
  if (comma < 0 || comma != text.size() - 1) return text;
  return text.size() == 1 ? QStringLiteral("1") : text.left(text.size() - 1);
}

// Fields 0, 8, 9, 13, 18 and 21 keep their old values. The row is padded to 22 fields first, so
// the fixed indexes below exist even for a short row.
void applySaved(QStringList& row, const ItsValues& v, const QString& postName, const QString& countryText,
                const QString& currencyText) {
  while (row.size() < 22) row << QString();
  row[1] = myfunc::FormatTnv(v.code);
  // Takes off one closing CR LF, such as memoLines appends; breaks inside the text stay.
  const auto plain = [](QString t) {
    if (t.endsWith(QStringLiteral("\r\n"))) t.chop(2);
    return t;
  };
  row[2] = plain(v.name);
  row[15] = v.brand;
  row[3] = v.price;
  row[16] = v.group;
  row[19] = v.maker;
  // The row has room for one post id, so the last of several is kept.
  row[10] = v.postIds.isEmpty() ? QString() : v.postIds.last();
  row[11] = v.countryId;
  row[12] = v.currencyId;
  // An empty looked-up name means no match, and the text already in the row stays.
  if (!postName.isEmpty()) row[4] = postName;
  if (!countryText.isEmpty()) row[6] = countryText;
  if (!currencyText.isEmpty()) row[7] = currencyText;
  row[5] = v.date.toString(QStringLiteral("dd-MM-yyyy"));
  row[17] = v.unit;
  row[14] = v.season == u"1" ? QStringLiteral("1") : QStringLiteral("0");
  row[20] = plain(v.comment);
}

}  // namespace tv::its
