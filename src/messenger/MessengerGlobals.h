#pragma once
// State of the messenger and support shared with the rest of the program.
//
// The chat state (the page text, the last day heading, the shown and the selected
// peer) is guarded by the chat lock, chatLock(); no thread holds it while it sends a
// window message. The counters and flags that several threads read and write are
// single atomic words.
#include <QDate>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <atomic>

namespace tv {

// An atomic word that the globals' struct can still be copied and reset with.
template <class T>
class SharedWord {
 public:
  SharedWord(T v = T()) : v_(v) {}  // NOLINT: reads like the plain word it stands for
  SharedWord(const SharedWord& o) : v_(o.load()) {}
  SharedWord& operator=(const SharedWord& o) {
    v_.store(o.load());
    return *this;
  }
  SharedWord& operator=(T v) {
    v_.store(v);
    return *this;
  }
  operator T() const { return load(); }  // NOLINT
  T load() const { return v_.load(std::memory_order_acquire); }
  // Adds d and returns the new value.
  T add(T d) { return v_.fetch_add(d) + d; }
  // Sets desired when the word holds expected; true when it did.
  bool replaceIf(T expected, T desired) { return v_.compare_exchange_strong(expected, desired); }
  // Lowers by one, never below zero; returns the new value.
  T lowerToZero() {
    T cur = v_.load();
    while (cur > 0 && !v_.compare_exchange_weak(cur, cur - 1)) {
    }
    return cur > 0 ? cur - 1 : 0;
  }

 private:
  std::atomic<T> v_;
};

struct MessengerGlobals {
  SharedWord<int> new_read_mess = 1;         // put one "new messages" divider before the next append
  SharedWord<int> read_count_mess_user = 1;  // recount the unread counts on the next user list
  SharedWord<int> mess_count = 0;            // new messages, shown on the messenger tab
  QString last_date;                         // last day heading of the page ("dd MMMM yyyy"); chat lock
  QString mess_count_tech;                   // new support answers
  QString styleweb;                          // chat page style
  // ---- chat state (chat lock) ----
  QString mess_active;      // id of the peer selected in the user list
  QString outmess_innmess;  // id of the peer whose conversation is shown (or loaded)
  QString comp_mess_html;   // the chat page being built and shown
  // ---- composer (window thread) ----
  QStringList mess_file_mass;  // full paths of the attached files, in order, no duplicates
  SharedWord<int> pos1 = 0;    // the page's last scroll offset
  SharedWord<int> pos2 = 0;    // the page's height at the last append

  QPointer<QThread> MyPingOnline;                 // service ping and user-list poller
  SharedWord<QThread*> MyTreadUsrLoad = nullptr;  // the loader pass under way; only its own end clears it
  QPointer<QThread> MyMessTechOnline;             // support-answer poller
  QPointer<QThread> MyReadMess;                   // chat reader, while its thread object exists
  bool MyReadMess_set = false;                    // a reader was registered; it stays so after it has ended
};

MessengerGlobals& messenger();

// The chat lock (see above).
QMutex& chatLock();

}  // namespace tv
