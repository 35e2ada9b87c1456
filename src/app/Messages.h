#pragma once
// Window messages: workers and other windows report to the main window, the tools
// window and the synchronisation window by numbered messages (1024 + n). A message
// carries a text, a number, or both. sendMessage() is synchronous: on the window's own
// thread it calls the handler directly; from any other thread it queues the call to
// the window's thread and waits until the handler has run, so the sender may drop its
// text right after the call returns. A window ignores numbers it has no handler for.
//
// Shutdown: once the shutting-down flag is raised (app/Shutdown.h) a message sent from
// a worker is not delivered and the call returns at once; a worker already waiting is
// released within a few milliseconds. This is what lets the main window wait for its
// workers at close without a deadlock.
#include <QString>
#include <functional>
#include <QtGlobal>
#include <functional>

class QObject;

namespace tv {

constexpr int kWmUser = 1024;

// Main window (TFormMain)
constexpr int kMsgSetProgressPos = 1025;     // ProgressBar1 shown, position = number
constexpr int kMsgSetProgressMax = 1026;     // ProgressBar1 maximum = number
constexpr int kMsgShowMess = 1031;           // pop-up notice with the text
constexpr int kMsgShowInfo = 1032;           // mail status label PanMailInfo
constexpr int kMsgShowMainInfo = 1033;       // status line PanelInfo
constexpr int kMsgIconMouse = 1035;          // tray icon callback (number = mouse event)
constexpr int kMsgGridInfo = 1039;           // code-selection reply into StringGrid8
constexpr int kMsgAddWords = 1040;           // one word into words_2
constexpr int kMsgAddComboZavod = 1041;      // importer name into ComboZavod
constexpr int kMsgAddComboTrend = 1042;      // brand name into ComboBrend
constexpr int kMsgSetProgressPos2 = 1045;    // ProgressBar1 position
constexpr int kMsgSetProgressMax2 = 1046;    // ProgressBar1 maximum, shown; SgIts rows
constexpr int kMsgSetProgressStop2 = 1047;   // hides ProgressBar1 at its maximum
constexpr int kMsgMyPingInfo = 1048;         // the service lamp
constexpr int kMsgCntTech = 1049;            // count of new support answers
constexpr int kMsgItsGrid = 1050;            // one agreed-price record into SgIts
constexpr int kMsgListUserGrid = 1051;       // one user into the messenger user list
constexpr int kMsgMyLoadMessUser = 1052;     // a received message into the open chat
constexpr int kMsgLoadAllMessUser = 1054;    // "LoadОк": reload the chat view
constexpr int kMsgNewMessUser = 1055;        // no effect
constexpr int kMsgNewMessHead = 1056;        // caption of the messenger tab
// Tools window (TFormInst)
constexpr int kMsgShowMainInfo2 = 1034;      // status panel PanInfo
// Synchronisation window (TFormSync)
constexpr int kMsgSyncProgressPos = 1027;    // position of the window's bar
constexpr int kMsgSyncProgressMax = 1028;    // maximum of the window's bar
constexpr int kMsgShowInfoLoad = 1044;       // text of the window's info panel

enum class Target { Main, Tools, Sync };

// What a message carries: the text (WParam of old) and the number (LParam).
struct WindowMessage {
  int number = 0;
  QString text;
  qint64 value = 0;
};

// A window that receives messages. It registers itself for its target while it
// exists; dispatch() maps the number to its handler.
class MessageWindow {
 public:
  virtual ~MessageWindow();
  virtual void dispatch(const WindowMessage& message) = 0;

 protected:
  // Called by the window's constructor with the window itself as the QObject whose
  // thread runs the handlers; the destructor unregisters.
  void registerTarget(Target target, QObject* object);

 private:
  bool registered_ = false;
  Target target_ = Target::Main;
};

void sendMessage(Target target, int number, const QString& text);
void sendMessage(Target target, int number, qint64 value);
void sendMessage(Target target, int number, const QString& text, qint64 value);
// As sendMessage, but the handler runs only while `wanted` still holds at the moment the
// window's thread takes the message (a cancelled worker's message already queued is
// then dropped). `wanted` runs on the window's thread.
void sendMessageWhile(Target target, int number, const QString& text, qint64 value,
                      const std::function<bool()>& wanted);

// Runs `fn` on the window thread and returns when it has run, as a message would: a
// worker waits (a dialog shown from a worker's step, say); on the window thread it runs
// at once. Once the program is closing, a worker's call is dropped.
void runOnWindowThread(const std::function<void()>& fn);

}  // namespace tv
