#pragma once

#include "accounting/accountingserver.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brovan::core {

class Table;

// Translates a distributor's values into accounting codes, and tests whether keys exist, by
// SELECT statements that the accounting server runs. Nothing is ever written.
//
// Values enter a statement only as quoted literals with inner quotes doubled; table and column
// names are fixed texts or the caller's. Results are trimmed of blanks and control characters.
class MasterDataLookup {
public:
    enum class Answers {
        Fresh,     // every call asks the server
        Remembered // an identical statement asked again gets the answer it got before
    };

    // Remembered answers live as long as this object: one verification run, so master data changed
    // between runs is always seen.
    explicit MasterDataLookup(AccountingServer& server, Answers answers = Answers::Fresh);

    // Whether a row of table bizObject has keyField equal to the key.
    bool verifyRecord(const QString& bizObject, const QString& keyField, const QString& keyValue);
    // Whether the item has that unit of measure; both are used as given, untrimmed.
    bool verifyStock(const QString& itemCode, const QString& uom);
    // The customer ("AR_Customer") or supplier ("AP_Supplier") that the value stands for: by code,
    // then by the registration numbers the server's build keeps, then GST number, remark, nature of
    // business and second name. Empty when nothing matched; the first row found wins.
    QString getCompanyCode(const QString& keyValue, const QString& table);
    // The stock item that the value stands for: by code, remarks, shelf, second description, bar
    // code, a note that contains it (not for a blank value, which every note contains), then the
    // partner's own item code (a customer's for the family "SL", a supplier's for any other).
    // Empty when nothing matched.
    QString getItemCode(const QString& keyValue, const QString& family);

    // The item whose units a line's unit is checked against: the item found, else the value as given.
    static QString unitCheckedItem(const QString& keyValue, const QString& found);

    // Lookups a caller is about to make, asked ahead by askAhead().
    struct Question {
        enum class Kind {
            Company, // getCompanyCode(value, table)
            Record,  // verifyRecord(table, keyFields[0], value), then keyFields[1] when not found
            Line     // getItemCode(value, family), then verifyStock(the item checked, uom) when uom is not blank
        };
        Kind kind = Kind::Company;
        QString value;
        QString table;     // Company, Record
        QStringList keyFields; // Record
        QString family;    // Line
        QString uom;       // Line
    };
    // Sends, ahead of the calls, exactly the statements that the questions' calls would send, each
    // step of their searches for all questions together (AccountingServer::firstRowsOfAll), and keeps
    // the rows until a call asks that statement; the call then counts it as sent. Many round trips
    // become a few, and nothing else changes: the calls give the same answers and the same counts.
    // Only with Answers::Remembered and a server that sends statements together (otherwise
    // nothing is asked ahead, which would only cost time). A statement the server
    // refuses ends the asking ahead quietly: the call that sends it meets the error as before.
    void askAhead(const std::vector<Question>& questions);
    // Whether askAhead() asks anything: a caller need not gather questions otherwise.
    bool asksAhead() const;

    // Statements sent to the server (remembered answers not counted).
    int statementsRun() const { return mStatementsRun; }
    // Lookups answered from an identical statement sent before.
    int statementsRemembered() const { return mStatementsRemembered; }

private:
    struct Answer {
        bool found = false;
        QString code; // the Code of the first row, trimmed; empty when not asked for
    };
    Answer ask(const QString& statement, bool wantCode);
    // The answer rows give; nullopt when the code is wanted and the rows have none.
    static std::optional<Answer> answerOf(const AccountingServer::FirstRow& rows, bool wantCode);
    int buildNo();

    // The searches, written once for the calls and for askAhead(): ask(statement, wantCode), the
    // statement given as a function that makes its text, gives the answer, or nullopt when it is
    // not known yet, and the search then stops undecided.
    template <typename Ask>
    std::optional<QString> companyCode(const QString& keyValue, const QString& table, Ask&& ask);
    template <typename Ask>
    std::optional<QString> itemCode(const QString& keyValue, const QString& family, Ask&& ask);
    static QString recordStatement(const QString& bizObject, const QString& keyField, const QString& keyValue);
    static QString stockStatement(const QString& itemCode, const QString& uom);
    // Whether the question's calls are decided, with what ask() knows.
    template <typename Ask>
    bool settle(const Question& question, Ask&& ask);

    // The last record check and its answer.
    struct LastRecordCheck {
        bool asked = false;
        QString bizObject;
        QString keyField;
        QString keyValue;
        bool found = false;
    };

    AccountingServer& mServer;
    Answers mAnswers;
    LastRecordCheck mLastRecordCheck;
    std::optional<int> mBuildNo;
    QHash<QString, Answer> mRemembered;
    // Rows no call has taken yet; empty while they are on their way.
    std::unordered_map<QString, std::optional<AccountingServer::FirstRow>> mAskedAhead;
    int mStatementsRun = 0;
    int mStatementsRemembered = 0;
};

} // namespace brovan::core
