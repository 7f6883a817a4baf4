#pragma once

#include <QObject>

class QMenu;
class QTableView;
class QWidget;

namespace brovan::ui {

// The header menu of a grid: a right click on a column's caption moves that column left or right
// or hides it, and every column can be shown or hidden by its name; the last column shown stays.
// Captions can also be dragged to move their columns. Lives as a child of its grid.
class ColumnMenu : public QObject {
    Q_OBJECT
public:
    explicit ColumnMenu(QTableView* grid);

    static ColumnMenu* of(QTableView* grid);

    // The menu for the column `logical` (the model's column; -1 for none), owned by the caller.
    QMenu* makeMenu(int logical, QWidget* parent) const;
    void moveColumn(int logical, int by) const;
    // False when it is the last column shown, which stays.
    bool setColumnShown(int logical, bool shown) const;

private:
    int shownCount() const;

    QTableView* mGrid;
};

} // namespace brovan::ui
