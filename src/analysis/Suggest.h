#pragma once
// Manufacturer and brand suggestions of the analysis tab: the worker that asks the
// service for names while the user types, and the completion of the typed text.
#include <QString>
#include <QStringList>

#include "app/Worker.h"

namespace tv::suggest {

// What typing a character at the end of the manufacturer text leaves: the text, its
// selection (the appended part of a completion), the suggestion to select (-1: none)
// and the busy mark.
struct Typing {
  QString text;
  int selectionStart = -1, selectionLength = 0;
  int selected = -1;
  bool busy = false;
};

// Steps 4 and 5 of the typing rule: finds the first suggestion whose start (as long as
// the text) occurs in the text, upper-cased by Unicode rules; a match other than the
// first suggestion selects it and sets the busy mark, anything else clears it. The
// found suggestion (or the first) completes the text when its start equals the text
// with only Latin letters compared without case.
Typing complete(const QString& text, int caret, const QStringList& suggestions, bool busy);

// The names of a reply: the "<FR>" values, then the "<TR>" values, in reply order.
void replyNames(const QString& reply, QStringList* manufacturers, QStringList* brands);

}  // namespace tv::suggest

// One suggestion request: "FRF=" + text, "TRF=" + text, or the Belarusian brand request.
// It runs the main window's request members (analysis/FormMainAnalysisSuggest.cpp).
class TMyThread7 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyThread7(const QString& facttrd, bool belarusian = false);
  QString facttrd;

 protected:
  void Execute() override;

 private:
  bool belarusian_;
};
