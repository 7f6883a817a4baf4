#include "companycopy.h"

#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgtransaction.h"
#include "accounting/postgres/postgrescompanyschema.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"

#include <QStringList>

using namespace brovan::core;

void copyToPostgres(const QString& path, const QString& target)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
    PgConnection pg(target);
    createCompanySchema(pg);
    PgTransaction transaction(pg);
    for (const char* table : {"SY_PROFILE", "SY_SERVER", "AR_CUSTOMER", "AP_SUPPLIER", "ST_ITEM", "ST_ITEM_UOM",
                              "ST_ITEM_BARCODE", "ST_ITEM_COMPANY", "SL_SO", "SL_SODTL", "SL_IV", "SL_IVDTL", "PH_PO",
                              "PH_PODTL", "PH_PI", "PH_PIDTL", "AR_IV", "AP_PI", "AR_CN"}) {
        SqliteStatement rows(db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        QStringList columns, parameters;
        for (int c = 0; c < rows.columnCount(); ++c) {
            columns << rows.columnName(c);
            parameters << QStringLiteral("$%1").arg(c + 1);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(table), columns.join(QLatin1String(", ")), parameters.join(QLatin1String(", ")));
        while (rows.step()) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << (rows.isNull(c) ? QString() : rows.text(c));
            pg.query(insert, values);
        }
    }
    // Rows copied with their DocKey leave the key's counter where it was; a document stored later
    // would take a key already used.
    for (const char* table : {"SL_SO", "SL_IV", "PH_PO", "PH_PI", "AR_CN"})
        pg.run(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'dockey'), max(DocKey)) FROM %1 HAVING max(DocKey) IS NOT NULL")
                   .arg(QLatin1String(table)));
    transaction.commit();
    // As a company that has been in use a while: its indexes tidied by the autovacuum, its statistics made.
    pg.run(QStringLiteral("VACUUM ANALYZE"));
}

