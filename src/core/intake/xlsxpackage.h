#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

class ZipPackage;

// How an xlsx package's parts find each other: the relationships from the package to the workbook
// and from the workbook to its sheets, styles and shared strings. Targets may be relative to the
// part that names them or absolute within the package (as some writers name every part), in the
// transitional or the strict namespaces.
class XlsxPackage {
public:
    // Charts and dialogs hold no cells; a macro sheet holds them as a worksheet does.
    enum class SheetKind { Worksheet, Chart, Dialog };
    struct Sheet {
        QString name;
        QString part;       // the package part holding it; empty when the workbook's relationships name none
        SheetKind kind = SheetKind::Worksheet;
    };

    // Reads the package relationships and the workbook part. Throws Error naming the file when
    // there is no workbook part or it is damaged.
    explicit XlsxPackage(const ZipPackage& package);

    const std::vector<Sheet>& sheets() const { return mSheets; }
    QStringList sheetNames() const;
    bool uses1904Dates() const { return mDate1904; }
    // Parts of the workbook; empty when it has none.
    const QString& stylesPart() const { return mStyles; }
    const QString& sharedStringsPart() const { return mSharedStrings; }

    // The part that a relationship target names, seen from the part `source`.
    static QString resolve(const QString& source, const QString& target);

private:
    struct Relationship {
        QString id;
        QString type;   // the last segment of the type URI: "worksheet", "styles", ...
        QString target; // resolved part name
    };
    std::vector<Relationship> relationships(const QString& source) const;
    QString findWorkbookPart() const;
    void readWorkbook(const QString& part);

    const ZipPackage& mPackage;
    std::vector<Sheet> mSheets;
    bool mDate1904 = false;
    QString mStyles;
    QString mSharedStrings;
};

} // namespace brovan::core
