#pragma once
// The tools window "Инструменты": clients, posts, mail, templates and settings pages.
// Its member functions are defined in the folders of the code that owns them; the
// declarations are grouped by owner. Owners may add declarations in their own section.
#include <QDialog>
#include <QString>

#include "app/Messages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTabWidget;

class TFormInst : public QDialog, public tv::MessageWindow {
  Q_OBJECT
 public:
  explicit TFormInst(QWidget* parent = nullptr);
  ~TFormInst() override;

  // ===== Frame (app/FormInst.cpp) =====
  void dispatch(const tv::WindowMessage& message) override;
  void ShowMainInfo2(const QString& text);  // 1034

  // ===== Settings file and service test (app/ShellPending.cpp for now) =====
  // Static: the main window reads the settings before the tools window exists, and
  // neither touches a control of this window.
  static void ReadFileSett();  // reads the settings file into the settings globals
  static void SaveFileSett();  // writes the settings file
  void HttpTest();      // connection test of the settings page
  void SpeedButton26Click();  // "Тест (проверка)": HttpTest when EdHttp holds a host

  // ===== Clients and posts directories (later in app/) =====
  void ReadClients();
  void ReadPost();
  void WriteGridClient();
  void ReloadClientsAndPost();

  // ===== Warehouse requests (src/requests/FormInstRequests.cpp) =====
  void ReadAllComp();
  void TabSheet2Show();
  void SGPostClick();

  // ===== Mail (src/mail/FormInstMail.cpp) =====
  void LoadMailButClick();
  void ReadMailSett();
  void ChekEmailSetting();
  void SpeedButton12Click();
  void SpeedButton29Click();
  void ReadMailTema(const QString& id);
  void CBMailChange();
  void N6Click();

  // ===== Agreed prices (src/prices/FormInstPrices.cpp) =====
  void FindItsDate();

  // ===== Synchronisation (src/sync/FormInstSync.cpp) =====
  void ReadShablonList();
  void ReadShablonListServer();

  // ===== Controls =====
  QTabWidget* PageControl1 = nullptr;
  QLabel* PanInfo = nullptr;           // status panel (message 1034)
  QLineEdit* EditTime = nullptr;       // automatic mail interval, minutes
  QPushButton* LoadMailBut = nullptr;  // "Загрузить почту"
  QToolButton* SpeedButton4 = nullptr; // "Выбрать" (clients)
  QToolButton* SpeedButton6 = nullptr; // "Выбрать" (posts templates)
};
