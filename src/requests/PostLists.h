#pragma once
// The post lists of the tools window without their widgets: a post's template rows, the
// removals of a template row, and a post's settlements out of all_post_comp. The
// statements throw std::runtime_error (the database's text) on failure.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include "requests/RequestsGlobals.h"

namespace tv::postlists {

// One ShablonsPost row as the template grids show it.
struct TemplateRow {
  QString id, idPost, date, name, fileExcel, idGlobal;
  bool removed = false;
};

// The post's templates in table order (compared as text), removed ones included unless
// `activeOnly`.
QVector<TemplateRow> postTemplates(const QSqlDatabase& db, const QString& idPost, bool activeOnly = false);
// A template row deleted outright (its field rows stay), or marked removed.
void deleteTemplateRow(const QSqlDatabase& db, const QString& id);
void markTemplateRemoved(const QSqlDatabase& db, const QString& id);

// "dd.MM.yyyy H:mm:ss" of a stored "yyyy-MM-dd HH:mm:ss" text; other texts as they are.
QString shownDate(const QString& stored);

// The cells of one settlement row of SgCompPost: number, NAM, CSL, SVH, BNK, TRS, ADS,
// NLM, DEL, IDC.
QStringList settlementCells(const TCompAdd& c, int number);
// The settlements of a post in list order.
QVector<TCompAdd> settlementsOf(const QVector<TCompAdd>& all, const QString& postId);

// What "Выбрать" finds of a template's workbook in the template folder.
enum class WorkbookState { Usable, Missing, Unreadable };
WorkbookState workbookState(const QString& folder, const QString& fileExcel, QString* path);

}  // namespace tv::postlists
