#pragma once
// The window tests of mail: the window-test environment with the documents folder in its
// private folder, trusting the run's test CA (which signed the rigs' server
// certificates). The environment's tear-down forgets the CA again.
#include "service/ServiceRequest.h"
#include "support/WindowEnv.h"

namespace tv::test {

struct TempDocuments : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

class MailWindowEnv : public WindowEnv {
 protected:
  MailWindowEnv() { docs.root = dir.path(); }
  void SetUp() override { service::setExtraCaFile(StandIn::caFile()); }

  TempDocuments docs;
  ScopedSeam<DataRootSource> docsSeam{&docs};
};

}  // namespace tv::test
