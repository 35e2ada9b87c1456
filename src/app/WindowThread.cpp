/*
 * Tells whether the caller is on the application object's thread, and passes reported violations
 * to a replaceable handler, kept atomic because reports come from other threads.
 */
#include "app/WindowThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <atomic>

namespace tv {
namespace {

void stopProgram(const char* where) { qFatal("%s ran off the window thread", where); }

std::atomic<WindowThreadViolationHandler> handler{&stopProgram};

}  // namespace

bool isWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

WindowThreadViolationHandler setWindowThreadViolationHandler(WindowThreadViolationHandler h) {
  // Null selects stopProgram, so windowThreadViolation() always has a function to call.
  return handler.exchange(h ? h : &stopProgram);
}

void windowThreadViolation(const char* where) { handler.load()(where); }

}  // namespace tv
