#pragma once

#include "accounting/accountingserver.h"
#include "table/value.h"

#include <QStringList>

#include <vector>

namespace brovan::core {

// The rows of one data set of a document being built. Values are kept as they were given, text
// or number: converting them to the column types is the save's job, because only the save can
// say which document and line a refused value belongs to.
class DocumentDataSet final : public BizDataSet {
public:
    // singleRow: the header, whose one row New makes; append() is then refused.
    DocumentDataSet(QString name, QStringList fields, bool singleRow);

    // BizDataSet. Each throws Error when there is no current row (before New, or a line data set
    // before its first append) or, for the setters, when the data set has no such field.
    void setText(const QString& field, const QString& value) override;
    void setNumber(const QString& field, double value) override;
    void append() override;
    void post() override;

    const QString& name() const { return mName; }
    // Starts a new document: no rows, except the header's one empty row.
    void reset();
    // No rows at all, so setting a value is refused until the next reset().
    void clear();
    int rowCount() const { return int(mRows.size()); }
    // Null when the field was never set on that row. Throws Error for an unknown field.
    const Value& value(int row, const QString& field) const;

private:
    int fieldIndex(const QString& field) const;
    void set(const QString& field, Value value);

    QString mName;
    QStringList mFields;
    bool mSingleRow;
    std::vector<std::vector<Value>> mRows;
    int mCurrent = -1;
};

} // namespace brovan::core
