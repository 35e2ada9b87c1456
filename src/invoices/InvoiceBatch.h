#pragma once
// The batch lookups of the invoice calculation: one request carries the records of all
// rows and the reply is spread over per-row arrays indexed by row number.
//
// Request records are fields separated by "#", each record ending with "|"; a "#" or
// "|" inside a description or a brand becomes a blank first. Replies are records ending
// with "<RIEND>", the row number between "<RI>" and "</RI>"; a record whose row (or area)
// is not a number or out of range is skipped.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "service/ServiceRequest.h"

namespace tv::invoice {

// ---- records --------------------------------------------------------------------------
QString batchField(const QString& text);  // "#" and "|" become blanks
QString descriptionRecord(int row, const QString& description);  // also drops "(" and ")"
QString statisticsRecord(int row, int area, const QString& code, const QString& country, const QString& brand,
                         const QString& areaCode);  // whole period
QString statisticsRecord(int row, int area, const QString& code, const QString& country, const QString& brand,
                         const QString& dateFrom, const QString& dateTo, const QString& areaCode);
QString riskRecord(int row, const QString& code, const QString& alpha2);
QString itsRecord(int row, const QString& code, const QString& countryId, const QString& postId);
QString rateRecord(int row, const QString& code);
// The same records appended to a batch as it grows (a batch holds one per row).
void appendRiskRecord(QString& batch, int row, const QString& code, const QString& alpha2);
void appendItsRecord(QString& batch, int row, const QString& code, const QString& countryId,
                     const QString& postId);
void appendRateRecord(QString& batch, int row, const QString& code);

// Records of a text, each up to and including the terminator; text after the last
// terminator is dropped. An empty terminator ends no record: the list is empty.
QStringList splitRecords(const QString& text, const QString& terminator);
// The row number of a reply record, -1 when it is not a number in 0..rowNext.
int recordRow(const QString& record, int rowNext);

// ---- reply readers (pure) -------------------------------------------------------------
void readInfoReply(const QString& reply, QStringList& text_row_tnved_info);
void readMinReply(const QString& reply, QVector<QStringList>& minima);  // [row][area]
void readRiskReply(const QString& reply, QStringList& text_row_risk);   // unscrambles
// The agreed-price records ([row][post]) read straight from the reply's Windows-1251
// bytes, one record decoded at a time, from the last record back (where rows repeat, the
// last record still wins). The reply is consumed: its bytes are given back as the records
// are read, so a large reply and its records are never held twice over.
void readItsReplyBytes(QByteArray reply, QVector<QStringList>& all, int postIndex);

// ---- lookups --------------------------------------------------------------------------
// How a lookup sends its request: by default on a worker while the window keeps painting
// (postWhilePainting); tests may pass serviceRequest itself.
using Poster = std::function<service::Result(const service::Request&)>;
service::Result postWhilePainting(const service::Request& request);

struct LookupContext {
  QString ident;        // global_ident
  Poster post = postWhilePainting;
};

// FNDAUTO2: the service's code per description.
void FindInfoTnved(const LookupContext& c, const QString& batch, QStringList& text_row_tnved_info,
                   QString& text_resp_info);
// ANMINRF2: statistics minima per row and area for base "RUS" or "BY".
void FindMinAll(const LookupContext& c, const QString& batch, const QString& base, QVector<QStringList>& minima,
                QString& text_resp_rf);
// RIMK2: the row's risk entries (scrambled in the reply).
void NewFind_rsk(const LookupContext& c, const QString& batch, QStringList& text_row_risk, QString& text_resp_rsk);
// FNSD2: one post's agreed prices.
void NewFind_its_all(const LookupContext& c, const QString& batch, const QString& postName, int postIndex,
                     QVector<QStringList>& all, QString& text_resp_its);
// The risk lookup with its one retry when the server closed the connection.
void FindRisksWithRetry(const LookupContext& c, const QString& batch, QStringList& text_row_risk,
                        QString& text_resp_rsk);

// The rates from the nomenclature (codstnved): description, current duty and VAT rate
// per row, by the program's one current-rate rule. False when the nomenclature cannot be
// read (the database's own words in *error); the rows then hold what they held.
bool NewLoadStavka(QSqlDatabase db, const QString& list, const QDate& today, QStringList& text_row_name,
                   QStringList& text_row_posh, QStringList& text_row_nds, QString* error = nullptr);

}  // namespace tv::invoice
