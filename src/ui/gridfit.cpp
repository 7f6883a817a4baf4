#include "gridfit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace brovan::ui {

GridFit::GridFit(QTableView* grid, int widest) : QObject(grid), mGrid(grid), mWidest(widest)
{
    QHeaderView* header = grid->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (mResizing || column < 0)
            return;
        if (size_t(column) >= mByHand.size())
            mByHand.resize(size_t(column) + 1, false);
        mByHand[size_t(column)] = true;
    });
    // The slot runs after the view has moved its rows, so rowAt() already sees the new ones.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { widen(); });
    if (QAbstractItemModel* model = grid->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { widen(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { widen(); });
    }
    // A taller window shows more rows; a grid shown for the first time shows its rows at last.
    grid->viewport()->installEventFilter(this);
}

GridFit* GridFit::of(QTableView* grid) { return grid->findChild<GridFit*>(QString(), Qt::FindDirectChildrenOnly); }

void GridFit::fit()
{
    mByHand.clear();
    const auto [first, last] = rowsInView();
    const QStyleOptionViewItem option = viewOption();
    for (int c = 0; c < mGrid->model()->columnCount(); ++c)
        if (!mGrid->isColumnHidden(c))
            setWidth(c, wantedWidth(c, first, last, option));
}

void GridFit::widen()
{
    QAbstractItemModel* model = mGrid->model();
    if (!model || model->columnCount() == 0)
        return;
    const auto [first, last] = rowsInView();
    if (last < first)
        return;
    const QStyleOptionViewItem option = viewOption();
    // Asking the delegate lays each text out, which would double what a scroll step costs; the
    // text's advance and the item's margins tell first whether a cell could need more room at all.
    const QFontMetrics metrics(option.font);
    const int margins = 2 * (mGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, mGrid) + 1) +
                        (mGrid->showGrid() ? 1 : 0);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (mGrid->isColumnHidden(c) || (size_t(c) < mByHand.size() && mByHand[size_t(c)]))
            continue;
        const int now = mGrid->columnWidth(c);
        if (now >= mWidest)
            continue;
        int wider = first;
        while (wider <= last &&
               metrics.horizontalAdvance(model->index(wider, c).data().toString()) + margins <= now)
            ++wider;
        if (wider > last)
            continue;
        const int width = wantedWidth(c, wider, last, option);
        if (width > now)
            setWidth(c, width);
    }
}

bool GridFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mGrid->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        widen();
    return QObject::eventFilter(watched, event);
}

int GridFit::wantedWidth(int column, int firstRow, int lastRow, const QStyleOptionViewItem& option) const
{
    QAbstractItemModel* model = mGrid->model();
    int width = mGrid->horizontalHeader()->sectionSizeHint(column);
    // As the view's own measure: the delegate's size of each cell, and a pixel for the grid line.
    const int gridLine = mGrid->showGrid() ? 1 : 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (mGrid->isRowHidden(row))
            continue;
        const QModelIndex index = model->index(row, column);
        width = std::max(width, mGrid->itemDelegateForIndex(index)->sizeHint(option, index).width() + gridLine);
    }
    return std::min(width, mWidest);
}

std::pair<int, int> GridFit::rowsInView() const
{
    const int rows = mGrid->model() ? mGrid->model()->rowCount() : 0;
    if (rows == 0)
        return {0, -1};
    const int height = mGrid->viewport()->height();
    const int first = std::max(mGrid->rowAt(0), 0);
    int last = mGrid->rowAt(std::max(height - 1, 0));
    if (last < 0) {
        // The rows end above the bottom of the viewport, or the grid has not been laid out yet:
        // no more rows than the viewport could hold.
        const int fits = height / std::max(mGrid->verticalHeader()->minimumSectionSize(), 1) + 1;
        last = std::min(rows - 1, first + fits);
    }
    return {first, last};
}

QStyleOptionViewItem GridFit::viewOption() const
{
    // What the view hands its delegate (QAbstractItemView::initViewItemOption is protected).
    QStyleOptionViewItem option;
    option.initFrom(mGrid);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.font = mGrid->font();
    const QSize icon = mGrid->iconSize();
    const int pm = mGrid->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, mGrid);
    option.decorationSize = icon.isValid() ? icon : QSize(pm, pm);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = mGrid->textElideMode();
    option.showDecorationSelected = true;
    if (mGrid->wordWrap())
        option.features = QStyleOptionViewItem::WrapText;
    option.locale = mGrid->locale();
    option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option.widget = mGrid;
    return option;
}

void GridFit::setWidth(int column, int width)
{
    mResizing = true;
    mGrid->setColumnWidth(column, width);
    mResizing = false;
}

} // namespace brovan::ui
