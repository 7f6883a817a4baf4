/*
 * Reads xlsx workbooks through the orcus library. Workbook is the import factory orcus fills: it
 * hands out Styles, SharedStrings, GlobalSettings, a ReferenceResolver and one Sheet per sheet.
 * The target Sheet passes cells to the SheetSink, while the others only note that they hold
 * something. Numbers reach the sink with their cell-format index, because formats are known only
 * after the sheets; sink.finish later gets a callback that turns value and index into text.
 * checkArchive and checkEntries run before orcus parses, and withOrcusErrors turns library
 * exceptions into load errors naming the file.
 */
#include "intake/orcusreader.h"

#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/numberformat.h"
#include "intake/sheetsink.h"
#include "intake/zippackage.h"

#include <orcus/exception.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/import_interface_view.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace brovan::core {

namespace ss = orcus::spreadsheet;
namespace iface = orcus::spreadsheet::iface;

namespace {

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The row goes in the high 32 bits and the column in the low ones. Row 2, column 5 gives
// 0x0000000200000005.
quint64 cellKey(int row, int col) { return quint64(quint32(row)) << 32 | quint32(col); }

int columnPixels(double width, orcus::length_unit_t unit)
{
    double px = width;
    switch (unit) {
    // One column-digit unit counts as 7 px, so 8.43 gives 59. Units not listed are taken as
    // pixels.
    case orcus::length_unit_t::xlsx_column_digit: px = width * 7.0; break; // digit width of the default font
    case orcus::length_unit_t::inch: px = width * 96.0; break;
    case orcus::length_unit_t::point: px = width * 96.0 / 72.0; break;
    case orcus::length_unit_t::centimeter: px = width * 96.0 / 2.54; break;
    case orcus::length_unit_t::millimeter: px = width * 96.0 / 25.4; break;
    case orcus::length_unit_t::twip: px = width / 15.0; break;
    default: break;
    }
    // Negative or infinite widths become 0, and the result is capped at 100000 px.
    if (!std::isfinite(px) || px < 0)
        return 0;
    return int(std::min(std::lround(px), 100000L));
}

// Number formats and cell formats (xf), kept only as far as they tell dates and times.
class Styles final : public iface::import_styles {
public:
    // An xf index outside the table gives Plain. Otherwise the xf's format id decides: a custom
    // code registered for that id wins, and any other id goes to builtinNumberKind.
    NumberKind kindOfXf(int xf) const
    {
        if (xf < 0 || size_t(xf) >= mCellXfFormat.size())
            return NumberKind::Plain;
        const size_t id = mCellXfFormat[size_t(xf)];
        const auto code = mCodeById.constFind(id);
        return code != mCodeById.constEnd() ? numberKindOfCode(*code) : builtinNumberKind(int(id));
    }

    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override { mFormatId = id; }
    void set_number_format_code(std::string_view s) override { mFormatCode = fromUtf8(s); }
    // Only formats with an identifier are kept. The id and code are cleared so the next format
    // starts empty, and the return value is the running count either way.
    size_t commit_number_format() override
    {
        if (mFormatId)
            mCodeById.insert(*mFormatId, mFormatCode);
        mFormatId.reset();
        mFormatCode.clear();
        return mFormatCount++;
    }
    void set_xf_number_format(size_t index) override { mXfFormat = index; }
    // An xf's index is its position in mCellXfFormat, which is the index set_format later passes.
    // Resetting to 0 gives the next xf format 0 unless it sets one.
    size_t commit_cell_xf() override
    {
        mCellXfFormat.push_back(mXfFormat);
        mXfFormat = 0;
        return mCellXfFormat.size() - 1;
    }
    // Style xfs and dxfs are counted, not stored. Resetting mXfFormat keeps their number format
    // out of the next cell xf.
    size_t commit_cell_style_xf() override { mXfFormat = 0; return mStyleXfCount++; }
    size_t commit_dxf() override { mXfFormat = 0; return mDxfCount++; }

    // Fonts, fills, borders, protection and alignment say nothing about a cell's value.
    void set_font_count(size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(ss::underline_t) override {}
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t) override {}
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    size_t commit_font() override { return mFontCount++; }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t) override {}
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    size_t commit_fill() override { return mFillCount++; }
    void set_border_count(size_t) override {}
    void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
    void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                          ss::color_elem_t) override {}
    void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override { return mBorderCount++; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return mProtectionCount++; }
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t) override {}
    void set_xf_fill(size_t) override {}
    void set_xf_border(size_t) override {}
    void set_xf_protection(size_t) override {}
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
    void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return mCellStyleCount++; }

private:
    std::optional<size_t> mFormatId;
    QString mFormatCode;
    size_t mFormatCount = 0;
    QHash<size_t, QString> mCodeById;
    size_t mXfFormat = 0;
    std::vector<size_t> mCellXfFormat;
    size_t mStyleXfCount = 0, mDxfCount = 0, mFontCount = 0, mFillCount = 0, mBorderCount = 0;
    size_t mProtectionCount = 0, mCellStyleCount = 0;
};

class SharedStrings final : public iface::import_shared_strings {
public:
    SharedStrings() = default;
    // An index past the table gives a shared empty string rather than throwing.
    const QString& at(size_t index) const
    {
        static const QString none;
        return index < mStrings.size() ? mStrings[index] : none;
    }
    size_t append(std::string_view s) override;
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    // Rich-text runs are joined with their formatting dropped. commit_segments stores the joined
    // text as one string and clears the buffer.
    void append_segment(std::string_view s) override { mSegments.append(s); }
    size_t commit_segments() override;

private:
    std::vector<QString> mStrings;
    std::string mSegments;
};

class GlobalSettings final : public iface::import_global_settings {
public:
    QDate origin() const { return mOrigin; }
    void set_origin_date(int year, int month, int day) override { mOrigin = QDate(year, month, day); }
    void set_default_formula_grammar(ss::formula_grammar_t grammar) override { mGrammar = grammar; }
    ss::formula_grammar_t get_default_formula_grammar() const override { return mGrammar; }
    void set_character_set(orcus::character_set_t) override {}

private:
    // This origin holds unless the file sets its own through set_origin_date.
    QDate mOrigin = QDate(1899, 12, 30);
    ss::formula_grammar_t mGrammar = ss::formula_grammar_t::unknown;
};

// Cell addresses such as "B7" or "Sheet1!A1:C3", for the parts of a file that name cells by text.
class ReferenceResolver final : public iface::import_reference_resolver {
public:
    // Drops any sheet prefix up to the last '!', then reads optional '$', letters and digits. In
    // "$AB$12", the letters give 1*26+2 = 28, so column 27 and row 11.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        if (const auto bang = address.rfind('!'); bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        ss::src_address_t result{};
        size_t i = 0;
        long col = 0;
        long row = 0;
        while (i < address.size() && address[i] == '$')
            ++i;
        const size_t letters = i;
        // Letters stop counting past 1000000. A longer run leaves a letter where digits are
        // expected, so the address throws.
        while (i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])) && col < 1000000)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(address[i++])) - 'A' + 1);
        if (i == letters)
            throw orcus::general_error("invalid cell address");
        while (i < address.size() && address[i] == '$')
            ++i;
        const size_t digits = i;
        while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])) && row < 100000000)
            row = row * 10 + (address[i++] - '0');
        // An address with no digits, trailing characters or row 0 throws.
        if (i == digits || i != address.size() || row < 1)
            throw orcus::general_error("invalid cell address");
        result.column = ss::col_t(col - 1);
        result.row = ss::row_t(row - 1);
        return result;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        ss::src_range_t result{};
        // "A1:C3" gives A1 to C3. Without a colon, substr takes the whole text and the range is a
        // single cell.
        const auto colon = range.find(':');
        result.first = resolve_address(range.substr(0, colon));
        result.last = colon == std::string_view::npos ? result.first : resolve_address(range.substr(colon + 1));
        return result;
    }
};

class Sheet;

class SheetView final : public iface::import_sheet_view {
public:
    // Only the active-sheet signal is used; panes and selections are ignored.
    explicit SheetView(Sheet& sheet) : mSheet(sheet) {}
    void set_sheet_active() override;
    void set_split_pane(double, double, const ss::address_t&, ss::sheet_pane_t) override {}
    void set_frozen_pane(ss::col_t, ss::row_t, const ss::address_t&, ss::sheet_pane_t) override {}
    void set_selected_range(ss::sheet_pane_t, ss::range_t) override {}

private:
    Sheet& mSheet;
};

class SheetProperties final : public iface::import_sheet_properties {
public:
    explicit SheetProperties(Sheet& sheet) : mSheet(sheet) {}
    void set_column_width(ss::col_t col, double width, orcus::length_unit_t unit) override;
    void set_column_hidden(ss::col_t col, bool hidden) override;
    void set_row_height(ss::row_t row, double, orcus::length_unit_t) override;
    void set_row_hidden(ss::row_t row, bool) override;
    void set_merge_cell_range(const ss::range_t&) override {}

private:
    Sheet& mSheet;
};

class Formula final : public iface::import_formula {
public:
    explicit Formula(Sheet& sheet) : mSheet(sheet) {}
    // The kind is reset at each position, so a formula with no reported result commits nothing.
    void set_position(ss::row_t row, ss::col_t col) override { mRow = row; mCol = col; mKind = Kind::None; }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override { mKind = Kind::Text; mText = fromUtf8(value); }
    void set_result_value(double value) override { mKind = Kind::Number; mNumber = value; }
    void set_result_bool(bool value) override { mKind = Kind::Text; mText = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    void set_result_empty() override { mKind = Kind::None; }
    void commit() override;

private:
    enum class Kind { None, Text, Number };
    Sheet& mSheet;
    int mRow = 0, mCol = 0;
    Kind mKind = Kind::None;
    QString mText;
    double mNumber = 0;
};

// Each result cell of an array goes straight to putText or putNumber. The range and the formula
// text are ignored.
class ArrayFormula final : public iface::import_array_formula {
public:
    explicit ArrayFormula(Sheet& sheet) : mSheet(sheet) {}
    void set_range(const ss::range_t&) override {}
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_result_string(ss::row_t row, ss::col_t col, std::string_view value) override;
    void set_result_value(ss::row_t row, ss::col_t col, double value) override;
    void set_result_bool(ss::row_t row, ss::col_t col, bool value) override;
    void set_result_empty(ss::row_t, ss::col_t) override {}
    void commit() override {}

private:
    Sheet& mSheet;
};

// The workbook as the reader sees it: sheet names and whether each has columns, the styles and
// strings, and the chosen sheet's cells passed on to the sink.
class Workbook final : public iface::import_factory {
public:
    // The locale is held by reference, so it must outlive the Workbook. In load, it is the
    // reader's own.
    Workbook(const Locale& locale, int target, SheetSink& sink)
        : mLocale(locale), mTarget(target), mSink(sink)
    {
    }

    iface::import_global_settings* get_global_settings() override { return &mGlobal; }
    iface::import_shared_strings* get_shared_strings() override { return &mStrings; }
    iface::import_styles* get_styles() override { return &mStyles; }
    iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override { return &mResolver; }
    iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override;
    iface::import_sheet* get_sheet(std::string_view name) override;
    iface::import_sheet* get_sheet(ss::sheet_t index) override;
    void finalize() override {}

    const Locale& locale() const { return mLocale; }
    SheetSink& sink() { return mSink; }
    const SharedStrings& strings() const { return mStrings; }
    const Styles& styles() const { return mStyles; }
    QDate origin() const { return mGlobal.origin(); }
    int target() const { return mTarget; }
    void setActive(int sheet) { mActive = sheet; }

    void finish(OrcusReader::Result& result);
    Sheet* targetSheet() const;

private:
    friend class Sheet;
    const Locale& mLocale;
    int mTarget;
    SheetSink& mSink;
    GlobalSettings mGlobal;
    SharedStrings mStrings;
    Styles mStyles;
    ReferenceResolver mResolver;
    // Each Sheet lives behind a unique_ptr, so its address and the view objects that refer to it
    // stay fixed as the vector grows.
    std::vector<std::unique_ptr<Sheet>> mSheets;
    // Stays 0 when no sheet reports itself active.
    int mActive = 0;
    friend class SheetProperties;
};

class Sheet final : public iface::import_sheet {
public:
    Sheet(Workbook& book, int index, QString name)
        : mBook(book), mIndex(index), mName(std::move(name)), mView(*this), mProperties(*this), mFormula(*this),
          mArray(*this)
    {
    }

    iface::import_sheet_view* get_sheet_view() override { return &mView; }
    iface::import_sheet_properties* get_sheet_properties() override { return &mProperties; }
    iface::import_formula* get_formula() override { return &mFormula; }
    iface::import_array_formula* get_array_formula() override { return &mArray; }

    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override { putText(row, col, fromUtf8(s)); }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t index) override
    {
        putText(row, col, mBook.strings().at(index));
    }
    // The value is held back because its format may follow at once.
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        valueArrives(row, col);
        if (!isTarget()) {
            mHasColumns = true;
            return;
        }
        // The cell's format follows in set_format, and the formats themselves only after the sheets.
        mHeld = Held{row, col, value};
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        putText(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        putText(row, col, dateTimeText(year, month, day, hour, minute, second, mBook.locale()));
    }
    // A format for the held cell sends it with this xf: value at (3,2), then format 5 at (3,2),
    // gives number(3,2,v,5). Any other cell first flushes the held value with format 0. The xf is
    // then remembered for a later formula result, and the cell's row and column are reported.
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override
    {
        if (!isTarget()) {
            mHasColumns = true;
            return;
        }
        if (mHeld && mHeld->row == row && mHeld->col == col) {
            const Held held = *mHeld;
            mHeld.reset();
            mBook.sink().number(held.row, held.col, held.value, int(xf));
            return;
        }
        flushHeld();
        mFormatOf.insert(cellKey(row, col), int(xf));
        // A cell with a format of its own exists, value or not.
        mBook.sink().rowExists(row);
        mBook.sink().columnExists(col);
    }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override
    {
        // Formats over ranges span whole rows or columns down to the sheet's end: they make no rows.
        if (isTarget())
            mBook.sink().columnExists(0);
        else
            mHasColumns = true;
    }
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    // This is the xlsx grid: 1048576 rows by 16384 columns.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

    bool isTarget() const { return mIndex == mBook.target(); }
    int index() const { return mIndex; }
    const QString& name() const { return mName; }
    // For the target sheet, the sink's own record of columns counts too.
    bool hasColumns() const { return mHasColumns || (isTarget() && mBook.mSink.hasColumns()); }
    void noteColumns() { mHasColumns = true; }
    void activate() { mBook.setActive(mIndex); }
    Workbook& book() { return mBook; }

    void putText(int row, int col, const QString& text)
    {
        // Flushing first keeps numbers and texts reaching the sink in arrival order.
        valueArrives(row, col);
        if (isTarget())
            mBook.sink().text(row, col, text);
        else
            mHasColumns = true;
    }
    void putNumber(int row, int col, double value)
    {
        valueArrives(row, col);
        if (!isTarget()) {
            mHasColumns = true;
            return;
        }
        // A formula result takes the xf recorded by set_format for its cell, or 0 if none was
        // recorded.
        const auto xf = mFormatOf.constFind(cellKey(row, col));
        mBook.sink().number(row, col, value, xf == mFormatOf.constEnd() ? 0 : *xf);
    }
    void flushHeld()
    {
        if (!mHeld)
            return;
        const Held held = *mHeld;
        mHeld.reset();
        mBook.sink().number(held.row, held.col, held.value, 0);
    }

private:
    // The position is unused; any arriving value just flushes the held one.
    void valueArrives(int, int) { flushHeld(); }

    struct Held {
        int row;
        int col;
        double value;
    };
    Workbook& mBook;
    int mIndex;
    QString mName;
    SheetView mView;
    SheetProperties mProperties;
    Formula mFormula;
    ArrayFormula mArray;
    bool mHasColumns = false;
    std::optional<Held> mHeld;
    QHash<quint64, int> mFormatOf; // xlsx: formats of cells whose value comes later (formulas)
};

size_t SharedStrings::append(std::string_view s)
{
    mStrings.push_back(fromUtf8(s));
    return mStrings.size() - 1;
}

size_t SharedStrings::commit_segments()
{
    mStrings.push_back(fromUtf8(mSegments));
    mSegments.clear();
    return mStrings.size() - 1;
}


void SheetView::set_sheet_active() { mSheet.activate(); }

// Target sheets get the width in pixels. Other sheets only note that they have columns.
void SheetProperties::set_column_width(ss::col_t col, double width, orcus::length_unit_t unit)
{
    if (mSheet.isTarget())
        mSheet.book().sink().setColumnWidth(col, columnPixels(width, unit));
    else
        mSheet.noteColumns();
}

// Hiding sets width 0, and showing a column changes nothing.
void SheetProperties::set_column_hidden(ss::col_t col, bool hidden)
{
    if (!mSheet.isTarget())
        mSheet.noteColumns();
    else if (hidden)
        mSheet.book().sink().setColumnWidth(col, 0);
}

void SheetProperties::set_row_height(ss::row_t, double, orcus::length_unit_t) {}

void SheetProperties::set_row_hidden(ss::row_t row, bool)
{
    // xlsx passes every row element here, so a row that carries only formatting exists too.
    if (mSheet.isTarget()) {
        // The held number must reach the sink before the next row is reported.
        mSheet.flushHeld();
        mSheet.book().sink().rowExists(row);
    }
}

void Formula::commit()
{
    if (mKind == Kind::Text)
        mSheet.putText(mRow, mCol, mText);
    else if (mKind == Kind::Number)
        mSheet.putNumber(mRow, mCol, mNumber);
    mKind = Kind::None;
}

void ArrayFormula::set_result_string(ss::row_t row, ss::col_t col, std::string_view value)
{
    mSheet.putText(row, col, fromUtf8(value));
}

void ArrayFormula::set_result_value(ss::row_t row, ss::col_t col, double value) { mSheet.putNumber(row, col, value); }

void ArrayFormula::set_result_bool(ss::row_t row, ss::col_t col, bool value)
{
    mSheet.putText(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

iface::import_sheet* Workbook::append_sheet(ss::sheet_t index, std::string_view name)
{
    // Sheets are accepted only in order; any other index gets nullptr. Naming the target sheet in
    // the sink happens as soon as it appears.
    if (index != ss::sheet_t(mSheets.size()))
        return nullptr;
    mSheets.push_back(std::make_unique<Sheet>(*this, index, fromUtf8(name)));
    if (index == mTarget)
        mSink.setSheet(mSheets.back()->name());
    return mSheets.back().get();
}

iface::import_sheet* Workbook::get_sheet(std::string_view name)
{
    const QString wanted = fromUtf8(name);
    // A linear search where the first sheet with the name wins.
    for (const auto& sheet : mSheets)
        if (sheet->name() == wanted)
            return sheet.get();
    return nullptr;
}

iface::import_sheet* Workbook::get_sheet(ss::sheet_t index)
{
    return index >= 0 && size_t(index) < mSheets.size() ? mSheets[size_t(index)].get() : nullptr;
}

Sheet* Workbook::targetSheet() const
{
    return mTarget >= 0 && size_t(mTarget) < mSheets.size() ? mSheets[size_t(mTarget)].get() : nullptr;
}

void Workbook::finish(OrcusReader::Result& result)
{
    result.sheetCount = int(mSheets.size());
    // A number still held for the target is flushed here, since no later format will claim it.
    if (Sheet* target = targetSheet()) {
        target->flushHeld();
        result.sheetName = target->name();
    }
    // An active index outside the sheets leaves activeSheetHasColumns false.
    const Sheet* active = (mActive >= 0 && size_t(mActive) < mSheets.size()) ? mSheets[size_t(mActive)].get() : nullptr;
    result.activeSheetHasColumns = active && active->hasColumns();
}

// The path of the workbook part inside an xlsx package, from the package's relationships.
QString workbookPart(const orcus::zip_archive& archive)
{
    std::vector<unsigned char> buffer;
    // Trailing zero bytes are cut before parsing. Leading slashes are removed from the target.
    if (archive.read_file_entry("_rels/.rels", buffer)) {
        qsizetype length = qsizetype(buffer.size());
        while (length > 0 && buffer[size_t(length) - 1] == 0)
            --length;
        QXmlStreamReader xml(QByteArray(reinterpret_cast<const char*>(buffer.data()), length));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument"))) {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                while (target.startsWith(QLatin1Char('/')))
                    target.remove(0, 1);
                return target;
            }
        }
    }
    // This path is used when the relationships are missing or name no office document.
    return QStringLiteral("xl/workbook.xml");
}

QByteArray entryText(const orcus::zip_archive& archive, const QString& name)
{
    std::vector<unsigned char> buffer;
    // A missing entry gives an empty array, the same as an empty entry.
    if (!archive.read_file_entry(name.toStdString(), buffer))
        return {};
    // orcus ends the buffer with a terminating zero, which is no part of the XML.
    qsizetype length = qsizetype(buffer.size());
    while (length > 0 && buffer[size_t(length) - 1] == 0)
        --length;
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), length);
}

// The part of an xlsx package that holds sheet `sheet`, through the workbook's relationships.
QString sheetPart(const orcus::zip_archive& archive, int sheet)
{
    // First the sheet's relationship id is found: each "id" attribute on a sheet element counts,
    // and the sheet-th one wins. Then that id is looked up in the workbook's own rels file.
    const QString workbook = workbookPart(archive);
    QString relId;
    {
        QXmlStreamReader xml(entryText(archive, workbook));
        int index = 0;
        while (!xml.atEnd() && relId.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id") && index++ == sheet)
                        relId = a.value().toString();
    }
    const qsizetype slash = workbook.lastIndexOf(QLatin1Char('/'));
    const QString folder = workbook.left(slash + 1);
    // For "xl/workbook.xml", this reads "xl/_rels/workbook.xml.rels". A target
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "/xl/..." loses its slash.
    QXmlStreamReader xml(entryText(archive, folder + QStringLiteral("_rels/") + workbook.mid(slash + 1) + QStringLiteral(".rels")));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Id")) == relId) {
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
        }
    return {};
}

// True when the XML text ends with the closing tag of its root element (any prefix): orcus
// takes a part that breaks off between two elements as complete.
bool endsWithRoot(const QByteArray& xml, const char* root)
{
    qsizetype end = xml.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(xml.at(end - 1))))
        --end;
    const QByteArray tail = xml.left(end);
    const QByteArray local = QByteArray(root) + '>';
    if (!tail.endsWith(local))
        return false;
    // The last closing tag must name the root itself, so "</myworksheet>" fails while
    // "</x:worksheet>" passes.
    const qsizetype open = tail.lastIndexOf("</");
    if (open < 0)
        return false;
    const QByteArray name = tail.mid(open + 2, tail.size() - open - 3);
    return name == root || name.endsWith(QByteArray(":") + root);
}

// orcus reports damage through exceptions of its own; they become the error the user sees, naming
// the file. `damaged` says what to call the file in that case.
template <class Work>
void withOrcusErrors(const QString& file, const QString& damaged, Work&& work)
{
    // Error passes through unchanged. Exceptions not derived from std::exception are left to
    // propagate.
    try {
        work();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw loadError(file, QStringLiteral("there is not enough memory to read it"));
    } catch (const std::exception& e) {
        throw loadError(file, QStringLiteral("%1 (%2)").arg(damaged, QString::fromUtf8(e.what())));
    }
}

} // namespace

OrcusReader::OrcusReader(Locale locale) : mLocale(std::move(locale)) {}

QString OrcusReader::formatName() const { return QStringLiteral("xlsx"); }

// A 10 MB unpacked package in a 2 MB file asks for 32 MB.
void OrcusReader::checkArchive(const QString& file) const
{
    const ZipPackage package(file, formatName());
    package.requireWorkbook();
    // The parts are unpacked whole and parsed; the cells then take about as much again.
    requireMemoryFor(file, package.directory().unpackedSize() * 3 + QFileInfo(file).size());
}

void OrcusReader::checkEntries(const QString& file, int sheet) const
{
    // orcus neither checks the entries' checksums nor survives all damaged XML (an assertion in
    // its parser ends the process), so damaged entries are caught here, before it parses them.
    const ZipPackage package(file, formatName());
    withOrcusErrors(file, QStringLiteral("it is a damaged %1 workbook").arg(formatName()), [&] {
        orcus::zip_archive_stream_fd stream(QFile::encodeName(file).constData());
        orcus::zip_archive archive(&stream);
        archive.load();
        // The part that holds the chosen sheet must also end as XML ends: orcus takes a part that
        // breaks off between two elements as complete.
        const QString sheetEntry = sheetPart(archive, sheet);
        const char* root = "worksheet";
        // Every non-folder entry is read whole through ZipPackage, but only the chosen sheet's
        // part gets the ending check. An empty sheetEntry matches no entry.
        for (const ZipDirectory::Entry& entry : package.directory().entries()) {
            if (entry.name.endsWith(QLatin1Char('/')))
                continue; // a folder entry
            const QByteArray bytes = package.read(entry.name);
            if (entry.name == sheetEntry && !endsWithRoot(bytes, root))
                throw loadError(file, QStringLiteral("it is a damaged %1 workbook (entry %2 breaks off before its end)")
                                          .arg(formatName(), entry.name));
        }
    });
}

QStringList OrcusReader::listSheets(const QString& file) const
{
    checkArchive(file);
    QStringList sheets;
    // Sheet names come from the workbook part alone, read with QXmlStreamReader, without orcus
    // parsing the package. An XML error discards the names already found.
    withOrcusErrors(file, QStringLiteral("it is damaged or not a valid %1 workbook").arg(formatName()), [&] {
        orcus::zip_archive_stream_fd stream(QFile::encodeName(file).constData());
        orcus::zip_archive archive(&stream);
        archive.load();
        const QString part = workbookPart(archive);
        const QByteArray text = entryText(archive, part);
        if (text.isEmpty())
            throw loadError(file, QStringLiteral("it has no %1 part, so it is no %2 workbook").arg(part, formatName()));
        QXmlStreamReader xml(text);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                sheets << xml.attributes().value(QLatin1String("name")).toString();
        if (xml.hasError())
            throw loadError(file, QStringLiteral("it is damaged (%1 in %2)").arg(xml.errorString(), part));
    });
    return sheets;
}

OrcusReader::Result OrcusReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    checkArchive(file);
    // Both checks run before orcus, because orcus itself cannot be stopped safely on damaged
    // input.
    checkEntries(file, sheet);
    Result result;
    Workbook book(mLocale, sheet, sink);
    withOrcusErrors(file, QStringLiteral("it is damaged or not a valid %1 workbook").arg(formatName()), [&] {
        const std::string path = QFile::encodeName(file).toStdString();
        orcus::orcus_xlsx reader(&book);
        reader.read_file(path);
        book.finish(result);
    });
    // The sheet count is known only after orcus has read the workbook. An out-of-range index never
    // matched a sheet, so the sink received nothing.
    if (sheet < 0 || sheet >= result.sheetCount)
        throw loadError(file, QStringLiteral("the workbook has no sheet %1 (it has %2)").arg(sheet).arg(result.sheetCount));
    const Styles& styles = book.styles();
    const QDate origin = book.origin();
    const Locale& locale = mLocale;
    // Formats and the date origin are complete only now, so the held numbers are turned into text
    // by this callback.
    sink.finish([&](double value, int xf) {
        return serialNumberText(value, styles.kindOfXf(xf), locale, origin);
    });
    return result;
}

} // namespace brovan::core
