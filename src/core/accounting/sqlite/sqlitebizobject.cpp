#include "accounting/sqlite/sqlitebizobject.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "accounting/sqlite/sqlitetransaction.h"
#include "common/amount.h"
#include "common/error.h"
#include "common/text.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <vector>

namespace brovan::core {

namespace {

const QString kMainDataSet = QStringLiteral("MainDataSet");
const QString kDetailDataSet = QStringLiteral("cdsDocDetail");

struct Kind {
    QString table;       // document header; lines are in table + "DTL"
    QString ledger;      // written alongside, empty when the type has none
    QString partyTable;
    QString partyWord;
    QString caption;
};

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

bool exists(const SqliteDatabase& db, const QString& table, const QString& column, const QString& value)
{
    SqliteStatement s(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?1 LIMIT 1").arg(table, column));
    s.bind(1, value);
    return s.step();
}

} // namespace

QString SqliteBizObject::seriesPrefix(DocType type)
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

SqliteBizObject::SqliteBizObject(SqliteDatabase& db, const Locale& locale, DocType type)
    : mDb(db),
      mLocale(locale),
      mType(type),
      mHeader(kMainDataSet,
              {"DocNo", "DocNoEx", "Code", "DocDate", "PostDate", "TaxDate", "Description"}, true),
      mLines(kDetailDataSet,
             {"ItemCode", "Description", "Qty", "UOM", "UnitPrice", "Disc", "Tax", "Amount", "TaxAmt"}, false)
{
    kindOf(type);   // refuses the credit note before anyone builds a document of it
}

void SqliteBizObject::newDocument()
{
    mHeader.reset();
    mLines.reset();
    mStarted = true;
}

BizDataSet& SqliteBizObject::dataSet(const QString& name)
{
    if (name.compare(kMainDataSet, Qt::CaseInsensitive) == 0)
        return mHeader;
    if (name.compare(kDetailDataSet, Qt::CaseInsensitive) == 0)
        return mLines;
    throw Error(QStringLiteral("The business object %1 has no data set '%2'").arg(docTypeCode(mType), name));
}

QString SqliteBizObject::nextSeriesNumber() const
{
    const Kind kind = kindOf(mType);
    const QString prefix = seriesPrefix(mType);
    qint64 highest = 0;
    for (const QString& table : {kind.table, kind.ledger}) {
        if (table.isEmpty())
            continue;
        SqliteStatement s(mDb, QStringLiteral("SELECT DocNo FROM %1 WHERE DocNo GLOB ?1").arg(table));
        s.bind(1, prefix + QStringLiteral("[0-9]*"));
        while (s.step()) {
            const QString digits = s.text(0).mid(prefix.size());
            bool ok = digits.size() <= 18;
            for (QChar c : digits)
                ok = ok && c.isDigit() && c.unicode() < 128;
            if (ok)
                highest = std::max(highest, digits.toLongLong());
        }
    }
    return prefix + QStringLiteral("%1").arg(highest + 1, 6, 10, QLatin1Char('0'));
}

// The document as save() checked it, ready to be stored.
struct SqliteBizObject::CheckedHeader {
    QString docNo;
    std::optional<QString> docNoEx;    // none when the header left DocNoEx unset
    QString code;
    QDate docDate;
    QDate postDate;
    QDate taxDate;
    std::optional<QString> description;
    QString label;                     // names the document in errors
};

struct SqliteBizObject::CheckedLine {
    QString itemCode;
    QString description;
    QString uom;
    QString disc;
    QString tax;
    std::optional<double> qty;
    std::optional<double> unitPrice;
    std::optional<double> taxAmt;
    double amount = 0;
};

// What a value set by number means as text, and the reverse, is the accounting system's
// business: the user's number and date formats decide, as they would there.
QString SqliteBizObject::textOf(const Value& value) const
{
    return value.isFloat() ? mLocale.formatNumber(value.toDouble()) : value.toText();
}

void SqliteBizObject::save()
{
    const Kind kind = kindOf(mType);
    if (!mStarted)
        throw Error(QStringLiteral("%1: there is no document to save; start a new document first").arg(kind.caption));

    try {
        // The write lock comes first and the checks read inside the transaction, so the number
        // series and the test for a number already stored see the file as the inserts will: two
        // clerks posting the same document cannot both pass.
        SqliteTransaction transaction(mDb);
        const CheckedHeader header = checkHeader();
        if (mLines.rowCount() == 0)
            throw Error(header.label + QStringLiteral(": the document has no lines"));
        std::vector<CheckedLine> lines;
        for (int row = 0; row < mLines.rowCount(); ++row)
            lines.push_back(checkLine(row, header.label));
        insertDocument(header, lines);
        transaction.commit();
        mLastSavedDocNo = header.docNo;
    } catch (const Error& e) {
        if (e.databaseCode() == 0)
            throw;
        // The database's own refusal (a busy or read-only company, a full disk) names the file;
        // say which document it cost.
        throw Error(QStringLiteral("%1 was not stored: %2").arg(givenLabel(), e.text()), e.where(), e.kind(),
                    e.databaseCode());
    }

    // A second save of the same document would store it twice under a new "<<New>>" number.
    mStarted = false;
    mHeader.clear();
    mLines.clear();
}

QString SqliteBizObject::sheetNumber() const
{
    const Value& docNoEx = mHeader.value(0, "DocNoEx");
    if (!docNoEx.isNull() && !isBlank(textOf(docNoEx)))
        return textOf(docNoEx);
    const QString docNo = textOf(mHeader.value(0, "DocNo"));
    return isNewDocNo(docNo) ? QString() : docNo;
}

QString SqliteBizObject::givenLabel() const
{
    const QString number = sheetNumber();
    return kindOf(mType).caption + QLatin1Char(' ') + (isBlank(number) ? QStringLiteral("without number") : number);
}

SqliteBizObject::CheckedHeader SqliteBizObject::checkHeader() const
{
    const Kind kind = kindOf(mType);
    CheckedHeader h;
    const QString givenDocNo = textOf(mHeader.value(0, "DocNo"));
    const Value& docNoEx = mHeader.value(0, "DocNoEx");
    if (!docNoEx.isNull())
        h.docNoEx = textOf(docNoEx);
    h.docNo = isNewDocNo(givenDocNo) ? nextSeriesNumber() : givenDocNo;

    h.label = kind.caption + QLatin1Char(' ') + (isBlank(h.docNo) ? QStringLiteral("without number") : h.docNo);
    if (h.docNoEx && !isBlank(*h.docNoEx) && *h.docNoEx != h.docNo)
        h.label += QStringLiteral(" (%1)").arg(*h.docNoEx);

    if (isBlank(h.docNo))
        throw Error(h.label + QStringLiteral(": the document has no number (DocNo)"));
    // The number the document came with is its key, in whichever column it is kept: a document
    // stored under DocNo by one run and under DocNoEx by another is the same document.
    const QString key = sheetNumber();
    for (const QString& table : {kind.table, kind.ledger}) {
        if (table.isEmpty())
            continue;
        if (!key.isEmpty() && exists(mDb, table, QStringLiteral("DocNo"), key))
            throw Error(QStringLiteral("%1: the document number %2 is already used in %3").arg(h.label, key, table), {},
                        ErrorKind::AlreadyStored);
        if (!key.isEmpty() && exists(mDb, table, QStringLiteral("DocNoEx"), key))
            throw Error(QStringLiteral("%1: the document number %2 is already used as DocNoEx in %3").arg(h.label, key, table),
                        {}, ErrorKind::AlreadyStored);
        if (exists(mDb, table, QStringLiteral("DocNo"), h.docNo))
            throw Error(QStringLiteral("%1: the document number %2 is already used in %3").arg(h.label, h.docNo, table));
    }

    h.code = textOf(mHeader.value(0, "Code"));
    if (!exists(mDb, kind.partyTable, QStringLiteral("Code"), h.code))
        throw Error(QStringLiteral("%1: unknown %2 '%3'").arg(h.label, kind.partyWord, h.code));

    const auto dateOf = [&](const QString& field, const QDate& fallback) {
        const Value& v = mHeader.value(0, field);
        if (v.isFloat())   // a date passed as a number counts days from 30 December 1899
            return QDate(1899, 12, 30).addDays(qint64(std::floor(v.toDouble())));
        const QString text = v.toText();
        if (isBlank(text)) {
            if (fallback.isValid())
                return fallback;
            throw Error(QStringLiteral("%1: the document has no date (%2)").arg(h.label, field));
        }
        const QDate date = mLocale.parseDate(text);
        if (!date.isValid())
            throw Error(QStringLiteral("%1: cannot read the date '%2' in %3; the date format is %4")
                            .arg(h.label, text, field, mLocale.shortDateFormat()));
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

SqliteBizObject::CheckedLine SqliteBizObject::checkLine(int row, const QString& label) const
{
    const QString lineLabel = QStringLiteral("%1, line %2").arg(label).arg(row + 1);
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

    CheckedLine line;
    line.itemCode = textOf(mLines.value(row, "ItemCode"));
    line.uom = textOf(mLines.value(row, "UOM"));
    line.description = textOf(mLines.value(row, "Description"));
    line.tax = textOf(mLines.value(row, "Tax"));
    line.disc = textOf(mLines.value(row, "Disc"));
    line.qty = numberOf(QStringLiteral("Qty"));
    line.unitPrice = numberOf(QStringLiteral("UnitPrice"));
    line.taxAmt = numberOf(QStringLiteral("TaxAmt"));
    checkItem(line, lineLabel);

    // The discount is checked even when the amount is given: a system that stores it must be
    // able to read it back.
    double gross = line.qty.value_or(0) * line.unitPrice.value_or(0);
    if (!applyDiscount(line.disc, mLocale, &gross))
        throw Error(QStringLiteral("%1: cannot read the discount '%2'").arg(lineLabel, line.disc));
    const std::optional<double> amount = numberOf(QStringLiteral("Amount"));
    line.amount = amount ? *amount : roundCents(gross);
    if (!isAmount(line.amount))
        throw Error(QStringLiteral("%1: the amount %2 is more than the accounting system holds")
                        .arg(lineLabel, mLocale.formatNumber(line.amount)));
    return line;
}

void SqliteBizObject::checkItem(CheckedLine& line, const QString& lineLabel) const
{
    SqliteStatement item(mDb, QStringLiteral("SELECT Description FROM ST_ITEM WHERE Code=?1"));
    item.bind(1, line.itemCode);
    const bool itemFound = item.step();
    if (!itemFound && line.itemCode != kRoundingItem)
        throw Error(QStringLiteral("%1: unknown item '%2'").arg(lineLabel, line.itemCode));
    if (!itemFound)
        return;
    if (isBlank(line.description))
        line.description = item.text(0);
    if (isBlank(line.uom)) {
        // A line without a unit is in the item's base unit (rate 1), as the rounding line is.
        SqliteStatement base(mDb, QStringLiteral(
            "SELECT UOM FROM ST_ITEM_UOM WHERE CODE=?1 ORDER BY Rate = 1 DESC, Rate, rowid LIMIT 1"));
        base.bind(1, line.itemCode);
        if (base.step())
            line.uom = base.text(0);
        return;
    }
    SqliteStatement unit(mDb, QStringLiteral("SELECT 1 FROM ST_ITEM_UOM WHERE CODE=?1 AND UOM=?2"));
    unit.bind(1, line.itemCode);
    unit.bind(2, line.uom);
    if (!unit.step())
        throw Error(QStringLiteral("%1: item '%2' has no unit '%3'").arg(lineLabel, line.itemCode, line.uom));
}

void SqliteBizObject::insertDocument(const CheckedHeader& h, const std::vector<CheckedLine>& lines)
{
    const Kind kind = kindOf(mType);
    const auto bindText = [](SqliteStatement& s, int index, const std::optional<QString>& text) {
        if (text && !text->isNull())
            s.bind(index, *text);
        else
            s.bindNull(index);
    };
    const auto bindNumber = [](SqliteStatement& s, int index, const std::optional<double>& number) {
        if (number)
            s.bind(index, *number);
        else
            s.bindNull(index);
    };
    double docAmt = 0;
    for (const CheckedLine& line : lines)
        docAmt += line.amount;
    docAmt = roundCents(docAmt);
    if (!isAmount(docAmt))
        throw Error(QStringLiteral("%1: the document's total %2 is more than the accounting system holds")
                        .arg(h.label, mLocale.formatNumber(docAmt)));

    SqliteStatement header(mDb, QStringLiteral(
        "INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description, DocAmt) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)").arg(kind.table));
    header.bind(1, h.docNo);
    bindText(header, 2, h.docNoEx);
    header.bind(3, h.code);
    header.bind(4, h.docDate.toString(Qt::ISODate));
    header.bind(5, h.postDate.toString(Qt::ISODate));
    header.bind(6, h.taxDate.toString(Qt::ISODate));
    bindText(header, 7, h.description);
    header.bind(8, docAmt);
    header.step();
    const qint64 docKey = sqlite3_last_insert_rowid(mDb.handle());

    SqliteStatement detail(mDb, QStringLiteral(
        "INSERT INTO %1DTL (DocKey, Seq, ItemCode, Description, Qty, UOM, UnitPrice, Disc, Tax, Amount, TaxAmt) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)").arg(kind.table));
    for (size_t i = 0; i < lines.size(); ++i) {
        const CheckedLine& line = lines[i];
        detail.reset();
        detail.bind(1, docKey);
        detail.bind(2, qint64(i + 1));
        detail.bind(3, line.itemCode);
        bindText(detail, 4, line.description);
        bindNumber(detail, 5, line.qty);
        bindText(detail, 6, line.uom);
        bindNumber(detail, 7, line.unitPrice);
        bindText(detail, 8, line.disc);
        bindText(detail, 9, line.tax);
        detail.bind(10, line.amount);
        bindNumber(detail, 11, line.taxAmt);
        detail.step();
    }

    if (!kind.ledger.isEmpty()) {
        SqliteStatement ledger(mDb, QStringLiteral(
            "INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, DocAmt) VALUES (?1, ?2, ?3, ?4, ?5)").arg(kind.ledger));
        ledger.bind(1, h.docNo);
        bindText(ledger, 2, h.docNoEx);
        ledger.bind(3, h.code);
        ledger.bind(4, h.docDate.toString(Qt::ISODate));
        ledger.bind(5, docAmt);
        ledger.step();
    }
}

} // namespace brovan::core
