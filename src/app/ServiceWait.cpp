/*
 * Keeps the waits' counter and the busy cursor, both released by destructors when a wait ends.
 */
#include "app/ServiceWait.h"

#include <QCursor>
#include <QGuiApplication>

namespace tv {
namespace {

int& waits() {
  static int n = 0;
  return n;
}

}  // namespace

bool waitingOnWorker() { return waits() > 0; }

detail::WaitScope::WaitScope() { ++waits(); }
detail::WaitScope::~WaitScope() { --waits(); }

BusyCursor::BusyCursor() {
  // On this return set_ stays false, so the destructor pops no cursor pushed by others.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !isWindowThread()) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  set_ = true;
}

BusyCursor::~BusyCursor() {
  if (set_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace tv
