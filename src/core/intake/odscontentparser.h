#pragma once

#include "common/locale.h"
#include "intake/odstimestyles.h"
#include "intake/odsvalues.h"
#include "intake/sheetsink.h"
#include "intake/xmlparser.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

namespace brovan::core {

// content.xml, event by event. Listing only collects the sheet names; loading streams the chosen
// sheet's cells into the sink and stops after it.
class OdsContentParser final : public XmlHandler {
public:
    // target < 0: list the sheets only. The time styles hold those of styles.xml; the automatic
    // ones of content.xml are added to them.
    OdsContentParser(int target, const Locale& locale, SheetSink* sink, OdsTimeStyles* timeStyles = nullptr)
        : mTarget(target), mLocale(locale), mSink(sink), mTimeStyles(timeStyles),
          mDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
    {
        mStack.reserve(64);
    }

    const QStringList& sheetNames() const { return mNames; }
    bool hasTarget() const { return mTarget >= 0 && mTarget < mNames.size(); }

    void startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes) override;
    void endElement(std::string_view ns, std::string_view local) override;
    void tokenTooLarge() override
    {
        // Between the cells of a row: the next cell's tag holds its value in an attribute.
        if (mSkip == 0 && !mStack.empty() && mStack.back() == Node::Row)
            throw mSink->cellTooLong(mRow, mCol);
    }
    void characters(std::string_view text) override
    {
        if (mSkip > 0)
            return;
        if (mStack.back() == Node::Paragraph || mStack.back() == Node::Span)
            appendText(text);
        else if (mStack.back() == Node::TimeStyle && mTimeStyles)
            mTimeStyles->characters(text);
    }

private:
    enum class Node : quint8 { Document, AutomaticStyles, ColumnStyle, TimeStyle, Body, Spreadsheet, Table, Columns, Rows, Row, Cell, Paragraph, Span };
    enum class Mode : quint8 { Skip, Read };
    enum class Kind : quint8 { Text, Utf8, Paragraphs };
    struct ColumnRun {
        qint64 first;
        qint64 end;
        int pixels;
    };
    struct ColumnStyleRun {
        qint64 first;
        qint64 end;
        QByteArray cellStyle;
    };
    struct Replay {
        qint64 first;
        qint64 end;
        QString text;
    };

    void skip() { ++mSkip; }
    void startStyle(const XmlAttributes& attributes);
    void startTable(const XmlAttributes& attributes);
    void endTable();
    void startColumn(const XmlAttributes& attributes);
    void startRow(const XmlAttributes& attributes);
    void endRow();
    void startCell(const XmlAttributes& attributes);
    void endCell();
    void startInParagraph(std::string_view ns, std::string_view local, const XmlAttributes& attributes);
    // Text of the cell's paragraphs: its value, or what a formula cell shows beside its value.
    void appendText(std::string_view text);
    void appendRepeated(qint64 count, char c);
    bool isCellStyle(std::string_view name) const;
    void putValue(qint64 first, qint64 end, QStringView text);
    // Where a value repeated over the columns first to end stops mattering below the header: a
    // column without a header cell makes no field, so one cell there is enough to make the row.
    qint64 recordEnd(qint64 first, qint64 end) const;
    int columnWidth(qint64 col) const;
    // The cell style of a cell that names none: its column's default; empty when there is none.
    std::string_view columnCellStyle(qint64 col) const;
    void closeRun();
    QStringView decode(std::string_view utf8);

    int mTarget;
    const Locale& mLocale;
    SheetSink* mSink;
    OdsTimeStyles* mTimeStyles;

    std::vector<Node> mStack;
    int mSkip = 0;                      // open elements whose content is passed over

    QHash<QByteArray, int> mColumnStyleWidths;
    QByteArray mColumnStyle;            // the column style being read
    QSet<QByteArray> mCellStyles;       // automatic cell styles: a cell that has one is formatted

    QStringList mNames;
    Mode mMode = Mode::Skip;

    // The sheet being read
    std::vector<ColumnRun> mColumns;
    std::vector<ColumnStyleRun> mColumnStyles;
    qint64 mColumnPos = 0;
    qint64 mRow = 0;
    qint64 mRowRepeat = 1;
    qint64 mCol = 0;
    bool mRowHasValue = false;
    bool mRowFormatted = false;
    std::vector<Replay> mReplay;        // values of a row that repeats, for its further rows
    qint64 mHeaderEnd = 0;              // the column after the last value of row 0
    qint64 mRunEnd = -1;                // the last row of formatting only, not yet known to count
    qint64 mFormatEnd = -1;             // the last row of formatting that counts

    // The cell being read
    qint64 mCellRepeat = 1;
    Kind mKind = Kind::Paragraphs;
    bool mTyped = false;
    bool mCellFormatted = false;
    bool mCollect = false;              // the paragraphs are the value, gathered in mUtf8
    bool mCollectShown = false;         // a formula's value is known, but it may show an error
    int mParagraphs = 0;
    QString mValue;
    std::string mUtf8;
    std::string mShown;

    ValueTexts mTexts;
    QStringDecoder mDecoder;
    QString mBuffer;
};

} // namespace brovan::core
