#include "import/masterdatalookup.h"

#include "accounting/accountingserver.h"
#include "common/text.h"
#include "table/table.h"

#include <QStringList>

namespace brovan::core {

namespace {

// The note search's pattern: the key as a literal that matches only itself inside LIKE, so an
// item code holding % or _ finds that code and not any note at all.
QString containsPattern(const QString& key)
{
    QString escaped = key;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return quotedLiteral(QLatin1Char('%') + escaped + QLatin1Char('%')) + QLatin1String(" ESCAPE '\\'");
}

} // namespace

MasterDataLookup::MasterDataLookup(AccountingServer& server, Answers answers) : mServer(server), mAnswers(answers) {}

MasterDataLookup::Answer MasterDataLookup::ask(const QString& statement, bool wantCode)
{
    if (mAnswers == Answers::Remembered) {
        const auto known = mRemembered.constFind(statement);
        if (known != mRemembered.constEnd()) {
            ++mStatementsRemembered;
            return *known;
        }
    }
    const std::unique_ptr<Table> rows = mServer.execute(statement);
    ++mStatementsRun;
    Answer answer;
    answer.found = rows->recordCount() > 0;
    if (answer.found && wantCode)
        answer.code = trimBlanks(rows->at(0, rows->requireField(QStringLiteral("Code"))).toText());
    if (mAnswers == Answers::Remembered)
        mRemembered.insert(statement, answer);
    return answer;
}

int MasterDataLookup::buildNo()
{
    if (!mBuildNo)
        mBuildNo = mServer.buildNo();
    return *mBuildNo;
}

bool MasterDataLookup::verifyRecord(const QString& bizObject, const QString& keyField, const QString& keyValue)
{
    // Verification asks this for every line of a document in turn: the same statement, answered
    // as before without building it again.
    LastRecordCheck& last = mLastRecordCheck;
    if (mAnswers == Answers::Remembered && last.asked && last.keyValue == keyValue && last.keyField == keyField &&
        last.bizObject == bizObject) {
        ++mStatementsRemembered;
        return last.found;
    }
    const bool found = ask(QLatin1String("SELECT ") + keyField + QLatin1String(" FROM ") + bizObject +
                               QLatin1String(" WHERE ") + keyField + QLatin1Char('=') + quotedLiteral(keyValue),
                           false)
                           .found;
    last = {true, bizObject, keyField, keyValue, found};
    return found;
}

bool MasterDataLookup::verifyStock(const QString& itemCode, const QString& uom)
{
    return ask(QLatin1String("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=") + quotedLiteral(itemCode) +
                   QLatin1String(" AND UOM=") + quotedLiteral(uom),
               false)
        .found;
}

QString MasterDataLookup::getCompanyCode(const QString& keyValue, const QString& table)
{
    const QString literal = quotedLiteral(keyValue);
    auto byColumn = [&](const char* column) {
        return ask(QLatin1String("SELECT Code FROM ") + table + QLatin1String(" WHERE ") + QLatin1String(column) +
                       QLatin1Char('=') + literal,
                   true);
    };
    Answer answer = byColumn("Code");
    if (!answer.found) {
        // The registration number moved to BRN and BRN2 with build 782.
        if (buildNo() <= 781) {
            answer = byColumn("REGISTERNO");
        } else {
            answer = byColumn("BRN");
            if (!answer.found)
                answer = byColumn("BRN2");
        }
    }
    for (const char* column : {"GSTNO", "REMARK", "BIZNATURE", "COMPANYNAME2"}) {
        if (answer.found)
            break;
        answer = byColumn(column);
    }
    return answer.code;
}

QString MasterDataLookup::getItemCode(const QString& keyValue, const QString& family)
{
    const QString literal = quotedLiteral(keyValue);
    Answer answer;
    for (const char* column : {"Code", "Remark1", "Remark2", "Shelf", "Description2"}) {
        answer = ask(QLatin1String("SELECT Code FROM ST_ITEM  WHERE ") + QLatin1String(column) + QLatin1Char('=') + literal,
                     true);
        if (answer.found)
            return answer.code;
    }
    answer = ask(QLatin1String("SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode=") + literal, true);
    // Every note contains the empty text: an empty cell would take the first item with a note.
    if (!answer.found && !trimBlanks(keyValue).isEmpty())
        answer = ask(QLatin1String("SELECT Code FROM ST_ITEM  WHERE Note LIKE") + containsPattern(keyValue), true);
    if (!answer.found)
        answer = ask(QLatin1String("SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode=") + literal +
                         (family == QLatin1String("SL") ? QLatin1String(" AND CType='C' ")
                                                        : QLatin1String(" AND CType='S' ")),
                     true);
    return answer.code;
}

} // namespace brovan::core
