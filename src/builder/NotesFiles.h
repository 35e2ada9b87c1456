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
#include <optional>

#include "builder/NotesWriters.h"

namespace tv::build {

class RunState;

// ---- the HTML export ----------------------------------------------------------------

struct HtmlNote {
  QString code, note, groupId;
};

struct HtmlNotesResult {
  QVector<HtmlNote> entries;
  QStringList log;
  QStringList statuses;  // for the status line, in order
  // A group look-up that failed: the parse stopped at that heading and nothing is to be
  // stored. The text is for the user; the log holds the database's words.
  QString error;
};

// The id of the last notes group whose name is the heading (empty: none), or nothing when
// the look-up itself failed.
using NotesGroupLookup = std::function<std::optional<QString>(const QString&)>;

// The pure reading. `groupId` is the current group id, kept from one import to the next.
// With a run, the bar follows the lines, the status line shows the time left (the
// smallest estimate so far), and a stop ends the parse early (*stopped).
HtmlNotesResult parseNotesHtml(const QStringList& lines, const NotesGroupLookup& findGroup, QString& groupId,
                               RunState* run = nullptr, bool* stopped = nullptr);
// The group look-up of the import over the notes database: the heading matched as a whole
// text, letter case ignored. Nothing, with the database's words in `error`, when the
// query fails.
std::optional<QString> findNotesGroup(QSqlDatabase db, const QString& name, QString* error = nullptr);
// Appends one tnvedpoysn row per entry (a failed insert is logged, the import goes on)
// and the closing lines of the log, all in one transaction. False, with nothing stored
// and the log saying so, when the transaction cannot be opened or committed; `error`
// then has the text for the user.
bool storeNotesHtml(QSqlDatabase db, const QVector<HtmlNote>& entries, QStringList& log, QString* error);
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
// Returns the log. With a run, the bar follows the lines and the status line shows the
// time left (the latest estimate).
QStringList importNotesText(const QStringList& lines, const QString& file, NotesWriters& writers,
                            NotesHandOver& h, TextCounters& counters, RunState* run = nullptr);

// ---- the stored section texts -------------------------------------------------------

// One section text rewritten: each line trimmed, lines blank once their spaces are removed
// dropped, the rest joined with LF CR. An empty result keeps the text as it was.
QString rejoinSectionText(const QString& text);
// Every razpoysn row; `failure` gets "error[" + error + "] end_str cnt:[" + n + "] " + text.
// `step` is called once per row with its index and the row count.
void reditPoysn(QSqlDatabase db, const std::function<void(const QString&)>& failure,
                const std::function<void(int, int)>& step = {});

}  // namespace tv::build
