/*
 * Builds the right-click menu of a grid's horizontal header and carries out its choices on the
 * header's sections, leaving the model untouched. The constructor places the object under the grid
 * and wires the header's context-menu request to makeMenu, which builds a new menu from the
 * header's current visual order and hidden sections. Each action calls moveColumn or
 * setColumnShown with the model column it was made for. of() finds the object again among the
 * grid's children. The enabled states and setColumnShown together keep at least one column shown.
 */
#include "columnmenu.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace brovan::ui {

// Parented to the grid, so it is deleted with the grid and of() can find it; sections are made
// movable here, which is what lets captions be dragged.
ColumnMenu::ColumnMenu(QTableView* grid) : QObject(grid), mGrid(grid)
{
    setObjectName(QStringLiteral("columnMenu"));
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each right click builds a new menu for the column under the pointer, or for -1 past the last
    // caption, which gives only the show/hide list; WA_DeleteOnClose frees the menu once it
    // closes, because makeMenu leaves ownership with the caller.
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        QMenu* menu = makeMenu(header->logicalIndexAt(pos), header);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header->viewport()->mapToGlobal(pos));
    });
}

// Returns null when no ColumnMenu is among the grid's direct children.
ColumnMenu* ColumnMenu::of(QTableView* grid) { return grid->findChild<ColumnMenu*>(QString(), Qt::FindDirectChildrenOnly); }

int ColumnMenu::shownCount() const
{
    const QHeaderView* header = mGrid->horizontalHeader();
    return header->count() - header->hiddenSectionCount();
}

void ColumnMenu::moveColumn(int logical, int by) const
{
    // To the place of the next shown column on that side: hidden columns are skipped over.
    QHeaderView* header = mGrid->horizontalHeader();
    // visualIndex is -1 for a column the header does not have, and the call then does nothing.
    const int from = header->visualIndex(logical);
    if (from < 0 || by == 0)
        return;
    const int step = by < 0 ? -1 : 1;
    int to = from;
    // Example: visual order A, B (hidden), C, moving A by 1. to becomes 1 (B is hidden, so left
    // stays 1), then 2 (C is shown, so left becomes 0), and A goes to C's place, giving B, C, A.
    // Running off either end before enough shown columns are passed leaves the order as it was.
    for (int left = std::abs(by); left > 0;) {
        to += step;
        if (to < 0 || to >= header->count())
            return;
        if (!header->isSectionHidden(header->logicalIndex(to)))
            --left;
    }
    header->moveSection(from, to);
}

bool ColumnMenu::setColumnShown(int logical, bool shown) const
{
    QHeaderView* header = mGrid->horizontalHeader();
    if (logical < 0 || logical >= header->count())
        return false;
    // Only hiding the last shown column is refused. Hiding a column that is already hidden always
    // succeeds, and showing any column in range always succeeds.
    if (!shown && !header->isSectionHidden(logical) && shownCount() <= 1)
        return false;
    header->setSectionHidden(logical, !shown);
    return true;
}

QMenu* ColumnMenu::makeMenu(int logical, QWidget* parent) const
{
    QHeaderView* header = mGrid->horizontalHeader();
    QAbstractItemModel* model = mGrid->model();
    auto caption = [model](int column) { return model->headerData(column, Qt::Horizontal).toString(); };
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("headerMenu"));
    // With -1 or a column out of range, the menu has no move or hide items, only the list and Show
    // All.
    if (logical >= 0 && logical < header->count()) {
        const int visual = header->visualIndex(logical);
        // True when some shown column lies on that side in visual order. If only hidden columns
        // lie there, the move item is disabled, and moveColumn would not move anything anyway.
        auto shownBeside = [&](int step) {
            for (int v = visual + step; v >= 0 && v < header->count(); v += step)
                if (!header->isSectionHidden(header->logicalIndex(v)))
                    return true;
            return false;
        };
        QAction* left = menu->addAction(QStringLiteral("Move \"%1\" Left").arg(caption(logical)));
        left->setObjectName(QStringLiteral("moveLeft"));
        left->setEnabled(shownBeside(-1));
        // The lambdas capture the model column, not its visual place, so each action acts on that
        // column wherever it stands when chosen.
        connect(left, &QAction::triggered, this, [this, logical] { moveColumn(logical, -1); });
        QAction* right = menu->addAction(QStringLiteral("Move \"%1\" Right").arg(caption(logical)));
        right->setObjectName(QStringLiteral("moveRight"));
        right->setEnabled(shownBeside(1));
        connect(right, &QAction::triggered, this, [this, logical] { moveColumn(logical, 1); });
        QAction* hide = menu->addAction(QStringLiteral("Hide \"%1\"").arg(caption(logical)));
        hide->setObjectName(QStringLiteral("hideColumn"));
        hide->setEnabled(shownCount() > 1);
        connect(hide, &QAction::triggered, this, [this, logical] { setColumnShown(logical, false); });
        menu->addSeparator();
    }
    // Every column by name, in the order the grid shows them: ticked while shown.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        QAction* action = menu->addAction(caption(column));
        action->setObjectName(QStringLiteral("showColumn"));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        // A shown column's item is disabled while it is the only one shown, so its tick cannot be
        // cleared; a hidden column's item is always enabled.
        action->setEnabled(header->isSectionHidden(column) || shownCount() > 1);
        // Connected after setChecked, so building the menu fires nothing; toggled passes the new
        // tick state straight through as the shown flag.
        connect(action, &QAction::toggled, this, [this, column](bool on) { setColumnShown(column, on); });
    }
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("Show All Columns"));
    all->setObjectName(QStringLiteral("showAllColumns"));
    all->setEnabled(header->hiddenSectionCount() > 0);
    // Shows each column in turn; showing is never refused, so after this no column is hidden.
    connect(all, &QAction::triggered, this, [this] {
        for (int column = 0; column < mGrid->horizontalHeader()->count(); ++column)
            setColumnShown(column, true);
    });
    return menu;
}

} // namespace brovan::ui
