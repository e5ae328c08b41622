#include "Output.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <string>

#include "AccessibleRoles.h"
#include "ButtonKeys.h"
#include "DesignScale.h"
#include "ErrorReport.h"
#include "OutputSettings.h"
#include "Pictures.h"
#include "ui_Output.h"

TOutputForm* OutputForm = nullptr;

namespace {
// Pixel heights of the fonts at the design density.
constexpr int WindowFontPixels = 13;
constexpr int GridFontPixels = 15;
// The cell drawing copies at most this many characters of a cell's text.
constexpr int MaxCellChars = 255;
// A cell's text keeps its ink this far clear of the grid line on its left: a
// pixel, less a twentieth, which no screen shows.
constexpr double InkClearance = 0.95;

// The file dialog's choices and the folder it opens in: the one of the last
// table saved while the program runs, at first the user's home.
const char* const CsvFilter = QT_TRANSLATE_NOOP("TOutputForm", "CSV (*.csv)");
const char* const TabSeparatedFilter = QT_TRANSLATE_NOOP("TOutputForm", "Tab-separated text (*.txt *.tsv)");
const char* const JsonFilter = QT_TRANSLATE_NOOP("TOutputForm", "JSON report with the settings (*.json)");
QString LastSaveFolder;

// The dialog's choices in its order: the first extension of each is the one
// a name without extension gets, and the one the dialog puts on the offered
// name when the user picks another type.
struct TFileChoice {
  const char* Filter;
  TTableFileFormat Format;
};
const TFileChoice FileChoices[] = {{CsvFilter, TTableFileFormat::Csv},
                                   {TabSeparatedFilter, TTableFileFormat::TabSeparated},
                                   {JsonFilter, TTableFileFormat::Json}};

TTableFileFormat ChosenFormat(const QString& filter) {
  for (const TFileChoice& choice : FileChoices)
    if (filter == QCoreApplication::translate("TOutputForm", choice.Filter)) return choice.Format;
  return TTableFileFormat::Csv;
}

// The format of a chosen file: its extension's when that names one, else the
// dialog's choice.
TTableFileFormat FormatOf(const QString& path, TTableFileFormat chosen) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("csv")) return TTableFileFormat::Csv;
  if (suffix == QLatin1String("txt") || suffix == QLatin1String("tsv")) return TTableFileFormat::TabSeparated;
  if (suffix == QLatin1String("json")) return TTableFileFormat::Json;
  return chosen;
}

// A command run from a click, a key or a menu: an exception must not cross
// Qt's event loop, so it ends here and its message goes to the application's
// error report.
template <class Fn>
void Reported(Fn&& fn) {
  try {
    fn();
  } catch (...) {
    torvel::ReportException(std::current_exception());
  }
}
}  // namespace

TOutputForm::TOutputForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window), FUi(std::make_unique<Ui::TOutputForm>()) {
  InstallAccessibility();
  FUi->setupUi(this);
  Panel1 = FUi->Panel1;
  gridOut = FUi->gridOut;
  Panel2 = FUi->Panel2;
  btnSave = FUi->btnSave;
  btnExit = FUi->btnExit;
  ApplyPictures(this);
  ApplyDesignScale();
  ConnectCommands();
}

TOutputForm::~TOutputForm() {
  // "Exit" destroys a window the Run command may still name; never leave the
  // unit's variable pointing at freed memory.
  if (OutputForm == this) OutputForm = nullptr;
}

void TOutputForm::ConnectCommands() {
  gridOut->OnDrawCell = [this](TStringGrid* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                               TGridDrawState State) { gridOutDrawCell(Sender, Canvas, ACol, ARow, Rect, State); };
  connect(btnExit, &QPushButton::clicked, this, &TOutputForm::btnExitClick);
  connect(btnSave, &QPushButton::clicked, this, [this] { Reported([this] { btnSaveClick(); }); });
  PressOnEnter(btnExit);
  PressOnEnter(btnSave);

  connect(FUi->actCopy, &QAction::triggered, this, [this] { Reported([this] { CopySelection(); }); });
  connect(FUi->actCopyWithHeaders, &QAction::triggered, this,
          [this] { Reported([this] { CopySelectionWithHeaders(); }); });
  connect(FUi->actSelectAll, &QAction::triggered, this, &TOutputForm::SelectAll);
  connect(FUi->actSaveAs, &QAction::triggered, this, &TOutputForm::SaveAs);
  connect(FUi->actSettings, &QAction::triggered, this, &TOutputForm::ShowRunSettings);
  // Two panes, so backward (Shift+F6) is the same move as forward.
  FUi->actNextPane->setShortcuts({FUi->actNextPane->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6)});
  connect(FUi->actNextPane, &QAction::triggered, this, &TOutputForm::NextPane);
}

int TOutputForm::Scaled(int designPixels) const { return ::Scaled(designPixels, FScale); }

// The .ui holds the design's pixels; here every size follows the screen's
// density so that the window looks the same on any screen.
void TOutputForm::ApplyDesignScale() {
  FScale = DesignScale(this);

  QFont windowFont(QStringLiteral("Tahoma"));
  windowFont.setPixelSize(Scaled(WindowFontPixels));
  setFont(windowFont);
  QFont gridFont(QStringLiteral("Tahoma"));
  gridFont.setPixelSize(Scaled(GridFontPixels));
  gridOut->setFont(gridFont);

  for (int c = 0; c < gridOut->ColCount(); ++c) gridOut->SetColWidths(c, Scaled(gridOut->ColWidths(c)));
  gridOut->SetDefaultRowHeight(Scaled(gridOut->DefaultRowHeight()));
  ScaleLayouts(this, FScale);
  resize(Scaled(width()), Scaled(height()));
}

void TOutputForm::showEvent(QShowEvent* event) {
  // Shown once: its table is complete by now, and the window is not yet on
  // the screen.
  if (!FPrepared) PrepareTable();
  QWidget::showEvent(event);
  // The grid is no Tab stop, so the first control Tab reaches is
  // "Copy to Clipboard"; it has the focus when the window first appears.
  if (!focusWidget()) btnSave->setFocus(Qt::ActiveWindowFocusReason);
  ShowFocusFromTheStart(this);
}

void TOutputForm::PrepareTable() {
  FPrepared = true;
  resize(width() + FitColumnsToText(), height());
  // A screen reader hears it as the table's description, a sighted user
  // reads it below the column titles.
  if (gridOut->RowCount() <= gridOut->ColumnTitleRows()) {
    const QString none = tr("No results: no contact passed the scan's tests.");
    gridOut->setAccessibleDescription(none);
    gridOut->SetEmptyText(none);
  }
}

// With the design font every text fits its designed column. Another font
// (the system's sans-serif where Tahoma is not installed) has wider figures,
// and a nine-digit number would lose its first digit to the clipping: such a
// column grows, just enough, and the window with it. A column never shrinks.
//
// A text fits when its ink does: the leading spaces that right-align a
// number may be cut (a six-digit Circle of the largest scans is wider than
// its column with them, in any font), every other character shows whole,
// with InkClearance to the grid line on its left (in the design font the
// widest Loops number, 83.03 pixels, fits its 84).
int TOutputForm::FitColumnsToText() {
  const QFontMetricsF metrics(gridOut->font());
  int grown = 0;
  for (int c = 0; c < gridOut->ColCount(); ++c) {
    double need = 0;
    for (int r = 0; r < gridOut->RowCount(); ++r) {
      const QString text = gridOut->Cells(c, r).left(MaxCellChars);
      qsizetype first = 0;
      while (first < text.size() && text.at(first).isSpace()) ++first;
      if (first == text.size()) continue;
      const QString inked = text.mid(first);
      // The text ends at the cell's right edge; its ink begins at the first
      // glyph's left bearing, which shading can make negative.
      need = std::max(need, metrics.horizontalAdvance(inked) - metrics.boundingRect(inked).left() + InkClearance);
    }
    const int width = static_cast<int>(std::ceil(need));
    if (width > gridOut->ColWidths(c)) {
      grown += width - gridOut->ColWidths(c);
      gridOut->SetColWidths(c, width);
    }
  }
  return grown;
}

// A cell is filled in the colours the grid prepared for its state (fixed,
// selected, or neither), so a selected range shows as one; the text sits
// flush right at the cell's top, the texts' own trailing spaces being the
// only gap to the right edge.
void TOutputForm::gridOutDrawCell(TStringGrid* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                                  TGridDrawState) {
  const QRect rect = Rect;
  Canvas.fillRect(rect, Canvas.brush());

  const QString text = Sender->Cells(ACol, ARow).left(MaxCellChars);
  Canvas.save();
  Canvas.setClipRect(rect, Qt::IntersectClip);
  // The trailing spaces are part of the text: they are the gap to the edge.
  Canvas.drawText(rect, Qt::AlignRight | Qt::AlignTop | Qt::TextIncludeTrailingSpaces, text);
  Canvas.restore();
}

void TOutputForm::btnExitClick() {
  close();
  deleteLater();  // after the click has been handled completely
}

TableRows TOutputForm::GridRows() const {
  TableRows rows(gridOut->RowCount());
  for (int r = 0; r < gridOut->RowCount(); ++r)
    for (int c = 0; c < gridOut->ColCount(); ++c) rows[r].push_back(gridOut->Cells(c, r).toStdString());
  return rows;
}

void TOutputForm::btnSaveClick() { PutOnClipboard(GridRows()); }

void TOutputForm::CopySelection() { PutOnClipboard(SelectedRows(false)); }

void TOutputForm::CopySelectionWithHeaders() { PutOnClipboard(SelectedRows(true)); }

TableRows TOutputForm::SelectedRows(bool withHeaders) const {
  TableRows rows;
  for (const QStringList& line : gridOut->SelectedTexts(withHeaders)) {
    rows.emplace_back();
    for (const QString& cell : line) rows.back().push_back(cell.toStdString());
  }
  return rows;
}

// The whole text is built first and handed to the clipboard in one write, so
// no other program's clipboard traffic can end up inside the copied table.
void TOutputForm::PutOnClipboard(const TableRows& rows) {
  const QString text = QString::fromStdString(TableText(rows));
  QClipboard* clipboard = QGuiApplication::clipboard();
  // setText replaces every format the clipboard held.
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->text(QClipboard::Clipboard) != text) throw EClipboardException("Cannot open clipboard");
}

void TOutputForm::SelectAll() { gridOut->SelectAll(); }

void TOutputForm::NextPane() {
  if (gridOut->hasFocus()) {
    QWidget* back = FButtonPane ? FButtonPane.data() : btnSave;
    back->setFocus(Qt::OtherFocusReason);
    return;
  }
  FButtonPane = focusWidget();
  gridOut->setFocus(Qt::OtherFocusReason);
}

void TOutputForm::SaveAs() {
  auto* dialog = new QFileDialog(this, tr("Save Results As"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const TFileChoice& choice : FileChoices) filters << tr(choice.Filter);
  dialog->setNameFilters(filters);
  dialog->setDirectory(LastSaveFolder.isEmpty() ? QDir::homePath() : LastSaveFolder);
  // A name typed without an extension gets the chosen format's; the offered
  // name says which table it is.
  dialog->setDefaultSuffix(TableFileSuffix(TTableFileFormat::Csv));
  dialog->selectFile(RunSettingsFileName(FRunSettings) + u'.' + TableFileSuffix(TTableFileFormat::Csv));
  connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    dialog->setDefaultSuffix(TableFileSuffix(ChosenFormat(filter)));
  });
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty()) return;
    LastSaveFolder = QFileInfo(path).absolutePath();
    const TTableFileFormat format = FormatOf(path, ChosenFormat(dialog->selectedNameFilter()));
    Reported([&] { SaveTable(path, format); });
  });
  dialog->open();
}

void TOutputForm::SaveTable(const QString& path, TTableFileFormat format) const {
  WriteTableFile(path, GridRows(), FRunSettings, format);
}

void TOutputForm::SetRunSettings(const TRunSettings& settings) {
  FRunSettings = settings;
  setAccessibleDescription(RunSettingsDescription(settings));
}

void TOutputForm::ShowRunSettings() {
  auto* box = new QMessageBox(QMessageBox::Information, tr("Settings of This Table"), RunSettingsText(FRunSettings),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("settingsBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->open();
}

void TOutputForm::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions({FUi->actSaveAs, FUi->actSettings});
  menu->popup(event->globalPos());
  event->accept();
}

// Shift+F10 opens a context menu where the keyboard is, as the menu key does;
// the table answers it itself, so it arrives here only from elsewhere.
void TOutputForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    QWidget* focus = focusWidget();
    if (!focus || !isAncestorOf(focus)) focus = this;
    const QPoint at = focus->mapToGlobal(focus->rect().bottomLeft());
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, mapFromGlobal(at), at);
    contextMenuEvent(&menuEvent);
    return;
  }
  QWidget::keyPressEvent(event);
}
