#pragma once

#include <QWidget>

class QCheckBox;
class QMenu;
class QSpinBox;
class QAction;

namespace brovan::ui {

// The "Records" check box with the From and To spin edits. Its popup menu saves the two values
// to the user's settings and loads them back; "Split Record" sets the check box from its mark.
class RecordRangeFrame : public QWidget {
    Q_OBJECT
public:
    explicit RecordRangeFrame(QWidget* parent = nullptr);

    int from() const;
    int to() const;
    bool limited() const;            // the "Records" box is checked
    void setLimited(bool on);
    void setRange(int from, int to);

    void loadRecord();               // "&Load Record"
    void saveRecord();               // "&Save Record"
    QMenu* popupMenu() const { return mMenu; }
    QCheckBox* checkBox() const { return mCheck; }
    QSpinBox* fromEdit() const { return mFrom; }
    QSpinBox* toEdit() const { return mTo; }

private:
    QCheckBox* mCheck;
    QSpinBox* mFrom;
    QSpinBox* mTo;
    QMenu* mMenu;
    QAction* mSplit;
};

} // namespace brovan::ui
