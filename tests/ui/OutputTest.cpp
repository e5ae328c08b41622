// Widget tests of the results window: its grid filled the way the Run command
// fills it, drawn offscreen and read back pixel by pixel, in the design font
// and in the system's fallback for it; its keys, context menu and clipboard
// copies; Save As through the file dialog, its JSON report against
// torvel-scan's; the settings of the Run the window keeps and shows; what a
// screen reader reads; resizing; Exit and the close box.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "DesignScale.h"
#include "ErrorReport.h"
#include "FilePermissions.h"
#include "Output.h"
#include "ResultTable.h"
#include "RunSettings.h"
#include "TorvelAngleCalc.h"
#include "TorvelVersion.h"

Q_DECLARE_METATYPE(TRunSettings)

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

// The table of the largest scan the main window allows: chain lengths 4 to
// 2000, 1000000 revolutions, the default threshold and weights. Its Loops
// column holds nine-digit numbers, the widest texts a Run writes.
Table MaximalTable() {
  static const Table table = [] {
    TTorvelCalc calc;
    calc.SetStartLoops(4);
    calc.SetFinishLoops(2000);
    calc.SetRevTestCount(1000000);
    calc.SetAngleThreshold(1000);
    calc.SetMeasureLimit(torvel::FixedMeasureLimit);
    calc.SetBestCapacity(torvel::FixedBestCapacity);
    calc.SetContactTolerance(torvel::FixedContactTolerance);
    calc.SetLinksWeight(1);
    calc.SetAngleWeight(2);
    calc.SetTimeWeight(2);
    calc.SetCyclesWeight(1);
    TBestList list;
    calc.FBestList = &list;
    calc.Calculate();
    Table rows;
    for (const auto& row : ResultTableRows(list)) {
      QStringList cells;
      for (const auto& cell : row) cells << QString::fromStdString(cell);
      rows << cells;
    }
    return rows;
  }();
  return table;
}

// The design's column widths and window size, in pixels at 120 dpi.
const int DesignColWidths[] = {64, 64, 64, 84, 167, 147};
const QSize DesignWindow(626, 543);

// Tahoma as Debian's fonts-wine ships it, the windows' design font, known to
// the application while this object lives. Without it "Tahoma" falls back to
// the system's sans-serif (DejaVu Sans), whose figures are wider.
class TDesignFont {
 public:
  static constexpr const char* Path = "/usr/share/wine/fonts/tahoma.ttf";
  TDesignFont() : FId(QFontDatabase::addApplicationFont(QString::fromLatin1(Path))) {}
  ~TDesignFont() {
    if (FId >= 0) QFontDatabase::removeApplicationFont(FId);
  }
  TDesignFont(const TDesignFont&) = delete;
  TDesignFont& operator=(const TDesignFont&) = delete;
  bool Loaded() const { return FId >= 0; }

 private:
  int FId;
};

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

// The text's ink drawn alone, unclipped, in `font`: what a cell must show of it.
Ink InkAlone(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(10, metrics.ascent()), text);
  painter.end();
  return InkIn(image, image.rect(), QColor(Qt::white).rgb());
}

// The clipboard text of rows top..bottom, columns left..right of `table`,
// written out by hand: tabs between cells, CR LF after each row.
QString ClipboardText(const Table& table, int left, int top, int right, int bottom) {
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) text += table[r][c] + (c < right ? "\t" : "\r\n");
  }
  return text;
}

// The files Save As writes, written out from the table by hand: CSV as the
// cells without their padding between commas, tab-separated text as the
// clipboard's text with LF line ends; both as torvel-scan prints them.
QByteArray CsvOf(const Table& table) {
  QByteArray csv;
  for (const QStringList& row : table) {
    QStringList cells;
    for (const QString& cell : row) cells << cell.trimmed();
    csv += cells.join(',').toUtf8() + "\n";
  }
  return csv;
}
QByteArray TabSeparatedOf(const Table& table) {
  return ClipboardText(table, 0, 0, 5, static_cast<int>(table.size()) - 1).replace("\r\n", "\n").toUtf8();
}

QStringList FolderEntries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file size limit for this process while the object lives: writing past
// it fails as on a full disk (the signal it would raise is ignored).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FBefore);
    FHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, FBefore.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FBefore);
    std::signal(SIGXFSZ, FHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FBefore{};
  void (*FHandler)(int) = SIG_DFL;
};

QMenu* VisibleMenu() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) return menu;
  return nullptr;
}

QStringList MenuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) texts << action->text();
  return texts;
}

// Settings as the main window writes them: the eight of its fields and its
// three fixed ones.
TRunSettings Settings(int first, int last, int revs, long double threshold, int links, int angle, int time,
                      int cycles) {
  TRunSettings settings;
  settings.StartLoops = first;
  settings.FinishLoops = last;
  settings.RevTestCount = revs;
  settings.AngleThreshold = threshold;
  settings.LinksWeight = links;
  settings.AngleWeight = angle;
  settings.TimeWeight = time;
  settings.CyclesWeight = cycles;
  settings.ContactTolerance = 0.3L;
  settings.MeasureLimit = 2000000;
  settings.BestCapacity = 40;
  return settings;
}

// The table a Run with these settings writes into its window.
Table ScannedTable(const TRunSettings& settings) {
  TTorvelCalc calc;
  calc.SetStartLoops(settings.StartLoops);
  calc.SetFinishLoops(settings.FinishLoops);
  calc.SetRevTestCount(settings.RevTestCount);
  calc.SetAngleThreshold(settings.AngleThreshold);
  calc.SetLinksWeight(settings.LinksWeight);
  calc.SetAngleWeight(settings.AngleWeight);
  calc.SetTimeWeight(settings.TimeWeight);
  calc.SetCyclesWeight(settings.CyclesWeight);
  calc.SetContactTolerance(settings.ContactTolerance);
  calc.SetMeasureLimit(settings.MeasureLimit);
  calc.SetBestCapacity(settings.BestCapacity);
  TBestList list;
  calc.FBestList = &list;
  calc.Calculate();
  Table table;
  for (const auto& row : ResultTableRows(list)) {
    QStringList cells;
    for (const auto& cell : row) cells << QString::fromStdString(cell);
    table << cells;
  }
  return table;
}

// What torvel-scan prints for these options; empty when it fails.
QByteArray TorvelScanOutput(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(TORVEL_SCAN), arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  return process.readAllStandardOutput();
}

QAction* ActionNamed(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

const QString SettingsEntry = QStringLiteral("Se&ttings of This Table…");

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

  // What driving Save As through its dialog came to.
  struct TSaveRun {
    bool dialogShown = false;  // the widget-based dialog, modal to the window
    QString offered;           // the file name offered once the format is chosen
    QString confirmation;      // the text of a question asked on the way
    QStringList reported;      // the errors reported
  };

  // Opens Save As with Ctrl+S or from the table's context menu, chooses the
  // format (0: CSV, 1: tab-separated, 2: JSON) in the dialog's type box with the
  // keyboard, types the name and presses Enter, as a user would. A question
  // (replace an existing file?) is answered Yes. The dialog is modal to the
  // window but shown with open(), so nothing here waits in a nested loop.
  TSaveRun SaveThroughDialog(TOutputForm* form, const QString& opener, int format, const QString& name) {
    TSaveRun run;
    modalGuard.stop();  // the dialog is modal; this test answers it itself
    torvel::SetErrorReporter([&run](const QString& message) { run.reported << message; });
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&run] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        run.confirmation = box->text();
        box->button(QMessageBox::Yes)->click();
      }
    });
    answer.start();
    if (opener == "Ctrl+S") {
      QTest::keyClick(form->btnExit, Qt::Key_S, Qt::ControlModifier);
    } else {
      QTest::keyClick(form->gridOut, Qt::Key_F10, Qt::ShiftModifier);
      QMenu* menu = nullptr;
      if (QTest::qWaitFor([&] { return (menu = VisibleMenu()) != nullptr; })) menu->actions().at(3)->trigger();
      if (menu) menu->close();
    }
    QPointer<QFileDialog> dialog;
    if (!QTest::qWaitFor([&] { return (dialog = form->findChild<QFileDialog*>()) && dialog->isVisible(); }))
      dialog = nullptr;
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* types = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
    run.dialogShown = edit && types && dialog->isModal();
    if (run.dialogShown) {
      for (int i = 0; i < format; ++i) QTest::keyClick(types, Qt::Key_Down);
      run.offered = edit->text();
      // Typed at once: typing a path letter by letter opens the completer,
      // which takes the Enter.
      edit->setText(name);
      QTest::keyClick(edit, Qt::Key_Return);
      if (!QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); })) qWarning("dialog stayed open");
    }
    answer.stop();
    torvel::SetErrorReporter({});
    return run;
  }

 private slots:
  // The file dialog in its widget-based form, which a test can drive.
  void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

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

    // Design pixels at 120 dpi follow the screen's density; a column that
    // its texts make wider in this font widens the window by as much.
    const double scale = form->logicalDpiY() / 120.0;
    int grown = 0;
    for (int c = 0; c < 6; ++c) {
      QVERIFY(form->gridOut->ColWidths(c) >= qRound(DesignColWidths[c] * scale));
      grown += form->gridOut->ColWidths(c) - qRound(DesignColWidths[c] * scale);
    }
    QCOMPARE(form->gridOut->DefaultRowHeight(), qRound(20 * scale));
    QCOMPARE(form->size(), QSize(qRound(626 * scale) + grown, qRound(543 * scale)));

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
  // are: the header row gives the column headers, the rows below are the
  // table's rows, and each cell's name is its text without the spaces that
  // line it up on screen; the exact text is the cell's text. Without results
  // the table has its column headers, no rows, and says so.
  void a_screen_reader_reads_every_cell_data() {
    QTest::addColumn<Table>("table");
    QTest::newRow("forty results under the header") << FullTable();
    QTest::newRow("no results: the header row alone") << HeaderOnly();
  }
  void a_screen_reader_reads_every_cell() {
    QFETCH(Table, table);
    TOutputForm* form = ShownWindow(table);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Torvel Chain Angle Output"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->btnSave)->text(QAccessible::Name), QString("Copy to Clipboard"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->btnExit)->text(QAccessible::Name), QString("Exit"));
    // The caption-less panels are panels, not windows of their own.
    for (QWidget* panel : {form->Panel1, form->Panel2})
      QCOMPARE(QAccessible::queryAccessibleInterface(panel)->role(), QAccessible::Pane);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form->gridOut);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    QVERIFY(!grid->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* t = grid->tableInterface();
    QVERIFY(t);
    const int rows = static_cast<int>(table.size()) - 1;
    QCOMPARE(t->rowCount(), rows);
    QCOMPARE(t->columnCount(), 6);
    const QString description = grid->text(QAccessible::Description);
    QCOMPARE(description.startsWith(QString("No results")), rows == 0);
    for (int c = 0; c < 6; ++c) QCOMPARE(t->columnDescription(c), table[0][c].trimmed());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 6; ++c) {
        QAccessibleInterface* cell = t->cellAt(r, c);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), table[r + 1][c].trimmed());
        QAccessibleTextInterface* text = cell->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), table[r + 1][c]);
        QAccessibleTableCellInterface* ci = cell->tableCellInterface();
        QVERIFY(ci);
        QCOMPARE(ci->rowIndex(), r);
        QCOMPARE(ci->columnIndex(), c);
        QCOMPARE(cell->role(), c == 0 ? QAccessible::RowHeader : QAccessible::Cell);
        const QList<QAccessibleInterface*> headers = ci->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
        QCOMPARE(headers[0]->text(QAccessible::Name), table[0][c].trimmed());
        const QList<QAccessibleInterface*> rowHeaders = ci->rowHeaderCells();  // the row's Normal cell
        QCOMPARE(rowHeaders.size(), 1);
        QCOMPARE(rowHeaders[0], t->cellAt(r, 0));
      }
    QVERIFY(!t->cellAt(rows + 1, 0));
    if (rows > 0) QVERIFY(!t->cellAt(rows, 0));
    QVERIFY(!t->cellAt(0, 6));

    // The same cells as children, row by row with the header row first: the
    // way assistive technology walks the tree. The header row's cells are
    // column headers, whose text is exact too.
    QCOMPARE(grid->childCount(), static_cast<int>(table.size()) * 6);
    for (int i = 0; i < grid->childCount(); ++i) {
      QAccessibleInterface* child = grid->child(i);
      QCOMPARE(child->text(QAccessible::Name), table[i / 6][i % 6].trimmed());
      QCOMPARE(child->textInterface()->text(0, child->textInterface()->characterCount()), table[i / 6][i % 6]);
      if (i < 6) QCOMPARE(child->role(), QAccessible::ColumnHeader);
      QCOMPARE(child->parent(), grid);
      QCOMPARE(grid->indexOfChild(child), i);
    }

    // A visible cell lies where it is drawn, in the screen's own pixels.
    const double dpr = form->devicePixelRatioF();
    const QRect drawn = form->gridOut->CellRect(2, 0);
    const QPoint at = form->gridOut->viewport()->mapToGlobal(drawn.topLeft());
    QCOMPARE(grid->child(2)->rect(), QRect(at * dpr, drawn.size() * dpr));
    QCOMPARE(window->rect(), QRect(form->mapToGlobal(QPoint(0, 0)) * dpr, form->size() * dpr));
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

  // A selected range is filled with the palette's highlight, its texts in
  // the highlighted-text colour; the current cell (where the keys move)
  // keeps the window colour and the dotted focus rectangle while the grid has
  // the focus, and is filled like the rest once the focus has gone. The
  // current cell alone is no range: only the focus rectangle marks it. In a
  // dark palette too: the colours are the palette's, not fixed ones.
  void a_selected_range_is_drawn_in_the_highlight_colours_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QRect>("expected");  // columns left..right, rows top..bottom
    const QRect none(3, 4, 1, 1);
    const QRect dragged(QPoint(1, 2), QPoint(4, 6));
    const QRect keyed(QPoint(2, 2), QPoint(3, 4));
    const QRect clicked(QPoint(1, 1), QPoint(5, 5));
    for (const bool dark : {false, true}) {
      const char* const theme = dark ? ", dark palette" : "";
      QTest::addRow("click a cell: no range%s", theme) << 0 << dark << none;
      QTest::addRow("drag over cells%s", theme) << 1 << dark << dragged;
      QTest::addRow("shift and arrow keys%s", theme) << 2 << dark << keyed;
      QTest::addRow("shift-click a range%s", theme) << 3 << dark << clicked;
    }
  }
  void a_selected_range_is_drawn_in_the_highlight_colours() {
    QFETCH(int, action);
    QFETCH(bool, dark);
    QFETCH(QRect, expected);
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    if (dark) {
      QPalette palette = grid->palette();
      palette.setColor(QPalette::Base, QColor(0x20, 0x22, 0x25));
      palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
      palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
      palette.setColor(QPalette::Button, QColor(0x35, 0x37, 0x3a));
      palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
      palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xf0));
      grid->setPalette(palette);
    }
    QWidget* surface = grid->viewport();
    switch (action) {
      case 0:
        QTest::mouseClick(surface, Qt::LeftButton, {}, grid->CellRect(3, 4).center());
        break;
      case 1:
        QTest::mousePress(surface, Qt::LeftButton, {}, grid->CellRect(1, 2).center());
        QTest::mouseMove(surface, grid->CellRect(3, 4).center());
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
    QCOMPARE(QRect(QPoint(sel.Left, sel.Top), QPoint(sel.Right, sel.Bottom)), expected);
    const QPoint current(grid->Col(), grid->Row());
    const bool range = expected.width() > 1 || expected.height() > 1;

    const QRgb base = Rgb(grid, QPalette::Base);
    const QRgb highlight = Rgb(grid, QPalette::Highlight);
    const QRgb highlightedText = Rgb(grid, QPalette::HighlightedText);
    const auto check = [&](bool focused) {
      const QImage image = GridImage(form);
      for (int r = 1; r < 10; ++r)
        for (int c = 1; c < 6; ++c) {
          const QRect inner = grid->CellRect(c, r).adjusted(1, 1, -1, -1);
          const bool filled = range && expected.contains(c, r) && !(focused && QPoint(c, r) == current);
          const QString where = QString("cell %1,%2").arg(c).arg(r);
          QVERIFY2(Majority(image, inner) == (filled ? highlight : base), qPrintable(where));
          // The text shows on the fill: some pixels wholly in the text colour.
          bool textColour = false;
          for (int y = inner.top(); y <= inner.bottom() && !textColour; ++y)
            for (int x = inner.left(); x <= inner.right() && !textColour; ++x)
              textColour = image.pixel(x, y) == (filled ? highlightedText : Rgb(grid, QPalette::WindowText));
          QVERIFY2(textColour, qPrintable(where + " text"));
        }
      // The header row and the Normal column keep their fixed look.
      for (int c = 0; c < 6; ++c)
        QCOMPARE(Majority(image, grid->CellRect(c, 0).adjusted(1, 1, -1, -1)), Rgb(grid, QPalette::Button));
      QCOMPARE(Majority(image, grid->CellRect(0, 3).adjusted(1, 1, -1, -1)), Rgb(grid, QPalette::Button));
      // The focus rectangle: a dotted frame on the current cell's border.
      const QRect cell = grid->CellRect(current.x(), current.y());
      const QRgb dot = image.pixel(cell.left() + (cell.left() + cell.top()) % 2, cell.top());
      QCOMPARE(dot == Rgb(grid, QPalette::WindowText), focused);
    };
    check(true);
    form->btnSave->setFocus();
    check(false);
  }

  // The mouse selects as in a spreadsheet: a press starts a range at its
  // cell, dragging moves the far corner, Shift+click extends from the anchor;
  // a dragged range stops at the header row and the Normal column. A press
  // on a column's header selects the column's values, on a chain length its
  // row, on the corner the whole table.
  void the_mouse_selects_a_range_data() {
    QTest::addColumn<QList<QPoint>>("path");  // press, moves..., release; cells
    QTest::addColumn<bool>("shiftClick");     // the last cell Shift+clicked instead
    QTest::addColumn<QRect>("expected");
    QTest::newRow("drag down and right") << QList<QPoint>{{2, 3}, {3, 4}, {4, 5}} << false
                                         << QRect(QPoint(2, 3), QPoint(4, 5));
    QTest::newRow("drag up and left") << QList<QPoint>{{4, 5}, {3, 4}, {2, 3}} << false
                                      << QRect(QPoint(2, 3), QPoint(4, 5));
    QTest::newRow("drag back to the start: one cell") << QList<QPoint>{{2, 3}, {4, 5}, {2, 3}} << false
                                                      << QRect(2, 3, 1, 1);
    QTest::newRow("drag onto the header row stops below it") << QList<QPoint>{{3, 4}, {3, 0}} << false
                                                             << QRect(QPoint(3, 1), QPoint(3, 4));
    QTest::newRow("drag onto the Normal column stops beside it") << QList<QPoint>{{3, 4}, {0, 4}} << false
                                                                 << QRect(QPoint(1, 4), QPoint(3, 4));
    QTest::newRow("click, then Shift+click") << QList<QPoint>{{5, 6}, {1, 2}} << true
                                             << QRect(QPoint(1, 2), QPoint(5, 6));
    QTest::newRow("a column's header: the column") << QList<QPoint>{{3, 0}} << false
                                                   << QRect(QPoint(3, 1), QPoint(3, 40));
    QTest::newRow("drag along the headers: the columns") << QList<QPoint>{{2, 0}, {3, 0}, {4, 0}} << false
                                                         << QRect(QPoint(2, 1), QPoint(4, 40));
    QTest::newRow("drag from a header down into the values: still whole columns")
        << QList<QPoint>{{4, 0}, {3, 5}} << false << QRect(QPoint(3, 1), QPoint(4, 40));
    QTest::newRow("a chain length: its row") << QList<QPoint>{{0, 5}} << false << QRect(QPoint(1, 5), QPoint(5, 5));
    QTest::newRow("drag down the chain lengths: the rows") << QList<QPoint>{{0, 2}, {0, 4}} << false
                                                           << QRect(QPoint(1, 2), QPoint(5, 4));
    QTest::newRow("a cell, then Shift+click a header: whole columns from the cell's")
        << QList<QPoint>{{2, 3}, {4, 0}} << true << QRect(QPoint(2, 1), QPoint(4, 40));
    QTest::newRow("the corner: the whole table") << QList<QPoint>{{0, 0}} << false << QRect(QPoint(0, 0), QPoint(5, 40));
  }
  void the_mouse_selects_a_range() {
    QFETCH(QList<QPoint>, path);
    QFETCH(bool, shiftClick);
    QFETCH(QRect, expected);
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QWidget* surface = grid->viewport();
    const auto at = [&](QPoint cell) { return grid->CellRect(cell.x(), cell.y()).center(); };
    if (shiftClick) {
      QTest::mouseClick(surface, Qt::LeftButton, {}, at(path.front()));
      QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, at(path.back()));
    } else {
      QTest::mousePress(surface, Qt::LeftButton, {}, at(path.front()));
      for (qsizetype i = 1; i < path.size(); ++i) QTest::mouseMove(surface, at(path[i]));
      QTest::mouseRelease(surface, Qt::LeftButton, {}, at(path.back()));
    }
    const TGridRect sel = grid->Selection();
    QCOMPARE(QRect(QPoint(sel.Left, sel.Top), QPoint(sel.Right, sel.Bottom)), expected);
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

  // ---- Every digit whole, in any font -----------------------------------------

  // The largest scan's table, in the design font and in the fallback whose
  // figures are wider. Read back from the screen, every cell shows its whole
  // text (its ink as wide as the text's own, drawn unclipped) with a pixel
  // clear of the grid line on its left; only the leading spaces that align a
  // number may fall outside. In the design font the layout is the design's.
  void every_cell_text_fits_its_column_data() {
    QTest::addColumn<bool>("designFont");
    QTest::newRow("fallback font, wider figures") << false;
    QTest::newRow("design font") << true;
  }
  void every_cell_text_fits_its_column() {
    QFETCH(bool, designFont);
    std::optional<TDesignFont> font;
    if (designFont) {
      font.emplace();
      QVERIFY2(font->Loaded(), "Tahoma of Debian's fonts-wine is missing (scripts/deps.sh installs it)");
    }
    const Table table = MaximalTable();
    QCOMPARE(table.size(), 41);
    TOutputForm* form = ShownWindow(table);
    TStringGrid* grid = form->gridOut;
    QCOMPARE(QFontInfo(grid->font()).family() == QString("Tahoma"), designFont);

    const double scale = form->logicalDpiY() / 120.0;
    int grown = 0;
    for (int c = 0; c < 6; ++c) grown += grid->ColWidths(c) - qRound(DesignColWidths[c] * scale);
    if (designFont) {
      // At the design's density exactly the design; scaled to another, a
      // column may need a pixel more than the rounded design width.
      for (int c = 0; c < 6; ++c) {
        const int design = qRound(DesignColWidths[c] * scale);
        if (scale == 1.0)
          QCOMPARE(grid->ColWidths(c), design);
        else
          QVERIFY2(grid->ColWidths(c) <= design + 1, qPrintable(QString("column %1: %2").arg(c).arg(grid->ColWidths(c))));
      }
    } else {
      // The nine-digit Loops numbers lost their first digit before.
      QVERIFY2(grid->ColWidths(3) > qRound(DesignColWidths[3] * scale), "the fallback font needs no wider columns");
    }
    QCOMPARE(form->size(), QSize(qRound(DesignWindow.width() * scale) + grown, qRound(DesignWindow.height() * scale)));
    QVERIFY(!grid->horizontalScrollBar()->isVisible());

    const QRgb base = Rgb(grid, QPalette::Base);
    for (int r = 0; r < grid->RowCount(); ++r) {
      if (r >= grid->FixedRows()) grid->SetTopRow(r);
      const QImage image = GridImage(form);
      for (int c = 0; c < 6; ++c) {
        const QString text = grid->Cells(c, r);
        const QString where = QString("row %1, column %2, \"%3\"").arg(r).arg(c).arg(text);
        const QRect cell = grid->CellRect(c, r);
        QVERIFY2(!cell.isEmpty(), qPrintable(where + " not in view"));
        const bool fixed = c < grid->FixedCols() || r < grid->FixedRows();
        // A fixed cell's raised edge lies on its border pixels.
        const QRect inside = fixed ? cell.adjusted(1, 1, -1, -1) : cell;
        const Ink ink = InkIn(image, inside, fixed ? Majority(image, inside) : base);
        const Ink alone = InkAlone(text, grid->font());
        QVERIFY2(ink.any(), qPrintable(where + " shows nothing"));
        QVERIFY2(std::abs((ink.right - ink.left) - (alone.right - alone.left)) <= 1,
                 qPrintable(where + QString(" shows %1 pixels of its %2").arg(ink.right - ink.left + 1)
                                        .arg(alone.right - alone.left + 1)));
        if (!fixed) QVERIFY2(ink.left > cell.left(), qPrintable(where + " touches the grid line"));
      }
    }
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

  // ---- The table from the keyboard ---------------------------------------------

  // The grid takes no Tab stop, but F6 moves the focus into the table and
  // back to the button that had it; with two panes Shift+F6 does the same.
  void f6_moves_the_focus_between_the_table_and_the_buttons_data() {
    QTest::addColumn<bool>("fromExit");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F6 from Copy to Clipboard") << false << int(Qt::NoModifier);
    QTest::newRow("Shift+F6 from Exit") << true << int(Qt::ShiftModifier);
  }
  void f6_moves_the_focus_between_the_table_and_the_buttons() {
    QFETCH(bool, fromExit);
    QFETCH(int, modifiers);
    TOutputForm* form = ShownWindow(FullTable());
    QPushButton* button = fromExit ? form->btnExit : form->btnSave;
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_F6, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), form->gridOut);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(form->gridOut);
    QCOMPARE(table->focusChild(), table->tableInterface()->cellAt(0, 1));  // the current cell
    QTest::keyClick(form->gridOut, Qt::Key_F6, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), button);
    // Tab still never enters the table.
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(QApplication::focusWidget() != form->gridOut);
    }
  }

  // In the table the keys move the current cell among the cells that are not
  // fixed; the 40 result rows do not fit, so Page Down moves a page.
  void keys_move_the_current_cell_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("to");  // column, row; from column 2, row 3
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << QPoint(2, 4);
    QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QPoint(2, 2);
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QPoint(1, 3);
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << QPoint(3, 3);
    QTest::newRow("Home: first column that is not fixed") << int(Qt::Key_Home) << int(Qt::NoModifier) << QPoint(1, 3);
    QTest::newRow("End: last column") << int(Qt::Key_End) << int(Qt::NoModifier) << QPoint(5, 3);
    QTest::newRow("Ctrl+Home: first result") << int(Qt::Key_Home) << int(Qt::ControlModifier) << QPoint(1, 1);
    QTest::newRow("Ctrl+End: last result") << int(Qt::Key_End) << int(Qt::ControlModifier) << QPoint(5, 40);
    QTest::newRow("Page Up stops at the first result") << int(Qt::Key_PageUp) << int(Qt::NoModifier) << QPoint(2, 1);
  }
  void keys_move_the_current_cell() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, to);
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());
    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QPoint(grid->Col(), grid->Row()), to);
    QVERIFY(!grid->CellRect(to.x(), to.y()).isEmpty());  // scrolled into view
  }

  void page_down_moves_a_page_of_rows() {
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
    const int page = grid->verticalScrollBar()->pageStep();
    QVERIFY(page > 1 && page < 40);
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(grid->Row(), 1 + page);
    QVERIFY(!grid->CellRect(2, grid->Row()).isEmpty());
  }

  // Ctrl+C in the table copies the selected cells as "Copy to Clipboard"
  // copies the table: the same texts, tabs between them, CR LF after each
  // row. Ctrl+A selects the whole table, header row and first column too.
  void ctrl_c_copies_the_selection_data() {
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("expected");
    const Table table = FullTable();
    QTest::newRow("a range of two rows and two columns") << false << ClipboardText(table, 2, 3, 3, 4);
    QTest::newRow("Ctrl+A: the whole table") << true << ClipboardText(table, 0, 0, 5, 40);
  }
  void ctrl_c_copies_the_selection() {
    QFETCH(bool, selectAll);
    QFETCH(QString, expected);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    if (selectAll) QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), expected);
    QCOMPARE(QPoint(grid->Col(), grid->Row()), QPoint(3, 4));  // Ctrl+A moves nothing
    if (selectAll) {
      QTest::mouseClick(form->btnSave, Qt::LeftButton);
      QCOMPARE(clipboard->text(), expected);  // the same text as Copy to Clipboard
    }
  }

  // Ctrl+Shift+C copies the selected cells labelled as a spreadsheet user
  // expects: the header row's texts of the selected columns above them, the
  // Normal column's chain lengths of the selected rows before them, and the
  // header "Normal  " in the corner; a selection that holds the header row
  // or the Normal column already gets neither twice.
  void ctrl_shift_c_copies_the_selection_with_its_headers_data() {
    QTest::addColumn<Table>("table");
    QTest::addColumn<QList<QPoint>>("cells");  // clicked, then Shift+clicked; empty: Ctrl+A
    QTest::addColumn<QString>("expected");
    const Table full = FullTable();
    const Table empty = HeaderOnly();
    const auto pick = [](const Table& t, QList<int> rows, QList<int> cols) {
      QString text;
      for (int r : rows)
        for (int i = 0; i < cols.size(); ++i) text += t[r][cols[i]] + (i + 1 < cols.size() ? "\t" : "\r\n");
      return text;
    };
    QTest::newRow("a block inside the values")
        << full << QList<QPoint>{{2, 3}, {3, 4}} << pick(full, {0, 3, 4}, {0, 2, 3});
    QTest::newRow("one cell") << full << QList<QPoint>{{5, 40}} << pick(full, {0, 40}, {0, 5});
    QTest::newRow("a column's header clicked: the column under its header") << full << QList<QPoint>{{3, 0}}
        << pick(full, [] {
             QList<int> all;
             for (int r = 0; r <= 40; ++r) all << r;
             return all;
           }(), {0, 3});
    QTest::newRow("from the first value column")
        << full << QList<QPoint>{{1, 1}, {4, 2}} << pick(full, {0, 1, 2}, {0, 1, 2, 3, 4});
    QTest::newRow("Ctrl+A: the whole table, once") << full << QList<QPoint>{} << pick(full, [] {
      QList<int> all;
      for (int r = 0; r <= 40; ++r) all << r;
      return all;
    }(), {0, 1, 2, 3, 4, 5});
    QTest::newRow("no results: header cells, after the first header")
        << empty << QList<QPoint>{{2, 0}, {3, 0}} << pick(empty, {0}, {0, 2, 3});
  }
  void ctrl_shift_c_copies_the_selection_with_its_headers() {
    QFETCH(Table, table);
    QFETCH(QList<QPoint>, cells);
    QFETCH(QString, expected);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    TOutputForm* form = ShownWindow(table);
    TStringGrid* grid = form->gridOut;
    const auto at = [&](QPoint cell) { return grid->CellRect(cell.x(), cell.y()).center(); };
    if (cells.isEmpty()) {
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at({2, 2}));
      QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    } else {
      if (!grid->CellRect(cells.front().x(), cells.front().y()).isValid()) grid->SetTopRow(cells.front().y());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(cells.front()));
      if (cells.size() > 1) QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(cells.back()));
    }
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), expected);

    // The context menu's entry does the same; Ctrl+C still copies the cells alone.
    clipboard->setText("before");
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (menu = VisibleMenu()) != nullptr; }));
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == "Copy with &Headers") entry = action;
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    entry->trigger();
    menu->close();
    QCOMPARE(clipboard->text(), expected);
    const TGridRect sel = grid->Selection();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), ClipboardText(table, sel.Left, sel.Top, sel.Right, sel.Bottom));
  }

  // A Run without results shows a line where the rows would be, saying so,
  // in the grid's font and the palette's text colour, while the grid holds
  // the header row alone; a table with results shows no such line.
  void an_empty_table_says_so_where_the_rows_would_be_data() {
    QTest::addColumn<Table>("table");
    QTest::newRow("no results") << HeaderOnly();
    QTest::newRow("forty results") << FullTable();
  }
  void an_empty_table_says_so_where_the_rows_would_be() {
    QFETCH(Table, table);
    const bool empty = table.size() == 1;
    TOutputForm* form = ShownWindow(table);
    TStringGrid* grid = form->gridOut;
    const QString line = "No results: no contact passed the scan's tests.";
    QCOMPARE(grid->RowCount(), static_cast<int>(table.size()));
    for (int c = 0; c < 6; ++c) QCOMPARE(grid->Cells(c, 0), HeaderTexts()[c]);

    const QImage image = GridImage(form);
    const QRgb base = Rgb(grid, QPalette::Base);
    // The band of the first row below the header, across the whole view.
    const QRect header = grid->CellRect(0, 0);
    const QRect band(0, header.bottom() + 2, grid->viewport()->width(), 2 * header.height());
    if (!empty) {
      QCOMPARE(Majority(image, grid->CellRect(1, 1)), base);  // a row of values is there
      return;
    }
    const Ink ink = InkIn(image, band, base);
    QVERIFY2(ink.any(), "a line is drawn below the header row");
    // The line's text in the grid's font: its ink as wide as the text's own
    // ink drawn alone, starting at the left, in the text colour.
    const Ink alone = InkAlone(line, grid->font());
    QVERIFY(ink.left < header.left() + 8);
    QVERIFY2(std::abs((ink.right - ink.left) - (alone.right - alone.left)) <= 1,
             qPrintable(QString("ink %1 px wide, the text's %2").arg(ink.right - ink.left).arg(alone.right - alone.left)));
    bool textColour = false;
    for (int y = band.top(); y <= band.bottom() && !textColour; ++y)
      for (int x = band.left(); x < band.right() && !textColour; ++x)
        textColour = image.pixel(x, y) == Rgb(grid, QPalette::Text);
    QVERIFY(textColour);
    // Below the line the view is empty.
    QVERIFY(!InkIn(image, QRect(0, band.bottom() + 1, band.width(), grid->viewport()->height() - band.bottom() - 1),
                   base).any());
    // The clipboard still gets the header line alone.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), HeaderLine);
  }

  // The column headers answer through the table interface the way the
  // AT-SPI bridge asks for them (getColumnHeader asks cellAt(0, column) for
  // its column header cells, getRowHeader cellAt(row, 0) for its row
  // headers), with or without results; with none, row 0 is the header row.
  void column_headers_answer_through_the_first_row_data() {
    QTest::addColumn<Table>("table");
    QTest::newRow("forty results") << FullTable();
    QTest::newRow("no results") << HeaderOnly();
  }
  void column_headers_answer_through_the_first_row() {
    QFETCH(Table, table);
    TOutputForm* form = ShownWindow(table);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form->gridOut);
    QAccessibleTableInterface* t = grid->tableInterface();
    QCOMPARE(t->rowCount(), static_cast<int>(table.size()) - 1);
    for (int c = 0; c < 6; ++c) {
      QAccessibleInterface* first = t->cellAt(0, c);
      QVERIFY(first);
      QVERIFY(first->tableCellInterface());
      const QList<QAccessibleInterface*> headers = first->tableCellInterface()->columnHeaderCells();
      QCOMPARE(headers.size(), 1);
      QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
      QCOMPARE(headers[0]->text(QAccessible::Name), table[0][c].trimmed());
      QCOMPARE(headers[0], grid->child(c));  // the header row's own cell, the one the tree shows
    }
    const QList<QAccessibleInterface*> rowHeaders = t->cellAt(0, 0)->tableCellInterface()->rowHeaderCells();
    QCOMPARE(rowHeaders.size(), 1);
    QCOMPARE(rowHeaders[0]->text(QAccessible::Name), table.size() > 1 ? table[1][0].trimmed() : table[0][0].trimmed());
  }

  // The table's context menu holds Copy and Select All; from the keyboard
  // (the menu key, Shift+F10) it opens at the current cell. A right click
  // outside the selection selects the clicked cell first.
  void context_menu_copies_and_selects_data() {
    QTest::addColumn<QString>("opener");
    QTest::newRow("menu key") << "menu key";
    QTest::newRow("Shift+F10") << "Shift+F10";
    QTest::newRow("right click") << "right click";
  }
  void context_menu_copies_and_selects() {
    QFETCH(QString, opener);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const Table table = FullTable();
    TOutputForm* form = ShownWindow(table);
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 1).center());
    const auto openMenu = [&] {
      const QRect cell = grid->CellRect(4, 2);
      if (opener == "menu key") {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), grid->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(grid->viewport(), &event);
      } else if (opener == "Shift+F10") {
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
      } else {
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &event);
      }
      QMenu* menu = nullptr;
      return QTest::qWaitFor([&] { return (menu = VisibleMenu()) != nullptr; }) ? menu : nullptr;
    };

    QMenu* menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(MenuTexts(menu), (QStringList{"&Copy", "Copy with &Headers", "Select &All", "&Save As…", SettingsEntry}));
    const QPoint current = opener == "right click" ? QPoint(4, 2) : QPoint(1, 1);
    QCOMPARE(QPoint(grid->Col(), grid->Row()), current);
    if (opener != "right click") {
      const QPoint below = grid->viewport()->mapToGlobal(grid->CellRect(1, 1).bottomLeft());
      QCOMPARE(menu->pos(), below);
    }
    menu->actions().at(0)->trigger();  // Copy
    menu->close();
    QCOMPARE(clipboard->text(), table[current.y()][current.x()] + "\r\n");

    menu = openMenu();
    QVERIFY(menu);
    menu->actions().at(2)->trigger();  // Select All
    menu->close();
    menu = openMenu();
    QVERIFY(menu);
    menu->actions().at(0)->trigger();
    menu->close();
    QCOMPARE(clipboard->text(), ClipboardText(table, 0, 0, 5, 40));
  }

  // ---- Save As -------------------------------------------------------------------

  // Save As writes the whole table (not the selection) as torvel-scan prints
  // it: CSV, or tab-separated text with the clipboard's cells. A name without
  // an extension gets the chosen format's; a typed extension decides the
  // format; an existing file is replaced once the user agrees.
  void save_as_writes_the_whole_table_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("format");  // 0: CSV, 1: tab-separated, in the dialog
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<bool>("existing");
    QTest::newRow("Ctrl+S, CSV") << "Ctrl+S" << 0 << "table" << "table.csv" << true << false;
    QTest::newRow("context menu, tab-separated") << "menu" << 1 << "table" << "table.txt" << false << false;
    QTest::newRow("typed extension .tsv with CSV chosen") << "Ctrl+S" << 0 << "table.tsv" << "table.tsv" << false
                                                          << false;
    QTest::newRow("existing file replaced after a question") << "menu" << 0 << "old.csv" << "old.csv" << true << true;
  }
  void save_as_writes_the_whole_table() {
    QFETCH(QString, opener);
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, csv);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (existing) {
      QFile old(dir.filePath(written));
      QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content\n") > 0);
    }
    const Table table = FullTable();
    TOutputForm* form = ShownWindow(table);
    TStringGrid* grid = form->gridOut;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());  // a selection

    const TSaveRun run = SaveThroughDialog(form, opener, format, dir.filePath(name));
    QVERIFY(run.dialogShown);
    QCOMPARE(run.reported, QStringList());
    QCOMPARE(!run.confirmation.isEmpty(), existing);
    QCOMPARE(FolderEntries(dir.path()), QStringList{written});
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, csv ? CsvOf(table) : TabSeparatedOf(table));
    const QByteArray line1 = csv ? QByteArray("30,31,7,123456789,5.000000000000,2.0002\n")
                                 : QString(ClipboardLine1).replace("\r\n", "\n").toUtf8();
    QCOMPARE(bytes.split('\n').value(1) + "\n", line1);
    QCOMPARE(bytes.count('\n'), 41);
  }

  // A table without results saves as its header line alone.
  void save_as_without_results_writes_the_header_alone() {
    QTemporaryDir dir;
    TOutputForm* form = ShownWindow(HeaderOnly());
    const TSaveRun run = SaveThroughDialog(form, "Ctrl+S", 0, dir.filePath("empty"));
    QVERIFY(run.dialogShown);
    QFile file(dir.filePath("empty.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Normal,Twisted,Circle,Loops,Coll Angle x 10^8,Stability Measure\n"));
  }

  // The offered name says which table it is: the chain range of its Run,
  // with the extension of the type chosen in the dialog; the file is written
  // in that type.
  void save_as_offers_a_name_after_the_chain_range_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("CSV") << 0 << "torvel-4-2000.csv" << QByteArray("Normal,Twisted,");
    QTest::newRow("tab-separated") << 1 << "torvel-4-2000.txt" << QByteArray("Normal  \tTwisted \t");
    QTest::newRow("JSON") << 2 << "torvel-4-2000.json" << QByteArray("{\n  \"program\": \"torvel-scan\",\n");
  }
  void save_as_offers_a_name_after_the_chain_range() {
    QFETCH(int, format);
    QFETCH(QString, offered);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    TOutputForm* form = ShownWindow(FullTable());
    form->SetRunSettings(Settings(4, 2000, 1000000, 1000, 1, 2, 2, 1));
    const TSaveRun run = SaveThroughDialog(form, "menu", format, dir.filePath(offered));
    QVERIFY(run.dialogShown);
    QCOMPARE(run.offered, offered);
    QCOMPARE(run.reported, QStringList());
    QFile file(dir.filePath(offered));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().startsWith(start), qPrintable(offered));
  }

  // The JSON report the window saves is byte for byte the one torvel-scan
  // prints for the same settings, read from the window's grid and the
  // settings its Run kept (not from the calculator, which by then may hold
  // others).
  void save_as_json_is_torvel_scans_report_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<TRunSettings>("settings");
    QTest::addColumn<bool>("results");
    QTest::newRow("a small scan, threshold and a weight changed")
        << QStringList{"--first=72", "--last=76", "--revs=20000", "--threshold=1000.5", "--angle-weight=3"}
        << Settings(72, 76, 20000, 1000.5L, 1, 3, 2, 1) << true;
    QTest::newRow("an empty range: no results")
        << QStringList{"--first=40", "--last=30", "--time-weight=0"} << Settings(40, 30, 40000, 1000, 1, 2, 0, 1)
        << false;
  }
  void save_as_json_is_torvel_scans_report() {
    QFETCH(QStringList, options);
    QFETCH(TRunSettings, settings);
    QFETCH(bool, results);
    const QByteArray expected = TorvelScanOutput(options + QStringList{"--format=json"});
    QVERIFY(!expected.isEmpty());
    const Table table = ScannedTable(settings);
    QCOMPARE(table.size() > 1, results);
    QTemporaryDir dir;
    TOutputForm* form = ShownWindow(table);
    form->SetRunSettings(settings);
    const TSaveRun run = SaveThroughDialog(form, "Ctrl+S", 2, dir.filePath("report"));
    QVERIFY(run.dialogShown);
    QCOMPARE(run.reported, QStringList());
    QFile file(dir.filePath("report.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
  }

  // A JSON report written out by hand: the settings with the reals as their
  // exact decimal values in strings, the results with the table's digits as
  // numbers, no padding. The extended value nearest to 0.3 is n / 2^65 with
  // n = round(0.3 x 2^65) = 11068046444225730970; its decimal expansion was
  // worked out with exact fractions (Python's fractions and decimal).
  void save_as_json_writes_settings_and_results() {
    const Table table = {HeaderTexts(),
                         {"    30  ", "    31  ", "       7  ", "123456789  ", "      5.000000000000  ",
                          "            2.0002  "},
                         {"   118  ", "   117  ", "      12  ", "    1001  ", "      0.250000000000  ",
                          "           10.0000  "}};
    const QByteArray expected = QByteArray(
                                    "{\n"
                                    "  \"program\": \"torvel-scan\",\n"
                                    "  \"version\": \"") +
                                torvel::Version +
                                "\",\n"
                                "  \"settings\": {\n"
                                "    \"first\": 30,\n"
                                "    \"last\": 180,\n"
                                "    \"revs\": 40000,\n"
                                "    \"threshold\": \"1234.25\",\n"
                                "    \"angle_weight\": 4,\n"
                                "    \"links_weight\": 0,\n"
                                "    \"time_weight\": 3,\n"
                                "    \"cycles_weight\": 1,\n"
                                "    \"best\": 40,\n"
                                "    \"contact_tolerance\": \"0.30000000000000000001084202172485504434007452800"
                                "86994171142578125\",\n"
                                "    \"measure_limit\": \"2000000\"\n"
                                "  },\n"
                                "  \"results\": [\n"
                                "    {\"normal\": 30, \"twisted\": 31, \"circle\": 7, \"loops\": 123456789, "
                                "\"coll_angle\": 5.000000000000, \"stability\": 2.0002},\n"
                                "    {\"normal\": 118, \"twisted\": 117, \"circle\": 12, \"loops\": 1001, "
                                "\"coll_angle\": 0.250000000000, \"stability\": 10.0000}\n"
                                "  ]\n"
                                "}\n";
    QTemporaryDir dir;
    TOutputForm* form = ShownWindow(table);
    form->SetRunSettings(Settings(30, 180, 40000, 1234.25L, 0, 4, 3, 1));
    const TSaveRun run = SaveThroughDialog(form, "Ctrl+S", 2, dir.filePath("hand"));
    QVERIFY(run.dialogShown);
    QFile file(dir.filePath("hand.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
  }

  // ---- The settings of the Run ----------------------------------------------

  // "Settings of This Table…" lists the settings under the main window's
  // captions, in a box modal to this window alone. It is in the table's
  // context menu and in the window's own, opened by the menu key, Shift+F10
  // or a right click; Enter closes the box.
  void settings_are_listed_from_the_context_menu_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("opener");
    QTest::newRow("table, menu key") << "table" << "menu key";
    QTest::newRow("table, Shift+F10") << "table" << "Shift+F10";
    QTest::newRow("table, right click") << "table" << "right click";
    QTest::newRow("button, menu key") << "button" << "menu key";
    QTest::newRow("button, Shift+F10") << "button" << "Shift+F10";
    QTest::newRow("lower panel, right click") << "panel" << "right click";
  }
  void settings_are_listed_from_the_context_menu() {
    QFETCH(QString, where);
    QFETCH(QString, opener);
    modalGuard.stop();  // the box is modal; this test closes it itself
    TOutputForm* form = ShownWindow(FullTable());
    form->SetRunSettings(Settings(72, 76, 20000, 1000.5L, 0, 4, 3, 1));
    QWidget* target = where == "table" ? static_cast<QWidget*>(form->gridOut)
                                       : where == "button" ? static_cast<QWidget*>(form->btnExit) : form->Panel2;
    target->setFocus();
    QWidget* receiver = where == "table" ? form->gridOut->viewport() : target;
    const QPoint at = receiver->rect().center();
    if (opener == "Shift+F10") {
      QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    } else {
      QContextMenuEvent event(opener == "menu key" ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, at,
                              receiver->mapToGlobal(at));
      QApplication::sendEvent(receiver, &event);
    }
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (menu = VisibleMenu()) != nullptr; }));
    QAction* entry = ActionNamed(menu, SettingsEntry);
    QVERIFY2(entry, qPrintable(MenuTexts(menu).join(" | ")));
    entry->trigger();
    menu->close();

    QPointer<QMessageBox> box;
    QVERIFY(QTest::qWaitFor([&] { return (box = form->findChild<QMessageBox*>()) && box->isVisible(); }));
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), QString("Range To Be Tested\n"
                                  "First Untwisted Chain Length: 72\n"
                                  "Last Untwisted Chain Length: 76\n"
                                  "Revolutions Test Count: 20000\n"
                                  "Threshold Collision Angle (x10^-8): 1000.5\n"
                                  "\n"
                                  "Stability Measure Weighting Factors\n"
                                  "Links in Untwisted Chain: 0\n"
                                  "Collision Angle: 4\n"
                                  "Elapsed Time Between Contact: 3\n"
                                  "Torvel Revolutions Between Contact: 1\n"
                                  "\n"
                                  "Fixed Settings\n"
                                  "Contact Tolerance: 0.3\n"
                                  "Stability Measure Limit: 2000000\n"
                                  "Most Results Kept: 40"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }));
    QVERIFY(form->isVisible());
  }

  // The window tells assistive technology its settings in its description,
  // the numbers as the main window's fields show them (the user's decimal
  // separator); its title, its table and what it copies stay as they are.
  void the_window_describes_its_settings_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("tolerance");
    QTest::newRow("point") << QLocale::c() << "1000.5" << "0.3";
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "1000,5" << "0,3";
  }
  void the_window_describes_its_settings() {
    QFETCH(QLocale, locale);
    QFETCH(QString, threshold);
    QFETCH(QString, tolerance);
    const QLocale before;
    QLocale::setDefault(locale);
    const Table table = FullTable();
    TOutputForm* form = ShownWindow(table);
    form->SetRunSettings(Settings(4, 2000, 1000000, 1000.5L, 0, 4, 3, 1));
    QLocale::setDefault(before);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    QCOMPARE(window->text(QAccessible::Description),
             "Settings of this table. Range To Be Tested: First Untwisted Chain Length 4, Last Untwisted Chain "
             "Length 2000, Revolutions Test Count 1000000, Threshold Collision Angle (x10^-8) " +
                 threshold +
                 ". Stability Measure Weighting Factors: Links in Untwisted Chain 0, Collision Angle 4, Elapsed "
                 "Time Between Contact 3, Torvel Revolutions Between Contact 1. Fixed Settings: Contact Tolerance " +
                 tolerance + ", Stability Measure Limit 2000000, Most Results Kept 40.");
    QCOMPARE(window->text(QAccessible::Name), QString("Torvel Chain Angle Output"));
    QCOMPARE(form->windowTitle(), QString("Torvel Chain Angle Output"));
    for (int r = 0; r < table.size(); ++r)
      for (int c = 0; c < 6; ++c) QCOMPARE(form->gridOut->Cells(c, r), table[r][c]);
    form->btnSaveClick();
    QCOMPARE(QGuiApplication::clipboard()->text(), ClipboardText(table, 0, 0, 5, 40));
  }

  // A file that cannot be written is one error naming the file and the
  // cause, and nothing is left half-written: no partial file, no temporary
  // file, an existing file unchanged.
  void save_as_errors_leave_nothing_half_written_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder without write permission") << "read-only folder" << "Permission denied";
    QTest::newRow("a full disk, new file") << "full disk" << "File too large";
    QTest::newRow("a full disk, existing file kept") << "full disk, existing" << "File too large";
    QTest::newRow("a named pipe") << "pipe" << "it is not a regular file";
  }
  void save_as_errors_leave_nothing_half_written() {
    QFETCH(QString, problem);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("table.csv");
    if (problem == "pipe") QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    if (problem.endsWith("existing")) {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content\n") > 0);
    }
    const QStringList before = FolderEntries(dir.path());
    TOutputForm* form = ShownWindow(FullTable());
    TSaveRun run;
    {
      std::optional<torvel::test::TWithoutPermissionOverride> noOverride;
      std::optional<TFileSizeLimit> limit;
      if (problem == "read-only folder") {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        noOverride.emplace();
      }
      if (problem.startsWith("full disk")) limit.emplace(100);
      run = SaveThroughDialog(form, "Ctrl+S", 0, path);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(run.dialogShown);
    QCOMPARE(run.reported.size(), 1);
    QVERIFY2(run.reported[0].startsWith("Cannot save the table as \"" + path + "\": "), qPrintable(run.reported[0]));
    QVERIFY2(run.reported[0].contains(cause), qPrintable(run.reported[0]));
    QCOMPARE(FolderEntries(dir.path()), before);
    if (problem.endsWith("existing")) {
      QFile kept(path);
      QVERIFY(kept.open(QIODevice::ReadOnly));
      QCOMPARE(kept.readAll(), QByteArray("old content\n"));
    }
    if (problem == "pipe") QVERIFY(!QFileInfo(path).isFile());
  }

  // Names the dialog does not hand over as they are (a folder opens, a name
  // without extension gets one), refused by the window's writer all the
  // same, before anything is made beside them.
  void saving_over_a_folder_or_a_device_is_refused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder") << "" << "it is a folder";
    QTest::newRow("a device") << "/dev/full" << "it is not a regular file";
  }
  void saving_over_a_folder_or_a_device_is_refused() {
    QFETCH(QString, path);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    if (path.isEmpty()) path = dir.path();
    const QStringList before = FolderEntries(QFileInfo(path).absolutePath());
    TOutputForm* form = NewWindow(FullTable());
    try {
      form->SaveTable(path, TTableFileFormat::Csv);
      QFAIL("refused nothing");
    } catch (const ETableFileError& error) {
      QCOMPARE(QString::fromStdString(error.what()), "Cannot save the table as \"" + path + "\": " + cause);
    }
    QCOMPARE(FolderEntries(QFileInfo(path).absolutePath()), before);
    QCOMPARE(FolderEntries(dir.path()), QStringList());
    QVERIFY(!QFileInfo(path).isFile());
  }

  // ---- Resizing -----------------------------------------------------------------

  // The buttons sit where the design put them (4 design pixels left of the
  // exact middle) and in the middle of a wider window; the window shrinks no
  // further than both buttons and a row of results need.
  void buttons_stay_centred_when_the_window_is_resized() {
    TDesignFont font;
    QVERIFY(font.Loaded());
    TOutputForm* form = ShownWindow(FullTable());
    const double scale = form->logicalDpiY() / 120.0;
    const auto scaled = [scale](int pixels) { return qRound(pixels * scale); };
    // As designed: "Copy to Clipboard" at 136, 6 and "Exit" at 328, 6 of the
    // lower panel, each 170 x 49; scaled, a pixel may go to rounding.
    const auto near = [](const QRect& a, const QRect& b, int tolerance) {
      return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
             std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
    };
    const int tolerance = scale == 1.0 ? 0 : 1;
    QVERIFY(near(form->btnSave->geometry(), QRect(scaled(136), scaled(6), scaled(170), scaled(49)), tolerance));
    QVERIFY(near(form->btnExit->geometry(), QRect(scaled(328), scaled(6), scaled(170), scaled(49)), tolerance));

    for (const int extra : {200, 201, 777}) {
      form->resize(qRound(626 * scale) + extra, form->height());
      QTRY_COMPARE(form->Panel2->width(), form->width());
      const int left = form->btnSave->x();
      const int right = form->Panel2->width() - (form->btnExit->geometry().right() + 1);
      QVERIFY2(std::abs(left - right) <= 1, qPrintable(QString("%1 left, %2 right").arg(left).arg(right)));
      QCOMPARE(form->btnExit->x() - form->btnSave->geometry().right() - 1, scaled(22));
    }
  }

  void the_window_keeps_both_buttons_and_a_row_in_view() {
    TOutputForm* form = ShownWindow(FullTable());
    TStringGrid* grid = form->gridOut;
    form->resize(1, 1);
    QTRY_VERIFY(form->width() > 1);
    QCOMPARE(form->size(), form->minimumSize());
    for (QPushButton* button : {form->btnSave, form->btnExit}) {
      QVERIFY2(form->Panel2->contentsRect().contains(button->geometry()), qPrintable(button->text()));
      QCOMPARE(button->size(), form->btnSave->size());
    }
    // The header row and the first result row whole in the view, and the
    // current cell's column too.
    const QRect view = grid->viewport()->rect();
    QVERIFY(view.contains(grid->CellRect(0, 0)));
    QVERIFY(!grid->CellRect(0, grid->TopRow()).isEmpty());
    QVERIFY(view.contains(grid->CellRect(0, grid->TopRow())));
    QVERIFY(view.contains(grid->CellRect(grid->LeftCol(), grid->TopRow())));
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

// The program leaves the scaling to its design (DesignScale); so does the
// test, before the application object exists.
int main(int argc, char** argv) {
  LeaveScalingToTheDesign();
  // Qt's file dialog keeps its state in the user's configuration folder;
  // the tests' dialogs keep theirs in a folder of their own.
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
  QApplication application(argc, argv);
  OutputTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "OutputTest.moc"
