#pragma once
// Small widget helpers shared by the directory pages and their editors.
#include <QString>
#include <functional>

class QObject;
class QTableWidget;
class QToolButton;
class QWidget;

namespace tv::directory {

// A tool button with a caption and its objectName.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// An editor's further-address grid: number, "Доп. имя", "Доп. Email" (widths given) and
// the hidden address id in column 3; no fixed row; row selection.
QTableWidget* makeAddressGrid(QWidget* parent, int w0, int w1, int w2);

// A directory grid: five visible columns (widths given), hidden columns 5 to 8, row
// selection, the column titles above it as separate labels; rows whose flag (cell 8) is
// "1" are painted red, a selected cell of any other row light blue.
QTableWidget* makeDirectoryGrid(QWidget* parent, const char* name, const int (&widths)[5]);

// Paints the grid's rows whose cell in `flagColumn` holds `flag` (removed rows) red,
// whether selected or not, and a selected cell of any other row light blue.
void paintRemovedRows(QTableWidget* grid, int flagColumn, const QString& flag);

// Runs `step` on the thread of `object` and waits for it; on that thread it runs at
// once. Returns at once without running it once the program is shutting down.
void runOnThreadOf(QObject* object, std::function<void()> step);

}  // namespace tv::directory
