#pragma once
// The program's windows. They are created once, at start, in a fixed order with the
// main window first, and live until the program ends. Code reaches a window through
// tv::windows(); a pointer is null while that window does not exist (before it is
// created, or in tests that build single windows).
class TFormMain;
class TFprmOwner;
class TFormLog;
class TFormShablon;
class TFormInst;
class TFormChangeClient;
class TFormInstChangePost;
class TFormNameShablon;
class TFormNameShablonPost;
class TFormListShablon;
class TFormRisk;
class TFormListShablonClient;
class TFormViewTnved;
class TFormAddEmail;
class TFormIts;
class TFormSelectIts;
class TFormHelp;
class TFormEmail;
class TFormAnalizSett;
class TFormDesc;
class TFormParsing;
class TFormUpdate;
class TFormSync;
class TFormStat;
class TFormCompPost;
class TFormLoading;
class TFormAnalizIts;

namespace tv {

struct Windows {
  TFormMain* FormMain = nullptr;
  TFprmOwner* FprmOwner = nullptr;
  TFormLog* FormLog = nullptr;
  TFormShablon* FormShablon = nullptr;
  TFormInst* FormInst = nullptr;
  TFormChangeClient* FormChangeClient = nullptr;
  TFormInstChangePost* FormInstChangePost = nullptr;
  TFormNameShablon* FormNameShablon = nullptr;
  TFormNameShablonPost* FormNameShablonPost = nullptr;
  TFormListShablon* FormListShablon = nullptr;
  TFormRisk* FormRisk = nullptr;
  TFormListShablonClient* FormListShablonClient = nullptr;
  TFormViewTnved* FormViewTnved = nullptr;
  TFormAddEmail* FormAddEmail = nullptr;
  TFormIts* FormIts = nullptr;
  TFormSelectIts* FormSelectIts = nullptr;
  TFormHelp* FormHelp = nullptr;
  TFormEmail* FormEmail = nullptr;
  TFormAnalizSett* FormAnalizSett = nullptr;
  TFormDesc* FormDesc = nullptr;
  TFormParsing* FormParsing = nullptr;
  TFormUpdate* FormUpdate = nullptr;
  TFormSync* FormSync = nullptr;
  TFormStat* FormStat = nullptr;
  TFormCompPost* FormCompPost = nullptr;
  TFormLoading* FormLoading = nullptr;
  TFormAnalizIts* FormAnalizIts = nullptr;
};

Windows& windows();

// Creates windows 2 to 27 in their order (the main window exists already) and records
// them in windows(); they are destroyed by destroyWindows() in the reverse order.
void createOtherWindows();
void destroyWindows();

}  // namespace tv
