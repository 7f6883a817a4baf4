#pragma once

#include <QObject>

#include <vector>

class QStyleOptionViewItem;
class QTableView;

namespace brovan::ui {

// Fits a grid's columns to their captions and to the rows in view, never to every row, so a sheet
// of 100,000 lines costs what a screenful costs. After a step, fit() sizes every column afresh;
// as the user scrolls (or the rows or the view change), a column widens to what comes into view,
// and never narrows. A column the user has sized by hand keeps its width until the next fit().
// Lives as a child of its grid, whose model it follows from then on (set the model first);
// of() finds it there.
class GridFit : public QObject {
    Q_OBJECT
public:
    // Columns never grow past `widest` pixels: one long memo would push the others out of view.
    explicit GridFit(QTableView* grid, int widest = 400);

    static GridFit* of(QTableView* grid);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void widen();
    // The header's width or the widest cell of the rows in view, whichever is more, up to mWidest.
    int wantedWidth(int column, int firstRow, int lastRow, const QStyleOptionViewItem& option) const;
    // The first and last rows the viewport shows; last < first when there are none.
    std::pair<int, int> rowsInView() const;
    QStyleOptionViewItem viewOption() const;
    void setWidth(int column, int width);

    QTableView* mGrid;
    int mWidest;
    // Columns the user sized by hand since the last fit().
    std::vector<bool> mByHand;
    bool mResizing = false;
};

} // namespace brovan::ui
