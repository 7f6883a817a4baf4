// Get Data of the import window against `brovan-batch load` of the same file, and the grid's
// scrolling and selection over the loaded lines. Both sides are timed in this process and in turns
// (the command as a process of its own, start to exit, its CSV going to /dev/null; then a fresh
// main window with a purchase invoice window), so that load from other work falls on both alike.
//
// The window's figure runs from the click on "1. Get File..." (a one-sheet workbook loads at once,
// as `load` lists and loads) until the window has handled every event that followed and the whole
// window has been painted once more: the grid's layout and painting count, as the user waits for them.
// Each scroll or selection step is a key press or a click sent to the lines grid, followed by the
// same settling and a synchronous repaint of the grid.
// Last, the statuses of a verification are written into the table (every 10th line with problems
// on two lines, then every line "Ok" again) and the grid reset once, as verify does: the rows that
// grow and shrink again are timed as "statuses", reported but not judged against the 16 ms.
//
// Usage: bench_window FILE BROVAN-BATCH OPTIONS [RUNS]
// The last line is machine-readable; exit status 0 when the targets are met (window within 1.2 ×
// the command, every step under 16 ms), 3 when not, 1 when a run failed.
#include "childframe.h"
#include "importwindow.h"
#include "mainwindow.h"
#include "messages.h"
#include "recordrangeframe.h"

#include "common/error.h"
#include "table/table.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace brovan;

namespace {

constexpr double kRatioTarget = 1.2;
constexpr double kStepTargetMs = 16.0;
constexpr int kExpectedLines = 100000;

class FailingSink final : public ui::MessageSink {
public:
    void error(QWidget*, const QString& text) override { errors << text; }
    void information(QWidget*, const QString& text) override { errors << text; }
    QStringList errors;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Lets every event the last action caused run: posted events, zero-time timers (delayed layouts
// of the header and the view) and the paint requests they post in turn.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double runBatch(const QString& batch, const QString& options, const QString& file)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(batch, {QStringLiteral("--options"), options, QStringLiteral("--locale"), QStringLiteral("en_GB"),
                    QStringLiteral("load"), file, QStringLiteral("--type"), QStringLiteral("PH_PI")});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw core::Error(QStringLiteral("brovan-batch load failed (exit %1): %2")
                              .arg(p.exitCode())
                              .arg(QString::fromLocal8Bit(p.readAllStandardError())));
    return double(t.nsecsElapsed()) / 1e9;
}

struct WindowRun {
    double getData = 0;
    std::vector<std::pair<QString, double>> steps; // kind, milliseconds
};

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

void click(QTableView* grid, int row)
{
    const QModelIndex index = grid->model()->index(row, 2);
    const QPoint at = grid->visualRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
}

WindowRun runWindow(const QString& options, const QString& file)
{
    FailingSink sink;
    ui::setMessageSink(&sink);
    ui::MainWindow::Setup setup;
    // Nobody logged in: Get Data needs no accounting system.
    setup.createServer = []() -> std::unique_ptr<core::AccountingServer> {
        throw core::Error(QStringLiteral("no accounting server in the benchmark"));
    };
    setup.optionsFile = options;
    setup.locale = core::Locale::fromName(QStringLiteral("en_GB"));
    WindowRun run;
    {
        ui::MainWindow main(std::move(setup));
        main.setChildFactory(core::DocType::PurchaseInvoice, [](ui::MainWindow& m, const QString& caption,
                                                                core::DocType type) {
            return new ui::ImportWindow(m, caption, type);
        });
        main.resize(1400, 900);
        main.show();
        auto* w = qobject_cast<ui::ImportWindow*>(main.openChild(core::DocType::PurchaseInvoice)->widget());
        w->rangeFrame()->setLimited(false); // every line, not the first 500
        ui::ImportWindow::setFileChooser([file](QWidget*, const QString&) { return file; });
        settle();
        sink.errors.clear(); // the login message of a program started without a company

        QElapsedTimer t;
        t.start();
        w->getFileButton()->click();
        settle();
        main.grab();
        run.getData = double(t.nsecsElapsed()) / 1e9;
        QTableView* grid = w->linesGrid();
        if (!sink.errors.isEmpty())
            throw core::Error(QStringLiteral("the window showed: ") + sink.errors.join(QStringLiteral("; ")));
        if (grid->model()->rowCount() != kExpectedLines)
            throw core::Error(QStringLiteral("the lines grid shows %1 rows, expected %2")
                                  .arg(grid->model()->rowCount())
                                  .arg(kExpectedLines));

        grid->setFocus();
        auto step = [&](const char* kind, const std::function<void()>& action) {
            QElapsedTimer s;
            s.start();
            action();
            settle();
            grid->viewport()->repaint();
            run.steps.emplace_back(QString::fromLatin1(kind), double(s.nsecsElapsed()) / 1e6);
        };
        const int rows = grid->model()->rowCount();
        step("select", [&] { click(grid, 0); });
        for (int i = 0; i < 30; ++i)
            step("page down", [&] { sendKey(grid, Qt::Key_PageDown); });
        step("select", [&] { click(grid, grid->rowAt(grid->viewport()->height() / 2)); });
        step("end", [&] { sendKey(grid, Qt::Key_End, Qt::ControlModifier); });
        step("select", [&] { click(grid, grid->rowAt(grid->viewport()->height() / 2)); });
        for (int i = 0; i < 10; ++i)
            step("page up", [&] { sendKey(grid, Qt::Key_PageUp); });
        step("home", [&] { sendKey(grid, Qt::Key_Home, Qt::ControlModifier); });
        // A drag of the scroll bar's thumb to the middle, as the user jumps through a long sheet.
        step("jump", [&] { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2); });
        step("select", [&] { click(grid, grid->rowAt(grid->viewport()->height() / 2)); });
        for (int i = 0; i < 10; ++i)
            step("down", [&] { sendKey(grid, Qt::Key_Down); });
        if (grid->currentIndex().row() <= rows / 2 - 100)
            throw core::Error(QStringLiteral("the jump to the middle did not move the current row (row %1)")
                                  .arg(grid->currentIndex().row()));
        // Statuses as a verification leaves them: every 10th line with problems on several lines
        // (its row grows to show them), the rest "Ok"; then every line "Ok" again, as after a
        // second run. The table holds its signals back and resets the grid once, as verify does.
        core::Table& table = w->session().data();
        const int status = table.requireField(QStringLiteral("Status"));
        auto statuses = [&](const char* kind, bool problems) {
            step(kind, [&] {
                core::TableUpdateGuard hold(table);
                for (int row = 0; row < table.rowCount(); ++row)
                    table.setValue(row, status,
                                   core::Value(problems && row % 10 == 0
                                                   ? QStringLiteral("Invalid Company Code\r\nInvalid Item Code/UOM\r\n")
                                                   : QStringLiteral("Ok")));
            });
        };
        statuses("statuses", true);
        if (grid->rowHeight(0) <= grid->verticalHeader()->defaultSectionSize())
            throw core::Error(QStringLiteral("a status of two lines left its row one line high"));
        statuses("statuses", false);
        if (grid->rowHeight(0) != grid->verticalHeader()->defaultSectionSize())
            throw core::Error(QStringLiteral("a status of one line left its row taller"));
        main.closeAll();
        settle();
    }
    ui::setMessageSink(nullptr);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_window FILE BROVAN-BATCH OPTIONS [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString batch = QString::fromLocal8Bit(argv[2]);
    const QString options = QString::fromLocal8Bit(argv[3]);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    try {
        std::vector<double> batchSecs, windowSecs, ratios;
        // Per step (in the order taken) the figure of every run; a step's figure is its median.
        std::vector<std::vector<double>> stepMs;
        std::vector<QString> stepKinds;
        for (int i = 0; i < runs; ++i) {
            batchSecs.push_back(runBatch(batch, options, file));
            const WindowRun w = runWindow(options, file);
            windowSecs.push_back(w.getData);
            ratios.push_back(w.getData / batchSecs.back());
            stepMs.resize(w.steps.size());
            stepKinds.resize(w.steps.size());
            for (size_t s = 0; s < w.steps.size(); ++s) {
                stepKinds[s] = w.steps[s].first;
                stepMs[s].push_back(w.steps[s].second);
            }
            std::printf("run %d: brovan-batch load %.3f s, window Get Data %.3f s, ratio %.2f\n", i + 1,
                        batchSecs.back(), w.getData, ratios.back());
            std::fflush(stdout);
        }
        const double ratio = median(windowSecs) / median(batchSecs);
        std::printf("%s: %d lines; brovan-batch load %.3f [%.3f-%.3f] s; window Get Data %.3f [%.3f-%.3f] s; "
                    "ratio %.2f (target <= %.1f)\n",
                    argv[1], kExpectedLines, median(batchSecs), *std::min_element(batchSecs.begin(), batchSecs.end()),
                    *std::max_element(batchSecs.begin(), batchSecs.end()), median(windowSecs),
                    *std::min_element(windowSecs.begin(), windowSecs.end()),
                    *std::max_element(windowSecs.begin(), windowSecs.end()), ratio, kRatioTarget);
        // By kind: the median and the largest of the steps' figures (each the median of its runs),
        // and the largest single figure of any run, for what noise on the machine did.
        std::map<QString, std::vector<double>> byKind;
        double worstStep = 0, worstSingle = 0;
        for (size_t s = 0; s < stepMs.size(); ++s) {
            const double m = median(stepMs[s]);
            byKind[stepKinds[s]].push_back(m);
            if (stepKinds[s] == QLatin1String("statuses"))
                continue;
            worstStep = std::max(worstStep, m);
            worstSingle = std::max(worstSingle, *std::max_element(stepMs[s].begin(), stepMs[s].end()));
        }
        std::printf("steps (ms, each step the median of its %d runs):\n", runs);
        for (const auto& [kind, ms] : byKind)
            std::printf("  %-10s %3zu steps: median %6.2f, max %6.2f\n", qPrintable(kind), ms.size(), median(ms),
                        *std::max_element(ms.begin(), ms.end()));
        std::printf("worst step %.2f ms (target < %.0f); worst single figure of any run %.2f ms\n", worstStep,
                    kStepTargetMs, worstSingle);
        std::printf("ratio=%.3f batch_seconds=%.3f window_seconds=%.3f worst_step_ms=%.2f worst_single_ms=%.2f\n",
                    ratio, median(batchSecs), median(windowSecs), worstStep, worstSingle);
        return ratio <= kRatioTarget && worstStep < kStepTargetMs ? 0 : 3;
    } catch (const core::Error& e) {
        std::fprintf(stderr, "bench_window: %s\n", qPrintable(e.text()));
        return 1;
    }
}
