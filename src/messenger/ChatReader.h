#pragma once
// The chat reader: loads one conversation from blockmess into the chat page on its own
// thread, then asks the window to show it (message 1054 "LoadОк").
#include "app/Worker.h"

class TMyReadMess : public tv::TMyThreadBase {
  Q_OBJECT
 protected:
  void Execute() override;
};

namespace tv::mess {

// The full load (reader thread): the page text under the chat lock one message at a
// time, checking the stop request before each; the peer's rows marked read. Stops
// without showing anything when asked to stop or when another conversation was opened.
void LoadUserMess(const TMyThreadBase* reader);

}  // namespace tv::mess
