#pragma once
// The work space: the remembered state of the user's working controls, kept in the
// tagged line file wkspace.dat (app/TaggedFile.h) in the data folder's LocalSett.
// Every change of a remembered control saves the whole file; the file is read back
// into the globals at start and before every change of tab, and the globals are then
// applied to the controls.
//
// One registry holds what the file carries, so that each tab adds its own lines without
// touching this code:
//
//   - an Entry is one line of the file: its tag, how its value is written from a
//     global, how a line of the file is read into that global. Entries are written in
//     rising `order` (the fixed order of the file, below); a new entry with the tag of
//     an existing one replaces it.
//   - a Step is one piece of applying the globals to the controls, run in rising
//     `order`; a new step with the name of an existing one replaces it.
//
// A tab registers its lines where its globals and controls come to life, for example
// in its build function:
//
//   using namespace tv::workspace;
//   addEntry(text(4, "FIND_ITS", &tv::prices().find_its_edit));
//   addEntry(number(5, "FIND_ITS_POST", &tv::prices().find_its_combo9, /*zeroBeforeRead=*/true));
//   addStep({23, "prices.filters", [main] {
//     setIndexIfPresent(main->CBPostIts, tv::prices().find_its_combo9);
//   }});
//
// Lines of the file whose tag no entry claims (a tab not built yet) are kept from the
// last read and written back unchanged after the registered lines, so nothing is lost
// before their owner registers.
//
// The file order and the apply order of the program's tags:
//   entries  1 HIDE_DEL_POST  2 HIDE_DEL_CLIENT  3 FIND_ALGO_OLD  4 FIND_ITS
//            5 FIND_ITS_POST  6 FIND_ITS_CNT  7 FIND_ITS_DTO  8 FIND_ITS_DTD (written only)
//            9 FIND_TNV  10 ANL_TRUE (written only)  11 ANL_TRUE2  12 ANL_DATE2
//            13 ANL_ITS_TRUE  14 ANL_ALL_ITS_TRUE  15 ANL_STP_TRUE  16 ANL_CLI_TRUE
//            17 ANL_RSK_TRUE  18 ANL_TRS_TRUE  19 NON_EXL_SHOW  20 FND_COD_TRUE
//            21 FND_COD_OLD_TRUE  22 ANL_ITS_DTO  23 ANL_ITS_DTD  24 SEL_COMP_POST
//            25 SEL_COMP_COMBO_POST  26 SAVE_SHABLON (only when there are records)
//   steps    10 first-call fills of the lists that depend on the directories
//            21 CheckDelPost, CheckDelClient  22 CBAlgoFind, EditFnIts
//            23 CBPostIts, ComboBox8 (index)  24 DateTimePicker6, DateTimePicker7
//            25 EditTnvedFind  26 CBAnaliz, CBAnalizIts  27 DateTimePicker4, DateTimePicker5
//            28 CLPost, CLCompAdd (index)  290..298 CKBIts, CBRsk, CBDiffIts, CBTransClient,
//            CheckStp, CBClientCost, CBFndCod, CBAlgoOld, CheckEx  30 CBAnalizIts again
//
// Setting a check box from a step goes through setBoxChecked: a box set to a state it
// does not have runs its click handler (connect remembered boxes' handlers to
// `clicked`), a box already in that state does nothing. Item indexes and texts are set
// without running any handler. Each step runs on its own: a step that fails shows the
// standard error box and the next steps still run; a date that does not parse is
// skipped alone.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QListWidget;

namespace tv {

struct TWorkShablon;

namespace workspace {

struct Entry {
  int order = 0;
  QString tag;  // the bare name: "HIDE_DEL_POST"
  // The value written; no value writes no line.
  std::function<std::optional<QString>()> write;
  // Offered every line of the file in turn (each entry tests each line on its own);
  // null for a line that is written and never read back.
  std::function<void(const QString& line)> read;
  // Run once before the lines are read (when the file exists).
  std::function<void()> beforeRead;
};

struct Step {
  int order = 0;
  QString name;
  std::function<void()> apply;
};

void addEntry(const Entry& entry);
void addStep(const Step& step);
// The registered tags in file order (tests and diagnostics).
QStringList tags();

// ---- entry makers --------------------------------------------------------------------
// A flag written "1" / "0"; read: "1" sets it, "0" clears it, anything else leaves it.
Entry flag(int order, const QString& tag, int* global, bool readBack = true);
Entry flag(int order, const QString& tag, bool* global, bool readBack = true);
// A text: a line holding "<TAG>" sets the global to its value, possibly empty.
Entry text(int order, const QString& tag, QString* global, bool readBack = true);
// A number in decimal; read back only when the value is all digits (so an index of -1
// is not read back). zeroBeforeRead: the global becomes 0 before the lines are read.
Entry number(int order, const QString& tag, int* global, bool zeroBeforeRead = false);
// A date held as a date, written "dd.MM.yyyy" (no line value when the date is null);
// read: an empty value makes it null, a value that does not parse leaves it as it was.
Entry date(int order, const QString& tag, QDate* global, bool readBack = true);
// The remembered post templates: "<IDP>post</IDP><IDSB>template</IDSB><br>" per record;
// written only when there is a record; read: records cut after each "<br>" (text after
// the last one dropped); without a record the list keeps its content.
Entry postTemplates(int order, const QString& tag, QVector<TWorkShablon>* global);

// ---- the file ------------------------------------------------------------------------
// Documents + pathuser + "/LocalSett/wkspace.dat".
QString filePath();
// Writes every registered entry in order, then the kept unclaimed lines, through a
// temporary file renamed over the old one. False on failure (the old file stays).
bool save(const QString& path);
// Reads the file into the globals. False (nothing changed, nothing logged) when it does
// not exist; otherwise appends "Синхронизация рабочего пространства завершена:Ok" to
// LogSync.
bool read(const QString& path);
// Runs the steps in order.
void apply();

// ---- helpers for steps -----------------------------------------------------------------
// Sets a box; a real change emits `clicked`, so the box's handler runs as on a click.
void setBoxChecked(QAbstractButton* box, bool checked);
// Selects the item at index only when the list has it; otherwise the selection stays.
void setIndexIfPresent(QComboBox* box, int index);
void setIndexIfPresent(QListWidget* list, int index);
// Sets a date picker from a date text "dd.MM.yyyy"; an empty text or one that does not
// parse leaves the picker as it is. False when the text was not empty and did not parse.
bool setDateText(QDateEdit* picker, const QString& text);

// The shell's own entries and steps (the directories' boxes and the globals that live
// in the shell's structs); registered on the registry's first use.
void registerShellEntries();
// Forgets every entry, step and kept line (tests).
void resetForTests();

}  // namespace workspace
}  // namespace tv
