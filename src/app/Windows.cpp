/*
 * Keeps one shared table of window pointers, fills it at start and empties it at the end. The main
 * window is put into the table by other code, yet it is deleted here with the rest.
 */
#include "app/Windows.h"

#include "analysis/FormAnalizIts.h"
#include "analysis/FormAnalizSett.h"
#include "analysis/FormStat.h"
#include "app/FormAddEmail.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormLoading.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormShablon.h"
#include "builder/FormParsing.h"
#include "invoices/FormListShablonClient.h"
#include "invoices/FormNameShablon.h"
#include "invoices/FormSelectIts.h"
#include "mail/FormEmail.h"
#include "messenger/FormHelp.h"
#include "messenger/FprmOwner.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/FormViewTnved.h"
#include "prices/FormIts.h"
#include "prices/FormRisk.h"
#include "requests/FormCompPost.h"
#include "requests/FormListShablon.h"
#include "requests/FormNameShablonPost.h"
#include "sync/FormSync.h"
#include "sync/FormUpdate.h"

namespace tv {

// The table is made on the first call. It holds plain pointers, so its own end deletes no window;
// destroyWindows() has to do that.
Windows& windows() {
  static Windows w;
  return w;
}

// Each pointer is stored once its constructor returns, so a constructor finds the windows above it
// in the table and null for itself and those below. A second call would overwrite the pointers
// without deleting the windows.
void createOtherWindows() {
  Windows& w = windows();
  w.FprmOwner = new TFprmOwner;
  w.FormLog = new TFormLog;
  w.FormShablon = new TFormShablon;
  w.FormInst = new TFormInst;
  w.FormChangeClient = new TFormChangeClient;
  w.FormInstChangePost = new TFormInstChangePost;
  w.FormNameShablon = new TFormNameShablon;
  w.FormNameShablonPost = new TFormNameShablonPost;
  w.FormListShablon = new TFormListShablon;
  w.FormRisk = new TFormRisk;
  w.FormListShablonClient = new TFormListShablonClient;
  w.FormViewTnved = new TFormViewTnved;
  w.FormAddEmail = new TFormAddEmail;
  w.FormIts = new TFormIts;
  w.FormSelectIts = new TFormSelectIts;
  w.FormHelp = new TFormHelp;
  w.FormEmail = new TFormEmail;
  w.FormAnalizSett = new TFormAnalizSett;
  w.FormDesc = new TFormDesc;
  w.FormParsing = new TFormParsing;
  w.FormUpdate = new TFormUpdate;
  w.FormSync = new TFormSync;
  w.FormStat = new TFormStat;
  w.FormCompPost = new TFormCompPost;
  w.FormLoading = new TFormLoading;
  w.FormAnalizIts = new TFormAnalizIts;
}

template <class T>
static void drop(T*& p) {
  // The pointer is cleared only after the destructor has run. Deleting null does nothing, so
  // windows that were never created are passed over.
  delete p;
  p = nullptr;
}

void destroyWindows() {
  Windows& w = windows();
  drop(w.FormAnalizIts);
  drop(w.FormLoading);
  drop(w.FormCompPost);
  drop(w.FormStat);
  drop(w.FormSync);
  drop(w.FormUpdate);
  drop(w.FormParsing);
  drop(w.FormDesc);
  drop(w.FormAnalizSett);
  drop(w.FormEmail);
  drop(w.FormHelp);
  drop(w.FormSelectIts);
  drop(w.FormIts);
  drop(w.FormAddEmail);
  drop(w.FormViewTnved);
  drop(w.FormListShablonClient);
  drop(w.FormRisk);
  drop(w.FormListShablon);
  drop(w.FormNameShablonPost);
  drop(w.FormNameShablon);
  drop(w.FormInstChangePost);
  drop(w.FormChangeClient);
  drop(w.FormInst);
  drop(w.FormShablon);
  drop(w.FormLog);
  drop(w.FprmOwner);
  // Last, so that the other windows' destructors can still reach it. It must come from new and
  // have no other owner.
  drop(w.FormMain);
}

}  // namespace tv
