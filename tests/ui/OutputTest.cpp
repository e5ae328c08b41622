// Widget tests of the results window: its grid filled the way the Run command
// fills it, drawn offscreen and read back pixel by pixel, its clipboard copy,
// and its Exit and close box.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Output.h"
#include "ResultTable.h"
#include "TorvelAngleCalc.h"

namespace {

QStringList HeaderTexts() {
  return {"Normal  ", "Twisted ", "Circle ", "Loops  ", "Coll Angle x 10^8   ", "Stability Measure   "};
}

// A table of hand-made rows (row 0 the header), as Qt strings.
using Table = QList<QStringList>;

Table HeaderOnly() { return {HeaderTexts()}; }

// Forty results in ascending stability measure, formatted by the engine's
// own table builder, as the Run command writes them.
Table FullTable() {
  TBestList list;
  // The first row's values have texts known by heart: see ClipboardLine1.
  list.AddBest(30, 31, 123456789, 7, 5, 2.00015L);
  for (int i = 1; i < 40; ++i) list.AddBest(30 + i, 31 + i, 1000 + i, 7 + i, 5 + i * 0.25L, 10 + i);
  Table table;
  for (const auto& row : ResultTableRows(list)) {
    QStringList cells;
    for (const auto& cell : row) cells << QString::fromStdString(cell);
    table << cells;
  }
  return table;
}

// The full table's first result line, written out from the column formats:
// widths 6, 6, 8, 8, 20 (12 decimals), 18 (4 decimals), each followed by two
// spaces; Circle comes before Loops.
const QString ClipboardLine1 =
    "    30  \t    31  \t       7  \t123456789  \t      5.000000000000  \t            2.0002  \r\n";

const QString HeaderLine = "Normal  \tTwisted \tCircle \tLoops  \tColl Angle x 10^8   \tStability Measure   \r\n";

void Fill(TOutputForm* form, const Table& table) {
  form->gridOut->SetColCount(6);
  form->gridOut->SetRowCount(static_cast<int>(table.size()));
  for (int r = 0; r < table.size(); ++r)
    for (int c = 0; c < table[r].size(); ++c) form->gridOut->SetCells(c, r, table[r][c]);
}

QImage GridImage(TOutputForm* form) { return form->gridOut->viewport()->grab().toImage(); }

// The colour most pixels of `area` have: a cell's background, whatever text
// lies on it.
QRgb Majority(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) best = rgb, most = n;
  return best;
}

// Columns and rows of `area` holding a pixel that is not the background.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool any() const { return left >= 0; }
};
Ink InkIn(const QImage& image, const QRect& area, QRgb background) {
  Ink ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixel(x, y) == background) continue;
      if (!ink.any()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

QRgb Rgb(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(role).rgb(); }

}  // namespace

class OutputTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> owner;  // stands in for the main window
  QTimer modalGuard;
  QString modalSeen;

  TOutputForm* NewWindow(const Table& table) {
    auto* form = new TOutputForm(owner.get());
    Fill(form, table);
    return form;
  }
  TOutputForm* ShownWindow(const Table& table) {
    TOutputForm* form = NewWindow(table);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form)) qWarning("results window did not become active");
    return form;
  }

 private slots:
  void init() {
    owner = std::make_unique<QWidget>();
    // A modal message box would block a test forever; close it and fail instead.
    modalSeen.clear();
    modalGuard.setInterval(50);
    connect(&modalGuard, &QTimer::timeout, this, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modalSeen = modal->windowTitle();
        modal->close();
      }
    });
    modalGuard.start();
  }
  void cleanup() {
    modalGuard.stop();
    modalGuard.disconnect();
    owner.reset();  // takes every results window with it
    QVERIFY2(modalSeen.isEmpty(), qPrintable("unexpected modal dialog: " + modalSeen));
  }

  // ---- The grid's row-count rule --------------------------------------------

  void row_count_rule_keeps_a_current_row_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("fixedRows");
    QTest::newRow("negative counts as one, header becomes ordinary") << -5 << 1 << 0;
    QTest::newRow("zero counts as one") << 0 << 1 << 0;
    QTest::newRow("one row: no fixed row left") << 1 << 1 << 0;
    QTest::newRow("two rows keep the fixed header") << 2 << 2 << 1;
    QTest::newRow("full table keeps the fixed header") << 41 << 41 << 1;
  }
  void row_count_rule_keeps_a_current_row() {
    QFETCH(int, requested);
    QFETCH(int, rows);
    QFETCH(int, fixedRows);
    TStringGrid grid;
    grid.SetColCount(6);
    grid.SetRowCount(requested);
    QCOMPARE(grid.RowCount(), rows);
    QCOMPARE(grid.FixedRows(), fixedRows);
    QCOMPARE(grid.FixedCols(), 1);
    QCOMPARE(grid.Row(), fixedRows);  // the first row that is not fixed
  }

  // ---- The window as the Run command leaves it ------------------------------

  void window_opens_with_its_layout_and_focus_on_copy() {
    TOutputForm* form = ShownWindow(FullTable());
    QCOMPARE(form->windowTitle(), QString("Torvel Chain Angle Output"));
    QVERIFY(form->isWindow());
    QCOMPARE(form->parentWidget(), owner.get());
    QCOMPARE(form->btnSave->text(), QString("Copy to Clipboard"));
    QCOMPARE(form->btnExit->text(), QString("Exit"));
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(QApplication::focusWidget(), form->btnSave);

    // Design pixels at 120 dpi follow the screen's density.
    const double scale = form->logicalDpiX() / 120.0;
    const int widths[] = {64, 64, 64, 84, 167, 147};
    for (int c = 0; c < 6; ++c) QCOMPARE(form->gridOut->ColWidths(c), qRound(widths[c] * scale));
    QCOMPARE(form->gridOut->DefaultRowHeight(), qRound(20 * scale));
    QCOMPARE(form->size(), QSize(qRound(626 * scale), qRound(543 * scale)));

    // Tab cycles through the two buttons and never enters the grid.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(QApplication::focusWidget() != form->gridOut);
    }
    QTest::mouseClick(form->gridOut->viewport(), Qt::LeftButton, {}, form->gridOut->CellRect(2, 3).center());
    QCOMPARE(QApplication::focusWidget(), form->gridOut);
  }

  // "Copy to Clipboard" holds the focus when the window opens and shows it
  // before any key is pressed.
  void copy_button_shows_its_focus_from_the_start() {
    TOutputForm* form = ShownWindow(FullTable());
    QCOMPARE(QApplication::focusWidget(), form->btnSave);
    const QImage focused = form->btnSave->grab().toImage();
    form->btnExit->setFocus(Qt::OtherFocusReason);
    QVERIFY2(form->btnSave->grab().toImage() != focused, "the focused button looks like an unfocused one");
  }

  // ---- What a screen reader reads -------------------------------------------

  // The grid is a table to assistive technology, as Qt's own table views
  // are: the fixed header row gives the column headers, the rows below are
  // the table's rows, and each cell's name is its text. Without results the
  // header row is an ordinary row, and so it is read.
  void a_screen_reader_reads_every_cell_data() {
    QTest::addColumn<Table>("table");
    QTest::addColumn<int>("headerRows");
    QTest::newRow("forty results under the header") << FullTable() << 1;
    QTest::newRow("no results: the header row alone") << HeaderOnly() << 0;
  }
  void a_screen_reader_reads_every_cell() {
    QFETCH(Table, table);
    QFETCH(int, headerRows);
    TOutputForm* form = ShownWindow(table);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    QCOMPARE(window->text(QAccessible::Name), QString("Torvel Chain Angle Output"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->btnSave)->text(QAccessible::Name), QString("Copy to Clipboard"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->btnExit)->text(QAccessible::Name), QString("Exit"));

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form->gridOut);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    QVERIFY(!grid->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* t = grid->tableInterface();
    QVERIFY(t);
    const int rows = static_cast<int>(table.size()) - headerRows;
    QCOMPARE(t->rowCount(), rows);
    QCOMPARE(t->columnCount(), 6);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 6; ++c) {
        QAccessibleInterface* cell = t->cellAt(r, c);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), table[r + headerRows][c]);
        QAccessibleTableCellInterface* ci = cell->tableCellInterface();
        QVERIFY(ci);
        QCOMPARE(ci->rowIndex(), r);
        QCOMPARE(ci->columnIndex(), c);
        QCOMPARE(cell->role(), c == 0 ? QAccessible::RowHeader : QAccessible::Cell);
        const QList<QAccessibleInterface*> headers = ci->columnHeaderCells();
        QCOMPARE(headers.size(), headerRows);
        if (headerRows) {
          QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
          QCOMPARE(headers[0]->text(QAccessible::Name), table[0][c]);
        }
        const QList<QAccessibleInterface*> rowHeaders = ci->rowHeaderCells();  // the row's Normal cell
        QCOMPARE(rowHeaders.size(), 1);
        QCOMPARE(rowHeaders[0], t->cellAt(r, 0));
      }
    QVERIFY(!t->cellAt(rows, 0));
    QVERIFY(!t->cellAt(0, 6));

    // The same cells as children, row by row with the header row first: the
    // way assistive technology walks the tree.
    QCOMPARE(grid->childCount(), static_cast<int>(table.size()) * 6);
    for (int i = 0; i < grid->childCount(); ++i) {
      QAccessibleInterface* child = grid->child(i);
      QCOMPARE(child->text(QAccessible::Name), table[i / 6][i % 6]);
      QCOMPARE(child->parent(), grid);
      QCOMPARE(grid->indexOfChild(child), i);
    }

    // A visible cell lies where it is drawn, on the screen.
    const QRect drawn = form->gridOut->CellRect(2, headerRows);
    QCOMPARE(t->cellAt(0, 2)->rect(), QRect(form->gridOut->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
  }

  // Moving through the grid with the keys moves the reader's focus with the
  // current cell.
  void the_reader_follows_the_current_cell() {
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QCOMPARE(table->focusChild(), table->tableInterface()->cellAt(2, 2));
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QAccessibleInterface* current = table->focusChild();
    QCOMPARE(current, table->tableInterface()->cellAt(3, 3));
    QVERIFY(current->state().focused);
    QCOMPARE(table->tableInterface()->selectedCellCount(), 4);  // rows 3-4, columns 2-3 of the grid
    QVERIFY(table->tableInterface()->cellAt(2, 2)->tableCellInterface()->isSelected());
  }

  void run_without_results_shows_one_ordinary_header_row() {
    TOutputForm* form = ShownWindow(HeaderOnly());
    TStringGrid* grid = form->gridOut;
    QCOMPARE(grid->RowCount(), 1);
    QCOMPARE(grid->FixedRows(), 0);
    for (int c = 0; c < 6; ++c) QCOMPARE(grid->Cells(c, 0), HeaderTexts()[c]);
    QVERIFY(!grid->verticalScrollBar()->isVisible());
    QVERIFY(!grid->horizontalScrollBar()->isVisible());

    const QImage image = GridImage(form);
    // The first cell belongs to the fixed first column: button face with a
    // raised edge, light above, dark below.
    const QRect first = grid->CellRect(0, 0);
    QCOMPARE(Majority(image, first.adjusted(1, 1, -1, -1)), Rgb(grid, QPalette::Button));
    QCOMPARE(Majority(image, QRect(first.left() + 1, first.top(), first.width() - 2, 1)), Rgb(grid, QPalette::Light));
    QCOMPARE(Majority(image, QRect(first.left() + 1, first.bottom(), first.width() - 2, 1)), Rgb(grid, QPalette::Dark));
    // The other five are drawn like value cells, without an edge.
    for (int c = 1; c < 6; ++c) {
      const QRect cell = grid->CellRect(c, 0);
      QCOMPARE(Majority(image, cell), Rgb(grid, QPalette::Base));
      QCOMPARE(Majority(image, QRect(cell.left(), cell.bottom(), cell.width(), 1)), Rgb(grid, QPalette::Base));
      QVERIFY2(InkIn(image, cell, Rgb(grid, QPalette::Base)).any(), "header text drawn");
    }
  }

  void full_table_scrolls_under_fixed_header_and_first_column() {
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QCOMPARE(grid->RowCount(), 41);
    QVERIFY(grid->verticalScrollBar()->isVisible());
    QVERIFY(!grid->horizontalScrollBar()->isVisible());

    const QRect header = grid->CellRect(0, 0).united(grid->CellRect(5, 0));
    const QImage before = GridImage(form);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(grid->TopRow() > 1);
    const QImage after = GridImage(form);
    QCOMPARE(after.copy(header), before.copy(header));
    QCOMPARE(grid->CellRect(3, 40).isEmpty(), false);  // the last row came into view
    QVERIFY(grid->CellRect(3, 1).isEmpty());             // the first one left it
    QCOMPARE(grid->CellRect(3, grid->TopRow()).top(), grid->CellRect(3, 0).bottom() + 2);
    QVERIFY(after.copy(grid->CellRect(3, grid->TopRow())) != before.copy(grid->CellRect(3, 1)));

    // A narrow window scrolls sideways: the first column stays put.
    form->resize(form->width() / 2, form->height());
    QTRY_VERIFY(grid->horizontalScrollBar()->isVisible());
    grid->SetTopRow(1);
    const QImage wide = GridImage(form);
    const QRect firstColumn = grid->CellRect(0, 0).united(grid->CellRect(0, 3));
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QVERIFY(grid->LeftCol() > 1);
    QVERIFY(grid->CellRect(1, 1).isEmpty());
    QCOMPARE(GridImage(form).copy(firstColumn), wide.copy(firstColumn));
  }

  void selection_never_colours_a_cell_data() {
    QTest::addColumn<int>("action");
    QTest::newRow("click a cell") << 0;
    QTest::newRow("drag over cells") << 1;
    QTest::newRow("shift and arrow keys") << 2;
    QTest::newRow("shift-click a range") << 3;
  }
  void selection_never_colours_a_cell() {
    QFETCH(int, action);
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QWidget* surface = grid->viewport();
    const QImage before = GridImage(form);

    switch (action) {
      case 0:
        QTest::mouseClick(surface, Qt::LeftButton, {}, grid->CellRect(3, 4).center());
        break;
      case 1:
        QTest::mousePress(surface, Qt::LeftButton, {}, grid->CellRect(1, 2).center());
        QTest::mouseMove(surface, grid->CellRect(4, 6).center());
        QTest::mouseRelease(surface, Qt::LeftButton, {}, grid->CellRect(4, 6).center());
        break;
      case 2:
        QTest::mouseClick(surface, Qt::LeftButton, {}, grid->CellRect(2, 2).center());
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
        break;
      case 3:
        QTest::mouseClick(surface, Qt::LeftButton, {}, grid->CellRect(1, 1).center());
        QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, grid->CellRect(5, 5).center());
        break;
    }
    QVERIFY(grid->hasFocus());
    const TGridRect sel = grid->Selection();
    if (action != 0) QVERIFY2(sel.Right > sel.Left && sel.Bottom > sel.Top, "a range is selected");

    // Inside every cell (its border row and column hold the focus mark)
    // nothing changed: no highlight, no moved text.
    const QImage after = GridImage(form);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c) {
        const QRect inner = grid->CellRect(c, r).adjusted(1, 1, -1, -1);
        QVERIFY2(after.copy(inner) == before.copy(inner), qPrintable(QString("cell %1,%2").arg(c).arg(r)));
      }
    // Only the current cell carries the dotted focus rectangle...
    const QRect current = grid->CellRect(grid->Col(), grid->Row());
    const QRgb text = Rgb(grid, QPalette::WindowText);
    QCOMPARE(after.pixel(current.left() + (current.left() + current.top()) % 2, current.top()), text);
    QVERIFY(before.copy(current) != after.copy(current));
    // ...and only while the grid has the focus.
    form->btnSave->setFocus();
    QCOMPARE(GridImage(form), before);
  }

  void text_is_flush_right_at_the_top_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("fixed header with two spaces") << 0 << 0 << QString("Normal  ");
    QTest::newRow("ordinary header with three spaces") << 4 << 0 << QString("Coll Angle x 10^8   ");
    QTest::newRow("fixed value cell") << 0 << 1 << QString("    30  ");
    QTest::newRow("value cell") << 5 << 1 << QString("            2.0002  ");
    QTest::newRow("text without spaces touches the edge") << 3 << 2 << QString("1234");
  }
  void text_is_flush_right_at_the_top() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, text);
    TOutputForm* form = NewWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    // Tall rows tell top alignment from vertical centring.
    grid->SetDefaultRowHeight(60);
    grid->SetCells(col, row, text);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    const QImage image = GridImage(form);
    const QRect cell = grid->CellRect(col, row);
    const QRect inner = cell.adjusted(1, 1, -1, -1);  // inside a fixed cell's edge
    const Ink ink = InkIn(image, inner, Majority(image, inner));
    QVERIFY(ink.any());

    const QFontMetrics fm(grid->font());
    QString visible = text;
    while (visible.endsWith(' ')) visible.chop(1);
    const int gap = fm.horizontalAdvance(text) - fm.horizontalAdvance(visible);
    // A glyph's own side bearing and the rounding of advances allow one pixel.
    QVERIFY2(cell.right() - ink.right >= gap - 1 && cell.right() - ink.right <= gap + 1,
             qPrintable(QString("gap %1, expected %2").arg(cell.right() - ink.right).arg(gap)));
    QVERIFY2(ink.top - cell.top() <= fm.ascent() / 2, qPrintable(QString("ink starts %1 below the top").arg(ink.top - cell.top())));
  }

  void long_text_is_clipped_to_its_cell() {
    TOutputForm* form = NewWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    grid->SetCells(2, 3, QString("W").repeated(60));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QImage image = GridImage(form);
    const QRgb base = Rgb(grid, QPalette::Base);
    const QRect cell = grid->CellRect(2, 3);
    const Ink ink = InkIn(image, cell, base);
    QVERIFY(ink.any() && ink.left <= cell.left() + 2 && ink.right <= cell.right());
    // The neighbour's line on the left and the text in it are untouched.
    const QRect left = grid->CellRect(1, 3);
    QVERIFY(InkIn(image, QRect(left.left(), left.top(), left.width() / 2, left.height()), base).any() == false);
  }

  // ---- Copy to Clipboard ------------------------------------------------------

  void copy_puts_the_whole_table_on_the_clipboard_data() {
    QTest::addColumn<Table>("table");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("line1");
    QTest::newRow("no results: the header line alone") << HeaderOnly() << 1 << QString();
    QTest::newRow("forty results: header and 40 lines, best first") << FullTable() << 41 << ClipboardLine1;
  }
  void copy_puts_the_whole_table_on_the_clipboard() {
    QFETCH(Table, table);
    QFETCH(int, lines);
    QFETCH(QString, line1);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Whatever was there before, in any format, must go.
    auto* old = new QMimeData;
    old->setText("old text");
    old->setHtml("<b>old</b>");
    old->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(old);

    TOutputForm* form = ShownWindow(table);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    const QString text = clipboard->text();
    QVERIFY(text.startsWith(HeaderLine));
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count("\r\n"), lines);
    QCOMPARE(text.count('\t'), 5 * lines);
    QCOMPARE(text.count('\n'), lines);
    QCOMPARE(text.count('\r'), lines);
    if (!line1.isEmpty()) QCOMPARE(text.mid(HeaderLine.size(), line1.size()), line1);
    if (lines == 1) QCOMPARE(text, HeaderLine);

    const QMimeData* now = clipboard->mimeData();
    QVERIFY(!now->hasHtml());
    QVERIFY(!now->hasImage());

    // A second copy gives the same text, not the table twice.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QCOMPARE(clipboard->text(), text);
  }

  void two_windows_each_copy_their_own_table() {
    Table other = HeaderOnly();
    other << QStringList{"     9  ", "    10  ", "       1  ", "       2  ", "      0.500000000000  ",
                         "         3.0000  "};
    TOutputForm* first = ShownWindow(FullTable());
    TOutputForm* second = ShownWindow(other);
    QClipboard* clipboard = QGuiApplication::clipboard();

    QTest::mouseClick(second->btnSave, Qt::LeftButton);
    QCOMPARE(clipboard->text(), HeaderLine + other[1].join('\t') + "\r\n");
    QTest::mouseClick(first->btnSave, Qt::LeftButton);
    QCOMPARE(clipboard->text().count("\r\n"), 41);
    QVERIFY(clipboard->text().contains(ClipboardLine1));
  }

  // Enter presses the focused button, as Space does, though neither is a
  // default button.
  void enter_presses_the_focused_button() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QPointer<TOutputForm> form = ShownWindow(HeaderOnly());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->btnSave));
    QTest::keyClick(form->btnSave, Qt::Key_Return);
    QCOMPARE(clipboard->text(), HeaderLine);
    form->btnExit->setFocus();
    QTest::keyClick(form->btnExit, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY(form.isNull());
  }

  // ---- Exit and the close box -------------------------------------------------

  void exit_destroys_only_its_own_window() {
    QPointer<TOutputForm> first = ShownWindow(FullTable());
    QPointer<TOutputForm> second = ShownWindow(HeaderOnly());
    OutputForm = first;
    QTest::mouseClick(first->btnExit, Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    QVERIFY(OutputForm == nullptr);  // no dangling pointer to the freed window
    QVERIFY(!second.isNull());
    QVERIFY(second->isVisible());
    QCOMPARE(second->gridOut->Cells(0, 0), QString("Normal  "));
  }

  void close_box_only_hides() {
    QPointer<TOutputForm> form = ShownWindow(FullTable());
    QVERIFY(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form.isNull());
    QVERIFY(!form->isVisible());
    owner.reset();  // the main window takes its hidden results windows along
    QVERIFY(form.isNull());
  }

  // ---- Pictures ---------------------------------------------------------------

  void pictures_have_their_sizes_and_a_transparent_background_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxColours");
    QTest::newRow("Help: cyan question mark") << ":/pictures/help.xpm" << 20 << 16;
    QTest::newRow("Defaults: blue arrow") << ":/pictures/defaults.xpm" << 16 << 16;
    QTest::newRow("Run: green check mark") << ":/pictures/run.xpm" << 20 << 16;
    QTest::newRow("Exit: red cross") << ":/pictures/exit.xpm" << 20 << 16;
    QTest::newRow("Copy to Clipboard: notepad") << ":/pictures/notepad.xpm" << 32 << 256;
    QTest::newRow("window icon") << ":/pictures/torvel.xpm" << 32 << 256;
  }
  void pictures_have_their_sizes_and_a_transparent_background() {
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(int, maxColours);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path + " is not in the resources"));
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);  // bottom-left: the background
    std::set<QRgb> colours;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (qAlpha(image.pixel(x, y))) colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() >= 2);
    QVERIFY(static_cast<int>(colours.size()) <= maxColours);
  }
};

QTEST_MAIN(OutputTest)
#include "OutputTest.moc"
