// A string grid in the classic desktop style: a table of texts whose leading
// rows and columns are "fixed" (they stay in place while the rest scrolls and
// look like buttons), scrolled a whole cell at a time, with a rectangular range
// selection and an owner-draw hook per cell. QTableWidget offers none of the
// fixed cells and paints through delegates, so this small widget does the job.
#pragma once

#include <QAbstractScrollArea>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QPainter;

enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// An inclusive range of cells, columns Left..Right, rows Top..Bottom.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool Contains(int ACol, int ARow) const {
    return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom;
  }
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class TStringGrid : public QAbstractScrollArea {
  Q_OBJECT
  // Written by the window's .ui file (uic calls setProperty for these).
  Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
  Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
  Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
  Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(QString ColWidthList READ ColWidthList WRITE SetColWidthList)
  Q_PROPERTY(int TitleRows READ TitleRows WRITE SetTitleRows)

 public:
  // Called for every cell painted, after the grid has prepared the painter
  // (font, brush and pen for the cell's state) and drawn its own plain text.
  // The grid adds the fixed cells' raised edge and the focus rectangle after.
  // The prepared brush is the palette's Button for a fixed cell, Highlight
  // (pen HighlightedText) for a selected one, and Base otherwise. A selection
  // of the current cell alone is marked by the focus rectangle only, and the
  // current cell of a larger range too while the grid has the focus.
  using TDrawCellEvent = std::function<void(TStringGrid* Sender, QPainter& Canvas, int ACol, int ARow,
                                            const QRect& Rect, TGridDrawState State)>;

  explicit TStringGrid(QWidget* parent = nullptr);

  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  // A count below 1 counts as 1. A count not larger than the fixed columns
  // (rows) first lowers them to count - 1, so there is always a cell that can
  // be current.
  void SetColCount(int Value);
  void SetRowCount(int Value);

  int FixedCols() const { return FFixedCols; }
  int FixedRows() const { return FFixedRows; }
  // Throws std::out_of_range unless 0 <= Value < ColCount (RowCount).
  void SetFixedCols(int Value);
  void SetFixedRows(int Value);

  // The leading rows that title the columns. Fixed rows always do; a grid
  // whose row count took its fixed header row away (a table without results)
  // still has its titles there, and assistive technology reads them as the
  // column headers of an empty table. Drawing is not affected.
  int TitleRows() const { return FTitleRows; }
  void SetTitleRows(int Value);
  int ColumnTitleRows() const { return std::max(FFixedRows, std::min(FTitleRows, FRowCount)); }

  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int Value);  // every column takes the new width
  int DefaultRowHeight() const { return FRowHeight; }
  void SetDefaultRowHeight(int Value);  // every row takes the new height
  int ColWidths(int ACol) const;
  void SetColWidths(int ACol, int Value);
  QString ColWidthList() const;               // "64,64,84"
  void SetColWidthList(const QString& List);  // widths from column 0 on

  // A cell never written, or outside the grid, has the empty text.
  QString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const QString& Text);

  // The current cell, one corner of the selection; the selection's other
  // corner is the anchor, where the last unextended move or click left it.
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  TGridRect Selection() const;
  // Moves the current cell (clamped to the cells that are not fixed),
  // extending the selection from the anchor or starting a new one, and
  // scrolls it into view.
  void MoveCurrent(int ACol, int ARow, bool Extend);
  // Selects the whole grid, its fixed cells included, until the current cell
  // moves again; the current cell and the view stay where they are.
  void SelectAll();
  // The selected cells' texts, row by row. WithTitles puts the column titles
  // (ColumnTitleRows) above them and the fixed columns' cells (the rows'
  // labels) before them, those that the selection does not hold already:
  // the block as a spreadsheet user copies it, labelled.
  QList<QStringList> SelectedTexts(bool WithTitles) const;

  // A line shown where the rows would be while the grid has no row below
  // its title rows; empty: none. The cells are not affected.
  QString EmptyText() const { return FEmptyText; }
  void SetEmptyText(const QString& Text);

  // Room for the fixed cells, one scrolling row and the widest scrolling
  // column, with both scroll bars.
  QSize minimumSizeHint() const override;

  // The first scrolling (not fixed) row and column shown.
  int TopRow() const { return FTopRow; }
  int LeftCol() const { return FLeftCol; }
  void SetTopRow(int Value);
  void SetLeftCol(int Value);

  // A cell's rectangle in viewport coordinates, without its grid lines;
  // an empty rectangle when the cell is scrolled out of view.
  QRect CellRect(int ACol, int ARow) const;
  // The cell under a viewport point; false outside every cell.
  bool MouseToCell(const QPoint& Pos, int& ACol, int& ARow) const;

  TDrawCellEvent OnDrawCell;

  // To assistive technology every cell is a child of the grid, numbered row
  // by row from the top-left cell, fixed cells included.
  int AccessibleChild(int ACol, int ARow) const { return ARow * FColCount + ACol; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The grid's actions (QWidget::actions) as a menu: at the pointer, or for
  // the menu key and Shift+F10 at the current cell.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void DrawCell(QPainter& painter, int ACol, int ARow, const QRect& rect);
  void DrawEmptyText(QPainter& painter);
  void Changed();  // layout or selection changed: scroll bars, clamps, repaint
  // Tell assistive technology that rows, columns or fixed cells changed, or
  // that the current cell moved while the grid has the focus.
  void AnnounceStructure();
  void AnnounceCurrentCell();
  void ClampCurrent();
  void ScrollIntoView(int ACol, int ARow);
  QPoint CurrentCellMenuPos();  // below the current cell, scrolled into view
  void PopUpMenu(const QPoint& globalPos);
  int MaxTopRow() const;
  int MaxLeftCol() const;
  int FixedWidth() const;
  int FixedHeight() const;
  int FullyVisibleRows() const;
  int FullyVisibleCols() const;
  // Visible cell spans along one axis: {index, start} for every cell that
  // begins inside `extent`, fixed cells first, then from `first` on.
  std::vector<std::pair<int, int>> ColSpans() const;
  std::vector<std::pair<int, int>> RowSpans() const;

  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FTitleRows = 0;
  int FDefaultColWidth = 64;
  int FRowHeight = 24;
  std::vector<int> FColWidths;  // may be longer than FColCount
  std::map<std::pair<int, int>, QString> FCells;  // (col, row) -> text
  int FCol = 1;
  int FRow = 1;
  int FAnchorCol = 1;
  int FAnchorRow = 1;
  int FTopRow = 1;
  int FLeftCol = 1;
  // What a drag with the left button extends: cells, whole columns (begun
  // on a title) or whole rows (begun on a fixed column).
  enum class TDrag { None, Cells, Columns, Rows };
  TDrag FDragging = TDrag::None;
  bool FWholeSelected = false;
  QString FEmptyText;
};
