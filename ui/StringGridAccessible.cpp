#include "StringGridAccessible.h"

#include <QFontMetrics>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "StringGrid.h"

namespace {

// One cell of the grid, read live from it: the grid's texts, counts and
// selection are the only state. A header cell (a title row) is a cell of the
// table too, heading its own column: a reader that asks the table for a
// column's header asks the first row's cell for its header cells, and a table
// without results has only the header row to ask.
//
// The cell's name is its text without the spaces that line the table up on
// screen (a braille display would show every one of them); the exact text,
// spaces and all, is the cell's text interface.
class TStringGridCell : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleTextInterface {
 public:
  TStringGridCell(TStringGrid* grid, int col, int row) : FGrid(grid), FCol(col), FRow(row) {}

  bool isValid() const override { return FGrid && FCol < FGrid->ColCount() && FRow < FGrid->RowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FGrid.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    return Text().trimmed();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = FGrid->CellRect(FCol, FRow);
    if (cell.isEmpty()) return {};
    return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }

  QAccessible::Role role() const override {
    if (TitleRow()) return QAccessible::ColumnHeader;
    if (FGrid && FCol < FGrid->FixedCols()) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    if (FGrid->CellRect(FCol, FRow).isEmpty()) s.invisible = s.offscreen = true;
    if (Fixed()) return s;
    s.selectable = s.focusable = true;
    s.selected = isSelected();
    s.focused = FGrid->hasFocus() && FGrid->Col() == FCol && FGrid->Row() == FRow;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override { return isValid() && !Fixed() && FGrid->Selection().Contains(FCol, FRow); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int r = 0; isValid() && r < FGrid->ColumnTitleRows(); ++r) cells << Table()->GridCell(FCol, r);
    return cells;
  }
  // The fixed columns' cells of the row, for every cell of the row, those
  // cells themselves included: a reader asks the first cell of a row for the
  // row's header.
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int c = 0; isValid() && c < FGrid->FixedCols(); ++c) cells << Table()->GridCell(c, FRow);
    return cells;
  }
  int columnIndex() const override { return FCol; }
  // A header cell stands at the top of the table: row 0, where a table
  // without results offers it.
  int rowIndex() const override { return FGrid ? std::max(FRow - FGrid->ColumnTitleRows(), 0) : -1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // QAccessibleTextInterface: the exact text, read only, without a caret.
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString text = Text();
    if (startOffset < 0 || endOffset < startOffset || startOffset > text.size()) return {};
    return text.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // The text is drawn flush right at the cell's top, in the grid's font.
  QRect characterRect(int offset) const override {
    const QString text = Text();
    const QRect cell = rect();
    if (cell.isEmpty() || offset < 0 || offset >= text.size()) return {};
    const QFontMetrics metrics(FGrid->font());
    const int left = cell.right() + 1 - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(text.left(offset));
    return QRect(left, cell.top(), metrics.horizontalAdvance(text.at(offset)), metrics.height());
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  QString Text() const { return isValid() ? FGrid->Cells(FCol, FRow) : QString(); }
  bool TitleRow() const { return FGrid && FRow < FGrid->ColumnTitleRows(); }
  bool Fixed() const { return TitleRow() || (FGrid && FCol < FGrid->FixedCols()); }
  TStringGridAccessible* Table() const { return static_cast<TStringGridAccessible*>(parent()); }

  QPointer<TStringGrid> FGrid;
  int FCol;
  int FRow;
};

QAccessibleInterface* StringGridFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TStringGrid") && object && object->isWidgetType())
    return new TStringGridAccessible(static_cast<TStringGrid*>(object));
  return nullptr;
}

}  // namespace

void InstallStringGridAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(StringGridFactory);
    return true;
  }();
  (void)installed;
}

TStringGridAccessible::TStringGridAccessible(TStringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

TStringGridAccessible::~TStringGridAccessible() { ForgetCells(); }

TStringGrid* TStringGridAccessible::Grid() const { return static_cast<TStringGrid*>(widget()); }

void TStringGridAccessible::ForgetCells() {
  for (const auto& [index, id] : FCellIds) QAccessible::deleteAccessibleInterface(id);
  FCellIds.clear();
}

void* TStringGridAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

int TStringGridAccessible::childCount() const { return Grid()->RowCount() * Grid()->ColCount(); }

QAccessibleInterface* TStringGridAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  if (const auto it = FCellIds.find(index); it != FCellIds.end())
    if (QAccessibleInterface* cell = QAccessible::accessibleInterface(it->second)) return cell;
  // The numbering is the grid's own (AccessibleChild).
  const int columns = Grid()->ColCount();
  auto* cell = new TStringGridCell(Grid(), index % columns, index / columns);
  FCellIds[index] = QAccessible::registerAccessibleInterface(cell);
  return cell;
}

int TStringGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (const auto& [index, id] : FCellIds)
    if (QAccessible::accessibleInterface(id) == child) return index;
  return -1;
}

QAccessibleInterface* TStringGridAccessible::GridCell(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= Grid()->ColCount() || ARow >= Grid()->RowCount()) return nullptr;
  return child(Grid()->AccessibleChild(ACol, ARow));
}

QAccessibleInterface* TStringGridAccessible::childAt(int x, int y) const {
  const QPoint pos = Grid()->viewport()->mapFromGlobal(QPoint(x, y));
  int col = 0;
  int row = 0;
  if (!Grid()->viewport()->rect().contains(pos) || !Grid()->MouseToCell(pos, col, row)) return nullptr;
  return GridCell(col, row);
}

QAccessibleInterface* TStringGridAccessible::focusChild() const {
  return Grid()->hasFocus() ? GridCell(Grid()->Col(), Grid()->Row()) : nullptr;
}

// A table without results answers for its row 0 with the header row's cells,
// so that the column headers can be asked for (through the first row's
// cells, as the AT-SPI bridge asks), and so that the bridge, which reads the
// first row's cells without checking for none, never meets a missing one.
QAccessibleInterface* TStringGridAccessible::cellAt(int row, int column) const {
  if (rowCount() == 0 && row == 0 && Grid()->ColumnTitleRows() > 0)
    return GridCell(column, Grid()->ColumnTitleRows() - 1);
  if (row < 0 || row >= rowCount()) return nullptr;
  return GridCell(column, row + Grid()->ColumnTitleRows());
}

int TStringGridAccessible::selectedCellCount() const { return selectedCells().size(); }

QList<QAccessibleInterface*> TStringGridAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  const TGridRect s = Grid()->Selection();
  for (int r = s.Top; r <= s.Bottom; ++r)
    for (int c = s.Left; c <= s.Right; ++c)
      if (QAccessibleInterface* cell = GridCell(c, r); cell && cell->tableCellInterface() &&
                                                        cell->tableCellInterface()->isSelected())
        cells << cell;
  return cells;
}

QString TStringGridAccessible::columnDescription(int column) const {
  QStringList texts;
  for (int r = 0; r < Grid()->ColumnTitleRows(); ++r) texts << Grid()->Cells(column, r).trimmed();
  return texts.join(u' ');
}

QString TStringGridAccessible::rowDescription(int row) const {
  QStringList texts;
  for (int c = 0; c < Grid()->FixedCols(); ++c)
    texts << Grid()->Cells(c, row + Grid()->ColumnTitleRows()).trimmed();
  return texts.join(u' ');
}

int TStringGridAccessible::columnCount() const { return Grid()->ColCount(); }

int TStringGridAccessible::rowCount() const { return Grid()->RowCount() - Grid()->ColumnTitleRows(); }

void TStringGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
  // Cells are numbered by position: any change of counts renumbers them.
  ForgetCells();
}
