#pragma once

#include "demo/democompany.h"

namespace brovan::core {

// Creates the demo company at a company target: a company file, or a postgresql:// URI naming an
// empty database (see companytarget.h). The sample files go to samplesFolder; when it is empty,
// beside a company file in "samples", and for a URI to "samples" in the current folder. The same
// seed and today give the same data and files whichever the target: a database is given a copy of
// the company file made for it. Nothing is ever written over: an existing file or sample, or a
// database that holds any table, is refused with an Error before anything is made; whatever a
// failed run made is removed again. The result's databasePath is the target as messages show it.
DemoCompanyResult createDemoCompanyAt(const QString& target, const QString& samplesFolder, const Locale& locale,
                                      quint32 seed = 1, const QDate& today = QDate::currentDate());

} // namespace brovan::core
