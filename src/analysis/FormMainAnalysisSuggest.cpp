// Main window members of the trade statistics analysis: the manufacturer and brand
// suggestions while the user types.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "analysis/AnalysisGlobals.h"
#include "analysis/Suggest.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/WindowThread.h"
#include "service/ServiceRequest.h"

namespace {

// Keys that edit a text: while a suggestion list is dropped down they go on into the box
// the user types in, so that typing never stops at the list.
bool editingKey(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return false;
    default:
      return !key->text().isEmpty() && key->text().at(0).isPrint();
  }
}

// A suggestion joins the list; the typed text stays as it is.
void addSuggestion(QComboBox* box, const QString& name) {
  const QString text = box->currentText();
  const QSignalBlocker block(box);
  box->addItem(name);
  box->setEditText(text);
}

// Drops `box`'s list down (or fits it to the names it now holds) a moment after the
// names of a reply have come, so that one reply opens the list once.
void dropSoon(QComboBox* box) {
  auto* timer = box->findChild<QTimer*>(QStringLiteral("dropTimer"), Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(box);
    timer->setObjectName(QStringLiteral("dropTimer"));
    timer->setSingleShot(true);
    timer->setInterval(40);
    QObject::connect(timer, &QTimer::timeout, box, [box] {
      if (box->count() > 0 && box->isVisible()) box->showPopup();
    });
  }
  timer->start();
}

}  // namespace

void TFormMain::BuildSuggestions() {
  EditZavod = new QLineEdit(ComboZavod->parentWidget());
  EditZavod->setObjectName(QStringLiteral("EditZavod"));
  EditZavod->setFrame(false);
  PlaceEditZavod();
  // EditZavod is kept over ComboZavod's text area
  tv::onEvent(ComboZavod, this, [this](QEvent* e) {
    if (e->type() == QEvent::Resize || e->type() == QEvent::Move) PlaceEditZavod();
    return false;
  });
  // EditZavod's keys: released, the typing rule; pressed, Enter searches, Esc closes the
  // list and Tab accepts a completion and then leaves the box as Tab does
  tv::onEvent(EditZavod, this, [this](QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (e->type() == QEvent::KeyRelease) {
      EditZavodKeyUp(key->key());
      return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ButFindAn->click();
      return false;
    }
    if (key->key() == Qt::Key_Escape) {
      dropZavodPending = false;
      ComboZavod->hidePopup();
      return true;
    }
    if (key->key() == Qt::Key_Tab) {
      EditZavodKeyUp(Qt::Key_Tab);  // its release lands in the next control
      return false;
    }
    return false;
  });
  tv::onKey(ComboBrend->lineEdit(), this, [this](QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    ButFindAn->click();
    return true;
  });
  // Esc and Enter in ComboZavod and in ComboImport, whose keys are ComboZavod's
  for (QObject* o : {static_cast<QObject*>(ComboZavod), static_cast<QObject*>(ComboZavod->lineEdit()),
                     static_cast<QObject*>(ComboImport), static_cast<QObject*>(ComboImport->lineEdit())})
    tv::onKey(o, this, [this](QKeyEvent* key) {
      if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
        return false;
      ComboZavodKeyPress(key->key());
      return true;
    });
  // a dropped list passes the typing on to its box; ComboZavod's closing gives the keys back
  auto typeThrough = [this](QAbstractItemView* list, QWidget* box) {
    tv::onEvent(list, this, [box](QEvent* e) {
      if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
      auto* key = static_cast<QKeyEvent*>(e);
      if (!editingKey(key)) return false;
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                     key->count());
      QCoreApplication::sendEvent(box, &copy);
      return true;
    });
  };
  typeThrough(ComboZavod->view(), EditZavod);
  typeThrough(ComboBrend->view(), ComboBrend->lineEdit());
  tv::onEvent(ComboZavod->view()->parentWidget(), this, [this](QEvent* e) {
    if (e->type() == QEvent::Hide) ComboZavodCloseUp();
    return false;
  });
  connect(EditZavod, &QLineEdit::textChanged, this,
          [this](const QString& text) { tv::runGuarded(this, [&] { EditZavodChange(text); }); });
  connect(ComboZavod, &QComboBox::activated, this, [this](int index) {
    EditZavod->setText(ComboZavod->itemText(index));
    EditZavod->setFocus();
    EditZavod->setCursorPosition(int(EditZavod->text().size()));
  });
  // Every change of the brand's text: typed, chosen from the list, or set by a re-run
  // from the journal (the suggestions' own list updates keep the text and are silent).
  connect(ComboBrend, &QComboBox::editTextChanged, this,
          [this](const QString& text) { tv::runGuarded(this, [&] { ComboBrendChange(text); }); });
}

void TFormMain::EditZavodChange(const QString& text) {
  TV_WINDOW_THREAD();
  if (!text.isEmpty()) return;
  dropZavodPending = false;
  ComboZavod->hidePopup();
}

void TFormMain::ComboZavodKeyPress(int key) {
  TV_WINDOW_THREAD();
  if (key == Qt::Key_Escape) {
    const int i = ComboZavod->currentIndex();
    if (i >= 0) EditZavod->setText(ComboZavod->itemText(i));
  } else {
    EditZavod->setText(tv::analysis().sl_zavod);
  }
  EditZavod->setFocus();
  EditZavod->setCursorPosition(int(EditZavod->text().size()));
}

void TFormMain::ComboZavodCloseUp() {
  TV_WINDOW_THREAD();
  EditZavod->setFocus();
}

// The names of a reply join their list; a list waiting to drop down drops with them.
void TFormMain::AddComboZavod(const QString& name) {
  TV_WINDOW_THREAD();
  addSuggestion(ComboZavod, name);
  if (dropZavodPending || ComboZavod->view()->isVisible()) {
    dropZavodPending = false;
    dropSoon(ComboZavod);
  }
}

void TFormMain::AddComboTrend(const QString& name) {
  TV_WINDOW_THREAD();
  addSuggestion(ComboBrend, name);
  if (dropBrendPending || ComboBrend->view()->isVisible()) {
    dropBrendPending = false;
    dropSoon(ComboBrend);
  }
}

void TFormMain::PlaceEditZavod() {
  if (!EditZavod || !ComboZavod->lineEdit()) return;
  QLineEdit* inner = ComboZavod->lineEdit();
  EditZavod->setGeometry(QRect(inner->mapTo(ComboZavod->parentWidget(), QPoint(0, 0)), inner->size()));
  EditZavod->raise();
}

// A new worker for a request line; an older one is asked to stop (it still delivers).
void TFormMain::StartSuggestion(const QString& line, QComboBox* list, bool belarusian) {
  auto& a = tv::analysis();
  if (a.MyThread7) qobject_cast<tv::TMyThreadBase*>(a.MyThread7.data())->Terminate();
  a.MyThread7 = nullptr;
  if (list) {
    const QString text = list->currentText();
    const QSignalBlocker block(list);
    list->hidePopup();
    list->clear();
    list->setEditText(text);
    // the list drops down when the names come (it is empty now)
    (list == ComboZavod ? dropZavodPending : dropBrendPending) = true;
  }
  auto* worker = new TMyThread7(line, belarusian);
  a.MyThread7 = worker;
  worker->startDetached();
}

void TFormMain::FactTrendRF(const QString& line) {
  auto& a = tv::analysis();
  a.load_fact = true;
  tv::service::Request r;
  r.fields = {QStringLiteral("FTRF=") + tv::shell().identity.global_ident, line};
  r.readTimeoutMs = 5000;
  const tv::service::Result reply = tv::service::serviceRequest(r);
  if (reply.ok) {
    QStringList manufacturers, brands;
    tv::suggest::replyNames(reply.body, &manufacturers, &brands);
    for (const QString& name : manufacturers) tv::sendMessage(tv::Target::Main, tv::kMsgAddComboZavod, name);
    for (const QString& name : brands) tv::sendMessage(tv::Target::Main, tv::kMsgAddComboTrend, name);
  }
  a.load_fact = false;
}

// The Belarusian brand request sends the workstation alone and shows nothing of its reply.
void TFormMain::FactTrendRB(const QString&) {
  tv::service::Request r;
  r.fields = {QStringLiteral("FTRB=") + tv::shell().identity.global_ident};
  r.readTimeoutMs = 5000;
  tv::service::serviceRequest(r);
}

void TFormMain::EditZavodKeyUp(int key) {
  auto& a = tv::analysis();
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (EditZavod->hasSelectedText()) EditZavod->del();
      return;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const int end = EditZavod->hasSelectedText() ? EditZavod->selectionEnd() : EditZavod->cursorPosition();
      EditZavod->deselect();
      EditZavod->setCursorPosition(end);
      return;
    }
    case Qt::Key_Down:
      ComboZavod->setFocus();
      if (ComboZavod->count() > 0) {
        const QSignalBlocker block(ComboZavod);
        ComboZavod->setCurrentIndex(0);
      }
      return;
    default:
      break;
  }
  const QString text = EditZavod->text();
  a.sl_zavod = text;
  if (EditZavod->cursorPosition() != text.size() || EditZavod->hasSelectedText()) return;
  ComboZavod->setEditText(text);
  if (text.size() > 2 && !text.trimmed().isEmpty() && !a.load_fact) {
    a.rf_trd.clear();
    a.rf_fact = text;
    StartSuggestion(QStringLiteral("FRF=") + text, ComboZavod, false);
  }
  QStringList suggestions;
  for (int i = 0; i < ComboZavod->count(); ++i) suggestions << ComboZavod->itemText(i);
  const tv::suggest::Typing t =
      tv::suggest::complete(text, int(EditZavod->cursorPosition()), suggestions, a.load_fact);
  if (text.isEmpty() || suggestions.isEmpty()) return;
  a.load_fact = t.busy;
  {
    const QSignalBlocker block(ComboZavod);
    if (t.selected >= 0) ComboZavod->setCurrentIndex(t.selected);
    ComboZavod->setEditText(text);
  }
  if (t.selectionStart >= 0) {
    EditZavod->setText(t.text);
    EditZavod->setSelection(t.selectionStart, t.selectionLength);
  }
}

void TFormMain::ComboBrendChange(const QString& text) {
  auto& a = tv::analysis();
  const bool rus = ComboBase->currentIndex() == 0;
  if (text.isEmpty() && rus) a.load_fact = false;
  if (a.rf_trd.isEmpty() && !text.isEmpty()) a.load_fact = false;
  if (text.size() == 3 && rus) {
    if (!a.load_fact) {
      a.rf_fact.clear();
      a.rf_trd = text;
      a.load_fact = true;  // before the worker runs, so that its end clears it
      StartSuggestion(QStringLiteral("TRF=") + text, ComboBrend, false);
      ComboBrend->lineEdit()->setCursorPosition(3);
    } else if (ComboBrend->count() > 0) {
      dropSoon(ComboBrend);  // the names of the request under way, or of the last one
    } else {
      dropBrendPending = true;
    }
  } else if (text.size() == 3 && ComboBase->currentIndex() == 1) {
    a.rb_fact.clear();
    a.rb_trd = text;
    StartSuggestion(text, nullptr, true);
  }
}

// The suggestion worker runs the window's request members (they touch no widget).
TMyThread7::TMyThread7(const QString& line, bool belarusian) : facttrd(line), belarusian_(belarusian) {}

void TMyThread7::Execute() {
  if (Terminated()) return;
  if (belarusian_)
    TFormMain::FactTrendRB(facttrd);
  else
    TFormMain::FactTrendRF(facttrd);
}
