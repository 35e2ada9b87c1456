#pragma once
// The examples request of one declaration-examples window, off the window thread: it
// reports on the main window's status line and hands the reply ("" when there is none)
// to the window thread through `fetched`, with the Russian reason when there is none
// because of a failure.
#include "app/Worker.h"

namespace tv {

class TMyThreadDesc : public TMyThreadBase {
  Q_OBJECT
 public:
  TMyThreadDesc(const QString& code, const QString& whr, QObject* parent = nullptr)
      : TMyThreadBase(parent), code_(code), whr_(whr) {}

 signals:
  void fetched(const QString& reply, const QString& failure);

 protected:
  void Execute() override;

 private:
  QString code_, whr_;
};

}  // namespace tv
