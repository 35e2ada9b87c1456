#pragma once
// Shared bits of the service tests: connectivity states and a clean transport set-up.
#include <gtest/gtest.h>

#include "common/Seams.h"
#include "service/Abort.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"

namespace tv::test {

struct FixedConnectivity : ConnectivitySource {
  explicit FixedConnectivity(bool on) : on_(on) {}
  bool online() const override { return on_; }
  bool on_;
};

// Restores the service address and transport settings after each test.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = serviceAddress(); }
  void TearDown() override {
    setServiceAddress(saved_);
    service::setExtraCaFile(QString());
    service::setPlainHttpPortForTests(80);
    service::resetAbortForTests();
  }
  ServiceAddress saved_;
};

}  // namespace tv::test
