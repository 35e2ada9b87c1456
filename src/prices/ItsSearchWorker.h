#pragma once
// The agreed-price search worker: one request, its records handed to the main window
// one message at a time. A new search cancels it; once cancelled it sends nothing more,
// and a message of it that is already queued is dropped.
#include "app/Worker.h"
#include "prices/ItsSearch.h"

namespace tv {

class TMyTread8 : public TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyTread8(const its::SearchParams& params, QObject* parent = nullptr)
      : TMyThreadBase(parent), params_(params) {}
  const its::SearchParams& params() const { return params_; }

 protected:
  void Execute() override;

 private:
  its::SearchParams params_;
};

namespace its {
// The request and its delivery (TFormInst::FindItsDate / FindItsDate2).
void runSearch(const SearchParams& params, const std::function<bool()>& cancelled);
}  // namespace its

}  // namespace tv
