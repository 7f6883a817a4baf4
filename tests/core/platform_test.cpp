#include "common/platform.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(Platform, operatingSystemTextIsNameMajorDotMinor)
{
    const QString text = operatingSystemText();
    EXPECT_TRUE(QRegularExpression("^\\S+ \\d+\\.\\d+$").match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(text.startsWith("Windows")) << text.toStdString();
}

TEST(Platform, hostAddressIsDottedOrEmpty)
{
    // Empty stands for a machine without network or name resolution, which is not an error.
    const QString address = hostAddress();
    EXPECT_TRUE(address.isEmpty() || QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$").match(address).hasMatch())
        << address.toStdString();
}
