#pragma once
// Mail tests trust the run's test CA, which signed the rigs' server certificates.
#include <gtest/gtest.h>

#include "service/ServiceRequest.h"
#include "support/StandIn.h"

class MailRigTest : public ::testing::Test {
 protected:
  void SetUp() override { tv::service::setExtraCaFile(tv::test::StandIn::caFile()); }
  void TearDown() override { tv::service::setExtraCaFile(QString()); }
};
