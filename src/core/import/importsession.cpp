/*
 * Runs the import window's steps up to loading the lines. getFile records a file and lists its
 * sheets, and getData reads one sheet into a scratch table, checking its columns as soon as the
 * header is known. getData then numbers AutoKey and only after that moves the result into the
 * lines table, the document index and the keys of documents outside the range. The flags mListed,
 * mLoaded and mVerified gate the later steps, and each step clears the flags of the steps after
 * it. tuneGrid and linkLinesToDocuments only set how the three tables are ordered, filtered and
 * linked for display, while gridColumns and loadedRecordsText describe the loaded lines.
 */
#include "import/importsession.h"

#include "common/error.h"
#include "common/text.h"
#include "intake/filekind.h"
#include "options/optionsstore.h"


#include <algorithm>

namespace brovan::core {

namespace {

// Fails before anything is read when the sheet cannot serve as this type's lines.
void checkColumns(const Table& table, const std::vector<SheetField>& fields, DocType type, const QString& file)
{
    // Every type needs its document column, Line and ItemCode; sales types also need LineType,
    // which tells discount lines apart, and HLine, which the discount grid orders by.
    QStringList needed = {documentColumn(type), QStringLiteral("Line"), QStringLiteral("ItemCode")};
    if (isSalesFamily(type))
        needed << QStringLiteral("LineType") << QStringLiteral("HLine");
    QStringList missing;
    for (const QString& name : std::as_const(needed))
        if (!table.hasField(name))
            missing << upperAscii(name);
    // A sheet column named like one of the three fields getData adds, ignoring case, would collide
    // with them, so each such column is reported with its column letter.
    QStringList clashing;
    for (const SheetField& f : fields)
        for (const QString& own : {kAutoKeyField, kStatusField, kItemCodeField})
            if (f.name.compare(own, Qt::CaseInsensitive) == 0)
                clashing << QStringLiteral("%1 (column %2)").arg(f.name, columnLetter(f.column));
    if (missing.isEmpty() && clashing.isEmpty())
        return;
    // Both kinds of problem go into one message joined by "; ", with the plural "s" or the verb
    // ending "es" chosen from the counts.
    QStringList problems;
    if (!missing.isEmpty())
        problems << QStringLiteral("it lacks the column%1 %2")
                        .arg(missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(QStringLiteral(", ")));
    if (!clashing.isEmpty())
        problems << QStringLiteral("the column%1 %2 clash%3 with the program's own fields Status, _ItemCode and AutoKey")
                        .arg(clashing.size() > 1 ? QStringLiteral("s") : QString(), clashing.join(QStringLiteral(", ")),
                             clashing.size() > 1 ? QString() : QStringLiteral("es"));
    ErrorLocation where;
    where.file = file;
    throw Error(QStringLiteral("%1 cannot be loaded as %2: %3")
                    .arg(file, docTypeCaption(type).chopped(3), problems.join(QStringLiteral("; "))),
                where);
}

} // namespace

// A null cell is never a discount line. The text is first read as a number as it stands, then with
// commas turned into points, so "1", "1.0" and "1,00" all count, while "2", "x" or a blank cell do
// not.
bool isDiscountLine(const Table& table, int lineTypeField, int record)
{
    const Value& v = table.at(record, lineTypeField);
    if (v.isNull())
        return false;
    const QString text = trimBlanks(v.toText());
    bool ok = false;
    double n = text.toDouble(&ok);
    if (!ok) {
        QString comma = text;
        n = comma.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    }
    // The comparison is exact, so a value such as 1.0000001 is not a discount line.
    return ok && n == 1;
}

ImportSession::ImportSession(DocType type, QString optionsFile, Locale locale)
    : mType(type), mOptionsFile(std::move(optionsFile)), mLocale(std::move(locale))
{
    // The document list gets its fields here, before any file is chosen.
    prepareXML();
}

void ImportSession::prepareXML()
{
    mDocNo.addField(QStringLiteral("Checked"), FieldType::Text, 1);
    mDocNo.addField(QStringLiteral("Seq"), FieldType::Integer);
    mDocNo.addField(QStringLiteral("Status"), FieldType::Text, 100);
    mDocNo.addField(QStringLiteral("DocNo"), FieldType::Text, 100);
    mDocNo.addField(QStringLiteral("Code"), FieldType::Text, 10);
}

// Builds the error without throwing it; the caller throws. It names the file last given to
// getFile, and `more` is appended right after the column list, so it must bring its own leading
// space or punctuation.
Error ImportSession::lacksColumns(const QString& step, const QStringList& missing, const QString& more) const
{
    ErrorLocation where;
    where.file = mFileName;
    return Error(QStringLiteral("%1 cannot be %2 as %3: it lacks the column%4 %5%6")
                     .arg(mFileName, step, docTypeCaption(mType).chopped(3),
                          missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(QStringLiteral(", ")), more),
                 where);
}

QString ImportSession::windowCaption(const QString& baseCaption) const
{
    return shortenText(baseCaption + QStringLiteral(" - ") + mFileName, 200);
}

void ImportSession::clearData(int type)
{
    // Only type 0 empties the lines; any other value empties just the discount lines.
    if (type == 0)
        mData.clear();
    mDataDisc.clear();
}

QStringList ImportSession::getFile(const QString& file, const std::optional<QString>& separator)
{
    // The name is kept even when listing throws below, so later steps and their messages use the
    // new file.
    mFileName = file;
    mSeparator.clear();
    // The document list of the last verification stays in view; posting waits for a new one.
    clearData(0);
    mIndex = {};
    mOutsideDocuments.clear();
    mLoaded = false;
    mVerified = false;
    // A separator passed in wins. Otherwise the CSVChar option is read only for files
    // takesSeparatorOption accepts, and for any other file the separator stays empty.
    if (separator)
        mSeparator = *separator;
    else if (takesSeparatorOption(file))
        mSeparator = separatorFromOption(readOption(mOptionsFile, QStringLiteral("CSVChar")));
    // This is reset before listing, so a listing that throws leaves 0 and loadsAtOnce() false.
    // mListed is set only after a listing succeeds and is not cleared here.
    mSheetCount = 0;
    const QStringList sheets = SheetReader(mLocale).listSheets(mFileName, mSeparator);
    mSheetCount = sheets.size();
    mListed = true;
    return sheets;
}

void ImportSession::getData(int sheet, const RecordRange& range, Progress* progress)
{
    if (mFileName.isEmpty())
        throw Error(QStringLiteral("Choose a file first (1. Get File...)"));
    // Whatever happens to this load, what was verified before is no longer what the clerk asked for.
    mVerified = false;
    // A negative From means the first record.
    const int first = range.from < 0 ? 1 : range.from;
    // Loading into a local table means a throw from the reader or from checkColumns leaves mData,
    // mIndex and every flag except mVerified as they were.
    Table loaded;
    // The documents of the rows the range leaves out: a document with lines among them is cut.
    OutsideRange outside;
    outside.keyField = documentColumn();
    const SheetReader reader(mLocale);
    reader.loadSheet(mFileName, mSeparator, sheet, loaded, range,
                     [this](Table& t, const std::vector<SheetField>& header) {
                         // The header fields are known here; nothing has been read yet.
                         checkColumns(t, header, mType, mFileName);
                         // The three own fields are added after the check, so they follow the
                         // sheet's fields.
                         t.addField(kAutoKeyField, FieldType::Integer);
                         t.addField(kStatusField, FieldType::Memo);
                         t.addField(kItemCodeField, FieldType::Text, 30);
                     },
                     progress, &outside);
    // An empty active sheet defines no field at all; such a sheet has no lines to show.
    if (loaded.fieldCount() == 0)
        checkColumns(loaded, {}, mType, mFileName);

    // Record 0 gets AutoKey 1, and so on in load order, with the writes batched between
    // beginUpdate and endUpdate.
    const int autoKey = loaded.requireField(kAutoKeyField);
    loaded.beginUpdate();
    for (int r = 0; r < loaded.recordCount(); ++r)
        loaded.set(r, autoKey, Value(r + 1));
    loaded.endUpdate();

    DocumentIndex index = DocumentIndex::build(loaded, mType);
    // Both tables are emptied before the loaded records move in. The discount copy is made only
    // for sales types, so for other types dataDisc stays empty.
    clearData(0);
    mData.takeData(loaded);
    mIndex = std::move(index);
    mOutsideDocuments = std::move(outside.keys);
    mFirstRecord = first;
    mSheetRecords = outside.sheetRecords;
    mLoaded = true;
    mVerified = false;
    if (isSales())
        mDataDisc.assignData(mData);
}

QString ImportSession::loadedRecordsText() const
{
    if (!mLoaded)
        return {};
    // The lines are the sheet records mFirstRecord on, one each.
    const int read = mData.recordCount();
    const int last = mFirstRecord + read - 1;
    // Example: From 101 over 500 records in a 1,200-record sheet gives last 600, before 100, after
    // 600, hence "Records 101-600 of 1,200 in the sheet (100 before From and 600 after To left
    // out)", with grouping per locale. The clamp and the max keep both counts from going negative.
    const int before = std::clamp(mFirstRecord - 1, 0, mSheetRecords);
    const int after = std::max(mSheetRecords - before - read, 0);
    const QString sheet = mLocale.formatGrouped(mSheetRecords);
    QString text;
    if (read == 0)
        text = QStringLiteral("No records read of %1 in the sheet").arg(sheet);
    else if (read == 1)
        text = QStringLiteral("Record %1 of %2 in the sheet").arg(mLocale.formatGrouped(mFirstRecord), sheet);
    else
        text = QStringLiteral("Records %1-%2 of %3 in the sheet")
                   .arg(mLocale.formatGrouped(mFirstRecord), mLocale.formatGrouped(last), sheet);
    QStringList leftOut;
    if (before > 0)
        leftOut << QStringLiteral("%1 before From").arg(mLocale.formatGrouped(before));
    if (after > 0)
        leftOut << QStringLiteral("%1 after To").arg(mLocale.formatGrouped(after));
    if (!leftOut.isEmpty())
        text += QStringLiteral(" (%1 left out)").arg(leftOut.join(QStringLiteral(" and ")));
    return text;
}

void tuneGrid(ImportSession& session)
{
    Table& lines = session.data();
    // The document list is put in Seq order even when no lines are loaded.
    session.docNo().setOrder({QStringLiteral("Seq")});
    if (lines.fieldCount() == 0)
        return;
    const QString d = session.documentColumn();
    // AutoKey after the document column keeps each document's lines in sheet order.
    lines.setOrder({d, kAutoKeyField, QStringLiteral("Line"), QStringLiteral("ItemCode")});
    if (!session.isSales()) {
        // Without a filter, every line shows for non-sales types.
        lines.clearFilter();
        lines.setCurrent(0);
        return;
    }
    // Sales lines always have LineType here, because checkColumns refuses a sales sheet without
    // it.
    const int lineType = lines.requireField(QStringLiteral("LineType"));
    lines.setFilter([lineType](const Table& t, int record) { return !isDiscountLine(t, lineType, record); });
    lines.setCurrent(0);

    Table& discounts = session.dataDisc();
    // The discount table has no fields until getData copies the lines of a sales type into it.
    if (discounts.fieldCount() == 0)
        return;
    const int discLineType = discounts.requireField(QStringLiteral("LineType"));
    discounts.setOrder({d, QStringLiteral("HLine"), QStringLiteral("ItemCode")});
    // The discount grid follows the line current in the lines grid, matched by document, Line and
    // ItemCode, and the filter below keeps only the discount lines.
    discounts.setMasterLink(&lines, {d, QStringLiteral("Line"), QStringLiteral("ItemCode")});
    discounts.setFilter([discLineType](const Table& t, int record) { return isDiscountLine(t, discLineType, record); });
    discounts.setCurrent(0);
}

void linkLinesToDocuments(ImportSession& session)
{
    // The lines are ordered by document first (tuneGrid), which the link needs.
    if (session.data().fieldCount() > 0)
        session.data().setMasterLink(&session.docNo(), {QStringLiteral("DocNo")});
}

QStringList ImportSession::gridColumns() const
{
    // Status and _ItemCode come first even when the lines table has no fields. The sheet's own
    // fields follow in table order, and AutoKey is listed last only when it exists.
    QStringList columns = {kStatusField, kItemCodeField};
    for (int f = 0; f < mData.fieldCount(); ++f) {
        const QString& name = mData.field(f).name;
        if (name != kStatusField && name != kItemCodeField && name != kAutoKeyField)
            columns << name;
    }
    if (mData.hasField(kAutoKeyField))
        columns << kAutoKeyField;
    return columns;
}

} // namespace brovan::core
