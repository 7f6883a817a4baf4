// Writes the benchmark's invoice-lines workbook: 20 columns (text codes, dates, numbers, memo
// texts) as xlsx and as csv with the same content, and a 65,000-row xlsx that run.sh turns into
// xls (the xls format holds at most 65,536 rows).
//
//   bench_generate DIR                   invoice_lines.xlsx (100,000 lines, shared strings),
//                                        invoice_lines.csv (the same lines), invoice_lines_65k.xlsx
//   bench_generate DIR LINES [MODE]      invoice_lines_LINES_MODE.xlsx; MODE "inline" (the default)
//                                        writes row by row in constant memory, which gives inline
//                                        strings; "shared" holds the sheet in memory and writes a
//                                        shared-string table, as most writers do; "csv" writes
//                                        invoice_lines_LINES.csv instead
//   bench_generate --line N...           the texts of these lines (0 is the first below the header)
//                                        as the csv holds them, tab-separated, for checking a read
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const headers[20] = {"Invoice No", "Line", "Item Code", "Bar Code", "Description", "UOM", "Qty",
                                 "Unit Price", "Disc", "Tax", "Amount", "Invoice Date", "Due Date",
                                 "Creditor Code", "Salesman", "Notes", "Remark 1", "Remark 2", "Description 3",
                                 "Line Type"};
const char* const uoms[4] = {"PCS", "BOX", "CTN", "KG"};

struct Line {
    std::string text[20];
    double number[20];
    bool isNumber[20];
    int dateDay[20]; // days since 1899-12-30, 0 for none
};

// Days since 1899-12-30 to dd/mm/yyyy, for the csv (civil-from-days on the Gregorian calendar).
std::string dateText(int serial)
{
    const long z = long(serial) - 25569 + 719468; // days since 0000-03-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02ld/%02ld/%04ld", d, m, y);
    return buf;
}

Line makeLine(int row)
{
    Line l{};
    char buf[128];
    const long long wide = row; // a million lines times the factors below overflow an int
    const int invoice = row / 8 + 1;
    std::snprintf(buf, sizeof buf, "INV-%07d", invoice);
    l.text[0] = buf;
    l.number[1] = row % 8 + 1;
    // 62,500 item codes, so that a code comes back on a later line as in a real price list
    // (lines r and r + 62,500 share one).
    std::snprintf(buf, sizeof buf, "%06d", int(wide * 7919 % 62500));
    l.text[2] = buf;
    std::snprintf(buf, sizeof buf, "95%011d", int(wide * 104729 % 100000000));
    l.text[3] = buf;
    std::snprintf(buf, sizeof buf, "Item %d, grade %c, %d ml", int(wide * 31 % 9973), 'A' + row % 5, 250 * (1 + row % 4));
    l.text[4] = buf;
    l.text[5] = uoms[row % 4];
    l.number[6] = 1 + row % 24;
    l.number[7] = double(wide * 37 % 100000) / 100.0;
    l.number[8] = row % 10 == 0 ? 5.0 : 0.0;
    l.number[9] = 0.06;
    l.number[10] = l.number[6] * l.number[7] * (1 - l.number[8] / 100.0);
    l.dateDay[11] = 45292 + (invoice % 366);      // 2024
    l.dateDay[12] = l.dateDay[11] + 30;
    std::snprintf(buf, sizeof buf, "C%05d", invoice % 4000);
    l.text[13] = buf;
    std::snprintf(buf, sizeof buf, "S%02d", invoice % 40);
    l.text[14] = buf;
    if (row % 3 == 0) {
        std::snprintf(buf, sizeof buf, "Deliver to dock %d before noon; call ahead. Ref %d", row % 17, row);
        l.text[15] = buf;
    }
    if (row % 5 == 0)
        l.text[16] = "Promotion";
    if (row % 7 == 0) {
        std::snprintf(buf, sizeof buf, "Batch %d", row % 997);
        l.text[17] = buf;
    }
    if (row % 4 == 0) {
        std::snprintf(buf, sizeof buf, "Long description of the item, line %d, with details for the warehouse", row);
        l.text[18] = buf;
    }
    l.number[19] = row % 10 == 9 ? 1 : 0;
    for (int c : {1, 6, 7, 8, 9, 10, 19})
        l.isNumber[c] = true;
    return l;
}

std::string csvValue(const std::string& s)
{
    if (s.find_first_of(",\"\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string numberText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// xlsx holds 1,048,576 rows, the header among them.
constexpr int maxLines = 1048575;

void writeXlsx(const std::string& path, int rows, bool constantMemory, const std::string& tempDir)
{
    // Constant memory writes each row out as it ends, so the million-line file needs no more
    // memory than a small one; its temporary files go beside the output rather than into /tmp.
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char*>(tempDir.c_str());
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Lines");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    for (int c = 0; c < 20; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
    for (int r = 0; r < rows; ++r) {
        const Line l = makeLine(r);
        for (int c = 0; c < 20; ++c) {
            if (l.isNumber[c])
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), l.number[c], (c == 7 || c == 10) ? money : nullptr);
            else if (l.dateDay[c])
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), l.dateDay[c], date);
            else if (!l.text[c].empty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), l.text[c].c_str(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A line's fields as the csv holds them.
std::vector<std::string> csvFields(int row)
{
    const Line l = makeLine(row);
    std::vector<std::string> fields;
    for (int c = 0; c < 20; ++c) {
        if (l.isNumber[c])
            fields.push_back(numberText(l.number[c]));
        else if (l.dateDay[c])
            fields.push_back(dateText(l.dateDay[c]));
        else
            fields.push_back(l.text[c]);
    }
    return fields;
}

void writeCsv(const std::string& path, int rows)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    for (int c = 0; c < 20; ++c)
        std::fprintf(f, c ? ",%s" : "%s", headers[c]);
    std::fputs("\r\n", f);
    for (int r = 0; r < rows; ++r) {
        std::string line;
        for (const std::string& field : csvFields(r)) {
            if (!line.empty())
                line += ',';
            line += csvValue(field);
        }
        line += "\r\n";
        std::fputs(line.c_str(), f);
    }
    std::fclose(f);
}


int usage()
{
    std::fprintf(stderr, "usage: bench_generate [DIR [LINES [inline|shared]]]\n"
                         "       bench_generate --line N...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--line") == 0) {
        for (int i = 2; i < argc; ++i) {
            const int row = std::atoi(argv[i]);
            std::string line = "line " + std::to_string(row);
            for (const std::string& field : csvFields(row))
                line += '\t' + field;
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    if (argc > 4 || (argc > 1 && argv[1][0] == '-'))
        return usage();
    const std::string dir = argc > 1 ? argv[1] : ".";
    if (argc > 2) {
        char* end = nullptr;
        const long lines = std::strtol(argv[2], &end, 10);
        const std::string mode = argc > 3 ? argv[3] : "inline";
        if (*end || lines < 1 || (mode == "csv" ? lines > 100000000 : lines > maxLines) ||
            (mode != "inline" && mode != "shared" && mode != "csv")) {
            std::fprintf(stderr, "bench_generate: LINES is 1 to %d, MODE inline, shared or csv\n", maxLines);
            return usage();
        }
        if (mode == "csv") {
            writeCsv(dir + "/invoice_lines_" + std::to_string(lines) + ".csv", int(lines));
            return 0;
        }
        writeXlsx(dir + "/invoice_lines_" + std::to_string(lines) + "_" + mode + ".xlsx", int(lines), mode == "inline",
                  dir);
        return 0;
    }
    writeXlsx(dir + "/invoice_lines.xlsx", 100000, false, dir);
    writeCsv(dir + "/invoice_lines.csv", 100000);
    writeXlsx(dir + "/invoice_lines_65k.xlsx", 65000, false, dir);
    return 0;
}
