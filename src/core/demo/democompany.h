#pragma once

#include "common/locale.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

// A distributor's file written beside the demo company, with what verification should find in it.
struct DemoSampleFile {
    QString path;
    QString docType;                  // "SL_IV", "SL_SO", "PH_PO", "PH_PI"
    QStringList documents;            // every document number, in the order the file first shows them
    QMap<QString, QString> failures;  // document number -> why verification refuses it
};

struct DemoCompanyResult {
    QString databasePath;
    QString samplesFolder;
    int customers = 0;
    int suppliers = 0;
    int items = 0;                    // the rounding item included
    int documents = 0;                // invoices and orders already in the company
    int creditNotes = 0;
    std::vector<DemoSampleFile> samples;
};

// Creates the demo company "Nimbrel Trading Sdn Bhd" (build 782) at dbPath: a few hundred
// customers and suppliers, a few thousand items with units, bar codes and partner item codes, some
// invoices and orders, and credit notes over the six months before today. In the folder "samples"
// beside it: sales-invoices.xlsx, sales-orders.xlsx, purchase-orders.xlsx, purchase-invoices.xlsx,
// and sales-invoices.csv (the sales invoices again, written in the locale's formats).
// The same seed and today give the same company and files.
// Throws Error when dbPath or a sample file already exists (nothing is ever written over), or when
// a file cannot be written; whatever it created is then removed again.
DemoCompanyResult createDemoCompany(const QString& dbPath, const Locale& locale, quint32 seed = 1,
                                    const QDate& today = QDate::currentDate());

} // namespace brovan::core
