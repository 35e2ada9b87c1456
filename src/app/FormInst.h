#pragma once
// The tools window "Инструменты": clients, posts, mail, templates and settings pages.
// Its member functions are defined in the folders of the code that owns them; the
// declarations are grouped by owner. Owners may add declarations in their own section.
#include <QDialog>
#include <QString>
#include <functional>
#include <QVector>

#include "app/Messages.h"
#include "mail/MailList.h"  // the listed letters the mail tab keeps

class QAction;
class QCheckBox;
class QComboBox;
class QTableView;
class QTextBrowser;
namespace tv::mail {
class LetterListModel;
}
class QGroupBox;
class QLabel;
class QTableWidget;
class QRadioButton;
class QLineEdit;
class QProgressBar;
class QShowEvent;
class QPushButton;
class QToolButton;
class QTabWidget;

namespace tv::its {
struct SearchParams;
}

class TFormInst : public QDialog, public tv::MessageWindow {
  Q_OBJECT
 public:
  explicit TFormInst(QWidget* parent = nullptr);
  ~TFormInst() override;

  // ===== Frame (app/FormInst.cpp, app/FormInstFrame.cpp) =====
  void dispatch(const tv::WindowMessage& message) override;
  void ShowMainInfo2(const QString& text);  // 1034
  void buildFrame();           // the pages, the status panel, the progress bar, "Закрыть"
  void FormCreate();           // once, after the pages are built
  void SpeedButton5Click();    // "Закрыть": hides the window, every page keeps its content
  QWidget* TabSheet1 = nullptr;   // 0 "Клиенты"
  QWidget* TabSheet2 = nullptr;   // 1 "Посты"
  QWidget* TabSheet3 = nullptr;   // 2 "Работа с почтой"
  QWidget* TabSheet4 = nullptr;   // 3 "Не обработанные файлы"
  QWidget* TabSheet6 = nullptr;   // 4 "Шаблоны" (hidden)
  QWidget* Settings = nullptr;    // 5 "Настройки"
  QWidget* TabSheet8 = nullptr;   // 6 "Дополнение" (hidden)
  QTabWidget* PageControl2 = nullptr;  // inner pages of "Настройки"
  QWidget* TabSheet7 = nullptr;        // "Общие"
  QProgressBar* ProgressBar1 = nullptr;  // hidden; the mail fetch shows it
  QToolButton* SpeedButton5 = nullptr;   // "Закрыть"

  // ===== Settings file and service test (app/ShellPending.cpp for now) =====
  // Static: the main window reads the settings before the tools window exists, and
  // neither touches a control of this window.
  static void ReadFileSett();  // reads the settings file into the settings globals
  static void SaveFileSett();  // writes the settings file
  void HttpTest();      // connection test of the settings page
  void SpeedButton26Click();  // "Тест (проверка)": HttpTest when EdHttp holds a host

  // ===== Settings page: service address, tray, mail options, save (app/FormInstSettings.cpp) =====
  void buildSettingsPage();   // creates the controls below once (called on first use)
  void FillSettingsPage();    // shows the stored values; changes no setting
  void SpeedButton31Click();  // "Сохранить": save, then read the file again
  void CheckBox14Click();     // tray option, at once
  void RadioButton7Click();   // "Обычные": plain HTTP on port 80, at once
  void RadioButton8Click();   // "SSL": TLS on port 443, at once
  QLabel* Panel39 = nullptr;             // scheme: "http://" or "https://"
  QLineEdit* EdHttp = nullptr;           // host of the service
  QRadioButton* RadioButton7 = nullptr;  // "Обычные"
  QRadioButton* RadioButton8 = nullptr;  // "SSL"
  QLineEdit* Edit18 = nullptr;           // port, digits only
  QCheckBox* CheckBox14 = nullptr;       // "Сворачивать только в трэй"
  QToolButton* SpeedButton31 = nullptr;  // "Сохранить"
  QRadioButton* RadioButton5 = nullptr;  // "Одна почта для ответа"
  QRadioButton* RadioButton6 = nullptr;  // "Сервер 2 для ответа почты"
  QGroupBox* GroupBox6 = nullptr;        // "Настройки почтового сервера 2"
  QCheckBox* CheckBox5 = nullptr;        // "Загружать все письма"
  QCheckBox* CheckBox6 = nullptr;        // "Удалять письма с сервера"
  QCheckBox* CheckBox1 = nullptr;        // "Ожидающие"
  QCheckBox* CheckBox2 = nullptr;        // "Обработанные"
  QCheckBox* CheckBox3 = nullptr;        // "Скрытые"
  QCheckBox* CheckBox4 = nullptr;        // "Отметить"
  QCheckBox* CheckBox9 = nullptr;        // "Использовать для отправки 2-ой почтовый сервер"
  QCheckBox* CheckBox10 = nullptr;       // "Автопроверка почты"
  QCheckBox* CheckBox12 = nullptr;       // "Логировать загрузку почты ..."

  // ===== Clients and posts directories (app/FormInstDirectories.cpp, app/PostClientLists.cpp) =====
  // Builds the controls of the pages "Клиенты" (TabSheet1) and "Посты" (TabSheet2) once;
  // the pages are taken from PageControl1 by objectName, or added when the frame has
  // none. Every routine below builds them first.
  void BuildDirectoryPages();
  // The wait's text of a request that runs off the window thread (app/ServiceWait.h):
  // in PanInfo, and in the main window's status line while this window is hidden, for
  // the object's life; each text goes again at the end unless something else was
  // written there meanwhile. Off the window thread it does nothing.
  class WaitText {
   public:
    WaitText(TFormInst* window, const QString& text);
    ~WaitText();
    WaitText(const WaitText&) = delete;
    WaitText& operator=(const WaitText&) = delete;

   private:
    TFormInst* window_ = nullptr;
    QString text_, before_;
    bool onMain_ = false;
  };
  // Load a directory from the service into load_client / load_post and the lists. On a
  // worker thread the request runs there and the data is handed to the window thread.
  void ReadClients();
  void ReadPost();
  void WriteGridClient();
  void WriteGridPost();
  void SaveClient();  // the record open in TFormChangeClient: added or changed
  void SavePost();    // the record open in TFormInstChangePost
  // "1" deletes, "0" restores id_client_ed / id_post_ed on the service; the local
  // templates are marked once the service took it; then the directory is reloaded.
  // False when the handler is to stop (a post whose deletion failed).
  bool DeleteClients(const QString& delrec);
  bool DeletePost(const QString& delrec);
  void ReadAddClientEmail();
  void ReadAddPostEmail();
  void AddClientEmail();
  void AddPostEmail();
  void DelClientEmail();
  void DelPostEmail();
  // Refills the mail page's PostAndClientGrid and the hidden ComboBox5 from the lists.
  void ReloadClientsAndPost();
  // handlers of the two pages
  void SpeedButton2Click();    // "Добавить" client
  void SBEditClientClick();    // "Изменить" client
  void SBDelClientClick();     // "Удалить" / "Восстановить" client
  void CheckDelClientClick();  // "Скрыть удаленные" (clients)
  void SGClientClick();
  void SGClientDblClick();
  void SpeedButton4Click();  // "Выбрать": the chosen client's template list (client book)
  void SpeedButton8Click();    // "Добавить" post
  void SpeedButton10Click();   // "Изменить" post
  void SBDelPostClick();       // "Удалить" / "Восстановить" post
  void CheckDelPostClick();    // "Скрыть удаленные" (posts)
  void SGPostDblClick();
  // controls of the two pages
  QTableWidget* SGClient = nullptr;
  QTableWidget* SGPost = nullptr;
  QToolButton* SpeedButton2 = nullptr;   // "Добавить" (clients)
  QToolButton* SBEditClient = nullptr;   // "Изменить"
  QToolButton* SBDelClient = nullptr;    // "Удалить" / "Восстановить"
  QCheckBox* CheckDelClient = nullptr;   // "Скрыть удаленные"
  QToolButton* SpeedButton8 = nullptr;   // "Добавить" (posts)
  QToolButton* SpeedButton10 = nullptr;  // "Изменить"
  QToolButton* SBDelPost = nullptr;      // "Удалить" / "Восстановить"
  QCheckBox* CheckDelPost = nullptr;     // "Скрыть удаленные"

  // ===== Warehouse requests (src/requests/FormInstRequests.cpp, FormInstPosts.cpp) =====
  void ReadAllComp();
  // Removes a post template on the service; a failure other than a redirect is thrown.
  void DelShablonPost(const QString& idglobal);
  // The posts page's groups "Расчеты по СВХ" and "Шаблоны" (once; with the directories).
  void BuildPostsPage();
  void TabSheet2Show();
  void SGPostClick();
  void FillCompPost();  // the settlements of id_post_ed into SgCompPost
  void SgCompPostClick();
  void ButtCompAddClick();                    // "Добавить"
  void ButtCompClick();                       // "Изменить"
  void ButtCompDelClick();                    // "Удалить" / "Восстановить"
  void ReadShablonPost(const QString& idps);  // the post's templates into SGShablons
  void SGShablonsClick();
  void SGShablonsDblClick();
  void SpeedButton1Click();  // "Изменить": the template applied to the current book
  void SpeedButton6Click();  // "Выбрать": the template chosen for the client tab
  void SpeedButton7Click();  // "Удалить" (hidden)
  void SpeedButton9Click();  // "Создать" (hidden)
  QTableWidget* SgCompPost = nullptr;
  QTableWidget* SGShablons = nullptr;
  QToolButton* ButtCompAdd = nullptr;
  QToolButton* ButtComp = nullptr;
  QToolButton* ButtCompDel = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // hidden
  QToolButton* SpeedButton7 = nullptr;  // hidden
  QToolButton* SpeedButton9 = nullptr;  // hidden
  // page "Не обработанные файлы" (src/requests/FormInstUnprocessed.cpp)
  void BuildUnprocessedPage();  // its controls (once)
  void ReadNonFile();           // any thread: the query there, the list on the window thread
  void TabSheet4Show();
  void ComboBox4Change();
  void CheckBox11Click();
  void SpeedButton18Click();  // "Открыть в Excel"
  void SpeedButton19Click();  // "Обработать"
  void SpeedButton25Click();  // "Открыть"
  void N2Click();             // "Обработать" (menu)
  void N4Click();             // "Проверен"
  void StringGrid6DblClick();
  QComboBox* ComboBox4 = nullptr;   // "Клиенты" / "Посты"
  QCheckBox* CheckBox11 = nullptr;  // "Показать все"
  QToolButton* SpeedButton25 = nullptr;
  QToolButton* SpeedButton18 = nullptr;
  QToolButton* SpeedButton19 = nullptr;
  QTableWidget* StringGrid6 = nullptr;
  QAction* N2 = nullptr;
  QAction* N4 = nullptr;
  // hidden page "Дополнение": the batch of a post's reply files (src/requests/FormInstBatch.cpp)
  void BuildBatchPage();      // its controls (once)
  void SpeedButton27Click();  // "Папка": a folder's files with their dates and statuses
  void SpeedButton22Click();  // "Загрузить" / "Отмена"
  void ComboBox5Click();
  QToolButton* SpeedButton27 = nullptr;
  QLabel* Panel58 = nullptr;  // the chosen folder
  QTableWidget* StringGrid10 = nullptr;
  QLabel* Panel59 = nullptr;  // "Пост"
  QComboBox* ComboBox5 = nullptr;
  QToolButton* SpeedButton22 = nullptr;
  bool batchRunning = false;  // a batch runs: the button only asks it to stop
  bool brk_true = false;      // the stop request, seen before the next file

  // ===== Mail (src/mail/FormInstMail.cpp) =====
  void LoadMailButClick();
  // On the fetch worker: the sender address lists, then one run over the mailbox. They
  // touch no control and need no window (the worker may outlive it).
  static void FindEmail();
  static void ReadEmailPostAll();
  static void ReadEmailClientAll();
  static void AutoReadAndSaveMail();
  void ReadMailSett();
  void ChekEmailSetting();
  void SpeedButton12Click();  // "Сохранить" of server 1
  void SpeedButton29Click();  // "Сохранить" of server 2
  void buildMailAccounts();   // the two servers' groups on the settings page (once)
  void TestEmail();           // "Тест (проверка)" of server 1, off the window thread
  void TestEmail2();          // the same for server 2
  void RadioButton1Click();   // "Обычные" of server 1: 110 / 25
  void RadioButton2Click();   // "SSL" of server 1: 995 / 465
  void RadioButton3Click();   // "SSL" of server 2
  void RadioButton4Click();   // "Обычные" of server 2
  void CheckBox10Click();     // "Автопроверка почты": the timer on or off at once
  void EditTimeExit();        // leaving the interval edit sets the period
  QGroupBox* GroupBox5 = nullptr;  // "Настройки почтового сервера 1"
  QLineEdit* EditMail1 = nullptr;
  QLineEdit* EditPass1 = nullptr;
  QLineEdit* EditPop1 = nullptr;
  QLineEdit* EditSmtp1 = nullptr;
  QLineEdit* EditPortPop1 = nullptr;
  QLineEdit* EditPortSmtp1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "Обычные"
  QRadioButton* RadioButton2 = nullptr;  // "SSL"
  QToolButton* SpeedButton11 = nullptr;  // "Тест (проверка)"
  QToolButton* SpeedButton12 = nullptr;  // "Сохранить"
  QLineEdit* Edit8 = nullptr;   // server 2: email
  QLineEdit* Edit9 = nullptr;   // password
  QLineEdit* Edit10 = nullptr;  // POP3 server
  QLineEdit* Edit11 = nullptr;  // SMTP server
  QLineEdit* Edit12 = nullptr;  // POP3 port
  QLineEdit* Edit13 = nullptr;  // SMTP port
  QRadioButton* RadioButton3 = nullptr;  // "SSL" of server 2
  QRadioButton* RadioButton4 = nullptr;  // "Обычные" of server 2
  QToolButton* SpeedButton30 = nullptr;  // "Тест (проверка)" of server 2
  QToolButton* SpeedButton29 = nullptr;  // "Сохранить" of server 2
  void ReadMailTema(const QString& id);
  void CBMailChange();
  void N6Click();
  // Mail tab (src/mail/FormInstMailTab.cpp)
  void buildMailTab();  // the tab's controls (once)
  void ReadMail(const QString& idmail);
  void ReadMailWork();
  void AddMailWork(const QString& status);
  void StringGrid4Click();
  void StringGrid4Delete();
  void StringGrid5Click();
  void SpeedButton20Click();  // "Открыть в Excel"
  void SpeedButton21Click();  // "Открыть"
  void N7Click();             // "Открыть(через explorer)"
  void N11Click();            // "Повторно загрузить"
  void MailFilterClick();     // the filter boxes, "Новые", "Удаленные"
  QString currentDirectoryId() const;  // column 2 of PostAndClientGrid's current row
  bool currentDirectoryHasName() const;
  bool mailPosts() const;     // "Посты" chosen in CBMail
  QComboBox* CBMail = nullptr;
  QTableWidget* PostAndClientGrid = nullptr;
  QTableView* StringGrid4 = nullptr;
  tv::mail::LetterListModel* letterModel = nullptr;
  QTableWidget* StringGrid5 = nullptr;
  QTextBrowser* WebBrowser1 = nullptr;
  QLabel* Panel49 = nullptr;  // "От:"
  QLabel* Panel46 = nullptr;  // sender's address
  QLabel* Panel18 = nullptr;  // "Тема:"
  QLabel* Panel20 = nullptr;  // "Дата"
  QCheckBox* CheckNew = nullptr;  // "Новые"
  QCheckBox* CheckDel = nullptr;  // "Удаленные"
  QToolButton* SbWait = nullptr;
  QToolButton* SbAnswer = nullptr;
  QToolButton* SbHide = nullptr;
  QToolButton* SbCancel = nullptr;
  QToolButton* SbReply = nullptr;       // "Ответить"
  QToolButton* SpeedButton24 = nullptr; // "Написать"
  QToolButton* SpeedButton20 = nullptr; // "Открыть в Excel"
  QToolButton* SpeedButton21 = nullptr; // "Открыть"
  QAction* MenuItem1 = nullptr;  // "Ожидает"
  QAction* N1 = nullptr;         // "Отвечен"
  QAction* MenuItem3 = nullptr;  // "Скрыть"
  QAction* N9 = nullptr;         // "Отметить"
  QAction* N11 = nullptr;        // "Повторно загрузить"
  QAction* N6 = nullptr;         // "Новый клиент"
  QAction* N7 = nullptr;         // "Открыть(через explorer)"
  // Sending and search (src/mail/FormInstMailSend.cpp)
  // The one sender: builds the letter and sends it through server 1 or 2 on a worker;
  // true on success. The outcome is in PanInfo and the main window's PanelInfo.
  bool SendEmail(const QString& to, const QString& subject, const QString& body, const QString& attachment);
  void SpeedButton24Click();  // "Написать"
  void SbReplyClick();        // "Ответить"
  void FindMailClient();      // the mail search over find_mail_text
  void SpeedButtonFindClick();
  QLineEdit* EditFind = nullptr;
  QToolButton* SpeedButtonFind = nullptr;  // "Найти"
  QString find_mail_text;
  bool mailSending = false;  // a send runs: no second one starts
  // The listed client letters (the rm_ arrays) and the listed period.
  QVector<tv::mail::LetterListRow> clientLetters;
  QString date_begin, date_end;
  int onlnew = 0;


  // ===== Agreed prices (src/prices/FormInstPrices.cpp) =====
  // The agreed-price search by code (FindItsDate) and by name (FindItsDate2): one request,
  // its records handed to the main window one by one. They run on the search worker,
  // touch no control, and send nothing more once `cancelled` holds.
  static void FindItsDate(const tv::its::SearchParams& params, const std::function<bool()>& cancelled);
  static void FindItsDate2(const tv::its::SearchParams& params, const std::function<bool()>& cancelled);
  // Adds or changes the price of the agreed-price editor on the service ("Сохранить").
  static void SaveIts();
  // Excludes ("1") or restores ("0") the price id_update_its (del_update_its) on the
  // service and marks the main window's current row.
  static void DelIts();

  // ===== Synchronisation (src/sync/FormInstSync.cpp) =====
  // The page "Шаблоны" (TabSheet6, its tab hidden): local post templates beside the
  // service's. The server list is fetched off the window thread.
  void BuildShablonPage();
  void ReadShablonList();
  void ReadShablonListServer();
  void ApplyShablonListServer(int request, bool ok, const QString& reply);  // on the window thread
  void StringGrid8DblClick();           // opens the row's workbook
  void StringGrid8KeyPress(QChar key);  // "." deletes the row's template locally, Escape "ESC"
  QGroupBox* GroupBox9 = nullptr;       // "Посты"
  QLabel* Panel47 = nullptr;            // "Локально"
  QTableWidget* StringGrid8 = nullptr;  // local templates (hidden columns 4..6: IdPost, Id, DelTrue)
  QLabel* Panel48 = nullptr;            // "Сервер"
  QTableWidget* StringGrid9 = nullptr;  // the service's templates (hidden columns 4, 5: post id, service id)
  QToolButton* SpeedButton13 = nullptr;  // "Синхронизация" (no action)

  // ===== Controls =====
  QTabWidget* PageControl1 = nullptr;
  QLabel* PanInfo = nullptr;           // status panel (message 1034)
  QLineEdit* EditTime = nullptr;       // automatic mail interval, minutes
  QPushButton* LoadMailBut = nullptr;  // "Загрузить почту"
  QToolButton* SpeedButton4 = nullptr; // "Выбрать" (clients)
  QToolButton* SpeedButton6 = nullptr; // "Выбрать" (posts templates)
 protected:
  void showEvent(QShowEvent* event) override;  // centred on the main window (app/FormInstFrame.cpp)
};
