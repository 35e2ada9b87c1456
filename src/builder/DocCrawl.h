#pragma once
// The crawl of the tariff published block by block on a legal-documents site: each page
// (one block of the document) is read line by line for the table of contents, the group
// headings with their note texts and the rows of the tariff tables, and every item goes
// through the find-or-insert writers. Widget-free: what the window shows arrives through
// the report's callbacks.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "builder/NomenRecords.h"

namespace tv::build {

// What the crawl tells the windows.
struct CrawlReport {
  std::function<void(const QString&)> status;            // the main window's status line
  std::function<void(const QString&)> logStatus;         // the log window's status panel
  std::function<void(const QString&)> memo;              // a line of the log window's memo
  std::function<void(int value, int maximum)> progress;  // the log window's progress bar
  std::function<bool()> stopRequested;                   // the program is closing
};

// What lives from one crawl to the next within a program run.
struct CrawlState {
  QString url_plus;      // the block suffix of the next page ("" at program start)
  int soderjanie = 1;    // 1 until the table of contents has been read once
  QStringList log_pars;  // the run log, saved after every crawl
};

// The document's path on the site.
inline const QString kDocumentPath = QStringLiteral("/document/902360112");

// One crawl's line reader; its row state carries over from page to page.
class DocPageReader {
 public:
  DocPageReader(NomenRecords& records, CrawlState& state, const CrawlReport& report);
  // Reads one page; false on a database error (records.lastError()). `next` tells
  // whether the page linked a next block (state.url_plus then holds its suffix).
  bool readPage(const QStringList& lines, const QString& url, bool& next);
  HandOver& handOver() { return h_; }

 private:
  bool line(const QString& text, const QString& url, bool& next);
  bool readContents(const QString& text);
  bool endRow(const QString& url);
  void log(const QString& text);
  void logBlock(const QString& url);

  NomenRecords& records_;
  CrawlState& state_;
  const CrawlReport& report_;
  HandOver h_;
  // group note text
  bool groupText_ = false;
  QString groupNote_;
  // row state
  bool inRow_ = false;
  int cells_ = 0;
  QString kod_pr_, nameBuffer_, rateBuffer_, lastNamePart_;
  bool rateFootnote_ = false;   // the last code row's rate carries a "*"
  bool gatheringFoot_ = false;  // a footnote text is being gathered
  QString footText_;
  bool groups_with_ = false;  // the last row was a text row
  int codeCount_ = 0;
};

struct CrawlOutcome {
  bool ok = true;  // false: a database error ended the run (error)
  QString error;
  bool lastFetchFailed = false;
  QString lastUrl;
  int pages = 0;                // pages fetched
  bool closeLogWindow = false;  // the last fetch failed and its address lacks "170"
  QString logError;             // the run log could not be saved
};

// The whole crawl from the site `base` ("http://host[:port]"), each page's writes in one
// transaction of `db`; the run log is saved in `dataFolder` as "new_log" + dd.MM.yyyy +
// ".txt".
CrawlOutcome runDocCrawl(const QString& base, QSqlDatabase db, CrawlState& state, const CrawlReport& report,
                         const QString& dataFolder);

// The superscripts the site draws as inline images, replaced by their text: "2", "3",
// and "*1" (only where `nameCell`); other images go. The first non-empty "alt" text of
// an image lands in *alt.
QString replaceImages(const QString& text, bool nameCell, QString* alt = nullptr);

}  // namespace tv::build
