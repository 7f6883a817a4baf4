#include "intake/fieldname.h"

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(FieldName, normalisesHeaderTexts)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"Item Code", "ITEMCODE"},
        {"Unit Price (RM)", "UNITPRICERM"},
        {"Sales Invoice Code", "SALESINVOICECODE"},
        {"Desc-3", "DESC-3"},
        {" lead and trail ", "LEADANDTRAIL"},
        {"a\"b(c)d*e/f:g<h>i?j\\k|l\nm\rn", "ABCDEFGHIJKLMN"},
        {"keep_.,-9", "KEEP_.,-9"},
        {"\ttab", "\tTAB"},                          // only spaces go, other blanks stay
        {QString::fromUtf8("straße é"), QString::fromUtf8("STRAßEé")}, // only a to z change case
        {"(*)", ""},
    };
    for (const auto& [header, name] : cases)
        EXPECT_EQ(fieldNameOf(header), name) << header.toStdString();
}

TEST(FieldName, memoNames)
{
    for (const char* memo : {"NOTE", "NOTES", "FOOTNOTE", "ATTACHMENT", "ITEMDESC3", "DESCRIPTION3", "DESC3X"})
        EXPECT_TRUE(isMemoFieldName(memo)) << memo;
    // DESC-3, the name the header "Desc-3" becomes, is not a memo name. A split run such as DES-C3
    // and a bare DESCRIPTION fail as well.
    for (const char* text : {"DESC-3", "DESCRIPTION", "DES-C3", "NOT", "ITEMCODE"})
        EXPECT_FALSE(isMemoFieldName(text)) << text;
}
