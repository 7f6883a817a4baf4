#include "accounting/postgres/postgrescompanycopy.h"

#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgresult.h"
#include "accounting/postgres/pgtransaction.h"
#include "accounting/postgres/postgrescompanyschema.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"

#include <QStringList>

namespace brovan::core {

void copyCompanyFileToServer(const QString& companyFile, PgConnection& connection)
{
    const SqliteDatabase file(companyFile, SqliteDatabase::Mode::OpenExisting);
    PgTransaction transaction(connection);
    // The schema's own statements stand in the same transaction, so a refused row leaves no
    // half-made company behind.
    addCompanySchema(connection);

    // Tables in the order they were made: a table of lines after its header, which it refers to.
    QStringList tables;
    {
        SqliteStatement names(file, QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        while (names.step())
            if (companySchemaSpellings().contains(names.text(0).toLower()))
                tables << names.text(0);
    }
    for (const QString& table : tables) {
        SqliteStatement rows(file, QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        QStringList columns;
        QStringList parameters;
        for (int c = 0; c < rows.columnCount(); ++c) {
            columns << rows.columnName(c);
            parameters << QStringLiteral("$%1").arg(c + 1);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QLatin1String(", ")), parameters.join(QLatin1String(", ")));
        // Dates are ISO text and amounts decimal text on both sides, so text carries every value.
        while (rows.step()) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << (rows.isNull(c) ? QString() : rows.text(c));
            connection.query(insert, values);
        }
    }
    // Keys given by the copy did not move the identity sequences: the next document takes the
    // key after the highest copied one.
    const PgResult identities = connection.query(QStringLiteral(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'"));
    for (int r = 0; r < identities.rowCount(); ++r)
        connection.query(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                                        "(SELECT COALESCE(MAX(%2), 0) + 1 FROM %1), false)")
                             .arg(identities.text(r, 0), identities.text(r, 1)),
                         {identities.text(r, 0), identities.text(r, 1)});
    transaction.commit();
    connection.run(QStringLiteral("ANALYZE"));
}

} // namespace brovan::core
