#pragma once
// UiRecorder: a UiSource for tests. It records every inform/ask/choose/openFile/balloon
// call (kind, title, text, icon) instead of showing anything; ask() takes its answer
// from a queue (enqueueAnswer) and otherwise returns the question's default button;
// the file choosers answer from their own queues (empty = cancelled); openFile() records
// the path and returns openResult. Install it for a test's length:
//
//   tv::UiRecorder ui;
//   tv::ScopedSeam<tv::UiSource> seam(&ui);
//   ... code under test ...
//   EXPECT_EQ(ui.count("inform"), 1);
//
// It may be called from any thread (calls are recorded under a lock).
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>

#include "app/Ui.h"

namespace tv {

class UiRecorder : public UiSource {
 public:
  struct Call {
    QString kind;  // "inform", "ask", "chooseOpenFile", "chooseSaveFile", "openFile", "openUrl",
                   // "chooseOpenFiles", "chooseFolder", "balloon"
    QString title;
    QString text;  // for choosers the folder or suggested name, for openFile the path
    UiIcon icon = UiIcon::None;
    int buttons = 0;
    QString filter;          // for the file choosers, their filters in the order offered
    QString selectedFilter;  // for the open-file chooser: the filter entry it opened on
  };

  void inform(QWidget* owner, const QString& title, const QString& text, UiIcon icon) override;
  int ask(QWidget* owner, const QString& title, const QString& text, UiIcon icon, int buttons,
          int defaultButton) override;
  QString chooseOpenFile(QWidget* owner, const QString& title, const QString& folder,
                         const QString& filter) override;
  QString chooseOpenFileFiltered(QWidget* owner, const QString& title, const QString& folder,
                                 const QString& filter, const QString& selectedFilter) override;
  QString chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                         const QString& filter) override;
  QStringList chooseOpenFiles(QWidget* owner, const QString& title, const QString& folder,
                              const QString& filter) override;
  QString chooseFolder(QWidget* owner, const QString& title, const QString& folder) override;
  bool openFile(const QString& path) override;
  bool openUrl(const QString& url) override;
  void balloon(const QString& title, const QString& text) override;

  void enqueueAnswer(int button);
  void enqueueOpenFile(const QString& path);
  void enqueueOpenFiles(const QStringList& paths);
  void enqueueSaveFile(const QString& path);
  void enqueueFolder(const QString& path);
  bool openResult = true;

  QVector<Call> calls() const;
  int count(const QString& kind) const;
  QStringList texts(const QString& kind) const;
  void clear();

 private:
  void record(Call call);
  mutable QMutex mutex_;
  QVector<Call> calls_;
  std::deque<int> answers_;
  std::deque<QString> openFiles_, saveFiles_, folders_;
  std::deque<QStringList> openFileLists_;
};

}  // namespace tv
