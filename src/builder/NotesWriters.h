#pragma once
// The record writers of the explanatory-notes database: one section, group or code note
// at a time, found by name or code and rewritten or inserted. The builders fill the
// hand-over values and read the row id back from them. Every writer first checks that
// the notes database lies in the data folder and does nothing without it; a failed
// statement is reported with the writer's prefix and the writer goes on.
#include <QString>
#include <functional>

namespace tv::build {

struct NotesHandOver {
  QString fnd_raz, fnd_razinfo, id_raz;                        // section
  QString fnd_grp, num_grps, num_podgrp, fnd_grpinfo, id_grp;  // group or subgroup
  QString fnd_tnvd, fnd_tnvinfo, fnd_notes, id_tnvd;           // code note
};

class NotesWriters {
 public:
  using Report = std::function<void(const QString&)>;
  // `failure` receives "Ошибка razpoysn:[", "Ошибка grp:[" or "Ошибка tnvd:[" + error +
  // "][" + statement + "]".
  explicit NotesWriters(Report failure = {});

  void NewPars_info_razdel(NotesHandOver& h);
  void NewPars_info_groups(NotesHandOver& h);
  void NewPars_info_tnved(NotesHandOver& h);
  void NewPars_info_notes(NotesHandOver& h);

 private:
  Report failure_;
};

}  // namespace tv::build
