#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace brovan::ui {

class DateEdit;

// A switchable From/To date range: the check box, the From edit, "to" and the To edit. While the
// box is unticked the edits are disabled and the range reads as absent; with autoHide the dates
// are also hidden and the frame shrinks to the box.
class DateSelectorFrame : public QWidget {
    Q_OBJECT
public:
    explicit DateSelectorFrame(QWidget* parent = nullptr);

    bool selectDate() const;
    void setSelectDate(bool on);
    // Invalid while the range is off or the edit holds no date.
    QDate dateFrom() const;
    QDate dateTo() const;
    // Switch the range on, then set the edit; an invalid date empties it.
    void setDateFrom(const QDate& date);
    void setDateTo(const QDate& date);
    bool autoHide() const { return mAutoHide; }
    void setAutoHide(bool on);
    // A box the user cannot change; the program still can.
    void setCheckReadOnly(bool on) { mCheckReadOnly = on; }
    // How both edits show their dates (dd/MM/yyyy until told).
    void setDisplayFormat(const QString& format);

    QCheckBox* checkBox() const { return mCheck; }
    DateEdit* fromEdit() const { return mFrom; }
    DateEdit* toEdit() const { return mTo; }
    QLabel* toLabel() const { return mToLabel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyHiding();
    // The To date follows the From date until it has one of its own.
    void followFrom();

    QCheckBox* mCheck;
    DateEdit* mFrom;
    QLabel* mToLabel;
    DateEdit* mTo;
    bool mAutoHide = false;
    bool mCheckReadOnly = false;
    int mOldHeight = 0;
};

} // namespace brovan::ui
