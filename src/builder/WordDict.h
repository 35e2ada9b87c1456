#pragma once
// The morphological dictionary of Russian loaded into words_add: one row per line, the
// part of speech, gender and case coded from the description, every form linked to the
// row of its group's head word. The file is checked whole before anything is stored,
// and the rows land in one transaction: all or nothing.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace tv::build {

class RunState;

struct DictRow {
  QString wrds, txt;
  std::optional<int> typeword, rodword, padegword;
  int lengthword = 0;
  qint64 cnt = 0;
  int line = 0;             // index of its line in the file
  bool head = false;        // the head of a new group: points to itself
  bool beforeHead = false;  // a form before any head: idwords NULL
};

struct DictParse {
  QVector<DictRow> rows;
  QString error;  // "Ошибка в строке " + n + ": " + reason; no rows then
};

DictParse parseDictionary(const QStringList& lines);

// Stores the rows in one transaction; false (nothing stored) with the database's error.
// With a run, the bar follows the rows' lines (its maximum the file's last line index,
// `lastLine`), the status line shows the time left (the latest estimate), and a stop
// rolls everything back.
bool storeDictionary(QSqlDatabase db, const QVector<DictRow>& rows, QString* error, RunState* run = nullptr,
                     qint64 lastLine = 0);

}  // namespace tv::build
