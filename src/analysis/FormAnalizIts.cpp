/*
 * Runs the dialog that picks a base and customs offices for the analysis, and keeps that choice in
 * a settings file. A click in the lists or a change of base goes through TakeOverChoice, which
 * puts the choice as tagged text into the shared analysis globals, and then through
 * SaveSettAnaliz2, which writes those globals out. ReadSettAnaliz2 takes the file back in, and
 * WriteChekCustoms uses the identifiers it kept to check the offices again. The Stat methods serve
 * the lists of the main window in a similar way, with their own file and globals.
 */
#include "analysis/FormAnalizIts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <stdexcept>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "service/Tags.h"

using tv::named;

TFormAnalizIts::TFormAnalizIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAnalizIts"));
  setWindowTitle(QStringLiteral("Настройка расчета анализа по статистике"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  setFixedSize(541, 359);
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(1, 1);
  PanelBase = named<QLabel>(this, "PanelBase", QStringLiteral("База:"));
  ComboBase = named<QComboBox>(this, "ComboBase");
  ComboBase->addItems({QStringLiteral("RUS"), QStringLiteral("BY")});
  grid->addWidget(PanelBase, 0, 0);
  grid->addWidget(ComboBase, 0, 1, Qt::AlignLeft);
  // Each row holds the addresses of the dialog's widget pointers, so one loop can create the
  // widgets and store them in the right members.
  struct Row {
    QLabel** label;
    const char* labelName;
    const char* caption;
    tv::ClickPanel** panel;
    const char* panelName;
    QToolButton** button;
    const char* buttonName;
  };
  const Row rows[] = {
      {&Panel38, "Panel38", "Управления:", &Panel42, "Panel42", &SpeedButton13, "SpeedButton13"},
      {&Panel1, "Panel1", "Области:", &Panel2, "Panel2", &SpeedButton1, "SpeedButton1"},
      {&Panel39, "Panel39", "Посты:", &Panel43, "Panel43", &SpeedButton14, "SpeedButton14"}};
  int r = 1;
  for (const Row& row : rows) {
    *row.label = named<QLabel>(this, row.labelName, QString::fromUtf8(row.caption));
    auto* box = new QHBoxLayout;
    box->setSpacing(0);
    *row.panel = named<tv::ClickPanel>(this, row.panelName, QStringLiteral("Все"));
    (*row.panel)->setFrameShape(QFrame::StyledPanel);
    *row.button = named<QToolButton>(this, row.buttonName, QStringLiteral("▼"));
    box->addWidget(*row.panel, 1);
    box->addWidget(*row.button);
    grid->addWidget(*row.label, r, 0);
    grid->addLayout(box, r, 1);
    ++r;
  }
  // The box is hidden, but its state is still read and written with the settings, so a stored flag
  // survives the next save.
  CBDiffBrend2 = named<QCheckBox>(this, "CBDiffBrend2", QStringLiteral("Различать BREND при анализе")) |
                 tv::visible(false);
  grid->addWidget(CBDiffBrend2, r++, 1);
  grid->setRowStretch(r++, 1);
  SpeedButton3 = named<QToolButton>(this, "SpeedButton3", QStringLiteral("Закрыть"));
  grid->addWidget(SpeedButton3, r, 1, Qt::AlignRight);
  // The lists are children of the dialog but belong to no layout: toggleDrop places them over the
  // other widgets, under their panels.
  CLUpr = named<QListWidget>(this, "CLUpr");
  CLObl = named<QListWidget>(this, "CLObl");
  CLPost = named<QListWidget>(this, "CLPost");
  auto& a = tv::analysis();
  // With false, choosing "Все" for the directorates rebuilds the areas but does not empty the
  // posts list.
  checks = new tv::CustomsCheckLists(false, this);
  // The identifiers live in the shared globals, in the same arrays that WriteChekCustoms fills, so
  // the click rule and the filling work on the same data.
  checks->attach(0, CLUpr, Panel42, SpeedButton13, &a.cus_id_upr2);
  checks->attach(1, CLObl, Panel2, SpeedButton1, &a.cus_id_obl2);
  checks->attach(2, CLPost, Panel43, SpeedButton14, &a.cus_id_post2);
  // The written return type matters: a deduced one would drop the reference and return a copy of
  // the globals.
  checks->directory = []() -> const tv::CustomsDirectory& { return tv::analysis(); };
  // The order counts, because SaveSettAnaliz2 writes what TakeOverChoice has put into the globals.
  checks->changed = [this](int) {
    TakeOverChoice();
    SaveSettAnaliz2();
  };
  connect(CBDiffBrend2, &QCheckBox::toggled, this, [](bool on) { tv::analysis().analiz_brend_true2 = on; });
  // `activated` comes only from a choice by the user, so setting the index in ReadSettAnaliz2
  // neither resets the lists nor writes the file.
  connect(ComboBase, &QComboBox::activated, this,
          [this] { tv::runGuarded(this, [this] { ComboBaseChange(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, &QDialog::close);
  tv::fitCaptions(this);
}

QString TFormAnalizIts::settingsFilePath() {
  return tv::DataRoot::documentsFolder() + tv::shell().start.pathuser +
         QStringLiteral("/LocalSett/settanaliz2.dat");
}

void TFormAnalizIts::ReadSettAnaliz2() {
  // When the file cannot be read, the first base stays shown and the globals stay untouched.
  ComboBase->setCurrentIndex(0);
  QStringList lines;
  if (!tv::tagged::readLines(settingsFilePath(), &lines)) return;
  auto& a = tv::analysis();
  auto tag = [](const QString& name, const QString& text) {
    return myfunc::FindTag2(QLatin1Char('<') + name + QLatin1Char('>'),
                            QStringLiteral("</") + name + QLatin1Char('>'), text);
  };
  // Each line is examined for every tag, so neither the order of the lines nor the way tags are
  // spread over them matters.
  for (const QString& line : lines) {
    const QString chk = tag(QStringLiteral("CHK"), line);
    if (!chk.isEmpty()) {
      // a level whose id text is empty keeps the ids it had
      auto ids = [&](const QString& level, QStringList* into) {
        // The level is cut out before its ID, since the same ID tag occurs under all three levels.
        const QString t = tag(QStringLiteral("ID"), tag(level, chk));
        if (!t.isEmpty()) *into = t.split(u'#');
      };
      ids(QStringLiteral("UPR"), &id_upr_lst2);
      ids(QStringLiteral("OBL"), &id_obl_lst2);
      ids(QStringLiteral("PST"), &id_pst_lst2);
    }
    // A line without this tag, or with another value, changes neither the flags nor the box.
    const QString base = tag(QStringLiteral("BASE"), line);
    if (base == QLatin1String("RUS")) {
      a.analiz_rf_comp2 = true;
      ComboBase->setCurrentIndex(0);
    } else if (base == QLatin1String("BY")) {
      a.analiz_rb_comp2 = true;
      ComboBase->setCurrentIndex(1);
    }
    const QString brn = tag(QStringLiteral("BRN"), line);
    if (brn == QLatin1String("1") || brn == QLatin1String("0")) {
      CBDiffBrend2->setChecked(brn == QLatin1String("1"));
      // setChecked emits `toggled` only when the state changes, so the global is set here too;
      // otherwise "<BRN>0</BRN>" on an unchecked box would leave an old value in it.
      a.analiz_brend_true2 = CBDiffBrend2->isChecked();
    }
    const QString codes = tag(QStringLiteral("ANALIZ"), line);
    // Empty codes or names leave the globals as they were, so lines without these tags do not wipe
    // what an earlier line gave.
    if (!codes.isEmpty()) a.cus_calc_its = codes;
    const QString names = tag(QStringLiteral("NAMEANL"), line);
    if (!names.isEmpty()) a.cus_name_its = names;
  }
}

void TFormAnalizIts::WriteChekCustoms(QListWidget* Sen1, QListWidget* Sen2, QListWidget* Sen3,
                                      const QString& country, QLabel* SenPan1, QLabel* SenPan2,
                                      QLabel* SenPan3) {
  auto& a = tv::analysis();
  QListWidget* const lists[3] = {Sen1, Sen2, Sen3};
  QLabel* const panels[3] = {SenPan1, SenPan2, SenPan3};
  // All four arrays use the same order, directorates, areas, posts, because fillLists pairs them
  // by index.
  QStringList* const ids[3] = {&a.cus_id_upr2, &a.cus_id_obl2, &a.cus_id_post2};
  const QStringList* const saved[3] = {&id_upr_lst2, &id_obl_lst2, &id_pst_lst2};
  // The globals serve as the directory as well. Lists that are already filled are left alone, so a
  // refill needs a reset before it.
  tv::customs::fillLists(a, country, lists, panels, ids, saved);
}

// Takes the checks of all three levels, so that the lists can be restored as they stood, while
// ReadCodCustomsAnaliz takes only the level that decides.
QString TFormAnalizIts::ReadCodCustomsAnalizSave() {
  const auto& a = tv::analysis();
  return tv::customs::stateText(a, checks->state(0), checks->state(1), checks->state(2));
}

QString TFormAnalizIts::ReadCodCustomsAnaliz() {
  QString names, prefixes;
  tv::customs::chosenOffices(tv::analysis(), checks->state(0), checks->state(1), checks->state(2), &names,
                             &prefixes);
  // Two checked areas A and B with codes "10105000" and "10110000" give
  // "<NAMEANL>A#B#</NAMEANL><ANALIZ>10105#1011#</ANALIZ>".
  return QStringLiteral("<NAMEANL>") + names + QStringLiteral("</NAMEANL><ANALIZ>") + prefixes +
         QStringLiteral("</ANALIZ>");
}

void TFormAnalizIts::TakeOverChoice() {
  auto& a = tv::analysis();
  a.savechek = ReadCodCustomsAnalizSave();
  // This text has to be set before the next two statements, which cut the codes and the names back
  // out of it.
  a.cus_save_calc = ReadCodCustomsAnaliz();
  a.cus_calc_its = myfunc::FindTag2(QStringLiteral("<ANALIZ>"), QStringLiteral("</ANALIZ>"), a.cus_save_calc);
  a.cus_name_its =
      myfunc::FindTag2(QStringLiteral("<NAMEANL>"), QStringLiteral("</NAMEANL>"), a.cus_save_calc);
}

void TFormAnalizIts::SaveSettAnaliz2() {
  const auto& a = tv::analysis();
  // The lines come from the globals, not from the lists, so without a TakeOverChoice beforehand
  // the previous choice would be written.
  QStringList lines{a.savechek, QStringLiteral("<ANALIZ>") + a.cus_calc_its +
                                    QStringLiteral("</ANALIZ><NAMEANL>") + a.cus_name_its +
                                    QStringLiteral("</NAMEANL>")};
  // With no base selected the index is -1 and neither line is written; ReadSettAnaliz2 then falls
  // back to the first base.
  if (ComboBase->currentIndex() == 0) lines << QStringLiteral("<BASE>RUS</BASE>");
  if (ComboBase->currentIndex() == 1) lines << QStringLiteral("<BASE>BY</BASE>");
  lines << (CBDiffBrend2->isChecked() ? QStringLiteral("<BRN>1</BRN>") : QStringLiteral("<BRN>0</BRN>"));
  QString error;
  // The window title reports the outcome; a failed write does not interrupt the caller.
  if (tv::tagged::writeLines(settingsFilePath(), lines, &error))
    setWindowTitle(QStringLiteral("Надстройки анализа базы - Сохранены!"));
  else
    setWindowTitle(QStringLiteral("Надстройки анализа базы - Ошибка сохранения:") + error);
}

void TFormAnalizIts::ComboBaseChange() {
  auto& a = tv::analysis();
  // Both flags are set from the index, so at most one of them is on after a change.
  a.analiz_rf_comp2 = ComboBase->currentIndex() == 0;
  a.analiz_rb_comp2 = ComboBase->currentIndex() == 1;
  // The lists must be emptied first, as fillLists does nothing while the directorates list still
  // holds offices of the former base.
  checks->resetAll();
  // Saved identifiers that occur in the new base are checked again. fillLists blocks the lists'
  // signals itself, so no click rule runs here.
  WriteChekCustoms(CLUpr, CLObl, CLPost, ComboBase->currentText(), Panel42, Panel2, Panel43);
  // Neither the reset nor the filling calls `changed`, so taking over and saving have to be done
  // here.
  TakeOverChoice();
  SaveSettAnaliz2();
}

QString TFormAnalizIts::statFilePath() {
  return tv::DataRoot::documentsFolder() + tv::shell().start.pathuser +
         QStringLiteral("/LocalSett/settstat2.dat");
}

void TFormAnalizIts::ReadSettStat2() {
  QStringList lines;
  QString error;
  // A missing file is normal and leaves everything as it was, but a file that exists and cannot be
  // read throws, so callers must be ready for an exception.
  if (!tv::tagged::readLines(statFilePath(), &lines, &error)) {
    if (error.isEmpty()) return;  // no file yet
    throw std::runtime_error(error.toStdString());
  }
  auto& a = tv::analysis();
  TFormMain* main = tv::windows().FormMain;
  for (const QString& line : lines) {
    // The results are ignored on purpose: a line without identifiers for a level leaves that
    // level's list as it was.
    tv::customs::savedIds(line, QStringLiteral("UPR"), &a.id_upr_lst);
    tv::customs::savedIds(line, QStringLiteral("OBL"), &a.id_obl_lst);
    tv::customs::savedIds(line, QStringLiteral("PST"), &a.id_pst_lst);
    const QString base = tv::tagged::value(line, QStringLiteral("BASE"));
    // Without the main window the identifiers are still taken over and only the base is skipped.
    if (!main || !main->ComboBase) continue;
    // The count is tested so that an index is set only when the box has that entry.
    if (base == QLatin1String("RUS") && main->ComboBase->count() > 0) main->ComboBase->setCurrentIndex(0);
    if (base == QLatin1String("BY") && main->ComboBase->count() > 1) main->ComboBase->setCurrentIndex(1);
  }
}

void TFormAnalizIts::SaveSettStat2() {
  TFormMain* main = tv::windows().FormMain;
  // The state text is not built here; savechek2_stat must hold the current choice before this is
  // called.
  QStringList lines{tv::analysis().savechek2_stat};
  if (main && main->ComboBase) {
    if (main->ComboBase->currentIndex() == 0) lines << QStringLiteral("<BASE>RUS</BASE>");
    if (main->ComboBase->currentIndex() == 1) lines << QStringLiteral("<BASE>BY</BASE>");
  }
  QString error;
  // Success shows in this dialog's title, while an error goes to the main window's panel when
  // there is one.
  if (tv::tagged::writeLines(statFilePath(), lines, &error)) {
    setWindowTitle(QStringLiteral("Надстройки анализа базы - Сохранены!"));
  } else if (main && main->PanelInfo) {
    main->PanelInfo->setText(QStringLiteral("Настройки для анализа базы - Ошибка сохранения:") + error);
  }
}

void TFormAnalizIts::WriteChekCustomsStat(QListWidget* upr, QListWidget* obl, QListWidget* post,
                                          const QString& country, QLabel* panel1, QLabel* panel2,
                                          QLabel* panel3) {
  auto& a = tv::analysis();
  QListWidget* const lists[3] = {upr, obl, post};
  QLabel* const panels[3] = {panel1, panel2, panel3};
  QStringList* const ids[3] = {&a.cus_id_upr, &a.cus_id_obl, &a.cus_id_post};
  // Here the saved identifiers come from the globals that ReadSettStat2 fills, not from the
  // dialog's own lists, so the two choices stay apart.
  const QStringList* const saved[3] = {&a.id_upr_lst, &a.id_obl_lst, &a.id_pst_lst};
  tv::customs::fillLists(a, country, lists, panels, ids, saved);
}

QString TFormAnalizIts::ReadCodCustomsStatSave() {
  TFormMain* main = tv::windows().FormMain;
  // Without the main window or its directorates list the text is empty. The other two lists are
  // not tested, so they must exist whenever CLBUpr does.
  if (!main || !main->CLBUpr) return QString();
  const auto& a = tv::analysis();
  // The checks are read straight from the main window's lists and paired with the statistics
  // identifiers, which must come from the same filling as the rows.
  return tv::customs::stateText(a, tv::customs::levelState(main->CLBUpr, a.cus_id_upr),
                                tv::customs::levelState(main->CheckListBox1, a.cus_id_obl),
                                tv::customs::levelState(main->CheckListBox2, a.cus_id_post));
}
