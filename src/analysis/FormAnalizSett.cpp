/*
 * Builds the analysis settings dialog and ties its controls to the shared record behind
 * tv::analysis(). A toggled box, a new combo row or a changed edit writes its own setting into
 * that record straight away. Saving takes another path: the controls are collected into a separate
 * AnalysisSettings, written to the file, and the file is then read back over the shared record.
 * The four numeric edits keep their values as text and are watched twice, by textChanged and by an
 * event hook that the destructor must remove.
 */
#include "analysis/FormAnalizSett.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/AnalysisGlobals.h"
#include "analysis/AnalysisSettings.h"
#include "app/DirectoriesUi.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/Guard.h"
#include "app/TaggedFile.h"
#include "app/Widgets.h"

using tv::named;

namespace {

// The save result is appended to this constant and not to the current title, so repeated saves do
// not pile up messages in the caption.
const QString kCaption = QStringLiteral("Надстройки анализа базы");

// The global each of the four edits keeps.
QString* editGlobal(TFormAnalizSett* f, QObject* edit) {
  // The pointer leads into the shared record, so writing through it changes the setting at once.
  // Null means the object is none of the four edits, and both callers test for it.
  auto& a = tv::analysis();
  if (edit == f->EditRfVes) return &a.ves_avg_rf_inp;
  if (edit == f->EditRbVes) return &a.ves_avg_rb_inp;
  if (edit == f->EditRfCost) return &a.its_avg_rf_inp;
  if (edit == f->EditRbCost) return &a.its_avg_rb_inp;
  return nullptr;
}

// The keys the weight edit of Russia lets through.
bool rfWeightKey(const QKeyEvent* e) {
  // Editing keys are recognised by key code first, so they pass whatever text the event carries.
  switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
      return true;
    default:
      break;
  }
  // Past this point a key must produce exactly one character; one without text, such as an arrow
  // key, is refused.
  const QString t = e->text();
  if (t.size() != 1) return false;
  const QChar c = t.at(0);
  // A comma or a point gets through here, yet the digits-only validator of the edit still keeps it
  // out of the text.
  return (c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == QChar(8) || c == QChar(13) ||
         c == QChar(127);
}

}  // namespace

TFormAnalizSett::TFormAnalizSett(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAnalizSett"));
  setWindowTitle(kCaption);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  CheckBox1 = named<QCheckBox>(this, "CheckBox1", QStringLiteral("Различать BREND при анализе"));
  // Although hidden, this box is still wired to its handler and saved with the others.
  CheckBox2 = named<QCheckBox>(this, "CheckBox2", QStringLiteral("Проверять цену по РБ если есть ITS")) |
              tv::visible(false);
  GroupBox1 = named<QGroupBox>(this, "GroupBox1", QStringLiteral("Деклараций"));
  ComboDek = named<QComboBox>(GroupBox1, "ComboDek");
  // The position in this list is what topn_dek stores, so reordering or inserting entries changes
  // the meaning of values already saved: index 2 stands for "7".
  ComboDek->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9"),
                      QStringLiteral("10"), QStringLiteral("12")});
  ComboDek->setCurrentIndex(0);
  (new QVBoxLayout(GroupBox1))->addWidget(ComboDek);

  CheckBox4 = named<QCheckBox>(this, "CheckBox4", QStringLiteral("Загружать min ITS РФ"));
  CheckBox3 = named<QCheckBox>(this, "CheckBox3", QStringLiteral("Загружать min ITS РБ"));
  CheckBox6 = named<QCheckBox>(this, "CheckBox6", QStringLiteral("расчет"));
  CheckBox5 = named<QCheckBox>(this, "CheckBox5", QStringLiteral("расчет"));
  CheckRfKts = named<QCheckBox>(this, "CheckRfKts", QStringLiteral("без КТС"));
  CheckRbKts = named<QCheckBox>(this, "CheckRbKts", QStringLiteral("без КТС"));
  // These boxes start disabled to match the unticked load boxes; CheckBox4Click and CheckBox3Click
  // switch them on and off afterwards.
  for (QCheckBox* b : {CheckBox6, CheckBox5, CheckRfKts, CheckRbKts}) b->setEnabled(false);
  PanelRf = named<QLabel>(this, "PanelRf", QStringLiteral("Отсекать вес %:"));
  PanelRb = named<QLabel>(this, "PanelRb", QStringLiteral("Отсекать вес %:"));
  Panel1 = named<QLabel>(this, "Panel1", QStringLiteral("Отсекать ITS %:"));
  Panel2 = named<QLabel>(this, "Panel2", QStringLiteral("Отсекать ITS %:"));
  EditRfVes = named<QLineEdit>(this, "EditRfVes");
  EditRbVes = named<QLineEdit>(this, "EditRbVes");
  EditRfCost = named<QLineEdit>(this, "EditRfCost");
  EditRbCost = named<QLineEdit>(this, "EditRbCost");
  for (QLineEdit* e : {EditRfVes, EditRbVes, EditRfCost, EditRbCost}) {
    // Set before textChanged is connected, so building the window does not overwrite the shared
    // settings with "5".
    e->setText(QStringLiteral("5"));
    e->setAlignment(Qt::AlignCenter);
    // The pattern also accepts empty text, which lets the user clear the field before typing a new
    // number. The edit owns the validator and deletes it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setMaximumWidth(70);
    tv::onEvent(e, this, [this, e](QEvent* event) { return editEvent(e, event); });
    connect(e, &QLineEdit::textChanged, this, [this, e](const QString& text) {
      // Blank text is stored as "0" while the edit itself stays blank; other text is stored as
      // typed, so "05" remains "05".
      if (QString* g = editGlobal(this, e)) *g = text.isEmpty() ? QStringLiteral("0") : text;
    });
  }
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("Сохранить"));
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Закрыть"));

  // Russia on the left, Belarus on the right: a caption label and its edit on one line.
  auto* grid = new QGridLayout(this);
  grid->addWidget(CheckBox1, 0, 0, 1, 4);
  grid->addWidget(GroupBox1, 1, 0, 1, 2);
  grid->addWidget(CheckBox2, 1, 2, 1, 2);
  // The grid has four columns, two for each country, so a check box spans two of them while a
  // label and its edit take one each.
  grid->addWidget(CheckBox4, 2, 0, 1, 2);
  grid->addWidget(CheckBox3, 2, 2, 1, 2);
  grid->addWidget(CheckBox6, 3, 0, 1, 2);
  grid->addWidget(CheckBox5, 3, 2, 1, 2);
  grid->addWidget(CheckRfKts, 4, 0, 1, 2);
  grid->addWidget(CheckRbKts, 4, 2, 1, 2);
  grid->addWidget(PanelRf, 5, 0);
  grid->addWidget(EditRfVes, 5, 1);
  grid->addWidget(PanelRb, 5, 2);
  grid->addWidget(EditRbVes, 5, 3);
  grid->addWidget(Panel1, 6, 0);
  grid->addWidget(EditRfCost, 6, 1);
  grid->addWidget(Panel2, 6, 2);
  grid->addWidget(EditRbCost, 6, 3);
  grid->addWidget(SpeedButton2, 7, 0, Qt::AlignLeft);
  grid->addWidget(SpeedButton1, 7, 3, Qt::AlignRight);
  grid->setColumnMinimumWidth(1, 60);
  grid->setColumnMinimumWidth(3, 60);
  // The window follows the size the layout asks for, and the user cannot resize it.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  // Ticking from code runs the handlers as a click does: they follow the state.
  auto on = [this](QCheckBox* b, void (TFormAnalizSett::*handler)()) {
    // toggled is emitted on a change of state, so setChecked with the value a box already has runs
    // no handler and writes nothing.
    connect(b, &QCheckBox::toggled, this,
            [this, handler] { tv::runGuarded(this, [this, handler] { (this->*handler)(); }); });
  };
  on(CheckBox1, &TFormAnalizSett::CheckBox1Click);
  on(CheckBox2, &TFormAnalizSett::CheckBox2Click);
  on(CheckBox4, &TFormAnalizSett::CheckBox4Click);
  on(CheckBox3, &TFormAnalizSett::CheckBox3Click);
  on(CheckBox6, &TFormAnalizSett::CheckBox6Click);
  on(CheckBox5, &TFormAnalizSett::CheckBox5Click);
  on(CheckRfKts, &TFormAnalizSett::CheckRfKtsClick);
  on(CheckRbKts, &TFormAnalizSett::CheckRbKtsClick);
  // Connected after the initial setCurrentIndex(0), so construction leaves topn_dek and
  // topn_min_dek alone.
  connect(ComboDek, &QComboBox::currentIndexChanged, this, [this] { ComboDekChange(); });
  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton2Click(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  tv::fitCaptions(this);
}

// The hooks call editEvent on this object. They have to go here, because the base class deletes
// the child edits after this class's own part has ended.
TFormAnalizSett::~TFormAnalizSett() { tv::detachHooks(this); }

void TFormAnalizSett::ReadFileAnaliz() {
  const tv::AnalysisSettings read = tv::analysis_sett::readFile(tv::analysis_sett::settingsPath());
  // The cast limits the assignment to the AnalysisSettings part, so the customs directory and
  // search parameters held by the same object survive. The values are captured by copy, as the
  // assignment belongs to the window's thread and the reading to the caller's.
  tv::directory::runOnThreadOf(this, [read] { static_cast<tv::AnalysisSettings&>(tv::analysis()) = read; });
}

void TFormAnalizSett::SaveFileAnaliz() {
  tv::AnalysisSettings s;
  s.analiz_brend_true = CheckBox1->isChecked();
  s.analiz_rb_true = CheckBox2->isChecked();
  s.analiz_rf_kts = CheckRfKts->isChecked();
  s.analiz_rb_kts = CheckRbKts->isChecked();
  s.ves_avg_rf_inp = EditRfVes->text();
  s.ves_avg_rb_inp = EditRbVes->text();
  s.its_avg_rf_inp = EditRfCost->text();
  s.its_avg_rb_inp = EditRbCost->text();
  s.topn_dek = ComboDek->currentIndex();
  // The one value not taken from a control: ComboDekChange keeps the chosen text in the shared
  // record, and it is carried over from there.
  s.topn_min_dek = tv::analysis().topn_min_dek;
  s.analiz_rb_prim = CheckBox3->isChecked();
  s.analiz_rf_prim = CheckBox4->isChecked();
  s.analiz_rb_comp = CheckBox5->isChecked();
  s.analiz_rf_comp = CheckBox6->isChecked();
  QString error;
  if (tv::tagged::writeLines(tv::analysis_sett::settingsPath(), tv::analysis_sett::fileLines(s), &error))
    setWindowTitle(kCaption + QStringLiteral(" - Сохранены!"));
  else
    setWindowTitle(kCaption + QStringLiteral(" - Ошибка сохранения:") + error);
}

void TFormAnalizSett::CheckBox1Click() { tv::analysis().analiz_brend_true = CheckBox1->isChecked(); }
void TFormAnalizSett::CheckBox2Click() { tv::analysis().analiz_rb_true = CheckBox2->isChecked(); }

void TFormAnalizSett::CheckBox4Click() {
  auto& a = tv::analysis();
  const bool on = CheckBox4->isChecked();
  CheckBox6->setEnabled(on);
  // Unticking emits toggled, so CheckBox6Click runs inside this call, before the lines below.
  if (!on) CheckBox6->setChecked(false);
  for (QWidget* w :
       {static_cast<QWidget*>(EditRfVes), static_cast<QWidget*>(PanelRf), static_cast<QWidget*>(CheckRfKts)})
    w->setEnabled(on);
  if (!on) a.analiz_rf_kts = a.analiz_rf_comp = 0;  // the "без КТС" box keeps its tick
  a.analiz_rf_prim = on;
}

void TFormAnalizSett::CheckBox3Click() {
  auto& a = tv::analysis();
  const bool on = CheckBox3->isChecked();
  CheckBox5->setEnabled(on);
  // As on the Russian side, this runs CheckBox5Click at once; CheckRbKts is not unticked, so its
  // setting is cleared directly below.
  if (!on) CheckBox5->setChecked(false);
  for (QWidget* w :
       {static_cast<QWidget*>(EditRbVes), static_cast<QWidget*>(PanelRb), static_cast<QWidget*>(CheckRbKts)})
    w->setEnabled(on);
  if (!on) a.analiz_rb_kts = a.analiz_rb_comp = 0;
  a.analiz_rb_prim = on;
}

void TFormAnalizSett::CheckBox6Click() { tv::analysis().analiz_rf_comp = CheckBox6->isChecked(); }
void TFormAnalizSett::CheckBox5Click() { tv::analysis().analiz_rb_comp = CheckBox5->isChecked(); }
void TFormAnalizSett::CheckRfKtsClick() { tv::analysis().analiz_rf_kts = CheckRfKts->isChecked(); }
void TFormAnalizSett::CheckRbKtsClick() { tv::analysis().analiz_rb_kts = CheckRbKts->isChecked(); }

void TFormAnalizSett::ComboDekChange() {
  auto& a = tv::analysis();
  // Index and text are stored side by side: choosing the third row gives topn_dek 2 and
  // topn_min_dek "7". With no row selected the index becomes -1 and the previous text stays.
  a.topn_dek = ComboDek->currentIndex();
  if (ComboDek->currentIndex() >= 0) a.topn_min_dek = ComboDek->currentText();
}

void TFormAnalizSett::SpeedButton2Click() {
  // Writing must come first: the read replaces the shared settings with the file's contents and
  // would otherwise discard what was changed since the last save.
  SaveFileAnaliz();
  ReadFileAnaliz();
}

void TFormAnalizSett::SpeedButton1Click() { close(); }

bool TFormAnalizSett::editEvent(QLineEdit* edit, QEvent* event) {
  QString* global = editGlobal(this, edit);
  if (!global) return false;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // This edit filters its keys and leaves storing to textChanged. The other three also store on
    // each key press: typing 7 after "5" stores "5" first, then textChanged stores "57".
    if (edit == EditRfVes) {
      if (!rfWeightKey(key)) return true;  // dropped; the setting is not touched
    } else {
      // the text from before the key; the change that follows takes the new one
      *global = edit->text().isEmpty() ? QStringLiteral("0") : edit->text();
    }
  } else if (event->type() == QEvent::FocusOut && global->isEmpty()) {
    *global = QStringLiteral("0");
    edit->setText(*global);
  }
  // False lets the edit handle the event in the usual way.
  return false;
}
