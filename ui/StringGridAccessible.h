// The string grid as assistive technology sees it: a table whose rows are the
// grid's rows below its title rows (ColumnTitleRows), with the title rows as
// its column headers and the fixed columns as row headers, and every cell's
// text, without its padding spaces, as the cell's name. A screen reader reads
// the results through this, as it reads a QTableView.
#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <map>

class TStringGrid;

// Makes every TStringGrid answer with the interface below; once is enough,
// later calls do nothing.
void InstallStringGridAccessibility();

class TStringGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TStringGridAccessible(TStringGrid* grid);
  ~TStringGridAccessible() override;

  void* interface_cast(QAccessible::InterfaceType t) override;

  // QAccessibleInterface: every cell is a child, row by row, the fixed rows
  // first; the scroll bars are not offered, as in Qt's own item views.
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // QAccessibleTableInterface: rows and columns of the table body; with
  // nothing below the title rows, a table of no rows under its headers,
  // whose cellAt(0, column) is the column's header cell.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // The interface of the cell at the grid's column and row (fixed cells
  // included); null outside the grid.
  QAccessibleInterface* GridCell(int ACol, int ARow) const;

 private:
  TStringGrid* Grid() const;
  void ForgetCells();

  // The cells handed out so far, by child index; the accessibility cache
  // owns them, this table releases them.
  mutable std::map<int, QAccessible::Id> FCellIds;
};
