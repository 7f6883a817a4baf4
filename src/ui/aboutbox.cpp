/*
 * Builds the program's about box: a frameless, modal, fixed-size dialog whose widgets sit at
 * absolute pixel positions. The constructor reads the history file first, then fills a light panel
 * with the shortened title, the application icon, the history as formatted text, the host address,
 * version text and the options file path. Below the panel it shows the operating system, the
 * physical memory and an Ok button that accepts. Small helpers give every label the same small
 * sans-serif font and a text colour. When a parent is given, the box is centred over the parent's
 * top-level window.
 */
#include "aboutbox.h"

#include "appicon.h"

#include "about/rtfreader.h"
#include "common/platform.h"
#include "common/text.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace brovan::ui {

namespace {

// kBackground fills the dialog around the panel; kPanel fills the panel and its edit backgrounds.
const QColor kBackground(0, 7, 147);
const QColor kPanel(242, 253, 242);

// Whatever sans-serif face the system has: a named face may be missing on the machine.
QFont sansFont()
{
    // The family name is only a request; the style hint lets font matching fall back to a
    // sans-serif face.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Both roles are set so the colour applies to labels, which paint with WindowText, and to edit
    // widgets, which paint with Text.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QColor& colour)
{
    // The parent takes ownership; the label is left unplaced, and callers move it or pass it to
    // placeCentred.
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(sansFont());
    setTextColour(label, colour);
    return label;
}

// A label of the given width whose text is centred in it.
void placeCentred(QLabel* label, int left, int top, int width)
{
    label->setAlignment(Qt::AlignCenter);
    // The height comes from the size hint, one line in the label's font, while the fixed width
    // makes the centring apply within the given column.
    label->setGeometry(left, top, width, label->sizeHint().height());
}

void fillHistory(QTextEdit* edit, const core::RichText& history)
{
    QTextCursor cursor(edit->document());
    bool first = true;
    for (const QList<core::TextRun>& paragraph : history.paragraphs) {
        // A new document already holds one empty block, so a block is inserted only between
        // paragraphs and the first paragraph fills the existing one.
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const core::TextRun& run : paragraph) {
            // Each run gets a fresh format that sets weight, italic and underline explicitly, so
            // one run's style never carries into the next.
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            cursor.insertText(run.text, format);
        }
    }
    // Inserting ran through the whole document, so the edit is moved back to its start and the box
    // opens on the first paragraph.
    edit->moveCursor(QTextCursor::Start);
}

} // namespace

AboutBox::AboutBox(const QString& title, const QString& historyFile, const QString& optionsFile,
                   const core::Locale& locale, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Read before anything is built: a history that cannot be read means no box at all.
    const core::RichText history = core::RtfReader::readFile(historyFile, QStringLiteral("history file"));

    setObjectName(QStringLiteral("TfmAbout"));
    setModal(true);
    // Every geometry below is an absolute position inside this 410 by 292 area.
    setFixedSize(410, 292);
    setFont(sansFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    // Without background filling, the Window colour set in the palette would not be painted.
    setAutoFillBackground(true);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(9, 5, 392, 230);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, kPanel);
    panelPalette.setColor(QPalette::Base, kPanel);
    panel->setPalette(panelPalette);
    panel->setAutoFillBackground(true);

    // The title is shortened with a limit of 38, and the tooltip set below shows it in full.
    auto* name = new QLabel(core::shortenText(title, 38), panel);
    name->setObjectName(QStringLiteral("lbAppName"));
    QFont nameFont = sansFont();
    nameFont.setPixelSize(13);
    nameFont.setBold(true);
    name->setFont(nameFont);
    setTextColour(name, name->palette().color(QPalette::Link));
    name->setToolTip(title);
    name->move(121, 5);
    // The label is sized to its text after the font change, since it has no fixed width.
    name->adjustSize();

    auto* address = new QLineEdit(core::hostAddress(), panel);
    address->setObjectName(QStringLiteral("edIPAdd"));
    address->setReadOnly(true);
    address->setFrame(false);
    address->setAlignment(Qt::AlignCenter);
    address->setFont(sansFont());
    // The address sits in the left column, 0 to 121, under the icon and the two labels above it.
    address->setGeometry(0, 205, 121, 21);

    auto* historyEdit = new QTextEdit(panel);
    historyEdit->setObjectName(QStringLiteral("edHistory"));
    historyEdit->setReadOnly(true);
    historyEdit->setFont(sansFont());
    historyEdit->setGeometry(120, 42, 259, 112);
    historyEdit->setToolTip(title + QStringLiteral(" History"));
    QPalette historyPalette = historyEdit->palette();
    historyPalette.setColor(QPalette::Base, Qt::white);
    historyPalette.setColor(QPalette::Text, Qt::black);
    historyEdit->setPalette(historyPalette);
    fillHistory(historyEdit, history);

    // Installed, each user has an options file of their own, which a clerk may need to find.
    placeCentred(addLabel(panel, QStringLiteral("lbOptionsFile"), QStringLiteral("Options File"), Qt::black), 120, 191,
                 259);
    auto* options = new QLineEdit(QDir::toNativeSeparators(optionsFile), panel);
    options->setObjectName(QStringLiteral("edOptionsFile"));
    options->setReadOnly(true);
    options->setFrame(false);
    options->setFont(sansFont());
    options->setGeometry(120, 205, 259, 21);
    // The path can be wider than 259 pixels, so the tooltip shows it whole.
    options->setToolTip(options->text());

    addLabel(this, QStringLiteral("OS"), core::operatingSystemText(), Qt::white)->move(18, 242);
    // The machine's whole physical memory, not a share of it that one program may use.
    addLabel(this, QStringLiteral("lbMemAvailable"), QStringLiteral("Physical Memory:"), Qt::white)->move(18, 259);
    QLabel* memory = addLabel(this, QStringLiteral("PhysMem"), core::memoryText(core::physicalMemory(), locale), Qt::white);
    memory->setAlignment(Qt::AlignRight | Qt::AlignTop);
    const int memoryWidth = memory->sizeHint().width();
    // The label's right edge stays at x 267 whatever its width: a width of 60 gives a left edge of
    // 207.
    memory->setGeometry(267 - memoryWidth, 259, memoryWidth, memory->sizeHint().height());

    // The version and "Your IP Address" labels stack at y 175 and 191, just above the address
    // field at 205.
    placeCentred(addLabel(panel, QStringLiteral("lbAbout"), core::getVersionText(), Qt::black), 0, 175, 121);
    placeCentred(addLabel(panel, QStringLiteral("Label1"), QStringLiteral("Your IP Address"), Qt::black), 0, 191, 121);

    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("AppImg"));
    image->setGeometry(10, 11, 100, 100);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(appIcon().pixmap(100, 100));

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setGeometry(325, 245, 75, 25);
    ok->setCursor(Qt::PointingHandCursor);
    // As the default button, Ok also accepts on Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    if (parent) {
        const QRect over = parent->window()->frameGeometry();
        // The box's own 410 by 292 size gives an offset of 205, 146 from the centre of the parent
        // window's frame; without a parent, the window system places it.
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
}

} // namespace brovan::ui
