#pragma once

#include "accounting/accountingserver.h"
#include "common/locale.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>

namespace brovan::core {

class SqliteDatabase;
class SqliteBizObject;
class SqliteSnapshot;
class ItemNoteIndex;

// The embedded stand-in for the accounting system: one company database file.
//
// Statements from execute() may carry text from spreadsheets and edit boxes, so only statements
// that read are run; nothing but a business object's save() changes the file.
//
// A verification sends hundreds of thousands of lookups, so reads are made cheap without changing
// what they give: they are answered from a copy of the company in memory while the file is
// unchanged (SqliteSnapshot), statements that differ only in the values they compare share one
// prepared statement, and the note search runs through a trigram index of the copy's notes.
//
// The server keeps the user's Locale: documents arrive with dates and numbers as the user writes
// them, and statements may one day carry dates in the user's month names.
class SqliteAccountingServer final : public AccountingServer {
public:
    // Where the stand-in keeps the company that the user has open.
    static QString settingsOrganization() { return QStringLiteral("Ledrix"); }
    static QString settingsApplication() { return QStringLiteral("LedrixAcc"); }
    static QString settingsCompanyKey() { return QStringLiteral("Company"); }
    // The company file named in those settings, empty when none is named.
    static QString loggedInCompany();

    // The server for the company in the settings: when none is named, a server that is not
    // logged in. Throws Error naming the file when the named company cannot be opened.
    static std::unique_ptr<AccountingServer> connect(const Locale& locale);

    // Opens the company database file. Throws Error naming the file ("the accounting server
    // cannot start") when it is missing, cannot be opened or is not a database.
    explicit SqliteAccountingServer(const QString& companyPath, const Locale& locale);
    ~SqliteAccountingServer() override;

    bool isLogin() const override { return true; }
    // SY_SERVER.BuildNo. Throws Error when the table, its row or the value is missing.
    int buildNo() const override;
    // Runs exactly the statement given. Result fields are typed by the columns' declared types:
    // DATE gives dates, NUMERIC, REAL, DECIMAL, FLOAT and DOUBLE numbers, INTEGER and INT
    // integers, anything else (expressions included) text; SQL NULL stays null.
    // Throws Error with SQLite's message and the statement when it cannot be run, and refuses
    // more than one statement and any statement that would write, attach a file or change the
    // connection.
    std::unique_ptr<Table> execute(const QString& statement) override;
    // "SL_IV", "SL_SO", "PH_PO", "PH_PI"; throws Error for any other text.
    BizObject& bizObject(const QString& docType) override;

    const QString& companyPath() const;
    // How long a save waits for another program's write to the company before it gives up.
    void setBusyTimeout(int milliseconds);
    const Locale& locale() const { return mLocale; }

    struct PreparedRead; // a statement from outside as prepared, with its result columns

    // What the connections' authorizer lets through: reading alone while a statement from outside
    // is prepared and run (guarding), and whether it refused something then.
    struct Gate {
        bool guarding = false;
        bool refused = false;
    };

private:
    Gate mGate;
    std::unique_ptr<SqliteDatabase> mDb;
    // Reads from outside, answered from a copy in memory while the file is unchanged.
    std::unique_ptr<SqliteSnapshot> mSnapshot;
    // Prepared statements by shape (literals compared by "=" made parameters), on the file and on
    // the copy in use; and the trigram index of that copy's notes, made at its first note search.
    QHash<QString, std::shared_ptr<PreparedRead>> mFileReads;
    std::shared_ptr<const SqliteDatabase> mCopy;
    QHash<QString, std::shared_ptr<PreparedRead>> mCopyReads;
    std::unique_ptr<ItemNoteIndex> mNotes;
    bool mNotesMade = false;
    Locale mLocale;
    std::map<QString, std::unique_ptr<SqliteBizObject>> mBizObjects;
};

} // namespace brovan::core
