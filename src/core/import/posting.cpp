// The posting step of an import session: one accounting document per marked document.
#include "import/importsession.h"

#include "accounting/accountingserver.h"
#include "common/amount.h"
#include "common/error.h"
#include "common/text.h"
#include "import/marking.h"
#include "options/optionssnapshot.h"

namespace brovan::core {

namespace {

const QString kRoundingItem = QStringLiteral("RTN5Cents");
// What a numeric cell must hold: NaN, infinities and numbers past what an accounting system holds
// read as no number.
const QString kAnAmount = QStringLiteral("an amount the accounting system holds (a number at most 1e15 either side of 0)");

// The first of the names that the table has, -1 when it has none of them.
int firstField(const Table& table, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const int field = table.fieldIndex(QLatin1String(name));
        if (field >= 0)
            return field;
    }
    return -1;
}

} // namespace

int ImportSession::sheetRowOf(int record) const
{
    const qint64 autoKey = mData.at(record, mData.requireField(QStringLiteral("AutoKey"))).toInteger();
    // Record n of the sheet is the n-th row below the header, which is row 1.
    return int(mFirstRecord + autoKey - 1) + 1;
}

void ImportSession::checkPostColumns(bool itemDescriptions) const
{
    QStringList missing;
    const auto need = [&](std::initializer_list<const char*> anyOf) {
        if (firstField(mData, anyOf) >= 0)
            return;
        QStringList names;
        for (const char* name : anyOf)
            names << upperAscii(QLatin1String(name));
        missing << names.join(QStringLiteral(" or "));
    };
    const QByteArray dateColumn = documentDateColumn(mType).toLatin1();
    need({"NetAmount"});
    need({"UOM"});
    need({dateColumn.constData()});
    need({"Quantity", "POQuantity"});
    need({"UnitPrice", "UnitCost"});
    if (itemDescriptions)
        need({"ItemName"});
    if (!missing.isEmpty())
        throw lacksColumns(QStringLiteral("posted"), missing, QStringLiteral("; nothing was sent"));
}

VerificationReport ImportSession::post(AccountingServer& server, int from, int to, Progress* progress)
{
    if (!mVerified)
        throw Error(QStringLiteral("Verify the lines first (3. Verify): only the documents of a complete verification are posted"));
    // One reading of the options serves the whole run: a switch changed meanwhile must not split
    // the run between two numberings.
    const OptionsSnapshot options = OptionsSnapshot::read(mOptionsFile);
    const bool inDocNoEx = options.isOn(docNoExOptionKey(mType));
    const bool itemDescriptions = options.isOn(itemDescOptionKey(mType));
    checkPostColumns(itemDescriptions);

    BizObject& biz = server.bizObject(docTypeCode(mType));
    BizDataSet& header = biz.dataSet(QStringLiteral("MainDataSet"));
    BizDataSet& lines = biz.dataSet(QStringLiteral("cdsDocDetail"));

    const int checkedField = mDocNo.requireField(QStringLiteral("Checked"));
    const int seqField = mDocNo.requireField(QStringLiteral("Seq"));
    const int statusField = mDocNo.requireField(QStringLiteral("Status"));
    const int docNoField = mDocNo.requireField(QStringLiteral("DocNo"));
    const int codeField = mDocNo.requireField(QStringLiteral("Code"));
    const int itemCodeField = mData.requireField(QStringLiteral("_ItemCode"));
    const int itemNameField = mData.fieldIndex(QStringLiteral("ItemName"));
    const int dateField = mData.requireField(documentDateColumn(mType));
    const int qtyField = firstField(mData, {"Quantity", "POQuantity"});
    const int uomField = mData.requireField(QStringLiteral("UOM"));
    const int priceField = firstField(mData, {"UnitPrice", "UnitCost"});
    const int discField = mData.fieldIndex(QStringLiteral("DiscountRate"));
    const int taxField = mData.fieldIndex(QStringLiteral("TAX"));
    const int netField = mData.requireField(QStringLiteral("NetAmount"));
    const int taxAmtField = mData.fieldIndex(QStringLiteral("TotalTaxAmount"));
    const int roundingField = mData.fieldIndex(QStringLiteral("RoundingAmount"));

    QString docNo; // the document being built, for the errors
    const auto cellError = [&](const Table& table, int record, int field, const QString& what) {
        ErrorLocation where;
        where.file = mFileName;
        where.row = sheetRowOf(record);
        where.column = upperAscii(table.field(field).name);
        const QString text = table.at(record, field).toText();
        return Error(QStringLiteral("Document %1 was not posted: in row %2 of the sheet, column %3 %4")
                         .arg(docNo, QString::number(where.row), where.column,
                              isBlank(text) ? QStringLiteral("is empty, but it must hold %1").arg(what)
                                            : QStringLiteral("holds '%1', which is not %2").arg(messageExcerpt(text), what)),
                     where);
    };
    const auto number = [&](int record, int field) {
        double value = 0;
        if (readNumber(mData.at(record, field), mLocale, &value) == NumberRead::Number)
            return value;
        // NaN, an infinity or 1e308 is written as a number and still none an amount can be.
        double any = 0;
        const bool written = mLocale.parseNumber(mData.at(record, field).toText(), &any);
        throw cellError(mData, record, field, written ? kAnAmount : QStringLiteral("a number"));
    };
    // A line's discount: its discount lines' rates joined ("10%+5%") for sales; a purchase line
    // carries its own rate.
    const auto discount = [&](int row, int record) {
        QStringList parts;
        if (isSales()) {
            mData.setCurrent(row);
            const int rateField = mDataDisc.requireField(QStringLiteral("DiscountRate"));
            for (int d = 0; d < mDataDisc.rowCount(); ++d) {
                const int discRecord = mDataDisc.recordOfRow(d);
                const auto rate = shortestNumber(mDataDisc.at(discRecord, rateField).toText(), mLocale);
                if (!rate)
                    throw cellError(mDataDisc, discRecord, rateField, QStringLiteral("a discount rate"));
                parts << *rate + QLatin1Char('%');
            }
        } else if (!isBlank(mData.at(record, discField).toText())) {
            const auto rate = shortestNumber(mData.at(record, discField).toText(), mLocale);
            if (!rate)
                throw cellError(mData, record, discField, QStringLiteral("a discount rate"));
            double value = 0;
            mLocale.parseNumber(*rate, &value);
            if (value != 0)
                parts << *rate + QLatin1Char('%');
        }
        return parts.join(QLatin1Char('+'));
    };

    NoProgress silent;
    Progress& bar = progress ? *progress : silent;
    bar.start(mDocNo.recordCount());
    struct EndSteps {
        Progress& bar;
        Table& docs;
        ~EndSteps()
        {
            bar.finish();
            docs.clearFilter();
        }
    } endSteps{bar, mDocNo};
    mDocNo.setFilter([seqField, from, to](const Table& t, int record) {
        const qint64 seq = t.at(record, seqField).toInteger();
        return seq >= from && seq <= to;
    });

    int saved = 0;
    int alreadyStored = 0;
    for (int row = 0; row < mDocNo.rowCount(); ++row) {
        bar.step(row + 1);
        const int entry = mDocNo.recordOfRow(row);
        // Sent once, whatever is clicked or run again.
        if (mDocNo.at(entry, statusField).toText() == kPostedOk)
            continue;
        if (mDocNo.at(entry, checkedField).toText() != kMarked) {
            mDocNo.set(entry, statusField, Value(kPostedFail));
            continue;
        }
        mDocNo.setCurrent(row);
        const int lineCount = mData.rowCount();
        if (lineCount == 0)
            continue;
        docNo = mDocNo.at(entry, docNoField).toText();
        // Marked by hand or not, a document without a number of its own is never sent: every
        // post would store it again under a new number.
        if (isBlank(docNo) || isNewDocNo(docNo)) {
            mDocNo.set(entry, statusField, Value(kStatusInvalidDocNo));
            mDocNo.set(entry, checkedField, Value(kUnmarked));
            continue;
        }

        biz.newDocument();
        if (inDocNoEx) {
            header.setText(QStringLiteral("DocNo"), kNewDocNo);
            header.setText(QStringLiteral("DocNoEx"), docNo);
        } else {
            header.setText(QStringLiteral("DocNo"), docNo);
        }
        header.setText(QStringLiteral("Code"), mDocNo.at(entry, codeField).toText());
        // The user's short date with a four-digit year: the accounting system reads it back
        // without guessing the century.
        const QDate date = mLocale.parseIsoOrShortDate(mData.value(0, dateField).toText());
        if (!date.isValid())
            throw cellError(mData, mData.recordOfRow(0), dateField,
                            QStringLiteral("a date (yyyy-mm-dd or %1)").arg(mLocale.shortDateFormat()));
        for (const char* field : {"DocDate", "PostDate", "TAXDATE"})
            header.setText(QLatin1String(field), mLocale.formatDate(date));
        header.setText(QStringLiteral("Description"), postedDescription(mType));
        header.post();

        for (int line = 0; line < lineCount; ++line) {
            const int record = mData.recordOfRow(line);
            lines.append();
            lines.setText(QStringLiteral("ItemCode"), mData.at(record, itemCodeField).toText());
            if (itemDescriptions)
                lines.setText(QStringLiteral("Description"), mData.at(record, itemNameField).toText());
            lines.setNumber(QStringLiteral("Qty"), number(record, qtyField));
            lines.setText(QStringLiteral("UOM"), mData.at(record, uomField).toText());
            lines.setNumber(QStringLiteral("UnitPrice"), number(record, priceField));
            if (discField >= 0)
                lines.setText(QStringLiteral("Disc"), discount(line, record));
            if (taxField >= 0)
                lines.setText(QStringLiteral("TAX"), trimBlanks(mData.at(record, taxField).toText()));
            lines.setNumber(QStringLiteral("Amount"), number(record, netField));
            if (taxAmtField >= 0)
                lines.setNumber(QStringLiteral("TaxAmt"), number(record, taxAmtField));
            lines.post();
        }
        if (roundingField >= 0) {
            const double rounding = number(mData.recordOfRow(lineCount - 1), roundingField);
            if (rounding != 0) {
                lines.append();
                lines.setText(QStringLiteral("ItemCode"), kRoundingItem);
                lines.setNumber(QStringLiteral("Qty"), 1);
                lines.setNumber(QStringLiteral("UnitPrice"), rounding);
                lines.setText(QStringLiteral("Disc"), QString());
                lines.setText(QStringLiteral("TAX"), QString());
                lines.post();
            }
        }
        try {
            biz.save();
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::AlreadyStored)
                throw;
            // Another clerk stored it since verification: nothing is lost, and the rest goes on.
            mDocNo.set(entry, statusField, Value(kStatusDuplicateDocNo));
            mDocNo.set(entry, checkedField, Value(kUnmarked));
            ++alreadyStored;
            continue;
        }
        mDocNo.set(entry, statusField, Value(kPostedOk));
        ++saved;
    }
    mDocNo.mergeChangeLog();
    VerificationReport done = report();
    done.documentsSaved = saved;
    done.documentsAlreadyStored = alreadyStored;
    return done;
}

QString postedMessage(const VerificationReport& report, int from, int to)
{
    if (report.documentsSaved > 0)
        return kPostedMessage;
    if (report.documentsAlreadyStored > 0)
        return QStringLiteral("No document was posted: the marked documents with a Seq from %1 to %2 were stored by "
                              "another run since verification (Duplicate Doc No)")
            .arg(from)
            .arg(to);
    return QStringLiteral("No document was posted: no marked document waiting to be posted has a Seq from %1 to %2")
        .arg(from)
        .arg(to);
}

QString storedCountText(const VerificationReport& report)
{
    QString text = report.documentsSaved == 1 ? QStringLiteral("1 document stored")
                                               : QStringLiteral("%1 documents stored").arg(report.documentsSaved);
    if (report.documentsAlreadyStored > 0)
        text += QStringLiteral(", %1 refused as already stored by another run (Duplicate Doc No)")
                    .arg(report.documentsAlreadyStored);
    return text;
}

} // namespace brovan::core
