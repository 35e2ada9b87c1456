// Main window members of the messenger and support.
#include <QTabWidget>
#include <QToolButton>

#include "app/FormMain.h"
#include "app/WindowThread.h"
#include "messenger/MessengerExchange.h"
#include "messenger/MessengerGlobals.h"

// "0": "Помощь" in the window-text colour; otherwise the count in money green.
void TFormMain::CntTech(const QString& count) {
  TV_WINDOW_THREAD();
  QPalette pal = SBHelpNet->palette();
  if (count == QStringLiteral("0")) {
    SBHelpNet->setText(QStringLiteral("Помощь"));
    pal.setColor(QPalette::ButtonText, palette().color(QPalette::WindowText));
  } else {
    SBHelpNet->setText(QStringLiteral("Помощь (") + count + QStringLiteral(")"));
    pal.setColor(QPalette::ButtonText, QColor(0xC0, 0xDC, 0xC0));
  }
  SBHelpNet->setPalette(pal);
}

void TFormMain::NewMessHead() {
  TV_WINDOW_THREAD();
  const int n = tv::messenger().mess_count;
  MainPage->setTabText(
      9, n != 0 ? QStringLiteral("Мессенджер (Новые сообщения [") + QString::number(n) + QStringLiteral("])")
                : QStringLiteral("Мессенджер"));
}

void TFormMain::ListUserGrid(const QString& record) {
  TV_WINDOW_THREAD();
  WriteGridUser(record);
}
void TFormMain::NewMessUser(const QString&) {}
void TFormMain::ListMessageWeb() { tv::mess::ListMessageWeb(); }
void TFormMain::LoadMessUser() { tv::mess::LoadMessUser(); }
