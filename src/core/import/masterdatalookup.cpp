/*
 * Answers verification's questions about the accounting data by sending SELECT statements through
 * AccountingServer. Every lookup goes through ask(), which in Remembered mode reuses an earlier
 * answer to the same statement text, then uses rows fetched in advance by askAhead(), and
 * otherwise executes the statement itself. The templates companyCode and itemCode walk a fixed
 * series of columns and tables until one finds a row. The public getters run them with ask(),
 * while askAhead runs them through settle() with a callback that gathers statements not yet sent
 * into rounds sent together. Counters tally the statements run and the answers remembered.
 */
#include "import/masterdatalookup.h"

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/text.h"
#include "table/table.h"

#include <QStringList>

namespace brovan::core {

namespace {

// The note search's pattern: the key as a literal that matches only itself inside LIKE, so an
// item code holding % or _ finds that code and not any note at all.
QString containsPattern(const QString& key)
{
    // The backslash is doubled first, so the backslashes added for % and _ are not doubled again;
    // "A_5%" becomes the literal %A\_5\%% followed by ESCAPE '\'.
    QString escaped = key;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return quotedLiteral(QLatin1Char('%') + escaped + QLatin1Char('%')) + QLatin1String(" ESCAPE '\\'");
}

} // namespace

// The server is held by reference and must outlive the lookup; `answers` decides whether answers
// are remembered.
MasterDataLookup::MasterDataLookup(AccountingServer& server, Answers answers) : mServer(server), mAnswers(answers) {}

std::optional<MasterDataLookup::Answer> MasterDataLookup::answerOf(const AccountingServer::FirstRow& rows,
                                                                   bool wantCode)
{
    // An empty result means a row was found but the Code column was missing while a code was
    // wanted; ask() then treats the rows as never fetched. Otherwise `found` is copied over and
    // the code is trimmed.
    Answer answer;
    answer.found = rows.found;
    if (answer.found && wantCode) {
        if (!rows.hasColumn)
            return std::nullopt;
        answer.code = trimBlanks(rows.text);
    }
    return answer;
}

MasterDataLookup::Answer MasterDataLookup::ask(const QString& statement, bool wantCode)
{
    // A remembered answer leaves the server untouched and counts only toward statementsRemembered.
    if (mAnswers == Answers::Remembered) {
        const auto known = mRemembered.constFind(statement);
        if (known != mRemembered.constEnd()) {
            ++mStatementsRemembered;
            return *known;
        }
    }
    std::optional<Answer> answer;
    // Rows fetched ahead are used once and erased, whatever answerOf made of them. A slot still
    // waiting for its rows is left in place, and the statement is executed here.
    const auto ahead = mAskedAhead.find(statement);
    if (ahead != mAskedAhead.end() && ahead->second) {
        // Rows without the code wanted are asked for again, and their error met as below.
        answer = answerOf(*ahead->second, wantCode);
        mAskedAhead.erase(ahead);
    }
    if (answer) {
        // An answer taken from rows fetched ahead still counts as run, because askAhead sent that
        // statement.
        ++mStatementsRun;
    } else {
        const std::unique_ptr<Table> rows = mServer.execute(statement);
        ++mStatementsRun;
        // The statement counts as found when it returns any record, and the code comes from the
        // first record.
        answer = Answer{rows->recordCount() > 0, {}};
        if (answer->found && wantCode)
            answer->code = trimBlanks(rows->at(0, rows->requireField(QStringLiteral("Code"))).toText());
    }
    // Not-found answers are remembered too, so a repeated miss sends nothing.
    if (mAnswers == Answers::Remembered)
        mRemembered.insert(statement, *answer);
    return *answer;
}

int MasterDataLookup::buildNo()
{
    // The build number is asked of the server once per lookup object and then cached.
    if (!mBuildNo)
        mBuildNo = mServer.buildNo();
    return *mBuildNo;
}

QString MasterDataLookup::recordStatement(const QString& bizObject, const QString& keyField, const QString& keyValue)
{
    // Only keyValue goes through quotedLiteral; the object and field names are inserted as given.
    return QLatin1String("SELECT ") + keyField + QLatin1String(" FROM ") + bizObject + QLatin1String(" WHERE ") +
           keyField + QLatin1Char('=') + quotedLiteral(keyValue);
}

QString MasterDataLookup::stockStatement(const QString& itemCode, const QString& uom)
{
    return QLatin1String("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=") + quotedLiteral(itemCode) +
           QLatin1String(" AND UOM=") + quotedLiteral(uom);
}

QString MasterDataLookup::unitCheckedItem(const QString& keyValue, const QString& found)
{
    // When the item search came back with a blank code, the unit check uses the key itself.
    return trimBlanks(found).isEmpty() ? keyValue : found;
}

bool MasterDataLookup::verifyRecord(const QString& bizObject, const QString& keyField, const QString& keyValue)
{
    // Verification asks this for every line of a document in turn: the same statement, answered
    // as before without building it again.
    LastRecordCheck& last = mLastRecordCheck;
    // Only the most recent check is kept, and only in Remembered mode. A different key falls
    // through to ask(), which may still answer it from mRemembered.
    if (mAnswers == Answers::Remembered && last.asked && last.keyValue == keyValue && last.keyField == keyField &&
        last.bizObject == bizObject) {
        ++mStatementsRemembered;
        return last.found;
    }
    const bool found = ask(recordStatement(bizObject, keyField, keyValue), false).found;
    last = {true, bizObject, keyField, keyValue, found};
    return found;
}

bool MasterDataLookup::verifyStock(const QString& itemCode, const QString& uom)
{
    return ask(stockStatement(itemCode, uom), false).found;
}

template <typename Ask>
std::optional<QString> MasterDataLookup::companyCode(const QString& keyValue, const QString& table, Ask&& ask)
{
    // The result is empty only when `ask` gives nothing, that is, a statement still waiting under
    // askAhead. Otherwise it is the code from the first column that matched, or an empty text when
    // none did.
    const QString literal = quotedLiteral(keyValue);
    auto byColumn = [&](const char* column) {
        return ask(
            [&] {
                return QLatin1String("SELECT Code FROM ") + table + QLatin1String(" WHERE ") + QLatin1String(column) +
                       QLatin1Char('=') + literal;
            },
            true);
    };
    std::optional<Answer> answer = byColumn("Code");
    if (!answer)
        return std::nullopt;
    if (!answer->found) {
        // The registration number moved to BRN and BRN2 with build 782.
        if (buildNo() <= 781) {
            answer = byColumn("REGISTERNO");
        } else {
            answer = byColumn("BRN");
            if (answer && !answer->found)
                answer = byColumn("BRN2");
        }
    }
    // The loop checks each answer before trying the next column, so the answer for COMPANYNAME2 is
    // checked after the loop.
    for (const char* column : {"GSTNO", "REMARK", "BIZNATURE", "COMPANYNAME2"}) {
        if (!answer)
            return std::nullopt;
        if (answer->found)
            break;
        answer = byColumn(column);
    }
    if (!answer)
        return std::nullopt;
    return answer->code;
}

template <typename Ask>
std::optional<QString> MasterDataLookup::itemCode(const QString& keyValue, const QString& family, Ask&& ask)
{
    const QString literal = quotedLiteral(keyValue);
    std::optional<Answer> answer;
    // The search order is five ST_ITEM columns, then barcodes, then notes containing the key, then
    // the company's own item code, stopping at the first table that finds a row.
    for (const char* column : {"Code", "Remark1", "Remark2", "Shelf", "Description2"}) {
        answer = ask([&] { return QLatin1String("SELECT Code FROM ST_ITEM  WHERE ") + QLatin1String(column) + QLatin1Char('=') + literal; },
                     true);
        if (!answer)
            return std::nullopt;
        if (answer->found)
            return answer->code;
    }
    answer = ask([&] { return QLatin1String("SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode=") + literal; }, true);
    if (!answer)
        return std::nullopt;
    // Every note contains the empty text: an empty cell would take the first item with a note.
    if (!answer->found && !trimBlanks(keyValue).isEmpty()) {
        answer = ask([&] { return QLatin1String("SELECT Code FROM ST_ITEM  WHERE Note LIKE") + containsPattern(keyValue); }, true);
        if (!answer)
            return std::nullopt;
    }
    if (!answer->found) {
        answer = ask(
            [&] {
                return QLatin1String("SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode=") + literal +
                       (family == QLatin1String("SL") ? QLatin1String(" AND CType='C' ") : QLatin1String(" AND CType='S' "));
            },
            true);
        if (!answer)
            return std::nullopt;
    }
    // When nothing matched, the code is the empty default of Answer.
    return answer->code;
}

QString MasterDataLookup::getCompanyCode(const QString& keyValue, const QString& table)
{
    // ask() always yields an answer, so the dereference always has a value.
    return *companyCode(keyValue, table, [this](auto&& statement, bool wantCode) {
        return std::optional<Answer>(ask(statement(), wantCode));
    });
}

QString MasterDataLookup::getItemCode(const QString& keyValue, const QString& family)
{
    return *itemCode(keyValue, family, [this](auto&& statement, bool wantCode) {
        return std::optional<Answer>(ask(statement(), wantCode));
    });
}

template <typename Ask>
bool MasterDataLookup::settle(const Question& question, Ask&& ask)
{
    // Returns true when the search is complete with the answers available, and false while it
    // waits for a statement not yet answered.
    switch (question.kind) {
    case Question::Kind::Company:
        return companyCode(question.value, question.table, ask).has_value();
    case Question::Kind::Record: {
        // Key fields are tried in order until one finds the record; finding none still completes
        // the search.
        for (const QString& keyField : question.keyFields) {
            const std::optional<Answer> answer =
                ask([&] { return recordStatement(question.table, keyField, question.value); }, false);
            if (!answer)
                return false;
            if (answer->found)
                break;
        }
        return true;
    }
    case Question::Kind::Line: {
        const std::optional<QString> found = itemCode(question.value, question.family, ask);
        if (!found)
            return false;
        // A blank unit needs no stock statement. Otherwise the unit is checked against the item
        // found, or against the key when that code is blank.
        if (trimBlanks(question.uom).isEmpty())
            return true;
        return ask([&] { return stockStatement(unitCheckedItem(question.value, *found), question.uom); }, false)
            .has_value();
    }
    }
    return true;
}

bool MasterDataLookup::asksAhead() const
{
    // Outside Remembered mode, or when the server cannot send statements together, askAhead does
    // nothing and ask() executes each statement on its own.
    return mAnswers == Answers::Remembered && mServer.sendsStatementsTogether();
}

void MasterDataLookup::askAhead(const std::vector<Question>& questions)
{
    if (!asksAhead())
        return;
    // Each round settles what the answers so far decide and sends, together, the next statement
    // of every search still open; a search needs as many rounds as the statements it sends. A
    // search walked again takes the answers of its earlier steps as it got them, without making
    // their statements again.
    struct Open {
        const Question* question;
        std::vector<Answer> answers;
    };
    std::vector<Open> open;
    open.reserve(questions.size());
    for (const Question& question : questions)
        open.push_back({&question, {}});
    // A statement wanted in this round waits in mAskedAhead without rows until they come.
    std::vector<std::optional<AccountingServer::FirstRow>*> waiting;
    QStringList wanted;
    try {
        while (!open.empty()) {
            wanted.clear();
            waiting.clear();
            std::vector<Open> stillOpen;
            for (Open& search : open) {
                size_t step = 0;
                // Replays the search's recorded answers by position, so a search walked again
                // skips its earlier statements. A new statement is answered from mRemembered or
                // from rows already fetched; if it is not yet in mAskedAhead, it is queued for
                // this round and the empty result makes settle() return false.
                const auto known = [&](auto&& build, bool wantCode) -> std::optional<Answer> {
                    if (step < search.answers.size())
                        return search.answers[step++];
                    const QString statement = build();
                    std::optional<Answer> answer;
                    const auto remembered = mRemembered.constFind(statement);
                    if (remembered != mRemembered.constEnd()) {
                        answer = *remembered;
                    } else {
                        // try_emplace queues a statement only once, so two searches wanting the
                        // same statement in one round send it once, and the second waits on the
                        // same slot.
                        const auto [ahead, added] = mAskedAhead.try_emplace(statement);
                        if (added) {
                            wanted << statement;
                            waiting.push_back(&ahead->second);
                        } else if (ahead->second) {
                            answer = answerOf(*ahead->second, wantCode);
                        }
                    }
                    if (answer) {
                        search.answers.push_back(*answer);
                        ++step;
                    }
                    return answer;
                };
                if (!settle(*search.question, known))
                    stillOpen.push_back(std::move(search));
            }
            // Rows without the code wanted leave their search open with nothing more to send; the
            // call meets them itself.
            if (wanted.isEmpty())
                break;
            // The rows come back in the order of `wanted`, so rows[i] fills the slot queued at
            // waiting[i].
            std::vector<AccountingServer::FirstRow> rows = mServer.firstRowsOfAll(wanted, QStringLiteral("Code"));
            for (size_t i = 0; i < rows.size(); ++i)
                *waiting[i] = std::move(rows[i]);
            // Only searches that did not settle go on, each keeping the answers it has so far.
            open = std::move(stillOpen);
        }
    } catch (const Error&) {
        // The calls send what is left one by one and meet the error where it stands.
        for (const QString& statement : wanted)
            if (const auto ahead = mAskedAhead.find(statement); ahead != mAskedAhead.end() && !ahead->second)
                mAskedAhead.erase(ahead);
    }
}

} // namespace brovan::core
