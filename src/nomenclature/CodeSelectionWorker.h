#pragma once
// The code-selection worker: one request for one query. It reports on the main
// window's status line (message 1033) and hands a good reply to the window thread by
// message 1039, waiting until the grid has taken it; it never touches the grid.
#include "app/Worker.h"
#include "nomenclature/CodeSelection.h"

namespace tv {

class TMyThread4 : public TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyThread4(const CodeSelectionQuery& query, QObject* parent = nullptr)
      : TMyThreadBase(parent), query_(query) {}
  const CodeSelectionQuery& query() const { return query_; }

  // Sends the request and reports; runs on the worker's thread.
  void FindKodStat();

 protected:
  void Execute() override;

 private:
  CodeSelectionQuery query_;
};

}  // namespace tv
