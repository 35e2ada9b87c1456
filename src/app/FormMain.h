#pragma once
// The main window. One class, but its member functions are defined in the folders of
// the code that owns them (src/<folder>/FormMain<Folder>.cpp); the declarations below
// are grouped by owner. Every named control is a member of the same name and
// objectName, so code and tests find it by name.
//
// Owners may add declarations in their own section; keep each section's edits to that
// section.
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "app/Messages.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QPushButton;

namespace tv {
class TShape;
class ClickPanel;
class CustomsCheckLists;
}
class QColor;
class QMenu;
class QShortcut;
class QSystemTrayIcon;
class QTextEdit;

// nomenclature tab
class QLineEdit;
class QTextEdit;
class QTreeView;
namespace tv {
class TnvedBrowser;
class TnvedTreeModel;
class TnvedDelegate;
}  // namespace tv

// article book
class QAction;
class QMenu;
class QTableView;
namespace tv {
class ArticleGridModel;
}  // namespace tv

// messenger tab
namespace tv {
class TChatView;
}  // namespace tv

// client book
class QAction;
class QMenu;
class QTableView;
namespace tv {
class ClientGridModel;
struct RequestRowInput;
}  // namespace tv

// agreed prices
namespace tv {
class ItsGridModel;
namespace its {
struct ItsValues;
}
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

  // ===== Frame: status line, notice, tray, messages (app/FormMain.cpp, app/FormMainFrame.cpp) =====
  void dispatch(const tv::WindowMessage& message) override;
  void LoadImage();
  void ShowMyMess(const QString& text);
  void IcnTray(int n, const QString& tip, const QString& title, const QString& text);
  void ScreenSH();
  void SpeedButton8Click();
  void MainPageChanging();
  void PanelInfoDblClick();
  void Shape1MouseDown();
  void Timer2Timer();
  void Timer3Timer();
  void TimerVersionTimer();
  void N1Click();
  // message handlers of the frame
  void SetProgressPos(qint64 position);  // 1025
  void SetProgressMax(qint64 maximum);   // 1026
  void ShowMess(const QString& text);    // 1031
  void ShowInfo(const QString& text);    // 1032
  void ShowMainInfo(const QString& text);  // 1033
  void IconMouse(qint64 mouseEvent);     // 1035
  void MyPingInfo(const QString& text);  // 1048
  // frame features (app/FormMainFrame.cpp, app/FormMainDrop.cpp)
  void buildFrameFeatures();  // shortcuts, tray icon and menu, drops, clicks on the status line and lamp
  void WMHotKey(int id);      // the action of shortcut 1..8 ("Hotkey11".."Hotkey18")
  // Files dropped on the window: only the first counts, and only a workbook.
  void WMDropFiles(const QStringList& paths);
  void installDropHandling();  // app/FormMainDrop.cpp
  void ControlWindow(bool minimised);  // the window was minimised (true) or restored (false)
  // Appends a text at the caret in a colour; what is typed afterwards is black again.
  void AddColorText(QTextEdit* edit, const QString& text, const QColor& color);
  QWidget* FPictHintWindow = nullptr;   // the pop-up notice, at most one
  QSystemTrayIcon* TrayIcon = nullptr;  // the notification-area icon
  bool tray_in = false;                 // the icon is in the tray
  QMenu* PopupMenu1 = nullptr;          // tray menu: "Проверить почту", "Выход"
  QList<QShortcut*> HotKeys;            // shortcuts 1..8
  QImage IconGrid, IconGrid2, OpenGrid, CloseGrid, OnLime, NotOnLime;  // grid icons (LoadImage)

  // ===== Steps of other shell code, filled by their owners (app/ShellPending.cpp for now) =====
  void ComputeIdentity();         // workstation identity and run-time keys
  void BuildConnectionStrings();  // the five database file paths
  void ComboRead();               // currencies and countries into the shared combos
  void ReadValutaRate();          // the day's exchange rates
  void ReadWorkSpace();           // reads the work-space file
  void ActiveWorkSpace();         // applies the work space to the controls
  void PingMyServer();            // service check, result by message 1048
  void ArmMailTimer();            // Timer2 from the automatic mail settings
  void CloseConnections();        // the main window's database connections at close

  // ===== Post and client lists, work space (app/PostClientLists*.cpp, app/FormMainWorkSpace.cpp) =====
  // Refills the post and client lists (app/PostClientLists.h) from the service; reports
  // on the status line. Window thread only.
  void ComboReadPostAndClient();
  // Rewrites wkspace.dat from the work-space globals (app/WorkSpace.h). ReadWorkSpace
  // and ActiveWorkSpace above are defined beside it.
  void SaveWorkSpace();

  // ===== Nomenclature (src/nomenclature/FormMainNomen*.cpp) =====
  void GridInfo(const QString& reply);  // 1039
  void AddWords(const QString& word);   // 1040
  // The rate table and the edition date (start-up synchronisation step; runs on any
  // thread, touches no widget). False when local_base could not be read; the log says why.
  bool LoadStavka();
  // The current rate of a code from the rate table, "пошлина не найдена" or "отсутствует код".
  QString FindReadKod(const QString& code);
  // The controls of the tab "ТН ВЭД ЕАЭС" on TabSheet1 (builds them once; later calls do nothing).
  void BuildTnvedTab();
  void TabSheet1Show();
  void BazeTreeKod();                // refills SGTnved: the roots and the children of the open rows
  void ReloadTnved();                // reads the nomenclature again at the next refill
  void InfoClickGrid(int row);       // the details of a SGTnved row into RichEdit4
  void BazePoysn(const QString& code);  // appends the explanatory notes of a code to RichEdit4
  void RichColorCode(QTextEdit* edit);  // colours code-like digit runs red
  void ToggleTnvedRow(int row);
  void SGTnvedDblClick();
  void SGTnvedCurrentChanged(int row, int column);
  void SGTnvedCopy();                // Ctrl+C: the cell clicked last into the clipboard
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
  // tab controls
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
  // tab state
  tv::TnvedBrowser* tnvedBrowser = nullptr;
  tv::TnvedTreeModel* tnvedModel = nullptr;
  tv::TnvedDelegate* tnvedDelegate = nullptr;
  int sl_col = 0, sl_row = 0, sl_top_row = 0, sl_col2 = 0, sl_row2 = -1;
  bool tnvedSelecting = false;  // a selection made by the code itself shows its details once

  // ===== Code selection and declaration examples (src/nomenclature/FormMainCodeSelection.cpp) =====
  // The controls of the tab "Подбор кода" around StringGrid8 (built once; later calls do nothing).
  void BuildCodeSelectionTab();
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
  // The examples request itself, blocking: the whole reply when it is good, else "".
  QString FindKodDesc(const QString& tnvd, const QString& fnd2, const QString& fnd2out);
  QLineEdit* Edit3 = nullptr;            // the goods description, caption "описание:"
  QLineEdit* Edit4 = nullptr;            // words to exclude, caption "исключая:"
  QPushButton* ButtonFindKod = nullptr;  // "Подобрать"
  QToolButton* SpeedButton2 = nullptr;   // "Очистить"
  QCheckBox* CBAlgoFind = nullptr;       // "старый алгоритм"
  QTextEdit* RichEdit1 = nullptr;        // the clicked candidate's texts
  int grow4 = 0, gcol4 = 0;              // current row and column of StringGrid8

  // ===== Article books (src/invoices/FormMainArticle*.cpp) =====
  // The page "Артикул" on TabSheet14 (built once; later calls do nothing; every handler
  // below builds it first).
  void BuildArticleTab();
  void SBOpenArticleClick();
  // Opens an article workbook into SGArticle (also for a file dropped on the page).
  void OpenFileArticle(const QString& path);
  void SBCloseArticleClick();
  void CBArticleAllClick();
  void ButtonWorkTrue();  // the button rule of the page
  void WriteGridHead();   // row numbers and the headers of columns without a role
  void ArticleRoleClick(int role);  // N15..N23, N110: role = tv::ArticleRole as int
  void N25Click();  // "Сброс"
  void N27Click();  // "Первую строку"
  void N28Click();  // "Последнюю строку"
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
  QAction* N15 = nullptr;
  QAction* N16 = nullptr;
  QAction* N17 = nullptr;
  QAction* N18 = nullptr;
  QAction* N19 = nullptr;
  QAction* N110 = nullptr;
  QAction* N20 = nullptr;
  QAction* N21 = nullptr;
  QAction* N22 = nullptr;
  QAction* N23 = nullptr;
  QAction* N25 = nullptr;
  QAction* N27 = nullptr;
  QAction* N28 = nullptr;
  bool articleBusy = false;  // an exchange of the page is running

  // ===== Client book and client templates (src/invoices/FormMainClientBook.cpp,
  //       src/invoices/FormMainClientTemplates.cpp) =====
  void BuildClientTab();  // the controls of TabSheet4 (builds them once; later calls do nothing)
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
  void ShowClientSums();     // netto_sum, bruto_sum into their edits, stp_input
  void ClientSumPass();      // sums the weights of the data rows and shows them
  void ApplyProcessGate();   // ProcessBut by the processing gate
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
  // tab controls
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
  QLabel* PanelFrs = nullptr;  // "пер.: 0"
  QLabel* PanelLst = nullptr;  // "пос.: 0"
  QLabel* PanelCou = nullptr;  // "Страна"
  QComboBox* ComboBox2 = nullptr;  // file country; item 0 "Страна из таблицы"
  QLabel* PanelVl = nullptr;   // "Валюта"
  QComboBox* ComboBox1 = nullptr;  // currency
  QLabel* Panel2 = nullptr;    // "нетто:"
  QLineEdit* EditSumNetto = nullptr;
  QLabel* Panel22 = nullptr;   // "брутто:"
  QLineEdit* EditSumBrutto = nullptr;
  QLineEdit* EditStp = nullptr;
  bool client_loading = false;  // a workbook is being read into the grid

  // ===== Client grid editing (src/invoices/FormMainClientGrid*.cpp) =====
  // The editor line, the popup's editing items, the panels and the grid's keys, mouse
  // and colours; BuildClientTab calls it once its controls stand.
  void BuildClientGridEditing();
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
  bool clientCodePickBusy = false;  // "Подобрать код" waits for the service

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
  // Runs on the start-up worker with that thread's own connection; touches no widget.
  void RebuildShablonPost();
  // The uploads of the current template; any thread, touch no widget.
  void SavePostShablonGlobal();
  void UpdatePostShablonGlobal();
  // controls of the tab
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

  // ===== Invoice calculation: options and launch (src/invoices/FormMainProcessing*.cpp) =====
  // The group "Операции" of the client tab (BuildClientTab calls it once).
  void BuildProcessingOptions();
  void ProcessButClick();  // "Обработка", Ctrl+Shift+Enter
  void InvoceRes();        // the calculation over the working copy
  void CKBItsClick();
  void CBFndCodClick();
  void CBAnalizItsClick();
  void CLPostClickCheck();
  void CLCompAddClickCheck();
  void CLCompAddExit();
  void PanPostSelClick();  // also SpeedButton6: shows or hides CLPost
  void PanCompSelClick();  // also SpeedButton12: shows or hides CLCompAdd
  void DateTimePicker4Change();
  void DateTimePicker5Change();
  void SBSettAnalizClick();  // the analysis settings window, modal
  // The analysis window's saved settings and customs checks, and the customs areas of
  // the calculation taken from them (before a run with "Анализ ITS из статистики").
  void PrepareAnalysisSelection();
  // the controls of a run switched off, or back as they were
  void SetProcessingLocked(bool locked);
  QCheckBox *CKBIts = nullptr, *CBDiffIts = nullptr, *CBRsk = nullptr, *CBClientCost = nullptr,
            *CheckStp = nullptr, *CBTransClient = nullptr, *CBFndCod = nullptr, *CBAlgoOld = nullptr,
            *CheckBox16 = nullptr, *CheckEx = nullptr, *CBAnalizIts = nullptr, *CBAnaliz = nullptr,
            *CBAllCodZapros = nullptr;
  QListWidget *CLPost = nullptr, *CLCompAdd = nullptr;
  QLabel *PanPostSel = nullptr, *PanCompSel = nullptr;
  QToolButton *SpeedButton6 = nullptr, *SpeedButton12 = nullptr, *SBSettAnaliz = nullptr;
  QLabel* Label2 = nullptr;  // "до" between the analysis dates
  QLineEdit* EditTransp = nullptr;

  // ===== Mail (src/mail/FormMainMail.cpp) =====
  void N3Click();  // tray menu "Проверить почту"

  // ===== Agreed prices and risks (src/prices/FormMainPrices.cpp) =====
  void SetProgressPos2(qint64 position);  // 1045
  void SetProgressMax2(qint64 count);     // 1046
  void SetProgressStop2(qint64 position); // 1047
  void ItsGrid(const QString& record);    // 1050
  void Find_rsk(const QString& code, const QString& country);
  void ShowMeRisk(const QString& code);
  void DateTimePicker6Change();
  void DateTimePicker7Change();
  void SPFindItsClick();
  // The controls of the tab "Согласованные цены" on TabSheet8 and its work-space lines.
  void BuildItsTab();
  void ItsClearGrid(int rows);  // every field of every row emptied, the header written
  void TabSheet8Show();
  void ComboBox8Change();
  void CBPostItsChange();
  void SgItsClick();
  void SgItsDblClick();
  void SgItsCopy();  // Ctrl+C
  void N4Click();    // "Перейти в ТН ВЭД коды" (the agreed-price tab's row)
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
  QTableView* SgIts = nullptr;
  tv::ItsGridModel* SgItsModel = nullptr;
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

  // ===== Trade statistics analysis (src/analysis/FormMainAnalysis.cpp) =====
  void AddComboZavod(const QString& name);  // 1041
  void AddComboTrend(const QString& name);  // 1042
  // manufacturer and brand suggestions (EditZavod lies over ComboZavod's text)
  void BuildSuggestions();
  void PlaceEditZavod();
  void EditZavodKeyUp(int key);
  void ComboBrendChange(const QString& text);
  void StartSuggestion(const QString& line, QComboBox* list, bool belarusian);
  // the requests, on a suggestion worker; names reach the lists by 1041 and 1042
  static void FactTrendRF(const QString& line);
  static void FactTrendRB(const QString& brand);
  QLineEdit* EditZavod = nullptr;
  // the shortcut menu of the grids of "Подбор кода", "Анализ данных ВЭД", "Согласованные
  // цены" and "ТН ВЭД ЕАЭС" (buildTabs makes it once every grid exists)
  void BuildSharedGridMenu();
  void PopupMenu2Popup();
  void N7Click();
  void N6Click();
  QAction *N7 = nullptr, *N5 = nullptr, *N6 = nullptr;  // with N4 of the agreed-price tab's section
  // The tab "Анализ данных ВЭД" (buildTabs calls it once).
  void BuildAnalysisTab();
  void TabSheet7Show();
  // The customs office directory from the service ("CUSTOMSALL="); callable from the
  // start-up worker. CustomsAll's older form with the sections of "CUSTOMS=".
  void CustomsAll();
  void Customs();
  // The "FNCUST=" value of the tab's customs lists.
  QString ReadCodCustoms();
  void ComboBaseChange();
  QComboBox* ComboBase = nullptr;  // statistics base, hidden until a base right
  QLabel* PanelBase = nullptr;
  tv::ClickPanel *Panel3 = nullptr, *Panel42 = nullptr, *Panel43 = nullptr;  // summaries
  QToolButton *SpeedButton7 = nullptr, *SpeedButton13 = nullptr, *SpeedButton14 = nullptr;
  tv::CustomsCheckLists* customsChecks = nullptr;  // CLBUpr, CheckListBox1, CheckListBox2
  // the statistics search ("Найти", Enter in the filter edits and the country box)
  void ButFindAnClick();
  void StatZaprosAll();
  void ComboBox7Change();
  void EditTopExit();
  void DateTimePicker2Change();
  void DateTimePicker3Change();
  // the journal and the favourites grids
  void ReadHistoryAnaliz();
  void ReadFollows();
  void ClearHistory();
  void HistoryGridDblClick();  // re-run, not journaled
  void BestGrdDblClick();      // re-run
  void HistoryGridCopy();      // Ctrl+C
  void BestGrdDelete();        // Delete
  void BuildJournalGrids();
  void rerunFrom(QTableWidget* grid, bool journal);
  QLineEdit *EditFindTnved = nullptr, *EditFindDekl = nullptr, *EditFindInfo = nullptr, *EditTop = nullptr;
  QComboBox *ComboBox7 = nullptr, *ComboImport = nullptr;
  QCheckBox* CheckBox4 = nullptr;  // "Весь период"
  QPushButton* ButFindAn = nullptr;
  QWidget* GroupBox2 = nullptr;  // the filter frame
  QTabWidget* PageControl3 = nullptr;
  QTableWidget *HistoryGrid = nullptr, *BestGrd = nullptr;
  bool statSearchBusy = false;  // a search waits for the service
  // the rights to the statistics bases (callable from the start-up worker)
  void LookMinRb();
  void LookMinRf();
  // the older statistics requests ("ANALIZ=", "ANALIZ2="), which no control starts
  void StatZaprosDig();
  void StatZaprosFind();

  // ===== Nomenclature builder (src/builder/FormMainBuilder.cpp) =====
  void Button1Click();

  // ===== Synchronisation and updates (src/sync/FormMainSync.cpp) =====
  void LookVer();
  void SaveClientShablonGlobal();
  void UpdateClientShablonGlobal();
  void Sync2ClientShablon();
  void SyncTables();  // start-up step 6, on the start-up worker; touches no widget
  void RebuildProfile();  // start-up step 4, on the start-up worker; touches no widget
  void HTTPWork(qint64 received);  // a download's progress, on the downloading worker
  void ReloadListsAfterProvisioning();
  void buildUpdateControls();
  void ApplyVersion(const QString& version, const QString& info, bool ok, const QString& error);
  void SBUpdateAppClick();
  void UpdateWebInet();
  void FinishUpdateRun(bool complete);
  void IdHTTP2Work(qint64 received);  // a download's progress; on any thread, no widget
  void TimerLoadTimer();

  // ===== Messenger and support (src/messenger/FormMainMessenger.cpp) =====
  void CntTech(const QString& count);          // 1049
  void ListUserGrid(const QString& record);    // 1051
  void MyLoadMessUser(const QString& record);  // 1052
  void LoadAllMessUser(const QString& text);   // 1054
  void NewMessUser(const QString& text);       // 1055
  void NewMessHead();                          // 1056
  void ListMessageWeb();
  // the message store (src/messenger/MessageStore.h)
  void InsertOutMessLocal(const QString& innmess, const QString& textrich);
  void InsertInMessLocal(const QString& filemess);
  void DeleteMessageBase(const QString& idmess);
  QString SendMessFile(const QString& archive, const QString& hashmess);
  QString DellMessUser(const QString& hashmess, const QString& outm);
  // appends one message to the open chat
  void SendNewMess(const QString& text, const QString& id);
  void LoadMessUser();  // one loader pass (loader thread)
  // the messenger tab (src/messenger/FormMainMessengerTab.cpp)
  void BuildMessengerTab();
  void WriteGridUser(const QString& record);
  void SGListUsrClick();
  void SGListUsrSelectCell();
  void TabSheet13Show();
  void LoadStyleWebChat();
  void LoadUserMess();  // reader thread
  void WebBrowserLoad();
  void WebChatBeforeNavigate2(const QString& address);
  void REWorkEditChange();
  void REWorkEditKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void SBAttachFileMessClick();
  void SBMessFileClick();
  void SBSendMessClick();
  void LBMessFileExit();
  void LBMessFileKeyDown(int key);
  void connectMessengerTab();  // the tab's events
  // support (src/messenger/FormMainSupport.cpp)
  void SBHelpNetClick();     // "Помощь": the help window on "Что нового"
  void SpeedButton3Click();  // "О нас": the about window, modal
  void TechNewMess();        // one poll of the support counter (poller thread)
  QTabWidget* PCMess = nullptr;          // inner pages of the messenger tab
  QTableWidget* SGListUsr = nullptr;     // users: number, name, status, (id), (unread)
  tv::TChatView* WebChat = nullptr;      // the chat page
  QTextEdit* REWorkEdit = nullptr;       // the message being written
  QToolButton* SBSendMess = nullptr;     // "Отправить"
  QToolButton* SBAttachFileMess = nullptr;  // "Прикрепить"
  QToolButton* SBMessFile = nullptr;     // "..." / "..[n]"
  QListWidget* LBMessFile = nullptr;     // names of the attached files
  QProgressBar* PBSendMess = nullptr;    // while a message archive is made

  // ===== Controls =====
  // frame
  QTabWidget* MainPage = nullptr;
  QWidget* TabSheet9 = nullptr;   // 0 "Подбор кода"
  QWidget* TabSheet7 = nullptr;   // 1 "Анализ данных ВЭД"
  QWidget* TabSheet8 = nullptr;   // 2 "Согласованные цены"
  QWidget* TabSheet14 = nullptr;  // 3 "Артикул"
  QWidget* TabSheet4 = nullptr;   // 4 "Обработка Excel (Клиенты)"
  QWidget* TabSheet5 = nullptr;   // 5 "Обработка запросов (Склады)"
  QWidget* TabSheet1 = nullptr;   // 6 "ТН ВЭД ЕАЭС"
  QWidget* TabSheet10 = nullptr;  // 7 "Пояснения к ТН ВЭД" (hidden)
  QWidget* TabSheet2 = nullptr;   // 8 "Поиск и анализ" (hidden)
  QWidget* TabSheet13 = nullptr;  // 9 "Мессенджер"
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
  QTimer* TimerLoad = nullptr;          // the download speed, every 500 ms during a run
  // code selection tab
  QTableWidget* StringGrid8 = nullptr;
  // statistics tab
  QDateEdit* DateTimePicker2 = nullptr;
  QDateEdit* DateTimePicker3 = nullptr;
  QListWidget* CLBUpr = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QListWidget* CheckListBox2 = nullptr;
  QComboBox* ComboZavod = nullptr;
  QComboBox* ComboBrend = nullptr;
  // agreed prices tab
  QDateEdit* DateTimePicker6 = nullptr;
  QDateEdit* DateTimePicker7 = nullptr;
  // client tab
  QDateEdit* DateTimePicker4 = nullptr;
  QDateEdit* DateTimePicker5 = nullptr;
  // requests tab
  QDateTimeEdit* DateTimePicker1 = nullptr;  // date and time of the reply
  QTabWidget* PageControl4 = nullptr;
  QTableView* SGMainSvh = nullptr;
  QPushButton* ButtSaveZapros = nullptr;
  // TN VED tab
  QWidget* Panel50 = nullptr;  // "Страна"
  QComboBox* ComboBox6 = nullptr;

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
