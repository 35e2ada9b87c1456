#pragma once
// The three-level customs check lists (directorates, areas, posts) with their summary
// panels and drop buttons, used by the statistics tab and by the settings window of the
// client-book analysis. Item 0 of every list is "Все"; item k shows one office as its
// code, a blank and its name, and the office's identifier is kept at k - 1 of the
// list's identifier array.
#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "analysis/CustomsDirectory.h"

class QAbstractButton;
class QListWidget;
class QListWidgetItem;

namespace tv {

// A label that reports clicks (the summary panels).
class ClickPanel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

namespace customs {

// Makes a list a customs check list: checkable items 18 pixels high, a checked office
// drawn on cream after one blank.
void prepareList(QListWidget* list);
// Empties the list to the single item "Все", checked, and empties its identifiers.
void resetList(QListWidget* list, QStringList* ids);
// The list's checks and identifiers.
CheckLevel levelState(const QListWidget* list, const QStringList& ids);
// The summary text of a level (0 directorates, 1 areas, 2 posts) for the list's checks.
QString summaryText(int level, const QListWidget* list);

// Fills the three lists for a base from the directory, checking the saved identifiers;
// nothing when the base is blank or the directorates list already holds two items.
void fillLists(const CustomsDirectory& d, const QString& base, QListWidget* const lists[3],
               QLabel* const panels[3], QStringList* const ids[3], const QStringList* const saved[3]);

// Rebuilds the list below `level` (0 or 1) from the checked offices of `level`, with
// only "Все" checked.
void rebuildBelow(const CustomsDirectory& d, int level, QListWidget* const lists[3],
                  QStringList* const ids[3]);

// The check rule of a click on `clicked` (-1: none yet) of a list: "Все" and the other
// items exclude each other, and "Все" comes back when nothing is checked. Returns true
// when the list ends in its all state (the click was on "Все", or none, with it checked).
bool applyClickRule(QListWidget* list, int clicked);

}  // namespace customs

// The three lists of one owner, their panels and drop buttons, with the click rule.
// On the statistics tab (`resetPostsOnAll`) the all state of the directorates also
// empties the posts list and both lower summaries.
class CustomsCheckLists : public QObject {
  Q_OBJECT
 public:
  CustomsCheckLists(bool resetPostsOnAll, QObject* parent);
  void attach(int level, QListWidget* list, QLabel* panel, QAbstractButton* button, QStringList* ids);
  QListWidget* list(int level) const { return lists_[level]; }
  QLabel* panel(int level) const { return panels_[level]; }
  QStringList* ids(int level) const { return ids_[level]; }
  int clickedItem(int level) const { return clicked_[level]; }

  // The three lists to "Все", the panels to "Все".
  void resetAll();
  void fill(const CustomsDirectory& d, const QString& base, const QStringList* const saved[3]);
  customs::CheckLevel state(int level) const { return customs::levelState(lists_[level], *ids_[level]); }
  // Shows the level's list under its panel when hidden, hides it when shown; the other
  // two are hidden.
  void toggleDrop(int level);

  // Called after a click has been applied (the owner saves the state).
  std::function<void(int level)> changed;
  // The directory the lists show.
  std::function<const CustomsDirectory&()> directory;

 private:
  void itemChanged(int level, QListWidgetItem* item);
  bool resetPostsOnAll_;
  QListWidget* lists_[3] = {};
  QLabel* panels_[3] = {};
  QStringList* ids_[3] = {};
  int clicked_[3] = {-1, -1, -1};
  bool busy_ = false;
};

}  // namespace tv
