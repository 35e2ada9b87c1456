#pragma once
// The main window. One class, but its member functions are defined in the folders of
// the code that owns them (src/<folder>/FormMain<Folder>.cpp); the declarations below
// are grouped by owner. Every named control is a member of the same name and
// objectName, so code and tests find it by name.
//
// Every owner section has one shape, in this order: its files; building; handlers in
// the documented order; message handlers by number; members called from workers;
// controls with their captions; tab state. Owners add declarations in their own section
// only, in its part of that shape.
//
// Threads: the members under "called from workers" run on any thread and touch no
// widget. Every other member belongs to the window thread; the handlers that touch
// widgets check that at their top in test and debug builds (TV_WINDOW_THREAD(),
// app/WindowThread.h), so a worker calling one is caught.
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "app/Messages.h"

class QAction;
class QCheckBox;
class QColor;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeView;
class QUrl;

namespace tv {
class ArticleGridModel;
class ClickPanel;
class ClientGridModel;
class CustomsCheckLists;
class ItsGridModel;
struct RequestRowInput;
class TChatView;
class TShape;
class TnvedBrowser;
class TnvedDelegate;
class TnvedTreeModel;
namespace build {
class RunView;
struct RebuildJob;
}  // namespace build
namespace its {
struct ItsValues;
}  // namespace its
namespace replyhand {
struct ManualRun;
}  // namespace replyhand
namespace update {
enum class RunOutcome : int;
}  // namespace update
}  // namespace tv

class TFormMain : public QMainWindow, public tv::MessageWindow {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  // ===== Program start and stop (app/FormMain.cpp) =====
  // The creation step: start values, settings, identity, version, connections. Returns
  // false when the program must end at once (another copy already runs).
  bool FormCreate();
  // The first-show step: start-up synchronisation, exchange rates, mail timer, work space.
  void FormShow();
  // The close step: connections, notice, workers (asked to stop, waited for a bounded time).
  void FormClose();
  // True once FormShow has run to its end (tests wait for it).
  bool startFinished() const { return startFinished_; }

  // ===== Frame: status line, notice, tray, messages (app/FormMain.cpp, app/FormMainFrame.cpp,
  //       app/FormMainDrop.cpp) =====
  // building
  void buildFrameFeatures();   // shortcuts, tray icon and menu, drops, clicks on the status line and lamp
  void installDropHandling();  // app/FormMainDrop.cpp
  void LoadImage();
  // handlers
  void ShowMyMess(const QString& text);
  void ScreenSH();
  void SpeedButton8Click();
  void MainPageChanging();
  void PanelInfoDblClick();
  void Shape1MouseDown();
  void Timer2Timer();
  void Timer3Timer();
  void TimerVersionTimer();
  void N1Click();
  void WMHotKey(int id);  // the action of shortcut 1..8 ("Hotkey11".."Hotkey18")
  // Files dropped on the window: only the first counts, and only a workbook.
  void WMDropFiles(const QStringList& paths);
  void ControlWindow(bool minimised);  // the window was minimised (true) or restored (false)
  // Appends a text at the caret in a colour; what is typed afterwards is black again.
  void AddColorText(QTextEdit* edit, const QString& text, const QColor& color);
  // message handlers
  void dispatch(const tv::WindowMessage& message) override;
  void SetProgressPos(qint64 position);    // 1025
  void SetProgressMax(qint64 maximum);     // 1026
  void ShowMess(const QString& text);      // 1031
  void ShowInfo(const QString& text);      // 1032
  void ShowMainInfo(const QString& text);  // 1033
  void IconMouse(qint64 mouseEvent);       // 1035
  void MyPingInfo(const QString& text);    // 1048
  // called from workers (hands itself over to the window thread)
  void IcnTray(int n, const QString& tip, const QString& title, const QString& text);
  // controls
  QTabWidget* MainPage = nullptr;
  QWidget* TabSheet9 = nullptr;         // 0 "Подбор кода"
  QWidget* TabSheet7 = nullptr;         // 1 "Анализ данных ВЭД"
  QWidget* TabSheet8 = nullptr;         // 2 "Согласованные цены"
  QWidget* TabSheet14 = nullptr;        // 3 "Артикул"
  QWidget* TabSheet4 = nullptr;         // 4 "Обработка Excel (Клиенты)"
  QWidget* TabSheet5 = nullptr;         // 5 "Обработка запросов (Склады)"
  QWidget* TabSheet1 = nullptr;         // 6 "ТН ВЭД ЕАЭС"
  QWidget* TabSheet10 = nullptr;        // 7 "Пояснения к ТН ВЭД" (hidden)
  QWidget* TabSheet2 = nullptr;         // 8 "Поиск и анализ" (hidden)
  QWidget* TabSheet13 = nullptr;        // 9 "Мессенджер"
  QToolButton* SpeedButton8 = nullptr;  // "Инструменты"
  QToolButton* SBUpdateApp = nullptr;   // "Обновлениe"
  QToolButton* SBHelpNet = nullptr;     // "Помощь"
  QToolButton* SpeedButton3 = nullptr;  // "О нас"
  QLabel* PanelInfo = nullptr;          // status line
  QLabel* PanMailInfo = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QProgressBar* ProgressBar2 = nullptr;
  tv::TShape* Shape1 = nullptr;         // service lamp
  QTimer* Timer2 = nullptr;             // automatic mail check
  QTimer* Timer3 = nullptr;             // hides the pop-up notice
  QTimer* TimerVersion = nullptr;       // repeats the version check
  QWidget* FPictHintWindow = nullptr;   // the pop-up notice, at most one
  QSystemTrayIcon* TrayIcon = nullptr;  // the notification-area icon
  QMenu* PopupMenu1 = nullptr;          // tray menu: "Проверить почту", "Выход"
  QList<QShortcut*> HotKeys;            // shortcuts 1..8
  // state
  bool tray_in = false;                                                // the icon is in the tray
  QImage IconGrid, IconGrid2, OpenGrid, CloseGrid, OnLime, NotOnLime;  // grid icons (LoadImage)

  // ===== Steps of other shell code, filled by their owners (app/ShellPending.cpp for now,
  //       app/FormMainService.cpp, app/FormMainIdentity.cpp, app/FormMainCombos.cpp) =====
  // handlers
  void ComputeIdentity();         // workstation identity and run-time keys
  void BuildConnectionStrings();  // the five database file paths
  void ComboRead();               // currencies and countries into the shared combos
  void ReadValutaRate();          // the day's exchange rates
  void ArmMailTimer();            // Timer2 from the automatic mail settings
  void CloseConnections();        // the main window's database connections at close
  // called from workers (the ping poller)
  void PingMyServer();  // service check, result by message 1048

  // ===== Post and client lists, work space (app/PostClientLists*.cpp, app/FormMainWorkSpace.cpp) =====
  // handlers
  // Refills the post and client lists (app/PostClientLists.h) from the service; reports
  // on the status line.
  void ComboReadPostAndClient();
  void ActiveWorkSpace();  // applies the work space to the controls
  // Rewrites wkspace.dat from the work-space globals (app/WorkSpace.h).
  void SaveWorkSpace();
  // called from workers (the start-up worker)
  void ReadWorkSpace();  // reads the work-space file into its globals

  // ===== Nomenclature (src/nomenclature/FormMainNomen*.cpp) =====
  // building
  // The controls of the tab "ТН ВЭД ЕАЭС" on TabSheet1 (builds them once; later calls do nothing).
  void BuildTnvedTab();
  // handlers
  void TabSheet1Show();
  void BazeTreeKod();                   // refills SGTnved: the roots and the children of the open rows
  void ReloadTnved();                   // reads the nomenclature again at the next refill
  void InfoClickGrid(int row);          // the details of a SGTnved row into RichEdit4
  void BazePoysn(const QString& code);  // appends the explanatory notes of a code to RichEdit4
  void RichColorCode(QTextEdit* edit);  // colours code-like digit runs red
  void ToggleTnvedRow(int row);
  void SGTnvedDblClick();
  void SGTnvedCurrentChanged(int row, int column);
  void SGTnvedCopy();  // Ctrl+C: the cell clicked last into the clipboard
  void ButFindSpravClick();
  void SBLeftClick();
  void SBRightClick();
  void SBClearFindClick();
  void ComboBox6Change();
  // The go-to-code operation: shows a code (blanks allowed) on the tab "ТН ВЭД ЕАЭС" and
  // searches for it as a prefix.
  void GoToTnved(const QString& code);
  // The same for a code taken from another grid's cell: only a text of digits (blanks
  // ignored) goes; anything else does nothing. True when it went.
  bool GoToTnvedFromCell(const QString& cellText);
  // The current rate of a code from the rate table, "пошлина не найдена" or "отсутствует код".
  QString FindReadKod(const QString& code);
  // message handlers
  void GridInfo(const QString& reply);  // 1039
  void AddWords(const QString& word);   // 1040
  // called from workers (the start-up worker)
  // The rate table and the edition date. False when local_base could not be read; the
  // log says why.
  bool LoadStavka();
  // controls
  QTreeView* SGTnved = nullptr;
  QLabel* Panel7 = nullptr;   // "Код ТНВЭД"
  QLabel* Panel8 = nullptr;   // "Описание"
  QLabel* Panel9 = nullptr;   // "Ед.изм."
  QLabel* Panel10 = nullptr;  // "Пошлина (%)"
  QLineEdit* EditTnvedFind = nullptr;
  QPushButton* ButFindSprav = nullptr;  // "Найти"
  QToolButton* SBLeft = nullptr;
  QToolButton* SBRight = nullptr;
  QToolButton* SBClearFind = nullptr;
  QLabel* PanelInfoFind = nullptr;  // "Найдено:"
  QLabel* Panel63 = nullptr;        // "Детальная информация по коду"
  QTextEdit* RichEdit4 = nullptr;
  QTableWidget* StringGridRsk = nullptr;
  QPushButton* Button1 = nullptr;  // "test"
  QWidget* Panel50 = nullptr;      // "Страна"
  QComboBox* ComboBox6 = nullptr;
  // tab state
  tv::TnvedBrowser* tnvedBrowser = nullptr;
  tv::TnvedTreeModel* tnvedModel = nullptr;
  tv::TnvedDelegate* tnvedDelegate = nullptr;
  int sl_col = 0, sl_row = 0, sl_top_row = 0, sl_col2 = 0, sl_row2 = -1;
  bool tnvedSelecting = false;  // a selection made by the code itself shows its details once

  // ===== Code selection and declaration examples (src/nomenclature/FormMainCodeSelection.cpp) =====
  // building
  // The controls of the tab "Подбор кода" around StringGrid8 (built once; later calls do nothing).
  void BuildCodeSelectionTab();
  // handlers
  void ButtonFindKodClick();  // "Подобрать": one worker per request
  void SpeedButton2Click();   // "Очистить"
  void CBAlgoFindClick();     // "старый алгоритм"
  void TabSheet9Show();       // the work space read again and applied
  void StringGrid8Click();    // the clicked candidate's texts into RichEdit1
  void StringGrid8SelectCell(int col, int row);
  void StringGrid8DblClick();  // the declaration examples of the current row
  bool StringGrid8KeyDown(int key, Qt::KeyboardModifiers modifiers);  // Ctrl+C; true when handled
  // The declaration examples of a code (blanks allowed) in a window of their own; `whr`
  // is the selection context ("kod" when there is none), `infcod` the goods description.
  // A code that is not all digits opens nothing. The request runs off the window thread;
  // the window shows when the reply is in.
  void DescTnvedStat(const QString& codtn, const QString& whr, const QString& infcod);
  // called from workers
  // The examples request itself, blocking: the whole reply when it is good, else "".
  QString FindKodDesc(const QString& tnvd, const QString& fnd2, const QString& fnd2out);
  // controls
  QTableWidget* StringGrid8 = nullptr;
  QLineEdit* Edit3 = nullptr;            // the goods description, caption "описание:"
  QLineEdit* Edit4 = nullptr;            // words to exclude, caption "исключая:"
  QPushButton* ButtonFindKod = nullptr;  // "Подобрать"
  QToolButton* SpeedButton2 = nullptr;   // "Очистить"
  QCheckBox* CBAlgoFind = nullptr;       // "старый алгоритм"
  QTextEdit* RichEdit1 = nullptr;        // the clicked candidate's texts
  // tab state
  int grow4 = 0, gcol4 = 0;  // current row and column of StringGrid8

  // ===== Article books (src/invoices/FormMainArticle*.cpp) =====
  // building
  // The page "Артикул" on TabSheet14 (built once; later calls do nothing; every handler
  // below builds it first).
  void BuildArticleTab();
  // handlers
  void SBOpenArticleClick();
  // Opens an article workbook into SGArticle (also for a file dropped on the page).
  void OpenFileArticle(const QString& path);
  void SBCloseArticleClick();
  void CBArticleAllClick();
  void ButtonWorkTrue();            // the button rule of the page
  void WriteGridHead();             // row numbers and the headers of columns without a role
  void ArticleRoleClick(int role);  // N15..N23, N110: role = tv::ArticleRole as int
  void N25Click();                  // "Сброс"
  void N27Click();                  // "Первую строку"
  void N28Click();                  // "Последнюю строку"
  // Keys of SGArticle; true when the key was handled.
  bool SGArticleKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void SGArticlePaste(const QString& text);
  void SGArticleCellPressed(int col, int row);
  void SGArticleMouseMove(int col, int row);
  void SGArticleMouseUp();
  void SBFillArticleClick();
  void LoadArticle(const QString& keyText);
  void SBAddNewArticleClick();
  void AddUpdateArticle(const QString& dataText);
  // The grid cell (c, r), row 0 and column 0 being the headers.
  QString articleCell(int col, int row) const;
  // controls
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet15 = nullptr;  // "Книга"
  QTableView* SGArticle = nullptr;
  tv::ArticleGridModel* SGArticleModel = nullptr;
  QToolButton* SBNewArticle = nullptr;     // "Новый"
  QToolButton* SBOpenArticle = nullptr;    // "Открыть файл"
  QToolButton* SBCloseArticle = nullptr;   // "Закрыть"
  QToolButton* SBAddNewArticle = nullptr;  // "Добавить в базу"
  QToolButton* SBFillArticle = nullptr;    // "Заполнить"
  QCheckBox* CBArticleAll = nullptr;       // "Выводить все поля"
  QLabel* PFA = nullptr;                   // "пер.: N"
  QLabel* PEA = nullptr;                   // "пос.: N"
  QMenu* PMArticle = nullptr;
  QAction *N15 = nullptr, *N16 = nullptr, *N17 = nullptr, *N18 = nullptr, *N19 = nullptr, *N110 = nullptr,
          *N20 = nullptr, *N21 = nullptr, *N22 = nullptr, *N23 = nullptr, *N25 = nullptr, *N27 = nullptr,
          *N28 = nullptr;
  // tab state
  bool articleBusy = false;  // an exchange of the page is running

  // ===== Client book and client templates (src/invoices/FormMainClientBook.cpp,
  //       src/invoices/FormMainClientTemplates.cpp) =====
  // building
  void BuildClientTab();  // the controls of TabSheet4 (builds them once; later calls do nothing)
  // handlers
  // Opens the workbook named by file_excel into SGMainClient (nothing when it is empty).
  void OpenClientFile();
  void OpenButtonClick();   // "Открыть файл"
  void NewButtonClick();    // "Новый"
  void CloseButtonClick();  // "Закрыть"
  void TabSheet4Show();
  void WriteGridClientHead();
  // A file dropped on the window while the client tab is active: closes what is open and
  // opens that file. Refused while a workbook is being loaded.
  void OpenDroppedClientFile(const QString& path);
  void ShowClientSums();    // netto_sum, bruto_sum into their edits, stp_input
  void ClientSumPass();     // sums the weights of the data rows and shows them
  void ApplyProcessGate();  // ProcessBut by the processing gate
  // The matching step of OpenClientFile: the template whose header texts stand in the
  // workbook, loaded fully; without one the template state is cleared.
  void FindClientShablon();
  void ReadDataClientShablon();
  void ReadClientShablon();
  void ClearShablonData();
  void ActionOnClickClient();
  // Role items of PMCellClient: the role goes to the cell under the pointer.
  void AssignClientRole(int fieldCode);
  void N30Click();  // "Код ТНВЭД"
  void N31Click();  // "Описание (Наименование)"
  void N32Click();  // "Страна"
  void N33Click();  // "Производитель"
  void N34Click();  // "Бренд/Торговая марка"
  void N35Click();  // "Нетто"
  void N36Click();  // "Брутто"
  void N37Click();  // "Стоимость (По инвойсу)"
  void N38Click();  // "ИТС (Индекс таможенной стоимости)"
  void N39Click();  // "Единицы измерения"
  void N40Click();  // "Количество"
  void N43Click();  // "Первая строка"
  void N44Click();  // "Последняя строка"
  void N42Click();  // "Сброс значений"
  void EditShablonDblClick();
  // The client chosen on the tools window's clients page ("Выбрать" there): the client's
  // template list, then the chosen template loaded. True when a choice was made.
  bool ChooseClientShablon(const QString& clientId, const QString& clientMail, const QString& clientName);
  void ButtSaveClick();
  void SaveClientShablon();
  void ShowEditShablon();  // EditShablon := client_name + "(" + shablon_name + ")", or the name alone
  // controls
  QTabWidget* PageControl2 = nullptr;
  QWidget* TabSheet3 = nullptr;  // "Книга"
  QTableView* SGMainClient = nullptr;
  tv::ClientGridModel* clientGrid = nullptr;  // SGMainClient's cells
  QMenu* PMCellClient = nullptr;
  QAction *N30 = nullptr, *N31 = nullptr, *N32 = nullptr, *N33 = nullptr, *N34 = nullptr, *N35 = nullptr,
          *N36 = nullptr, *N37 = nullptr, *N38 = nullptr, *N39 = nullptr, *N40 = nullptr, *N43 = nullptr,
          *N44 = nullptr, *N42 = nullptr;
  QPushButton* OpenButton = nullptr;   // "Открыть файл"
  QPushButton* NewButton = nullptr;    // "Новый"
  QPushButton* CloseButton = nullptr;  // "Закрыть"
  QPushButton* ProcessBut = nullptr;   // "Обработка"
  QPushButton* ButtSave = nullptr;     // saves the client template
  QLineEdit* EditShablon = nullptr;    // client (template)
  QLineEdit* EditCell = nullptr;
  QComboBox* CBCell = nullptr;
  QLabel* PanelFrs = nullptr;      // "пер.: 0"
  QLabel* PanelLst = nullptr;      // "пос.: 0"
  QLabel* PanelCou = nullptr;      // "Страна"
  QComboBox* ComboBox2 = nullptr;  // file country; item 0 "Страна из таблицы"
  QLabel* PanelVl = nullptr;       // "Валюта"
  QComboBox* ComboBox1 = nullptr;  // currency
  QLabel* Panel2 = nullptr;        // "нетто:"
  QLineEdit* EditSumNetto = nullptr;
  QLabel* Panel22 = nullptr;  // "брутто:"
  QLineEdit* EditSumBrutto = nullptr;
  QLineEdit* EditStp = nullptr;
  // tab state
  bool client_loading = false;  // a workbook is being read into the grid

  // ===== Client grid editing (src/invoices/FormMainClientGrid*.cpp) =====
  // building
  // The editor line, the popup's editing items, the panels and the grid's keys, mouse
  // and colours; BuildClientTab calls it once its controls stand.
  void BuildClientGridEditing();
  // handlers
  // Off while the invoice calculation runs: no typing, pasting, deleting, growing, no
  // editor line, no role or editing items of the popup (examples and go-to-code stay).
  void SetClientGridEditable(bool editable);
  bool ClientGridEditable() const;
  void SGMainClientSelectCell(int col, int row);
  // Keys of SGMainClient; true when the key was handled (the grid does nothing more).
  bool SGMainClientKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // After typing into a cell (the focused one unless given), and for Enter.
  void SGMainClientKeyPress(int key, int col = -1, int row = -1);
  void SGMainClientKeyUp();
  void SGMainClientSetEditText(int col, int row);  // an in-place edit of a cell is done
  void SGMainClientMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void SGMainClientMouseMove(int col, int row);  // -1, -1 outside the cells
  void SGMainClientMouseUp();
  void SGMainClientClick();
  void SGMainClientExit();
  void SGMainClientPaste(const QString& text);  // Ctrl+V
  QString SGMainClientCopy();                   // Ctrl+C: the text put on the clipboard
  void SGMainClientDelete();                    // Delete: the selection, else the focused cell
  // The brush of cell (c, r) as the grid paints it (row 0 and column 0 are the headers).
  QColor ClientCellBrush(int col, int row) const;
  void EditCellChange();
  void EditCellKeyPress(int key);
  void SBCellOkClick();
  void SBCellCancelClick();
  void N10Click();  // "Автосумма"
  void N12Click();  // "Подобрать код"
  void N13Click();  // "Примеры деларирования"
  void N8Click();   // "Перейти в ТН ВЭД коды"
  void PanelFrsClick();
  void PanelLstClick();
  void PanelCouClick();
  void PanelCouDblClick();
  void PanelCouMouseEnter();
  void PanelCouMouseLeave();
  void PanelVlMouseEnter();
  void PanelVlMouseLeave();
  void Panel22Click();
  void ComboBox2Click();  // an item chosen by the user
  void EditSumNettoChange();
  void EditSumBruttoChange();
  // controls
  QToolButton* SBCellOk = nullptr;
  QToolButton* SBCellCancel = nullptr;
  QAction *N10 = nullptr, *N12 = nullptr, *N13 = nullptr, *N8 = nullptr;
  // tab state
  bool clientCodePickBusy = false;  // "Подобрать код" waits for the service

  // ===== Invoice calculation: options and launch (src/invoices/FormMainProcessing*.cpp) =====
  // building
  // The group "Операции" of the client tab (BuildClientTab calls it once).
  void BuildProcessingOptions();
  // handlers
  void ProcessButClick();  // "Обработка", Ctrl+Shift+Enter
  void InvoceRes();        // the calculation over the working copy
  void CKBItsClick();
  void CBFndCodClick();
  void CBAnalizItsClick();
  void CBAnalizClick();  // "За весь период"
  void CLPostClickCheck();
  // Refills the post check list, the agreed-price post selector and the settlement list
  // from the shared post lists.
  void AddItemsCombo();
  void CLCompAddClickCheck();
  void CLCompAddExit();
  void PanPostSelClick();  // also SpeedButton6: shows or hides CLPost
  void PanCompSelClick();  // also SpeedButton12: shows or hides CLCompAdd
  void DateTimePicker4Change();
  void DateTimePicker5Change();
  void SBSettAnalizClick();  // the analysis settings window, modal
  void ButtonMinClick();     // "Надстройка" (hidden): the window "Надстройки анализа базы", modal
  // The analysis window's saved settings and customs checks, and the customs areas of
  // the calculation taken from them (before a run with "Анализ ITS из статистики").
  void PrepareAnalysisSelection();
  // the controls of a run switched off, or back as they were
  void SetProcessingLocked(bool locked);
  // controls
  QCheckBox *CKBIts = nullptr, *CBDiffIts = nullptr, *CBRsk = nullptr, *CBClientCost = nullptr,
            *CheckStp = nullptr, *CBTransClient = nullptr, *CBFndCod = nullptr, *CBAlgoOld = nullptr,
            *CheckBox16 = nullptr, *CheckEx = nullptr, *CBAnalizIts = nullptr, *CBAnaliz = nullptr,
            *CBAllCodZapros = nullptr;
  QListWidget *CLPost = nullptr, *CLCompAdd = nullptr;
  QLabel *PanPostSel = nullptr, *PanCompSel = nullptr;
  QToolButton *SpeedButton6 = nullptr, *SpeedButton12 = nullptr, *SBSettAnaliz = nullptr, *ButtonMin = nullptr;
  QDateEdit* DateTimePicker4 = nullptr;  // analysis period from
  QDateEdit* DateTimePicker5 = nullptr;  // analysis period to
  QLabel* Label2 = nullptr;              // "до" between the analysis dates
  QLineEdit* EditTransp = nullptr;

  // ===== Warehouse requests (src/requests/FormMainRequests.cpp, src/requests/RequestBookGrid.cpp) =====
  void BuildRequestsTab();  // the controls of TabSheet5 (builds them once; later calls do nothing)
  void ClearSelectShablon(int book);
  void CloseTabPost();
  void ClearZapros();  // empties the rows of book Tab_index
  void CBShablonsClick();
  void ClearShablonPost();
  void OpenPostFile(const QString& path);
  void ReadPostShablon();
  void ShablonComboPost();
  void ButtCloseShClick();
  // a post's reply by hand (src/requests/FormMainReplyByHand.cpp)
  void SpeedButton11Click();  // "Открыть ответ"
  void ButtWorkClick();       // "Обработать ответ": the rows uploaded on a worker
  // template choice (src/requests/FormMainTemplates.cpp)
  void RefillShablons(const QString& postId);  // CBShablons with the post's templates not removed
  void SBComboPostChange();
  void PageControl4Change();
  void CBShablonsSelect();  // after CBShablonsClick on a choice
  void EditShablonPostClick();
  void EditShablonPostDblClick();
  void TabSheet5Show();
  void PanDateClick();
  void PanDateDblClick();
  // Recognises a reply workbook by the templates of post idpost_global, into book Tab_index.
  void NewReadShablon(const QString& file_excel_otvet);
  // Uploads a reply workbook by hand (src/requests/FormMainReplies.cpp).
  void ReadOtvetPost(const QString& file_excel_otvet);
  // making, editing and removing templates; posts (src/requests/FormMainPostTemplates.cpp)
  void SBAddShablonPostClick();  // a sample workbook for a new template of the chosen post
  // Loads a sample workbook into page 0; the row panels read the captions + row numbers.
  void LoadPostSample(const QString& file, const QString& firstCaption, const QString& lastCaption);
  // Uncalled: the last template of idpost_global (removed ones included) as the current one.
  void ListPostShablon();
  void ButtSavePostClick();
  void SBEditShablonPostClick();
  void SBDelShablonPostClick();
  void SBAddPostClick();
  void SBEditPostClick();
  void SBDelPostClick();
  // The reloads after a post action: directory, settlements, the invoice tab's lists,
  // the post chooser.
  void ReloadPostsR();
  // A request row of the invoice calculation for book `book`, stored and shown.
  void AddRequestRow(int book, const tv::RequestRowInput& in);
  // book grids: the pointed cell, the selected cell, clicks, keys (SGMainSvh only)
  void SGMainSvhMouseMove(int col, int row);  // -1, -1 outside the cells
  void SGMainSvhSelectCell(int col, int row);
  void SGMainSvhClick();
  bool SGMainSvhKeyDown(int key, Qt::KeyboardModifiers modifiers);  // true when handled
  void WriteGridSvhHead();
  // the popup PMCellSvh
  void N45Click();  // "Код ТН ВЭД"
  void N46Click();  // "Описание (Наименование)"
  void N47Click();  // "ИТС (Индекс таможенной стоимости)"
  void N48Click();  // "Ед. измерения"
  void N49Click();  // "Производитель"
  void N52Click();  // "Бренд/Торговая марка"
  void N50Click();  // "Страна"
  void N51Click();  // "Валюта"
  void N53Click();  // "Признак сезонности"
  void N54Click();  // "Описание группы"
  void N55Click();  // "Первая строка"
  void N56Click();  // "Последняя строка"
  void PanFRClick();
  void PanLSClick();
  void CBTypeContryChange();
  void CBTypeValChange();
  void DateTimePicker1Change();
  // "Сохранить запрос": the current book into a copy of its post's template workbook;
  // "Отправить запрос": that book's own saved file to the book's post
  // (src/requests/FormMainRequestSave.cpp).
  void ButtSaveZaprosClick();
  void ButtSendZaprosClick();
  // post templates (requests/PostTemplates.h)
  bool SavePostShablon();  // saves the current template from the page shown; false on an error
  // called from workers
  // Runs on the worker of "Обработать ответ": uploads the copied rows, hands progress,
  // lines and cleaned cells to the window thread and ends with the end step there.
  void ReadOtvetPostMan(const QString& file_excel_otvet, tv::replyhand::ManualRun& run, int generation);
  // Runs on the start-up worker with that thread's own connection.
  void RebuildShablonPost();
  // The uploads of the current template; any thread.
  void SavePostShablonGlobal();
  void UpdatePostShablonGlobal();
  // controls
  QDateTimeEdit* DateTimePicker1 = nullptr;  // date and time of the reply
  QTabWidget* PageControl4 = nullptr;
  QTableView* SGMainSvh = nullptr;
  QPushButton* ButtSaveZapros = nullptr;
  QComboBox* SBComboPost = nullptr;     // "Не выбран пост", then the posts
  QComboBox* CBShablons = nullptr;      // "Не выбран шаблон", then the post's templates
  QLineEdit* EditShablonPost = nullptr;  // over CBShablons: the current template's name
  QComboBox* CBTypeContry = nullptr;    // country form of the books
  QComboBox* CBTypeVal = nullptr;       // currency form of the books
  QLabel* PanDate = nullptr;            // "Дата": the date column of a reply
  QLineEdit* EdDate = nullptr;
  QLabel* PanFR = nullptr;  // "пер.: 0"
  QLabel* PanLS = nullptr;  // "пос.: 0"
  QToolButton* ButtSavePost = nullptr;       // saves the template
  QToolButton* SBAddShablonPost = nullptr;   // new template
  QToolButton* SBEditShablonPost = nullptr;  // edit the template
  QToolButton* SBDelShablonPost = nullptr;   // remove the template
  QToolButton* SBAddPost = nullptr;
  QToolButton* SBEditPost = nullptr;
  QToolButton* SBDelPost = nullptr;
  QPushButton* SpeedButton11 = nullptr;   // "Открыть ответ"
  QPushButton* ButtWork = nullptr;        // "Обработать ответ"
  QPushButton* ButtCloseSh = nullptr;     // "Закрыть"
  QPushButton* ButtSendZapros = nullptr;  // "Отправить запрос"
  QWidget* TabSheet6 = nullptr;           // page 0 "Книга"
  tv::ClientGridModel* SGMainSvhModel = nullptr;  // SGMainSvh's cells
  QMenu* PMCellSvh = nullptr;
  QAction *N45 = nullptr, *N46 = nullptr, *N47 = nullptr, *N48 = nullptr, *N49 = nullptr, *N52 = nullptr,
          *N50 = nullptr, *N51 = nullptr, *N53 = nullptr, *N54 = nullptr, *N55 = nullptr, *N56 = nullptr;

  // ===== Mail (src/mail/FormMainMail.cpp) =====
  // handlers
  void N3Click();  // tray menu "Проверить почту"

  // ===== Agreed prices and risks (src/prices/FormMainPrices.cpp) =====
  // building
  // The controls of the tab "Согласованные цены" on TabSheet8 and its work-space lines.
  void BuildItsTab();
  // handlers
  void ItsClearGrid(int rows);  // every field of every row emptied, the header written
  void TabSheet8Show();
  void ComboBox8Change();
  void CBPostItsChange();
  void SgItsClick();
  void SgItsDblClick();
  void SgItsCopy();           // Ctrl+C
  void N4Click();             // "Перейти в ТН ВЭД коды" (the agreed-price tab's row)
  void SpeedButton15Click();  // "Добавить"
  void SpeedButton18Click();  // "Изменить"
  void SpeedButton19Click();  // "Исключить" / "Восстановить"
  void SpeedButton23Click();  // "Просмотр" (invisible)
  void FillItsEditor();       // the editor's combos, on the first work-space apply
  // The current row of SgIts after a saved change, and after an exclusion or restore.
  void ItsApplySaved(const tv::its::ItsValues& values);
  void ItsMarkExcluded(const QString& del);
  // The older lookups that no control reaches.
  QString Find_its(const QString& code, const QString& fncd, const QString& fnip, const QString& infstr);
  void NewFind_its(const QString& batchList);
  void Find_rsk(const QString& code, const QString& country);
  void ShowMeRisk(const QString& code);
  void DateTimePicker6Change();
  void DateTimePicker7Change();
  void SPFindItsClick();
  // message handlers
  void SetProgressPos2(qint64 position);   // 1045
  void SetProgressMax2(qint64 count);      // 1046
  void SetProgressStop2(qint64 position);  // 1047
  void ItsGrid(const QString& record);     // 1050
  // controls
  QTableView* SgIts = nullptr;
  tv::ItsGridModel* SgItsModel = nullptr;
  QDateEdit* DateTimePicker6 = nullptr;
  QDateEdit* DateTimePicker7 = nullptr;
  QLineEdit* EditFnIts = nullptr;
  QPushButton* SPFindIts = nullptr;
  QComboBox* CBPostIts = nullptr;
  QComboBox* ComboBox8 = nullptr;
  QCheckBox *CBFilterDelIts = nullptr, *CBFilterOverIts = nullptr;
  tv::TShape *Shape2 = nullptr, *Shape3 = nullptr;
  QLabel* LAbelNOtes = nullptr;
  QToolButton *SpeedButton15 = nullptr, *SpeedButton18 = nullptr, *SpeedButton19 = nullptr,
              *SpeedButton23 = nullptr;
  QMenu* PopupMenu2 = nullptr;  // the grids' shared popup (go-to-code and the statistics items)
  QAction* N4 = nullptr;        // "Перейти в ТН ВЭД коды"

  // ===== Trade statistics analysis (src/analysis/FormMainAnalysis*.cpp) =====
  // building
  void BuildAnalysisTab();  // the tab "Анализ данных ВЭД" (buildTabs calls it once)
  void BuildJournalGrids();
  void BuildSuggestions();  // manufacturer and brand suggestions (EditZavod over ComboZavod)
  // the shortcut menu of the grids of "Подбор кода", "Анализ данных ВЭД", "Согласованные
  // цены" and "ТН ВЭД ЕАЭС" (buildTabs makes it once every grid exists)
  void BuildSharedGridMenu();
  // handlers
  void TabSheet7Show();
  void PopupMenu2Popup();
  void N7Click();
  void N6Click();
  // The "FNCUST=" value of the tab's customs lists.
  QString ReadCodCustoms();
  void ComboBaseChange();
  // the statistics search ("Найти", Enter in the filter edits and the country box)
  void ButFindAnClick();
  void StatZaprosAll();
  void ComboBox7Change();
  void EditTopExit();
  void DateTimePicker2Change();
  void DateTimePicker3Change();
  // the older statistics requests ("ANALIZ=", "ANALIZ2="), which no control starts
  void StatZaprosDig();
  void StatZaprosFind();
  // the batch minimum-value requests ("ANMINRF=", "ANMINRB=", "ANALIZ3=") over a row
  // batch list, into text_row_minrf, text_row_minrb, text_row_compare_minrb; no control
  // starts them
  void FindMinRF(const QString& mas_tnved);
  void FindMinRB(const QString& mas_tnved);
  void FindMinRBRF(const QString& mas_tnved);
  // the journal and the favourites grids
  void ReadHistoryAnaliz();
  void ReadFollows();
  void ClearHistory();
  void HistoryGridDblClick();  // re-run, not journaled
  void BestGrdDblClick();      // re-run
  void HistoryGridCopy();      // Ctrl+C
  void BestGrdDelete();        // Delete
  void rerunFrom(QTableWidget* grid, bool journal);
  // the suggestions while typing
  void PlaceEditZavod();
  void EditZavodKeyUp(int key);
  void ComboBrendChange(const QString& text);
  void StartSuggestion(const QString& line, QComboBox* list, bool belarusian);
  // Esc and Enter in ComboZavod (and ComboImport), its list closing, EditZavod emptied
  void ComboZavodKeyPress(int key);
  void ComboZavodCloseUp();
  void EditZavodChange(const QString& text);
  // message handlers
  void AddComboZavod(const QString& name);  // 1041
  void AddComboTrend(const QString& name);  // 1042
  // called from workers (the start-up worker, the suggestion worker)
  // The customs office directory from the service ("CUSTOMSALL="). CustomsAll's older
  // form with the sections of "CUSTOMS=".
  void CustomsAll();
  void Customs();
  // the rights to the statistics bases
  void LookMinRb();
  void LookMinRf();
  // the suggestion requests; names reach the lists by 1041 and 1042
  static void FactTrendRF(const QString& line);
  static void FactTrendRB(const QString& brand);
  // controls
  QDateEdit* DateTimePicker2 = nullptr;
  QDateEdit* DateTimePicker3 = nullptr;
  QListWidget* CLBUpr = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QListWidget* CheckListBox2 = nullptr;
  QComboBox* ComboZavod = nullptr;
  QLineEdit* EditZavod = nullptr;  // lies over ComboZavod's text
  QComboBox* ComboBrend = nullptr;
  QComboBox* ComboBase = nullptr;  // statistics base, hidden until a base right
  QLabel* PanelBase = nullptr;
  tv::ClickPanel *Panel3 = nullptr, *Panel42 = nullptr, *Panel43 = nullptr;  // summaries
  QToolButton *SpeedButton7 = nullptr, *SpeedButton13 = nullptr, *SpeedButton14 = nullptr;
  QLineEdit *EditFindTnved = nullptr, *EditFindDekl = nullptr, *EditFindInfo = nullptr, *EditTop = nullptr;
  QComboBox *ComboBox7 = nullptr, *ComboImport = nullptr;
  QCheckBox* CheckBox4 = nullptr;  // "Весь период"
  QPushButton* ButFindAn = nullptr;
  QWidget* GroupBox2 = nullptr;  // the filter frame
  QTabWidget* PageControl3 = nullptr;
  QTableWidget *HistoryGrid = nullptr, *BestGrd = nullptr;
  QAction *N7 = nullptr, *N5 = nullptr, *N6 = nullptr;  // with N4 of the agreed-price tab's section
  // tab state
  tv::CustomsCheckLists* customsChecks = nullptr;  // CLBUpr, CheckListBox1, CheckListBox2
  bool statSearchBusy = false;                     // a search waits for the service
  void showStatSearchRunning();                    // a second search refused: the status line says why
  // a suggestion list asked to drop down before its names came drops with them
  bool dropZavodPending = false, dropBrendPending = false;

  // ===== Nomenclature builder (src/builder/FormMainBuilder*.cpp) =====
  // building
  void buildBuilderControls();  // Button1's click and the run view
  void BuildBuilderWeb();       // src/builder/FormMainBuilderWeb.cpp
  // handlers
  void Button1Click();
  // the rebuild of Button1Click: asks for its two files, gives the run's work
  tv::build::RebuildJob NewParsStavkaHTM();
  // operations that no control starts (tests reach them); each is one builder run
  void WriteFull();
  void WriteReadTnved();
  void TextAddStavka();     // temporary rates from a plain-text tariff
  void NewParsStavkaTXT();  // the tariff's rows from a plain-text export
  // the builders that read web pages, which no control starts; each runs on a worker
  void NewPars();      // the legal-documents site
  void LoadNetTnvd();  // the commission's tariff page and its group files
  void LoadAndPars();  // the nomenclature site
  bool builderWebRunning() const;
  // the imports from exported files, which no control starts
  // (src/builder/FormMainBuilderFiles.cpp)
  void NewParsPoysnHTM();  // explanatory notes from an HTML export
  void NewParsPoysnTXT();  // sections, groups and subgroups from a text export
  void ReditPoysn();       // rewrites the stored section texts
  void ParsSlovar();       // the word dictionary
  // controls
  QPlainTextEdit* Memo2 = nullptr;  // hidden: the lines of the outside pages' reading
  // tab state
  tv::build::RunView* builderRun = nullptr;  // the one builder run at a time

  // ===== Synchronisation and updates (src/sync/FormMainSync.cpp) =====
  // building
  void buildUpdateControls();
  // handlers
  void ApplyVersion(const QString& version, const QString& info, bool ok, const QString& error);
  void SBUpdateAppClick();
  void UpdateWebInet();
  void FinishUpdateRun(tv::update::RunOutcome outcome);
  void TimerLoadTimer();
  void LookVer();
  void SaveClientShablonGlobal();
  void UpdateClientShablonGlobal();
  void Sync2ClientShablon();
  void ReloadListsAfterProvisioning();
  // called from workers (the start-up worker, the downloading worker)
  void RebuildProfile();              // start-up step 4
  void SyncTables();                  // start-up step 6
  void HTTPWork(qint64 received);     // a download's progress
  void IdHTTP2Work(qint64 received);  // a download's progress
  // controls
  QTimer* TimerLoad = nullptr;  // the download speed, every 500 ms during a run

  // ===== Messenger and support (src/messenger/FormMainMessenger*.cpp) =====
  // building
  void BuildMessengerTab();    // src/messenger/FormMainMessengerTab.cpp
  void connectMessengerTab();  // the tab's events
  // handlers
  void WriteGridUser(const QString& record);
  void SGListUsrClick();
  void SGListUsrSelectCell();
  void TabSheet13Show();
  void LoadStyleWebChat();
  void WebBrowserLoad();
  void WebChatBeforeNavigate2(const QString& address);
  void REWorkEditChange();
  void REWorkEditKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void SBAttachFileMessClick();
  void SBMessFileClick();
  void SBSendMessClick();
  void LBMessFileExit();
  void LBMessFileKeyDown(int key);
  // support (src/messenger/FormMainSupport.cpp)
  void SBHelpNetClick();     // "Помощь": the help window on "Что нового"
  void SpeedButton3Click();  // "О нас": the about window, modal
  // the message store (src/messenger/MessageStore.h)
  void InsertOutMessLocal(const QString& innmess, const QString& textrich);
  void DeleteMessageBase(const QString& idmess);
  QString SendMessFile(const QString& archive, const QString& hashmess);
  QString DellMessUser(const QString& hashmess, const QString& outm);
  // appends one message to the open chat
  void SendNewMess(const QString& text, const QString& id);
  // message handlers
  void CntTech(const QString& count);          // 1049
  void ListUserGrid(const QString& record);    // 1051
  void MyLoadMessUser(const QString& record);  // 1052
  void LoadAllMessUser(const QString& text);   // 1054
  void NewMessUser(const QString& text);       // 1055
  void NewMessHead();                          // 1056
  // called from workers (the ping poller, the message loader)
  void ListMessageWeb();
  void InsertInMessLocal(const QString& filemess);
  void LoadMessUser();  // one loader pass (loader thread)
  void LoadUserMess();  // reader thread
  void TechNewMess();   // one poll of the support counter (poller thread)
  // controls
  QTabWidget* PCMess = nullptr;             // inner pages of the messenger tab
  QTableWidget* SGListUsr = nullptr;        // users: number, name, status, (id), (unread)
  tv::TChatView* WebChat = nullptr;         // the chat page
  QTextEdit* REWorkEdit = nullptr;          // the message being written
  QToolButton* SBSendMess = nullptr;        // "Отправить"
  QToolButton* SBAttachFileMess = nullptr;  // "Прикрепить"
  QToolButton* SBMessFile = nullptr;        // "..." / "..[n]"
  QListWidget* LBMessFile = nullptr;        // names of the attached files
  QProgressBar* PBSendMess = nullptr;       // while a message archive is made

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildFrame();
  void buildTabs();
  bool createSteps();
  bool shown_ = false;
  bool closed_ = false;
  bool startFinished_ = false;
};
