#pragma once
// A small company database in a fresh temporary folder, for the accounting stand-in's tests.

#include "accounting/sqlite/companyschema.h"
#include "accounting/sqlite/sqlitedatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brovan::core::testing {

// What the small company holds, in SQL that the company file and a PostgreSQL company both take.
inline const char* const kSmallCompanyRows = R"SQL(
BEGIN;
INSERT INTO SY_PROFILE VALUES ('Test Trading Sdn Bhd', 'Test only', '1 Jalan Satu');
INSERT INTO SY_SERVER VALUES (782);
INSERT INTO AR_CUSTOMER (Code, CompanyName, BRN, REMARK) VALUES
  ('300-A0001', 'Ah Seng Trading', '201901000001', 'BRV-C00001'),
  ('300-B0001', 'Bintang Store', NULL, 'BRV-C00002');
INSERT INTO AP_SUPPLIER (Code, CompanyName, GSTNO) VALUES ('400-P0001', 'Prima Foods Sdn Bhd', '000111222333');
INSERT INTO ST_ITEM (Code, Description, Note) VALUES
  ('BEV-0001', 'Kopi 3in1 (20x30g)', 'Halal. Old code: OLD-0001'),
  ('BEV-0002', 'Teh Tarik 3in1 (15x40g)', NULL);
INSERT INTO ST_ITEM_UOM VALUES ('BEV-0001', 'CTN', 24), ('BEV-0001', 'PCS', 1), ('BEV-0002', 'PCS', 1);
INSERT INTO ST_ITEM_BARCODE VALUES ('BEV-0001', '9551234500017');
INSERT INTO ST_ITEM_COMPANY VALUES ('BEV-0002', 'BRV-10002', 'C'), ('BEV-0002', 'SUP-77', 'S');
COMMIT;
)SQL";

class SmallCompany {
public:
    SmallCompany()
    {
        EXPECT_TRUE(mDir.isValid());
        mPath = mDir.filePath(QStringLiteral("company.db"));
        SqliteDatabase db(mPath, SqliteDatabase::Mode::CreateNew);
        createCompanySchema(db);
        db.exec(QString::fromUtf8(kSmallCompanyRows));
    }

    const QString& path() const { return mPath; }
    QString filePath(const QString& name) const { return mDir.filePath(name); }
    QString folder() const { return mDir.path(); }

    // Runs statements straight on the file, beside the server under test.
    void exec(const QString& sql) const
    {
        SqliteDatabase db(mPath, SqliteDatabase::Mode::OpenExisting);
        db.exec(sql);
    }

private:
    QTemporaryDir mDir;
    QString mPath;
};

} // namespace brovan::core::testing
