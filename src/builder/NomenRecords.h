#pragma once
// The find-or-insert writers of the nomenclature's three levels, used by the builders
// that read web pages: a builder fills the hand-over values of the item it has just
// recognised, calls the writer of that level and hands the row id it gets back to the
// next level down. Sections and groups are matched by name, codes by their code; text
// rows of a group are always inserted. Lookups ignore letter case (as the nomenclature's
// own comparisons do); whether a found row is rewritten is decided by the exact texts.
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tv::build {

// The values handed from one level to the next while a page is read; ids are decimal
// texts, empty while unknown.
struct HandOver {
  // section: in fnd_raz, fnd_razinfo; out id_raz
  QString fnd_raz, fnd_razinfo, id_raz;
  // group: in find_grp, new_info, new_url, id_raz; out id_grp
  QString find_grp, new_info, new_url, id_grp;
  // code or text row: in kod (empty for a text row), kod_info, kod_ed, kod_val, kod_add,
  // kod_kom, id_grp; out id_kod
  QString kod, kod_info, kod_ed, kod_val, kod_add, kod_kom, id_kod;
};

class NomenRecords {
 public:
  using Status = std::function<void(const QString&)>;
  // `status` receives the texts the main window's status line shows.
  NomenRecords(QSqlDatabase db, Status status = {});

  // Each returns false on a database error (lastError() tells it); the hand-over values
  // then keep what was set before the error.
  bool FindBaseRazdel(HandOver& h);   // find or insert the section fnd_raz; sets id_raz
  bool FindBaseGroup(HandOver& h);    // find or insert the group find_grp; sets id_grp
  bool FindBaseGroupId(HandOver& h);  // only looks the group up; sets id_grp when found
  bool FindBaseKod(HandOver& h);      // find or insert the code kod, or insert a text row
  // Writes the notes of one code row (the footnote a crawl finds under a rate).
  bool setCodeNotes(const QString& idKod, const QString& notes);
  // Writes the note text of one group (the note text above its table).
  bool setGroupText(const QString& idGrp, const QString& text);

  QString lastError() const { return error_; }
  QSqlDatabase database() const { return db_; }

 private:
  bool fail(const QString& text);
  void say(const QString& text) const {
    if (status_) status_(text);
  }
  QSqlDatabase db_;
  Status status_;
  QString error_;
  // Codes this run has already met: a later row of the same code continues its name,
  // while the first meeting replaces a name stored by an earlier run.
  QSet<QString> metCodes_;
};

}  // namespace tv::build
