#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace brovan::core {

class AccountingServer;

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
    int buildNo();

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
    int mStatementsRun = 0;
    int mStatementsRemembered = 0;
};

} // namespace brovan::core
