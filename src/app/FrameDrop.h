#pragma once
// Files dropped on the main window. The frame decides whether a file is taken and on
// which tab it opens; what opens it belongs to the tab's own code, reached through
// DropOpenerSource so that tests can stand in for it (ScopedSeam).
#include <QString>
#include <QStringList>

#include "common/Seams.h"

class TFormMain;

namespace tv {

// The longest path a drop takes; a longer one is refused rather than cut.
constexpr int kDropPathMax = 256;

// The path that a drop of these files opens: the first file's path when its extension
// holds "xls" (xls, xlsx, xlsm, xlsb; written in lower case), else empty.
QString droppedWorkbook(const QStringList& paths);

class DropOpenerSource {
 public:
  virtual ~DropOpenerSource() = default;
  virtual void OpenFileArticle(TFormMain& w, const QString& path);        // tab 3
  virtual void OpenDroppedClientFile(TFormMain& w, const QString& path);  // tab 4
  virtual void ClearShablonPost(TFormMain& w);                            // tab 5
  virtual void OpenPostFile(TFormMain& w, const QString& path);           // tab 5
  struct Default;
};
struct DropOpenerSource::Default : DropOpenerSource {};

}  // namespace tv
