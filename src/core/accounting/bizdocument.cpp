/*
 * Builds one document in memory through two data sets, the header and its lines, and stores it
 * through a DocumentStore after checking it against the company. Callers call start(), set fields
 * through dataSet(), then call store(). store() first hands the store every look-up that
 * readsOfStore() lists. Then checkHeader() settles the number, party and dates, checkLine() with
 * checkItem() settles each line, and the header and lines are inserted with the summed total.
 * finish() drops the document, and store() throws until start() has been called again.
 */
#include "accounting/bizdocument.h"

#include "common/amount.h"
#include "common/text.h"

#include <cmath>

namespace brovan::core {

namespace {

const QString kMainDataSet = QStringLiteral("MainDataSet");
const QString kDetailDataSet = QStringLiteral("cdsDocDetail");

// The tables and words that differ between document types: the header table, the ledger table
// (empty for types without one), the party table, and the words used in messages.
struct Kind {
    QString header;
    QString ledger;
    QString parties;
    QString partyWord;
    QString caption;
};

// A credit note has no entry, so it falls out of the switch and is refused with an Error; the
// constructor therefore throws for it.
Kind kindOf(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice:
        return {"SL_IV", "AR_IV", "AR_CUSTOMER", "customer", "Sales invoice"};
    case DocType::SalesOrder:
        return {"SL_SO", {}, "AR_CUSTOMER", "customer", "Sales order"};
    case DocType::PurchaseOrder:
        return {"PH_PO", {}, "AP_SUPPLIER", "supplier", "Purchase order"};
    case DocType::PurchaseInvoice:
        return {"PH_PI", "AP_PI", "AP_SUPPLIER", "supplier", "Purchase invoice"};
    case DocType::CreditNote:
        break;
    }
    throw Error(QStringLiteral("The accounting system has no business object for %1").arg(docTypeCode(type)));
}

} // namespace

DocType BizDocument::objectType(const QString& docType)
{
    try {
        return docTypeFromCode(docType);
    } catch (const Error&) {
        // Rewords the error for an unknown code as a missing business object.
        throw Error(QStringLiteral("The accounting system has no business object '%1'").arg(docType));
    }
}

// The prefix of numbers drawn from a type's series, such as IV- for a sales invoice.
QString BizDocument::seriesPrefix(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("IV-");
    case DocType::SalesOrder: return QStringLiteral("SO-");
    case DocType::PurchaseOrder: return QStringLiteral("PO-");
    case DocType::PurchaseInvoice: return QStringLiteral("PI-");
    case DocType::CreditNote: return QStringLiteral("CN-");
    }
    return {};
}

// Reads the number after the prefix: IV-000042 with prefix IV- gives 42. A missing prefix, no
// digits, any non-digit or more than 18 digits give nothing; the 18-digit limit keeps the value
// inside a qint64.
std::optional<qint64> BizDocument::seriesNumber(const QString& docNo, const QString& prefix)
{
    if (!docNo.startsWith(prefix))
        return std::nullopt;
    const QStringView digits = QStringView(docNo).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return digits.toLongLong();
}

BizDocument::BizDocument(const Locale& locale, DocType type)
    : mLocale(locale),
      mHeader(kMainDataSet, {"DocNo", "DocNoEx", "Code", "DocDate", "PostDate", "TaxDate", "Description"}, true),
      mLines(kDetailDataSet,
             {"ItemCode", "Description", "Qty", "UOM", "UnitPrice", "Disc", "Tax", "Amount", "TaxAmt"}, false)
{
    // Refuses the credit note before anyone builds a document of it.
    const Kind kind = kindOf(type);
    // mTables carries what the DocumentStore needs to look up and insert this type: the type, its
    // three tables and its series prefix.
    mTables = {type, kind.header, kind.ledger, kind.parties, seriesPrefix(type)};
    mCaption = kind.caption;
    mPartyWord = kind.partyWord;
}

void BizDocument::start()
{
    // Each start() resets both data sets, so fields set before it are lost.
    mHeader.reset();
    mLines.reset();
    mStarted = true;
}

BizDataSet& BizDocument::dataSet(const QString& name)
{
    // Data set names are matched in any letter case.
    if (name.compare(kMainDataSet, Qt::CaseInsensitive) == 0)
        return mHeader;
    if (name.compare(kDetailDataSet, Qt::CaseInsensitive) == 0)
        return mLines;
    throw Error(QStringLiteral("The business object %1 has no data set '%2'").arg(docTypeCode(mTables.type), name));
}

void BizDocument::requireStarted() const
{
    if (!mStarted)
        throw Error(QStringLiteral("%1: there is no document to save; start a new document first").arg(mCaption));
}

void BizDocument::finish()
{
    // After finish(), store() throws until start() is called again.
    mStarted = false;
    mHeader.clear();
    mLines.clear();
}

// What a value set by number means as text, and the reverse, is the accounting system's
// business: the user's number and date formats decide, as they would there.
QString BizDocument::textOf(const Value& value) const
{
    return value.isFloat() ? mLocale.formatNumber(value.toDouble()) : value.toText();
}

QString BizDocument::givenDocNo() const { return textOf(mHeader.value(0, "DocNo")); }

// The number the document arrived with: a non-blank DocNoEx, otherwise DocNo, and empty when DocNo
// asks for a new number.
QString BizDocument::sheetNumber() const
{
    const Value& docNoEx = mHeader.value(0, "DocNoEx");
    if (!docNoEx.isNull() && !isBlank(textOf(docNoEx)))
        return textOf(docNoEx);
    const QString docNo = givenDocNo();
    return isNewDocNo(docNo) ? QString() : docNo;
}

QString BizDocument::labelFor(const QString& docNo) const
{
    // A blank number appears as "without number" in messages.
    return mCaption + QLatin1Char(' ') + (isBlank(docNo) ? QStringLiteral("without number") : docNo);
}

QString BizDocument::givenLabel() const { return labelFor(sheetNumber()); }

Error BizDocument::notStored(const Error& e) const
{
    // Keeps the original error's location, kind and database code, so ErrorKind::AlreadyStored
    // survives the rewording.
    return Error(QStringLiteral("%1 was not stored: %2").arg(givenLabel(), e.text()), e.where(), e.kind(),
                 e.databaseCode());
}

DocumentStore::Reads BizDocument::readsOfStore() const
{
    // As checkHeader, checkNotStored and checkItem make them; a number drawn from the series is
    // not known yet, and its check is read when it is.
    DocumentStore::Reads reads;
    const QString key = sheetNumber();
    const QString givenDocNo = this->givenDocNo();
    // Tables left empty in Kind, such as the ledger of an order, are skipped.
    for (const QString& table : {mTables.header, mTables.ledger}) {
        if (table.isEmpty())
            continue;
        if (!key.isEmpty()) {
            reads.exists.push_back({table, QStringLiteral("DocNo"), key});
            reads.exists.push_back({table, QStringLiteral("DocNoEx"), key});
        }
        // Mirrors the third check in checkNotStored. It is left out when the given number asks for
        // a new one, because the series number is not known yet, and when it equals the key, which
        // is already listed.
        if (!isNewDocNo(givenDocNo) && givenDocNo != key)
            reads.exists.push_back({table, QStringLiteral("DocNo"), givenDocNo});
    }
    reads.exists.push_back({mTables.parties, QStringLiteral("Code"), textOf(mHeader.value(0, "Code"))});
    for (int row = 0; row < mLines.rowCount(); ++row) {
        const QString item = textOf(mLines.value(row, "ItemCode"));
        const QString uom = textOf(mLines.value(row, "UOM"));
        // Every line's item is looked up for its description; a blank unit adds a look-up of the
        // base unit, and a given unit adds a unit check.
        reads.itemDescriptions << item;
        if (isBlank(uom))
            reads.baseUnits << item;
        else
            reads.units.emplace_back(item, uom);
    }
    return reads;
}

QString BizDocument::store(DocumentStore& store) const
{
    requireStarted();
    // Hands the store every look-up that the checks below will make, before any of them is made.
    store.readAhead(readsOfStore());
    QString label;
    const StoredHeader checked = checkHeader(store, &label);
    // Checked after the header, so the error carries the label with the settled number.
    if (mLines.rowCount() == 0)
        throw Error(label + QStringLiteral(": the document has no lines"));
    std::vector<StoredLine> lines;
    for (int row = 0; row < mLines.rowCount(); ++row)
        lines.push_back(checkLine(store, row, label));

    StoredHeader header = checked;
    double docAmt = 0;
    for (const StoredLine& line : lines)
        docAmt += line.amount;
    // The total is the sum of the line amounts rounded to cents, and it must fall in the range
    // isAmount allows.
    header.docAmt = roundCents(docAmt);
    if (!isAmount(header.docAmt))
        throw Error(QStringLiteral("%1: the document's total %2 is more than the accounting system holds")
                        .arg(label, mLocale.formatNumber(header.docAmt)));
    store.insert(mTables, header, lines);
    // Returns the number actually stored, which for <<New>> is the one drawn from the series.
    return header.docNo;
}

StoredHeader BizDocument::checkHeader(DocumentStore& store, QString* label) const
{
    StoredHeader h;
    const QString givenDocNo = this->givenDocNo();
    const Value& docNoEx = mHeader.value(0, "DocNoEx");
    if (!docNoEx.isNull())
        h.docNoEx = textOf(docNoEx);
    // A <<New>> DocNo draws the next series number, padded with zeros to six digits: 42 for a
    // sales invoice gives IV-000042.
    h.docNo = isNewDocNo(givenDocNo)
                  ? mTables.seriesPrefix + QStringLiteral("%1").arg(store.nextSeriesNumber(mTables), 6, 10, QLatin1Char('0'))
                  : givenDocNo;

    *label = labelFor(h.docNo);
    // The label also shows DocNoEx when it differs from the stored number, for example "Sales
    // invoice IV-000042 (A17)".
    if (h.docNoEx && !isBlank(*h.docNoEx) && *h.docNoEx != h.docNo)
        *label += QStringLiteral(" (%1)").arg(*h.docNoEx);

    if (isBlank(h.docNo))
        throw Error(*label + QStringLiteral(": the document has no number (DocNo)"));
    // Runs before the party and dates are read, so a duplicate is reported even when those fields
    // are also wrong.
    checkNotStored(store, h, *label);

    h.code = textOf(mHeader.value(0, "Code"));
    if (!store.exists(mTables.parties, QStringLiteral("Code"), h.code))
        throw Error(QStringLiteral("%1: unknown %2 '%3'").arg(*label, mPartyWord, h.code));

    // DocDate is required, while PostDate and TaxDate fall back to it when blank. Example: the
    // number 2.5 is floored to 2 and gives 1 January 1900.
    const auto dateOf = [&](const QString& field, const QDate& fallback) {
        const Value& v = mHeader.value(0, field);
        if (v.isFloat())   // a date passed as a number counts days from 30 December 1899
            return QDate(1899, 12, 30).addDays(qint64(std::floor(v.toDouble())));
        const QString text = v.toText();
        if (isBlank(text)) {
            if (fallback.isValid())
                return fallback;
            throw Error(QStringLiteral("%1: the document has no date (%2)").arg(*label, field));
        }
        // Text is read in the locale's short date format, which the error message names.
        const QDate date = mLocale.parseDate(text);
        if (!date.isValid())
            throw Error(QStringLiteral("%1: cannot read the date '%2' in %3; the date format is %4")
                            .arg(*label, text, field, mLocale.shortDateFormat()));
        return date;
    };
    h.docDate = dateOf(QStringLiteral("DocDate"), QDate());
    h.postDate = dateOf(QStringLiteral("PostDate"), h.docDate);
    h.taxDate = dateOf(QStringLiteral("TaxDate"), h.docDate);

    const Value& description = mHeader.value(0, "Description");
    if (!description.isNull())
        h.description = textOf(description);
    return h;
}

void BizDocument::checkNotStored(DocumentStore& store, const StoredHeader& h, const QString& label) const
{
    // The number the document came with is its key, in whichever column it is kept: a document
    // stored under DocNo by one run and under DocNoEx by another is the same document.
    const QString key = sheetNumber();
    for (const QString& table : {mTables.header, mTables.ledger}) {
        if (table.isEmpty())
            continue;
        // Only the first two checks are marked AlreadyStored; the number actually going in,
        // whether given or drawn, being used in DocNo is thrown as a plain Error.
        if (!key.isEmpty() && store.exists(table, QStringLiteral("DocNo"), key))
            throw Error(QStringLiteral("%1: the document number %2 is already used in %3").arg(label, key, table), {},
                        ErrorKind::AlreadyStored);
        if (!key.isEmpty() && store.exists(table, QStringLiteral("DocNoEx"), key))
            throw Error(QStringLiteral("%1: the document number %2 is already used as DocNoEx in %3").arg(label, key, table),
                        {}, ErrorKind::AlreadyStored);
        if (store.exists(table, QStringLiteral("DocNo"), h.docNo))
            throw Error(QStringLiteral("%1: the document number %2 is already used in %3").arg(label, h.docNo, table));
    }
}

StoredLine BizDocument::checkLine(DocumentStore& store, int row, const QString& label) const
{
    const QString lineLabel = QStringLiteral("%1, line %2").arg(label).arg(row + 1);
    // A blank value gives nothing. A value that readNumber refuses is reported as too large when
    // the locale can still read it as a finite number, and otherwise as not a number.
    const auto numberOf = [&](const QString& field) -> std::optional<double> {
        double number = 0;
        switch (readNumber(mLines.value(row, field), mLocale, &number)) {
        case NumberRead::Number: return number;
        case NumberRead::Blank: return std::nullopt;
        case NumberRead::NotANumber: break;
        }
        const QString text = textOf(mLines.value(row, field));
        double any = 0;
        if (mLocale.parseNumber(text, &any) && std::isfinite(any))
            throw Error(QStringLiteral("%1: %2 in %3 is more than the accounting system holds")
                            .arg(lineLabel, messageExcerpt(text), field));
        throw Error(QStringLiteral("%1: '%2' in %3 is not a number").arg(lineLabel, messageExcerpt(text), field));
    };

    StoredLine line;
    line.itemCode = textOf(mLines.value(row, "ItemCode"));
    line.uom = textOf(mLines.value(row, "UOM"));
    line.description = textOf(mLines.value(row, "Description"));
    line.tax = textOf(mLines.value(row, "Tax"));
    line.disc = textOf(mLines.value(row, "Disc"));
    line.qty = numberOf(QStringLiteral("Qty"));
    line.unitPrice = numberOf(QStringLiteral("UnitPrice"));
    line.taxAmt = numberOf(QStringLiteral("TaxAmt"));
    checkItem(store, line, lineLabel);

    // The discount is checked even when the amount is given: a system that stores it must be
    // able to read it back.
    double gross = line.qty.value_or(0) * line.unitPrice.value_or(0);
    if (!applyDiscount(line.disc, mLocale, &gross))
        throw Error(QStringLiteral("%1: cannot read the discount '%2'").arg(lineLabel, line.disc));
    const std::optional<double> amount = numberOf(QStringLiteral("Amount"));
    // A given Amount is kept as it is; otherwise the amount is the discounted gross rounded to
    // cents.
    line.amount = amount ? *amount : roundCents(gross);
    if (!isAmount(line.amount))
        throw Error(QStringLiteral("%1: the amount %2 is more than the accounting system holds")
                        .arg(lineLabel, mLocale.formatNumber(line.amount)));
    return line;
}

void BizDocument::checkItem(DocumentStore& store, StoredLine& line, const QString& lineLabel) const
{
    const std::optional<QString> description = store.itemDescription(line.itemCode);
    // The rounding item is accepted even when the company does not list it, and it then keeps its
    // description and unit as given.
    if (!description && line.itemCode != kRoundingItem)
        throw Error(QStringLiteral("%1: unknown item '%2'").arg(lineLabel, line.itemCode));
    if (!description)
        return;
    // A blank description takes the item's own description.
    if (isBlank(line.description))
        line.description = *description;
    if (isBlank(line.uom)) {
        // A line without a unit is in the item's base unit (rate 1), as the rounding line is.
        if (const std::optional<QString> base = store.baseUnit(line.itemCode))
            line.uom = *base;
        return;
    }
    // A given unit must be one of the item's units.
    if (!store.hasUnit(line.itemCode, line.uom))
        throw Error(QStringLiteral("%1: item '%2' has no unit '%3'").arg(lineLabel, line.itemCode, line.uom));
}

} // namespace brovan::core
