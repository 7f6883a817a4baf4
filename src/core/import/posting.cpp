// The posting step of an import session: one accounting document per marked document, built from
// the document index, never from what a grid shows.
#include "import/importsession.h"

#include "accounting/accountingserver.h"
#include "common/amount.h"
#include "common/error.h"
#include "common/text.h"
#include "import/marking.h"
#include "options/optionssnapshot.h"

namespace brovan::core {

namespace {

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

// Everything a run decides once: the options as it started, and where each column posting reads
// stands in the lines table (-1 for an optional column the sheet lacks).
struct ImportSession::PostingPlan {
    bool inDocNoEx = false;
    bool itemDescriptions = false;
    int itemCode = -1;
    int itemName = -1;
    int date = -1;
    int quantity = -1;
    int uom = -1;
    int price = -1;
    int discountRate = -1;
    int tax = -1;
    int net = -1;
    int taxAmount = -1;
    int rounding = -1;
};

int ImportSession::sheetRowOf(int record) const
{
    const qint64 autoKey = mData.at(record, mData.requireField(kAutoKeyField)).toInteger();
    // Record n of the sheet is the n-th row below the header, which is row 1.
    return int(mFirstRecord + autoKey - 1) + 1;
}

ImportSession::PostingPlan ImportSession::checkPostColumns(const OptionsSnapshot& options) const
{
    PostingPlan plan;
    plan.inDocNoEx = options.isOn(docNoExOptionKey(mType));
    plan.itemDescriptions = options.isOn(itemDescOptionKey(mType));

    QStringList missing;
    const auto need = [&](std::initializer_list<const char*> anyOf) {
        const int field = firstField(mData, anyOf);
        if (field >= 0)
            return field;
        QStringList names;
        for (const char* name : anyOf)
            names << upperAscii(QLatin1String(name));
        missing << names.join(QStringLiteral(" or "));
        return -1;
    };
    const QByteArray dateColumn = documentDateColumn(mType).toLatin1();
    plan.net = need({"NetAmount"});
    plan.uom = need({"UOM"});
    plan.date = need({dateColumn.constData()});
    plan.quantity = need({"Quantity", "POQuantity"});
    plan.price = need({"UnitPrice", "UnitCost"});
    if (plan.itemDescriptions)
        plan.itemName = need({"ItemName"});
    if (!missing.isEmpty())
        throw lacksColumns(QStringLiteral("posted"), missing, QStringLiteral("; nothing was sent"));
    plan.itemCode = mData.requireField(kItemCodeField);
    plan.discountRate = mData.fieldIndex(QStringLiteral("DiscountRate"));
    plan.tax = mData.fieldIndex(QStringLiteral("TAX"));
    plan.taxAmount = mData.fieldIndex(QStringLiteral("TotalTaxAmount"));
    plan.rounding = mData.fieldIndex(QStringLiteral("RoundingAmount"));
    return plan;
}

Error ImportSession::cellError(const QString& docNo, int record, int field, const QString& what) const
{
    ErrorLocation where;
    where.file = mFileName;
    where.document = docNo;
    where.row = sheetRowOf(record);
    where.column = upperAscii(mData.field(field).name);
    const QString text = mData.at(record, field).toText();
    return Error(QStringLiteral("Document %1 was not posted: in row %2 of the sheet, column %3 %4")
                     .arg(docNo, QString::number(where.row), where.column,
                          isBlank(text) ? QStringLiteral("is empty, but it must hold %1").arg(what)
                                        : QStringLiteral("holds '%1', which is not %2").arg(messageExcerpt(text), what)),
                 where);
}

double ImportSession::cellNumber(const QString& docNo, int record, int field) const
{
    double value = 0;
    if (readNumber(mData.at(record, field), mLocale, &value) == NumberRead::Number)
        return value;
    // NaN, an infinity or 1e308 is written as a number and still none an amount can be.
    double any = 0;
    const bool written = mLocale.parseNumber(mData.at(record, field).toText(), &any);
    throw cellError(docNo, record, field, written ? kAnAmount : QStringLiteral("a number"));
}

void ImportSession::buildHeader(const PostingPlan& plan, BizDataSet& header, const DocumentIndex::Document& document,
                                const QString& code) const
{
    if (plan.inDocNoEx) {
        header.setText(QStringLiteral("DocNo"), kNewDocNo);
        header.setText(QStringLiteral("DocNoEx"), document.number);
    } else {
        header.setText(QStringLiteral("DocNo"), document.number);
    }
    header.setText(QStringLiteral("Code"), code);
    // The user's short date with a four-digit year: the accounting system reads it back without
    // guessing the century.
    const int first = document.lines.front().record;
    const QDate date = mLocale.parseIsoOrShortDate(mData.at(first, plan.date).toText());
    if (!date.isValid())
        throw cellError(document.number, first, plan.date,
                        QStringLiteral("a date (yyyy-mm-dd or %1)").arg(mLocale.shortDateFormat()));
    for (const char* field : {"DocDate", "PostDate", "TAXDATE"})
        header.setText(QLatin1String(field), mLocale.formatDate(date));
    header.setText(QStringLiteral("Description"), postedDescription(mType));
    header.post();
}

// A line's discount: its discount lines' rates joined ("10%+5%") for sales; a purchase line
// carries its own rate, and an empty or zero rate is no discount.
QString ImportSession::discountOf(const PostingPlan& plan, const QString& docNo, const DocumentIndex::ItemLine& line) const
{
    QStringList parts;
    if (isSales()) {
        for (const int discount : line.discounts) {
            const auto rate = shortestNumber(mData.at(discount, plan.discountRate).toText(), mLocale);
            if (!rate)
                throw cellError(docNo, discount, plan.discountRate, QStringLiteral("a discount rate"));
            parts << *rate + QLatin1Char('%');
        }
    } else if (!isBlank(mData.at(line.record, plan.discountRate).toText())) {
        const auto rate = shortestNumber(mData.at(line.record, plan.discountRate).toText(), mLocale);
        if (!rate)
            throw cellError(docNo, line.record, plan.discountRate, QStringLiteral("a discount rate"));
        double value = 0;
        mLocale.parseNumber(*rate, &value);
        if (value != 0)
            parts << *rate + QLatin1Char('%');
    }
    return parts.join(QLatin1Char('+'));
}

void ImportSession::buildLines(const PostingPlan& plan, BizDataSet& lines, const DocumentIndex::Document& document) const
{
    for (const DocumentIndex::ItemLine& line : document.lines) {
        const int record = line.record;
        lines.append();
        lines.setText(QStringLiteral("ItemCode"), mData.at(record, plan.itemCode).toText());
        if (plan.itemDescriptions)
            lines.setText(QStringLiteral("Description"), mData.at(record, plan.itemName).toText());
        lines.setNumber(QStringLiteral("Qty"), cellNumber(document.number, record, plan.quantity));
        lines.setText(QStringLiteral("UOM"), mData.at(record, plan.uom).toText());
        lines.setNumber(QStringLiteral("UnitPrice"), cellNumber(document.number, record, plan.price));
        if (plan.discountRate >= 0)
            lines.setText(QStringLiteral("Disc"), discountOf(plan, document.number, line));
        if (plan.tax >= 0)
            lines.setText(QStringLiteral("TAX"), trimBlanks(mData.at(record, plan.tax).toText()));
        lines.setNumber(QStringLiteral("Amount"), cellNumber(document.number, record, plan.net));
        if (plan.taxAmount >= 0)
            lines.setNumber(QStringLiteral("TaxAmt"), cellNumber(document.number, record, plan.taxAmount));
        lines.post();
    }
}

// The sheet's rounding amount, on the document's last line, as a line of its own.
void ImportSession::addRoundingLine(const PostingPlan& plan, BizDataSet& lines, const DocumentIndex::Document& document) const
{
    if (plan.rounding < 0)
        return;
    const double rounding = cellNumber(document.number, document.lines.back().record, plan.rounding);
    if (rounding == 0)
        return;
    lines.append();
    lines.setText(QStringLiteral("ItemCode"), kRoundingItem);
    lines.setNumber(QStringLiteral("Qty"), 1);
    lines.setNumber(QStringLiteral("UnitPrice"), rounding);
    lines.setText(QStringLiteral("Disc"), QString());
    lines.setText(QStringLiteral("TAX"), QString());
    lines.post();
}

VerificationReport ImportSession::post(AccountingServer& server, int from, int to, Progress* progress)
{
    if (!mVerified)
        throw Error(QStringLiteral("Verify the lines first (3. Verify): only the documents of a complete verification are posted"));
    // One reading of the options serves the whole run: a switch changed meanwhile must not split
    // the run between two numberings.
    const PostingPlan plan = checkPostColumns(OptionsSnapshot::read(mOptionsFile));

    BizObject& biz = server.bizObject(docTypeCode(mType));
    BizDataSet& header = biz.dataSet(QStringLiteral("MainDataSet"));
    BizDataSet& lines = biz.dataSet(QStringLiteral("cdsDocDetail"));

    const int checkedField = mDocNo.requireField(QStringLiteral("Checked"));
    const int seqField = mDocNo.requireField(QStringLiteral("Seq"));
    const int statusField = mDocNo.requireField(QStringLiteral("Status"));
    const int codeField = mDocNo.requireField(QStringLiteral("Code"));

    NoProgress silent;
    Progress& bar = progress ? *progress : silent;
    bar.start(mDocNo.recordCount());
    struct Finish {
        Progress& bar;
        ~Finish() { bar.finish(); }
    } finish{bar};

    int saved = 0;
    int alreadyStored = 0;
    int position = 0;
    // The list holds one entry per indexed document, appended in Seq order by verification.
    for (int entry = 0; entry < mDocNo.recordCount(); ++entry) {
        const qint64 seq = mDocNo.at(entry, seqField).toInteger();
        if (seq < from || seq > to)
            continue;
        bar.step(++position);
        // Sent once, whatever is clicked or run again.
        if (mDocNo.at(entry, statusField).toText() == kPostedOk)
            continue;
        if (mDocNo.at(entry, checkedField).toText() != kMarked) {
            mDocNo.set(entry, statusField, Value(kPostedFail));
            continue;
        }
        const DocumentIndex::Document& document = mIndex.documents()[size_t(entry)];
        if (document.lines.empty())
            continue;
        // Marked by hand or not, a document without a number of its own is never sent: every
        // post would store it again under a new number.
        if (isBlank(document.number) || isNewDocNo(document.number)) {
            mDocNo.set(entry, statusField, Value(kStatusInvalidDocNo));
            mDocNo.set(entry, checkedField, Value(kUnmarked));
            continue;
        }

        biz.newDocument();
        buildHeader(plan, header, document, mDocNo.at(entry, codeField).toText());
        buildLines(plan, lines, document);
        addRoundingLine(plan, lines, document);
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
