#pragma once

#include <QMdiSubWindow>

namespace brovan::ui {

// A child window of the main window. A maximise request fills the multiple-document area as an
// ordinary window (frame and caption stay), and Enter moves the focus within the child.
class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit ChildFrame(QWidget* parent = nullptr);
    void moveFocus(bool forward) { focusNextPrevChild(forward); }
    // Resizes the child to fill the area it lives in.
    void fitArea();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool mFitting = false;
};

} // namespace brovan::ui
