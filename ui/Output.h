// Unit Output: the results window. Every Run opens one, fills its grid with
// the table of that Run and shows it beside the main window; it can copy its
// table to the clipboard as tab-separated text.
#pragma once

#include <QWidget>

#include <stdexcept>

#include <memory>

#include "StringGrid.h"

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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int Scaled(int designPixels) const;
  void ApplyDesignScale();

  std::unique_ptr<Ui::TOutputForm> FUi;
  double FScale = 1.0;
};

// The most recently created results window; written and read by the Run command.
extern TOutputForm* OutputForm;
