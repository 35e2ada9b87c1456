#pragma once
// Shared set-up of the directory tests: the window-test environment (a temporary data
// folder with the settings database, the stand-in service, a recording Ui) and the
// tools window with its editors registered in windows() for the test's length.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/FormAddEmail.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "app/WorkstationIdentity.h"
#include "support/WindowEnv.h"

namespace tv::test {

inline const QString kIdent = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// One client record of a "ZAPCL=" reply.
inline QString clientRec(const QString& name, const QString& id, const QString& flag,
                         const QString& phone = {}, const QString& address = {}, const QString& email = {},
                         const QString& notes = {}) {
  return "<NC>" + name + "</NC><PC>" + phone + "</PC><AC>" + address + "</AC><EC>" + email + "</EC><ID>" +
         id + "</ID><NS>" + notes + "</NS><DLT>" + flag + "</DLT><br>";
}

// One post record of a "ZAPPS=" reply; a null flag leaves "<DLT>" out.
inline QString postRec(const QString& name, const QString& id, const QString& flag, const QString& email = {},
                       const QString& code = {}, const QString& weeks = {}) {
  QString r = "<NP>" + name + "</NP><KP>" + code + "</KP><PP></PP><AP>адрес " + name + "</AP><EP>" + email +
              "</EP><ID>" + id + "</ID><TW>" + weeks + "</TW>";
  if (!flag.isNull()) r += "<DLT>" + flag + "</DLT>";
  return r + "<br>";
}

struct FixedConnectivity : ConnectivitySource {
  explicit FixedConnectivity(bool on) : on_(on) {}
  bool online() const override { return on_; }
  bool on_;
};

class DirectoryTest : public WindowEnv {
 protected:
  void SetUp() override {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().identity.global_ident = kIdent;
  }
  void TearDown() override {
    Windows& w = windows();
    w.FormInst = nullptr;
    w.FormChangeClient = nullptr;
    w.FormInstChangePost = nullptr;
    w.FormAddEmail = nullptr;
    qunsetenv("TARVELIN_DATA_ROOT");
    WindowEnv::TearDown();
  }

  // The tools window and the editors, registered for the test.
  void makeWindows() {
    inst = std::make_unique<TFormInst>();
    client = std::make_unique<TFormChangeClient>();
    post = std::make_unique<TFormInstChangePost>();
    addEmail = std::make_unique<TFormAddEmail>();
    Windows& w = windows();
    w.FormInst = inst.get();
    w.FormChangeClient = client.get();
    w.FormInstChangePost = post.get();
    w.FormAddEmail = addEmail.get();
    inst->BuildDirectoryPages();
  }

  int requestsWithKey(const QString& key) const {
    int n = 0;
    for (const StandInRequest& r : s.requests())
      if (r.key() == key) ++n;
    return n;
  }

  StandIn& s = standIn();
  std::unique_ptr<TFormInst> inst;
  std::unique_ptr<TFormChangeClient> client;
  std::unique_ptr<TFormInstChangePost> post;
  std::unique_ptr<TFormAddEmail> addEmail;
};

}  // namespace tv::test
