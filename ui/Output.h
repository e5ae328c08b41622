// Unit Output: the results window. Every Run opens one, fills its grid with
// the table of that Run and shows it beside the main window; it can copy its
// table to the clipboard as tab-separated text and save it as a file.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <stdexcept>

#include "ResultTable.h"
#include "RunSettings.h"
#include "StringGrid.h"
#include "TableFile.h"

class QFrame;
class QPushButton;
namespace Ui {
class TOutputForm;
}

// Raised when the system clipboard does not take the table's text.
class EClipboardException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOutputForm : public QWidget {
  Q_OBJECT

 public:
  // The window's controls, built from Output.ui; public so that the Run
  // command can fill gridOut directly.
  // The design's own names, kept: Panel1 frames the results grid, Panel2
  // the buttons, and btnSave is the "Copy to Clipboard" button.
  QFrame* Panel1 = nullptr;
  TStringGrid* gridOut = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnExit = nullptr;

  // Owned by AOwner (the main window), but a window of its own; hidden until
  // the caller has filled the grid and shows it.
  explicit TOutputForm(QWidget* AOwner);
  ~TOutputForm() override;

  void gridOutDrawCell(TStringGrid* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                       TGridDrawState State);
  void btnExitClick();
  // Throws EClipboardException("Cannot open clipboard") when the clipboard
  // does not hold the table afterwards.
  void btnSaveClick();

  // The grid's keys and its context menu (the grid's actions in Output.ui,
  // in menu order): Ctrl+C copies the selected cells as "Copy to Clipboard"
  // copies the whole table, Ctrl+Shift+C copies them with their column
  // headers above and their rows' Normal cells before them, Ctrl+A selects
  // the whole table, Ctrl+S (anywhere in the window) saves it, F6 and
  // Shift+F6 move the focus between the table and the buttons.
  void CopySelection();
  void CopySelectionWithHeaders();
  void SelectAll();
  void NextPane();

  // The settings of the Run that made this table, as the calculator held
  // them when the Run started; the Run command sets them before the window
  // is shown. They become the window's accessible description, and "Save
  // As…" names its file after them and writes them into the JSON report.
  void SetRunSettings(const TRunSettings& settings);
  const TRunSettings& RunSettings() const { return FRunSettings; }
  // "Settings of This Table…": the settings listed under the main window's
  // captions in a message box, window-modal (the program goes on meanwhile).
  void ShowRunSettings();

  // "Save As…": opens a file dialog (window-modal, so the program goes on
  // meanwhile) offering CSV, tab-separated text and the JSON report, with a
  // name made from the chain range; once a file is chosen, SaveTable writes
  // it. An error is reported in one message box.
  void SaveAs();
  // The whole table as a file; throws ETableFileError.
  void SaveTable(const QString& path, TTableFileFormat format) const;

 protected:
  void showEvent(QShowEvent* event) override;
  // Outside the table (a button, the panels): the window's own commands.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Scaled(int designPixels) const;
  void ApplyDesignScale();
  void ConnectCommands();
  // Before the window is first shown, with the table filled: columns wide
  // enough for their texts in the grid's font, the window with them, and an
  // empty table described as such.
  void PrepareTable();
  int FitColumnsToText();
  TableRows GridRows() const;
  TableRows SelectedRows(bool withHeaders) const;
  void PutOnClipboard(const TableRows& rows);

  std::unique_ptr<Ui::TOutputForm> FUi;
  double FScale = 1.0;
  bool FPrepared = false;
  QPointer<QWidget> FButtonPane;  // where F6 returns to from the table
  TRunSettings FRunSettings;
};

// The most recently created results window; written and read by the Run command.
extern TOutputForm* OutputForm;
