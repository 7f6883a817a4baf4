/*
 * Runs the batch command line by reading the global options that come before the command name into
 * a cli::Context. It then picks the command's function from a fixed table, passes it the remaining
 * arguments and returns its result as the exit code. A help flag prints the usage text to stdout
 * and exits with 0. A cli::UsageError prints its message and the usage text to stderr and exits
 * with 2, and any core::Error or other std::exception prints its text and exits with 1.
 */
#include "cli.h"

#include "common/error.h"
#include "options/optionsstore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <map>

using namespace brovan;

namespace {

// Printed whole for --help (to stdout) and again after every usage error (to stderr).
const char* const kUsage =
    "usage: brovan-batch [--company COMPANY] [--options FILE] [--locale NAME] COMMAND\n"
    "  COMPANY is a company file or a postgresql:// URI; without it, the company the accounting\n"
    "  stand-in is logged into\n"
    "  sheets FILE [--sep C]                 sheet captions, one per line\n"
    "  read FILE [--sheet N] [--sep C] [--from N] [--to N]\n"
    "                                        the sheet's records as CSV\n"
    "  load FILE --type T [--sheet N] [--sep C] [--from N] [--to N] [--discounts]\n"
    "                                        the lines (or discount lines) as the import window shows them;\n"
    "                                        on stderr, which sheet records were read\n"
    "  verify FILE --type T [--sheet N] [--sep C] [--from N] [--to N]\n"
    "                                        checks the lines against the company (read only) and\n"
    "                                        prints the documents and lines found, as JSON\n"
    "  post FILE --type T [--sheet N] [--sep C] [--from N] [--to N] [--docs FROM-TO]\n"
    "                                        verifies, then stores the marked documents (Seq FROM to TO,\n"
    "                                        all when absent) and prints each one's Status as JSON\n"
    "  export-cn --from DATE --to DATE [--dist X] [--branch Y] --out FILE\n"
    "                                        writes the customer credit notes dated FROM to TO (DATE as\n"
    "                                        yyyy-mm-dd or the locale's short date) to FILE, its extension\n"
    "                                        replaced by .xlsx, labelled with the two codes\n"
    "  option get KEY | option set KEY VALUE [--type T]\n"
    "  demo-company TARGET [--samples DIR]   create a demo company (a file, or in the empty database a\n"
    "                                        postgresql:// URI names) and its sample files, in DIR or, for\n"
    "                                        a file, in samples beside it (for a URI, samples here)\n";

// Writes one line to stderr with the program name in front of it; Qt::endl also flushes the
// stream.
void printError(const QString& text)
{
    QTextStream err(stderr);
    err << "brovan-batch: " << text << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brovan-batch"));

    // Command names are matched exactly, letter case included, and each function receives the
    // context and only the arguments after the name.
    const std::map<QString, cli::Command> commands = {
        {QStringLiteral("option"), &cli::runOption},
        {QStringLiteral("demo-company"), &cli::runDemoCompany},
        {QStringLiteral("sheets"), &cli::runSheets},
        {QStringLiteral("read"), &cli::runRead},
        {QStringLiteral("load"), &cli::runLoad},
        {QStringLiteral("verify"), &cli::runVerify},
        {QStringLiteral("post"), &cli::runPost},
        {QStringLiteral("export-cn"), &cli::runExportCreditNotes},
    };

    try {
        // The help flags are looked for before any global option is read, so asking for help
        // succeeds even when the rest of the line is wrong.
        cli::Args args(QCoreApplication::arguments().mid(1));
        if (args.flag(QStringLiteral("--help")) || args.flag(QStringLiteral("-h"))) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        cli::Context ctx;
        // Global options stand before the command.
        QStringList rest = QCoreApplication::arguments().mid(1);
        int i = 0;
        // Takes name-value pairs for as long as the next word starts with two dashes, and the
        // first word that does not is the command. Example: "--company demo.fdb --locale x read
        // a.xlsx" sets two fields, leaves i at 4 and runs read with a.xlsx. A word with a single
        // dash here is taken as the command name and refused as unknown.
        while (i < rest.size() && rest[i].startsWith(QLatin1String("--"))) {
            const QString name = rest[i];
            if (name != QLatin1String("--company") && name != QLatin1String("--options") &&
                name != QLatin1String("--locale"))
                throw cli::UsageError(QStringLiteral("unknown option '%1'").arg(name));
            // A global option given as the last argument has no value to take.
            if (i + 1 >= rest.size())
                throw cli::UsageError(QStringLiteral("%1 needs a value").arg(name));
            const QString value = rest[i + 1];
            if (name == QLatin1String("--company"))
                ctx.company = value;
            else if (name == QLatin1String("--options"))
                ctx.optionsFile = value;
            else
                ctx.locale = core::Locale::fromName(value);
            i += 2;
        }
        // The default is filled in only after the loop, so an explicit --options always takes
        // precedence over it.
        if (ctx.optionsFile.isEmpty())
            ctx.optionsFile = core::defaultOptionsFile();
        if (i >= rest.size())
            throw cli::UsageError(QStringLiteral("missing command"));
        const auto command = commands.find(rest[i]);
        if (command == commands.end())
            throw cli::UsageError(QStringLiteral("unknown command '%1'").arg(rest[i]));
        // Global option names written after the command are not read here; they reach the
        // command's Args unchanged.
        cli::Args commandArgs(rest.mid(i + 1));
        return command->second(ctx, commandArgs);
    } catch (const cli::UsageError& e) {
        // Usage errors repeat the usage text and exit with 2, apart from errors raised by the
        // core.
        printError(QString::fromStdString(e.what()));
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const core::Error& e) {
        printError(e.text());
        return 1;
    } catch (const std::exception& e) {
        // The text of any other exception is decoded as local 8-bit.
        printError(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
