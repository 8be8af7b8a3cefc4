/*
 * Checks the runtime's text and number helpers: colour packing, little-endian integer bytes,
 * number-to-text with thirteen significant digits whatever the C numeric locale, lenient
 * text-to-integer parsing with full-width folding and 32-bit wraparound, and the round trip
 * between number and text.
 */
#include "runtime/text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace rt;

TEST(ComposeRgb, TakesLowEightBitsOfEachChannel)
{
    // Each channel keeps only its low byte, so 300 becomes 44 in the lowest byte and -1 becomes
    // 255 in the next. Red sits in bits 0-7, green in 8-15 and blue in 16-23.
    EXPECT_EQ(composeRgb(300, -1, 0), 44u + 255u * 256u);
    EXPECT_EQ(composeRgb(256, 0, 0), 0u);
    EXPECT_EQ(composeRgb(0, 128, 128), 128u * 256u + 128u * 65536u);
    EXPECT_EQ(redOf(composeRgb(1, 2, 3)), 1);
    EXPECT_EQ(greenOf(composeRgb(1, 2, 3)), 2);
    EXPECT_EQ(blueOf(composeRgb(1, 2, 3)), 3);
}

TEST(IntegerToBytes, LeastSignificantFirst)
{
    // Least significant byte first: 0x01020304 gives 04 03 02 01, and -1 in two's complement gives
    // four 0xFF bytes.
    EXPECT_EQ(integerToBytes(0x01020304), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(integerToBytes(-1), QByteArray("\xff\xff\xff\xff", 4));
}

TEST(NumberToText, PrintsThirteenSignificantDigits)
{
    EXPECT_EQ(numberToText(185.0), "185");
    EXPECT_EQ(numberToText(-1.0), "-1");
    EXPECT_EQ(numberToText(0.5), "0.5");
    EXPECT_EQ(numberToText(2147483648.0), "2147483648");
    // One third shows exactly thirteen threes, while 2147483648 has only ten digits and so needs
    // no exponent.
    EXPECT_EQ(numberToText(1.0 / 3.0), "0.3333333333333");
}

#ifndef _WIN32
// Qt switches the process to the user's locale at start-up; one with a
// decimal comma must not change the text of a number.
TEST(NumberToText, IgnoresTheNumericLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    // A German locale of our own, so the test does not depend on what the
    // machine has generated.
    const QByteArray make = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    std::system(make.constData());
    ASSERT_TRUE(QFileInfo(dir.filePath("de_DE.UTF-8")).isDir()) << "localedef could not build de_DE.UTF-8";

    const QByteArray oldPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", folder);
    // The old name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Without this probe, a switch that silently failed would let the checks below pass without
    // proving anything.
    EXPECT_STREQ(probe, "0,5") << "the locale has no decimal comma";

    EXPECT_EQ(numberToText(0.5), "0.5");
    EXPECT_EQ(numberToText(-1234.5678), "-1234.5678");
    EXPECT_EQ(numberToText(1.0 / 3.0), "0.3333333333333");
    // 1e20 needs twenty-one digits, more than thirteen, so it is written with an exponent.
    EXPECT_EQ(numberToText(1e20), "1e+20");
    EXPECT_EQ(numberToText(185.0), "185");

    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null value means LOCPATH was unset before, which is not the same as set to empty, so it is
    // unset again.
    if (oldPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldPath);
}
#endif

TEST(TextToInteger, Cases)
{
    // Leading whitespace is skipped, one optional sign is read, then digits up to the first
    // non-digit. The result wraps modulo 2^32, so 4294967297 gives 1, and 99999999999 minus 23 x
    // 4294967296 gives 1215752191.
    const struct { const char* text; std::int32_t value; } cases[] = {
        {"185", 185},         {"", 0},           {"0", 0},
        {"-50", -50},         {"+7", 7},         {"abc", 0},
        {" 120px", 120},      {"\t\n 12", 12},   {"--5", 0},
        {"12 34", 12},        {"１２０", 120},    {"－３", -3},
        {"\u3000４2", 42},    {"4294967296", 0}, {"4294967297", 1},
        {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN}, {"99999999999", 1215752191},
        {"٣", 0}, // only ASCII (and folded full-width) digits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(textToInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(FoldFullWidth, FoldsTheGbkForms)
{
    EXPECT_EQ(foldFullWidth(QString::fromUtf8("ＡＢｃ！～￥￣\u3000★☆")), QString::fromUtf8("ABc!~$~ **"));
    EXPECT_EQ(foldFullWidth(QString::fromUtf8("中文")), QString::fromUtf8("中文"));
}

TEST(TextToInteger, RoundTripsNumberToTextOverTheWholeRange)
{
    auto roundTrip = [](std::int32_t x) { return textToInteger(numberToText(integerToNumber(x))); };
    // The counter is 64-bit because an int32 loop ending at x <= INT32_MAX would never stop.
    for (std::int64_t x = INT32_MIN; x < std::int64_t(INT32_MIN) + 2000; ++x)
        ASSERT_EQ(roundTrip(std::int32_t(x)), x);
    for (std::int64_t x = std::int64_t(INT32_MAX) - 2000; x <= INT32_MAX; ++x)
        ASSERT_EQ(roundTrip(std::int32_t(x)), x);
    for (std::int32_t x = -2000; x <= 2000; ++x)
        ASSERT_EQ(roundTrip(x), x);
    // A fixed seed gives the same sampled values on every run, so a failure reproduces.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 5000; ++i) {
        const std::int32_t x = any(rng);
        ASSERT_EQ(roundTrip(x), x);
    }
}

TEST(ConcatText, JoinsInOrder)
{
    EXPECT_EQ(concatText({"a", QString(), "bc"}), "abc");
    EXPECT_EQ(byteLength(QByteArray()), 0);
    EXPECT_EQ(byteLength(QByteArray("abc")), 3);
}
