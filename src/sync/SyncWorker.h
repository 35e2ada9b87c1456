#pragma once
// The start-up worker: runs the loading steps of every part of the program in a fixed
// order while the synchronisation window is modal, then closes the window.
#include "app/Worker.h"

class TFormSync;

class TMyThread2 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyThread2(TFormSync* window) : window_(window) {}

 protected:
  void Execute() override;

 private:
  TFormSync* window_;
};
