#pragma once
// The explanatory notes from the maker's exported files: the HTML export (one note per
// code, appended to tnvedpoysn), the plain-text export (sections, groups and subgroups
// through the notes writers), the rewrite of the stored section texts, and the readers
// of the builder's input files.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "builder/NotesWriters.h"

namespace tv::build {

// ---- the HTML export ----------------------------------------------------------------

struct HtmlNote {
  QString code, note, groupId;
};

struct HtmlNotesResult {
  QVector<HtmlNote> entries;
  QStringList log;
  QStringList statuses;  // for the status line, in order
};

// The pure reading. `findGroup` gives the id of the last notes group whose name matches
// (empty: none); `groupId` is the current group id, kept from one import to the next.
HtmlNotesResult parseNotesHtml(const QStringList& lines,
                               const std::function<QString(const QString&)>& findGroup, QString& groupId);
// The group look-up of the import over the notes database.
QString findNotesGroup(QSqlDatabase db, const QString& name);
// Appends one tnvedpoysn row per entry (a failed insert is logged, the import goes on)
// and the closing lines of the log.
void storeNotesHtml(QSqlDatabase db, const QVector<HtmlNote>& entries, QStringList& log);
// The log file in the data folder: "new_log_poysn" + dd.MM.yyyy + ".txt".
QString notesLogPath(const QString& folder);

// ---- the plain-text export ----------------------------------------------------------

struct TextHeading {
  QString name, group, subgroup, text, sectionId;
};

struct TextCounters {
  int chk1 = 0, chk2 = 0, all_chk2 = 0;
};

// Reads the lines, storing sections as their texts close, then every heading entry.
// Returns the log.
QStringList importNotesText(const QStringList& lines, const QString& file, NotesWriters& writers,
                            NotesHandOver& h, TextCounters& counters);

// ---- the stored section texts -------------------------------------------------------

// One section text rewritten: each line trimmed, lines blank once their spaces are removed
// dropped, the rest joined with LF CR. An empty result keeps the text as it was.
QString rejoinSectionText(const QString& text);
// Every razpoysn row; `failure` gets "error[" + error + "] end_str cnt:[" + n + "] " + text.
// `step` is called once per row with its index and the row count.
void reditPoysn(QSqlDatabase db, const std::function<void(const QString&)>& failure,
                const std::function<void(int, int)>& step = {});

}  // namespace tv::build
