#pragma once
// Risk-profile requests and the agreed-price save and exclusion, without widgets: the
// requests, the unscrambled risk records, the price rule of the editor, and what a saved
// change writes into the grid row.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "service/ServiceRequest.h"

namespace tv::its {

// "RIMK=" code, "Country=" alpha-2, "GLB=" identity.
service::Request rimkRequest(const QString& code, const QString& alpha2, const QString& identity);
// "RSKFN=" identity, "STRRS=" alpha-2 (when not empty), "TNVRS=" code.
service::Request rskfnRequest(const QString& identity, const QString& alpha2, const QString& code);
// The records of a scrambled risk reply (unscrambled whole, then cut at "<br>").
QStringList riskRecords(const QString& scrambledReply);

// A request sent from the window thread: it runs on a pool thread while the window
// keeps painting and takes no input. From any other thread it simply runs.
service::Result awaitRequest(const service::Request& request);

// The values of the agreed-price editor as they are sent.
struct ItsValues {
  QString id;  // id_update_its ("" when adding)
  QString code, name, brand, group, countryId, currencyId, unit, price, season, identity;
  QStringList postIds;  // every post of the chosen name
  QDateTime date;
  QString maker, comment;
};
// The memo's lines, each followed by CR LF ("" for an empty memo).
QString memoLines(const QString& plainText);
service::Request saveRequest(const ItsValues& v);
service::Request deleteRequest(const QString& id, const QString& del, const QString& identity);

// The price when the field is left: the first "," being the last character is dropped,
// a lone "," becomes "1"; anything else stays.
QString priceOnExit(const QString& text);

// The row's fields after a saved change ("Up"); the looked-up names are given.
void applySaved(QStringList& row, const ItsValues& v, const QString& postName, const QString& countryText,
                const QString& currencyText);

}  // namespace tv::its
