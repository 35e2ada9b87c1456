// Main window members of the trade statistics analysis: the manufacturer and brand
// suggestions while the user types.
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "analysis/AnalysisGlobals.h"
#include "analysis/Suggest.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "service/ServiceRequest.h"

namespace {

// EditZavod's keys (released: the typing rule; pressed: Enter and Esc), ComboBrend's
// Enter, and EditZavod kept over ComboZavod's text area.
class SuggestKeys : public QObject {
 public:
  explicit SuggestKeys(TFormMain* main) : QObject(main), main_(main) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == main_->ComboZavod && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
      main_->PlaceEditZavod();
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == main_->EditZavod) {
      if (event->type() == QEvent::KeyRelease) {
        tv::runGuarded(main_, [&] { main_->EditZavodKeyUp(key->key()); });
        return false;
      }
      if (enter) {
        main_->ButFindAn->click();
        return false;
      }
      if (key->key() == Qt::Key_Escape) {
        main_->ComboZavod->hidePopup();
        return true;
      }
      if (key->key() == Qt::Key_Tab) {  // accepts the completion instead of leaving the box
        tv::runGuarded(main_, [&] { main_->EditZavodKeyUp(Qt::Key_Tab); });
        return true;
      }
      return false;
    }
    if (watched == main_->ComboBrend->lineEdit() && event->type() == QEvent::KeyPress && enter) {
      main_->ButFindAn->click();
      return true;
    }
    return false;
  }

 private:
  TFormMain* main_;
};

}  // namespace

void TFormMain::BuildSuggestions() {
  EditZavod = new QLineEdit(ComboZavod->parentWidget());
  EditZavod->setObjectName(QStringLiteral("EditZavod"));
  EditZavod->setFrame(false);
  auto* keys = new SuggestKeys(this);
  EditZavod->installEventFilter(keys);
  ComboZavod->installEventFilter(keys);
  ComboBrend->lineEdit()->installEventFilter(keys);
  PlaceEditZavod();
  connect(EditZavod, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) ComboZavod->hidePopup();
  });
  connect(ComboZavod, &QComboBox::activated, this, [this](int index) {
    EditZavod->setText(ComboZavod->itemText(index));
    EditZavod->setFocus();
    EditZavod->setCursorPosition(int(EditZavod->text().size()));
  });
  connect(ComboBrend->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { tv::runGuarded(this, [&] { ComboBrendChange(text); }); });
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
    list->clear();
    list->setEditText(text);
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
    }
  } else if (text.size() == 3 && ComboBase->currentIndex() == 1) {
    a.rb_fact.clear();
    a.rb_trd = text;
    StartSuggestion(text, nullptr, true);
  }
}
