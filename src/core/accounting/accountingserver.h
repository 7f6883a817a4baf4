#pragma once

#include "common/text.h"
#include "table/table.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brovan::core {

// A DocNo of "<<New>>" asks the accounting system to number the document from its series.
inline const QString kNewDocNo = QStringLiteral("<<New>>");
// The item of a rounding line: every company accepts it, set up or not.
inline const QString kRoundingItem = QStringLiteral("RTN5Cents");
// True for "<<New>>" in any letter case, with blanks around it.
inline bool isNewDocNo(const QString& docNo)
{
    return trimBlanks(docNo).compare(kNewDocNo, Qt::CaseInsensitive) == 0;
}

// A data set of a business object: the document header ("MainDataSet") or its lines
// ("cdsDocDetail"). Fields are set by name on the current row.
class BizDataSet {
public:
    virtual ~BizDataSet() = default;
    // Throws Error when the data set has no such field.
    virtual void setText(const QString& field, const QString& value) = 0;
    virtual void setNumber(const QString& field, double value) = 0;
    // Adds a row and makes it current (the header has one row, made by New).
    virtual void append() = 0;
    // Commits the current row.
    virtual void post() = 0;
};

// The accounting system's object for one document type ("SL_IV", "SL_SO", "PH_PO", "PH_PI").
class BizObject {
public:
    virtual ~BizObject() = default;
    // Starts a new, empty document.
    virtual void newDocument() = 0;
    // "MainDataSet" or "cdsDocDetail"; throws Error for any other name.
    virtual BizDataSet& dataSet(const QString& name) = 0;
    // Stores the document whole or not at all; throws Error naming what the accounting system
    // refused (unknown customer or item, a unit the item lacks, an unreadable date, a used DocNo).
    // A document whose own number (DocNoEx when set, else DocNo) is already stored, in DocNo or
    // DocNoEx, is refused with ErrorKind::AlreadyStored.
    virtual void save() = 0;
};

// Everything the program asks of the accounting system. Every read is a statement run by
// execute(); every write goes through a business object.
class AccountingServer {
public:
    virtual ~AccountingServer() = default;
    virtual bool isLogin() const = 0;
    // Throws Error when the build number cannot be read.
    virtual int buildNo() const = 0;
    // Runs a SELECT statement exactly as given and returns its rows. Throws Error with the
    // accounting system's message when the statement is refused.
    virtual std::unique_ptr<Table> execute(const QString& statement) = 0;
    // Whether executeAll() takes less time than execute() of each, so that asking ahead pays.
    virtual bool sendsStatementsTogether() const { return false; }
    // Runs the statements as execute() runs each and returns their rows in the same order; a
    // server that can send them together in fewer round trips does. Throws the Error of the first
    // statement refused, as execute() of that statement would.
    virtual std::vector<std::unique_ptr<Table>> executeAll(const QStringList& statements)
    {
        std::vector<std::unique_ptr<Table>> tables;
        tables.reserve(size_t(statements.size()));
        for (const QString& statement : statements)
            tables.push_back(execute(statement));
        return tables;
    }
    // What a look-up keeps of a statement's rows.
    struct FirstRow {
        bool found = false;     // the statement gave rows
        bool hasColumn = false; // they have the column asked for
        QString text;           // its value in the first row, as Value::toText() gives it
    };
    // Runs the statements as executeAll() does and keeps of each one's rows what FirstRow holds;
    // the column is found by name in any letter case, as Table::fieldIndex() finds it. A server
    // that can read its answers without building tables does.
    virtual std::vector<FirstRow> firstRowsOfAll(const QStringList& statements, const QString& column)
    {
        std::vector<FirstRow> firstRows;
        firstRows.reserve(size_t(statements.size()));
        for (const std::unique_ptr<Table>& rows : executeAll(statements)) {
            FirstRow first;
            first.found = rows->recordCount() > 0;
            const int index = rows->fieldIndex(column);
            first.hasColumn = index >= 0;
            if (first.found && first.hasColumn)
                first.text = rows->at(0, index).toText();
            firstRows.push_back(std::move(first));
        }
        return firstRows;
    }
    // The business object for a document type; throws Error for an unknown type.
    virtual BizObject& bizObject(const QString& docType) = 0;
};

} // namespace brovan::core
