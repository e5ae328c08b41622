#include "StringGrid.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {
// One pixel of grid line lies to the right of every column and below every row.
constexpr int GridLineWidth = 1;
}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  // The grid is reached by clicking, never by Tab.
  setFocusPolicy(Qt::ClickFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  viewport()->setBackgroundRole(QPalette::Base);
  // The grid is written left to right whatever the window's direction.
  setLayoutDirection(Qt::LeftToRight);
  Changed();
}

void TStringGrid::SetColCount(int Value) {
  Value = std::max(Value, 1);
  if (Value <= FFixedCols) FFixedCols = Value - 1;
  FColCount = Value;
  Changed();
  AnnounceStructure();
}

void TStringGrid::SetRowCount(int Value) {
  Value = std::max(Value, 1);
  if (Value <= FFixedRows) FFixedRows = Value - 1;
  FRowCount = Value;
  Changed();
  AnnounceStructure();
}

void TStringGrid::SetFixedCols(int Value) {
  if (Value < 0 || Value >= FColCount) throw std::out_of_range("Fixed column count must be less than column count");
  FFixedCols = Value;
  Changed();
  AnnounceStructure();
}

void TStringGrid::SetFixedRows(int Value) {
  if (Value < 0 || Value >= FRowCount) throw std::out_of_range("Fixed row count must be less than row count");
  FFixedRows = Value;
  Changed();
  AnnounceStructure();
}

void TStringGrid::SetTitleRows(int Value) {
  FTitleRows = std::max(Value, 0);
  AnnounceStructure();
}

void TStringGrid::SetDefaultColWidth(int Value) {
  FDefaultColWidth = std::max(Value, 0);
  FColWidths.clear();
  Changed();
}

void TStringGrid::SetDefaultRowHeight(int Value) {
  FRowHeight = std::max(Value, 1);
  Changed();
}

int TStringGrid::ColWidths(int ACol) const {
  if (ACol >= 0 && ACol < static_cast<int>(FColWidths.size())) return FColWidths[ACol];
  return FDefaultColWidth;
}

void TStringGrid::SetColWidths(int ACol, int Value) {
  if (ACol < 0) return;
  if (ACol >= static_cast<int>(FColWidths.size())) FColWidths.resize(ACol + 1, FDefaultColWidth);
  FColWidths[ACol] = std::max(Value, 0);
  Changed();
}

QString TStringGrid::ColWidthList() const {
  QStringList parts;
  for (int c = 0; c < FColCount; ++c) parts << QString::number(ColWidths(c));
  return parts.join(',');
}

void TStringGrid::SetColWidthList(const QString& List) {
  const QStringList parts = List.split(',', Qt::SkipEmptyParts);
  for (int c = 0; c < parts.size(); ++c) SetColWidths(c, parts[c].trimmed().toInt());
}

QString TStringGrid::Cells(int ACol, int ARow) const {
  const auto it = FCells.find({ACol, ARow});
  return it == FCells.end() ? QString() : it->second;
}

void TStringGrid::SetCells(int ACol, int ARow, const QString& Text) {
  FCells[{ACol, ARow}] = Text;
  viewport()->update();
}

TGridRect TStringGrid::Selection() const {
  if (FWholeSelected) return {0, 0, FColCount - 1, FRowCount - 1};
  return {std::min(FCol, FAnchorCol), std::min(FRow, FAnchorRow), std::max(FCol, FAnchorCol),
          std::max(FRow, FAnchorRow)};
}

void TStringGrid::MoveCurrent(int ACol, int ARow, bool Extend) {
  FCol = std::clamp(ACol, FFixedCols, FColCount - 1);
  FRow = std::clamp(ARow, FFixedRows, FRowCount - 1);
  FWholeSelected = false;
  if (!Extend) {
    FAnchorCol = FCol;
    FAnchorRow = FRow;
  }
  ScrollIntoView(FCol, FRow);
  viewport()->update();
  AnnounceCurrentCell();
}

// Assistive technology reads the grid through the interface that
// StringGridAccessible installs; the grid only says what changed, as Qt's own
// item views do.
void TStringGrid::AnnounceStructure() {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&event);
}

void TStringGrid::AnnounceCurrentCell() {
  if (!QAccessible::isActive() || !hasFocus()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(AccessibleChild(FCol, FRow));
  QAccessible::updateAccessibility(&event);
}

void TStringGrid::SelectAll() {
  FWholeSelected = true;
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
  }
}

QList<QStringList> TStringGrid::SelectedTexts(bool WithTitles) const {
  const TGridRect s = Selection();
  std::vector<int> rows;
  std::vector<int> cols;
  // A range is contiguous: a title row or fixed column is in it exactly
  // when it is not before it.
  if (WithTitles) {
    for (int r = 0; r < std::min(ColumnTitleRows(), s.Top); ++r) rows.push_back(r);
    for (int c = 0; c < std::min(FFixedCols, s.Left); ++c) cols.push_back(c);
  }
  for (int r = s.Top; r <= s.Bottom; ++r) rows.push_back(r);
  for (int c = s.Left; c <= s.Right; ++c) cols.push_back(c);
  QList<QStringList> texts;
  for (int r : rows) {
    QStringList line;
    for (int c : cols) line << Cells(c, r);
    texts << line;
  }
  return texts;
}

void TStringGrid::SetEmptyText(const QString& Text) {
  FEmptyText = Text;
  viewport()->update();
}

QSize TStringGrid::minimumSizeHint() const {
  int widest = 0;
  for (int c = FFixedCols; c < FColCount; ++c) widest = std::max(widest, ColWidths(c));
  const int frame = 2 * frameWidth();
  const int width = FixedWidth() + widest + GridLineWidth + verticalScrollBar()->sizeHint().width();
  const int height = FixedHeight() + FRowHeight + GridLineWidth + horizontalScrollBar()->sizeHint().height();
  return {frame + width, frame + height};
}

void TStringGrid::SetTopRow(int Value) {
  verticalScrollBar()->setValue(std::clamp(Value, FFixedRows, MaxTopRow()));
}

void TStringGrid::SetLeftCol(int Value) {
  horizontalScrollBar()->setValue(std::clamp(Value, FFixedCols, MaxLeftCol()));
}

int TStringGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < FFixedCols; ++c) w += ColWidths(c) + GridLineWidth;
  return w;
}

int TStringGrid::FixedHeight() const { return FFixedRows * (FRowHeight + GridLineWidth); }

// A row counts as fully visible when its cell fits; its bottom line may be cut.
int TStringGrid::FullyVisibleRows() const {
  const int avail = viewport()->height() - FixedHeight() + GridLineWidth;
  return std::max(1, avail / (FRowHeight + GridLineWidth));
}

int TStringGrid::FullyVisibleCols() const {
  int avail = viewport()->width() - FixedWidth() + GridLineWidth;
  int n = 0;
  for (int c = FLeftCol; c < FColCount; ++c) {
    avail -= ColWidths(c) + GridLineWidth;
    if (avail < 0) break;
    ++n;
  }
  return std::max(1, n);
}

int TStringGrid::MaxTopRow() const {
  const int avail = viewport()->height() - FixedHeight() + GridLineWidth;
  const int fit = std::max(1, avail / (FRowHeight + GridLineWidth));
  return std::max(FFixedRows, FRowCount - fit);
}

int TStringGrid::MaxLeftCol() const {
  int avail = viewport()->width() - FixedWidth() + GridLineWidth;
  int left = FColCount - 1;
  avail -= ColWidths(left) + GridLineWidth;
  while (left > FFixedCols && avail - (ColWidths(left - 1) + GridLineWidth) >= 0) {
    --left;
    avail -= ColWidths(left) + GridLineWidth;
  }
  return std::max(FFixedCols, left);
}

void TStringGrid::ClampCurrent() {
  FCol = std::clamp(FCol, FFixedCols, FColCount - 1);
  FRow = std::clamp(FRow, FFixedRows, FRowCount - 1);
  FAnchorCol = std::clamp(FAnchorCol, FFixedCols, FColCount - 1);
  FAnchorRow = std::clamp(FAnchorRow, FFixedRows, FRowCount - 1);
}

// Scrolling is by whole cells: the vertical bar's value is the top scrolling
// row, the horizontal bar's the left scrolling column. A bar whose range is
// empty hides itself, so each shows only when the cells do not fit.
void TStringGrid::Changed() {
  ClampCurrent();
  QScrollBar* vbar = verticalScrollBar();
  QScrollBar* hbar = horizontalScrollBar();
  vbar->setRange(FFixedRows, MaxTopRow());
  vbar->setPageStep(FullyVisibleRows());
  vbar->setSingleStep(1);
  hbar->setRange(FFixedCols, MaxLeftCol());
  hbar->setPageStep(FullyVisibleCols());
  hbar->setSingleStep(1);
  FTopRow = vbar->value();
  FLeftCol = hbar->value();
  viewport()->update();
}

void TStringGrid::ScrollIntoView(int ACol, int ARow) {
  if (ARow >= FFixedRows) {
    if (ARow < FTopRow)
      SetTopRow(ARow);
    else if (ARow >= FTopRow + FullyVisibleRows())
      SetTopRow(ARow - FullyVisibleRows() + 1);
  }
  if (ACol >= FFixedCols) {
    if (ACol < FLeftCol) {
      SetLeftCol(ACol);
    } else {
      while (FLeftCol < ACol && ACol >= FLeftCol + FullyVisibleCols()) {
        const int before = FLeftCol;
        SetLeftCol(FLeftCol + 1);
        if (FLeftCol == before) break;
      }
    }
  }
}

std::vector<std::pair<int, int>> TStringGrid::ColSpans() const {
  std::vector<std::pair<int, int>> spans;
  const int extent = viewport()->width();
  int x = 0;
  for (int c = 0; c < FFixedCols && x < extent; ++c) {
    spans.emplace_back(c, x);
    x += ColWidths(c) + GridLineWidth;
  }
  for (int c = FLeftCol; c < FColCount && x < extent; ++c) {
    spans.emplace_back(c, x);
    x += ColWidths(c) + GridLineWidth;
  }
  return spans;
}

std::vector<std::pair<int, int>> TStringGrid::RowSpans() const {
  std::vector<std::pair<int, int>> spans;
  const int extent = viewport()->height();
  int y = 0;
  for (int r = 0; r < FFixedRows && y < extent; ++r) {
    spans.emplace_back(r, y);
    y += FRowHeight + GridLineWidth;
  }
  for (int r = FTopRow; r < FRowCount && y < extent; ++r) {
    spans.emplace_back(r, y);
    y += FRowHeight + GridLineWidth;
  }
  return spans;
}

QRect TStringGrid::CellRect(int ACol, int ARow) const {
  const auto cols = ColSpans();
  const auto rows = RowSpans();
  const auto col = std::find_if(cols.begin(), cols.end(), [&](const auto& s) { return s.first == ACol; });
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& s) { return s.first == ARow; });
  if (col == cols.end() || row == rows.end()) return {};
  return QRect(col->second, row->second, ColWidths(ACol), FRowHeight);
}

bool TStringGrid::MouseToCell(const QPoint& Pos, int& ACol, int& ARow) const {
  const auto hit = [](const std::vector<std::pair<int, int>>& spans, int v, auto size) {
    for (const auto& [index, start] : spans)
      if (v >= start && v < start + size(index) + GridLineWidth) return index;
    return -1;
  };
  ACol = hit(ColSpans(), Pos.x(), [this](int c) { return ColWidths(c); });
  ARow = hit(RowSpans(), Pos.y(), [this](int) { return FRowHeight; });
  return ACol >= 0 && ARow >= 0;
}

void TStringGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  const auto cols = ColSpans();
  for (const auto& [row, y] : RowSpans())
    for (const auto& [col, x] : cols) DrawCell(painter, col, row, QRect(x, y, ColWidths(col), FRowHeight));
  if (FRowCount <= ColumnTitleRows() && !FEmptyText.isEmpty()) DrawEmptyText(painter);
}

// Where the first row below the titles would be, indented as the grid's own
// cell text, wrapped to the view's width.
void TStringGrid::DrawEmptyText(QPainter& painter) {
  const int top = FRowCount * (FRowHeight + GridLineWidth);
  const QRect line(2, top + 2, viewport()->width() - 4, viewport()->height() - top - 2);
  painter.save();
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FEmptyText);
  painter.restore();
}

void TStringGrid::DrawCell(QPainter& painter, int ACol, int ARow, const QRect& rect) {
  const QPalette& pal = palette();
  const bool fixed = ACol < FFixedCols || ARow < FFixedRows;
  const TGridRect selection = Selection();
  TGridDrawState state;
  if (fixed) {
    state |= gdFixed;
  } else {
    if (selection.Contains(ACol, ARow)) state |= gdSelected;
    if (ACol == FCol && ARow == FRow && hasFocus()) state |= gdFocused;
  }
  // The current cell alone is no range to show: the focus rectangle marks it.
  // In a range it is the cell the keys move, marked the same way while the
  // grid has the focus, as spreadsheets do.
  const bool range = selection.Left != selection.Right || selection.Top != selection.Bottom;

  QColor back = pal.color(QPalette::Base);
  QColor text = pal.color(QPalette::WindowText);
  if (fixed) {
    back = pal.color(QPalette::Button);
  } else if ((state & gdSelected) && range && !(state & gdFocused)) {
    back = pal.color(QPalette::Highlight);
    text = pal.color(QPalette::HighlightedText);
  }

  // The grid's own plain drawing, which an owner-draw handler may cover.
  painter.save();
  painter.setFont(font());
  painter.setBrush(back);
  painter.setPen(text);
  painter.fillRect(rect, back);
  painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   Cells(ACol, ARow));
  if (OnDrawCell) OnDrawCell(this, painter, ACol, ARow, rect, state);
  painter.restore();

  // Grid lines right of and below the cell; the fixed area's are darker.
  painter.setPen(pal.color(fixed ? QPalette::Shadow : QPalette::Mid));
  painter.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
  painter.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);

  if (fixed) {  // raised edge: light top and left, dark bottom and right
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
  }

  if (state & gdFocused) {  // dotted focus rectangle: every other border pixel
    painter.setPen(pal.color(QPalette::WindowText));
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if ((x + rect.top()) % 2 == 0) painter.drawPoint(x, rect.top());
      if ((x + rect.bottom()) % 2 == 0) painter.drawPoint(x, rect.bottom());
    }
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
      if ((rect.left() + y) % 2 == 0) painter.drawPoint(rect.left(), y);
      if ((rect.right() + y) % 2 == 0) painter.drawPoint(rect.right(), y);
    }
  }
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Changed();
}

void TStringGrid::scrollContentsBy(int, int) {
  FTopRow = verticalScrollBar()->value();
  FLeftCol = horizontalScrollBar()->value();
  viewport()->update();
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  int c = FCol;
  int r = FRow;
  switch (event->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= FullyVisibleRows(); break;
    case Qt::Key_PageDown: r += FullyVisibleRows(); break;
    case Qt::Key_Home:
      c = FFixedCols;
      if (ctrl) r = FFixedRows;
      break;
    case Qt::Key_End:
      c = FColCount - 1;
      if (ctrl) r = FRowCount - 1;
      break;
    case Qt::Key_F10:
      if (!extend) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
      }
      PopUpMenu(CurrentCellMenuPos());
      event->accept();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  MoveCurrent(c, r, extend);
  event->accept();
}

// As in a spreadsheet: a press on a cell starts a range there, one on a
// column's title selects the column, one on a row's fixed cell the row, one
// on the corner the whole table; with Shift the range grows from its anchor
// instead, and dragging moves its far end.
void TStringGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  int c = 0;
  int r = 0;
  if (!MouseToCell(event->position().toPoint(), c, r)) return;
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool titleRow = r < FFixedRows;
  const bool fixedCol = c < FFixedCols;
  if (titleRow && fixedCol) {
    SelectAll();
    return;
  }
  FDragging = titleRow ? TDrag::Columns : fixedCol ? TDrag::Rows : TDrag::Cells;
  if (FDragging == TDrag::Columns) {
    // The range's far corner at the first row keeps the view at the top.
    if (!extend) MoveCurrent(c, FRowCount - 1, false);
    MoveCurrent(c, FFixedRows, true);
    FAnchorRow = FRowCount - 1;
  } else if (FDragging == TDrag::Rows) {
    if (!extend) MoveCurrent(FColCount - 1, r, false);
    MoveCurrent(FFixedCols, r, true);
    FAnchorCol = FColCount - 1;
  } else {
    MoveCurrent(c, r, extend);
  }
  viewport()->update();
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging == TDrag::None || !(event->buttons() & Qt::LeftButton)) return;
  // Dragging past an edge pulls the selection on, one cell at a time.
  const QRect area = viewport()->rect();
  const QPoint pos(std::clamp(event->position().toPoint().x(), area.left(), area.right()),
                   std::clamp(event->position().toPoint().y(), area.top(), area.bottom()));
  int c = FCol;
  int r = FRow;
  if (!MouseToCell(pos, c, r)) {
    c = c < 0 ? FColCount - 1 : c;
    r = r < 0 ? FRowCount - 1 : r;
  }
  if (c < FFixedCols) c = FLeftCol - 1;
  if (r < FFixedRows) r = FTopRow - 1;
  // Whole columns (rows) stay whole while the drag moves along the titles.
  if (FDragging == TDrag::Columns) r = FRow;
  if (FDragging == TDrag::Rows) c = FCol;
  MoveCurrent(c, r, true);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FDragging = TDrag::None;
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    PopUpMenu(CurrentCellMenuPos());
    return;
  }
  // A click outside the selection makes the clicked cell the selection, as a
  // left click would; inside it, the menu acts on the selection.
  int c = 0;
  int r = 0;
  if (MouseToCell(event->pos(), c, r) && c >= FFixedCols && r >= FFixedRows && !Selection().Contains(c, r))
    MoveCurrent(c, r, false);
  PopUpMenu(event->globalPos());
}

QPoint TStringGrid::CurrentCellMenuPos() {
  ScrollIntoView(FCol, FRow);
  return viewport()->mapToGlobal(CellRect(FCol, FRow).bottomLeft());
}

void TStringGrid::PopUpMenu(const QPoint& globalPos) {
  if (actions().isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions(actions());
  menu->popup(globalPos);
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  AnnounceCurrentCell();
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
