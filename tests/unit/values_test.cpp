// Cell values, numbers read from texts, A1 addresses and dates.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "workbook/a1.hpp"
#include "workbook/cell_value.hpp"

using namespace tarnivex;

// The cases straddle each rollover, Z to AA, AZ to BA, ZZ to AAA, and end on XFD at 16384.
TEST(ColumnLetters, RoundTripsAcrossLetterBoundaries) {
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},    {27, "AA"},  {35, "AI"},
                                                 {52, "AZ"},   {53, "BA"},   {702, "ZZ"}, {703, "AAA"},
                                                 {16384, "XFD"}};
    for (const auto& [n, letters] : cases) {
        EXPECT_EQ(column_letters(n), letters) << n;
        EXPECT_EQ(column_number(letters), n) << letters;
    }
}

TEST(A1, ParsesCellsAndRanges) {
    EXPECT_EQ(CellRef::parse("B5"), (CellRef{5, 2}));
    EXPECT_EQ(CellRef::parse("AI40"), (CellRef{40, 35}));
    // B5:X40 spans rows 5 to 40, 36 rows, and columns 2 to 24, 23 columns.
    const RangeRef r = RangeRef::parse("B5:X40");
    EXPECT_EQ(r.rows(), 36);
    EXPECT_EQ(r.columns(), 23);
    EXPECT_EQ(r.a1(), "B5:X40");
    // A single cell parses as a range and prints back without a colon.
    EXPECT_EQ(RangeRef::parse("C6").a1(), "C6");
}

TEST(A1, MalformedAddressesNameTheAddress) {
    // Rejected: empty, wrong order, row 0 or negative, XFE past XFD, four letters, a dangling
    // colon, a reversed range, a trailing space and a row past the last; the message quotes the
    // address in 「」.
    for (const char* bad : {"", "5B", "B", "B0", "B-1", "XFE1", "ABCD1", "B5:", "X40:B5", "B5 ", "B1048577"}) {
        try {
            RangeRef::parse(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("「") + bad + "」"), std::string::npos) << e.what();
        }
    }
}

// Spaces around, a sign, a leading dot and an exponent are accepted; infinities, NaN, hex,
// grouping commas, trailing letters, overflow and formulas give nullopt.
TEST(ParseDecimal, ReadsDecimalNumbersOnly) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12.0},      {"03", 3.0},          {"-0.5", -0.5},         {" 3e2 ", 300.0},
        {".25", 0.25},     {"+7", 7.0},          {"147.125", 147.125},   {"", std::nullopt},
        {" ", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1,234", std::nullopt}, {"12abc", std::nullopt}, {"AAPL", std::nullopt}, {"-", std::nullopt},
        {"1e999", std::nullopt}, {"=1+1", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_decimal(text), expected) << '"' << text << '"';
}

TEST(ToNumber, TakesNumbersAndNumericTextsAndNamesTheRest) {
    EXPECT_EQ(to_number(CellValue(2.5), "I2"), 2.5);
    EXPECT_EQ(to_number(CellValue("2.5"), "I2"), 2.5);
    // Empty, blank, non-numeric text and a date are all refused with a message naming the cell
    // passed in.
    for (const CellValue& bad : {CellValue(), CellValue::blank(), CellValue("n/a"), CellValue(DateTime::date(2026, 1, 2))}) {
        try {
            to_number(bad, "I2");
            ADD_FAILURE() << "converted " << bad;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("I2"), std::string::npos);
        }
    }
}

// Whole numbers keep ".0", one third needs sixteen digits to read back, and 1e22 stays in exponent
// form.
TEST(ShortestDecimal, ReadsBackAsTheSameDouble) {
    EXPECT_EQ(shortest_decimal(7203), "7203.0");
    EXPECT_EQ(shortest_decimal(0.1), "0.1");
    EXPECT_EQ(shortest_decimal(-2), "-2.0");
    EXPECT_EQ(shortest_decimal(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(shortest_decimal(1e22), "1e+22");
}

TEST(DateTimes, WeekdaysSerialsAndInstants) {
    // Wednesday 2 and Sunday 6 put Monday at 0.
    EXPECT_EQ(weekday(DateTime::date(2026, 12, 16)), 2);  // a Wednesday
    EXPECT_EQ(weekday(DateTime::date(2025, 3, 9)), 6);    // a Sunday
    // Serial 0 is 1899-12-30, and the fraction .5 is noon.
    EXPECT_EQ(to_serial(DateTime::date(1899, 12, 30)), 0);
    EXPECT_EQ(to_serial(DateTime::date(2026, 3, 2)), 46083);
    EXPECT_EQ(from_serial(46083.5), (DateTime{2026, 3, 2, 12, 0, 0}));
    // 2024 is a leap year, so the day before March 1 is February 29.
    EXPECT_EQ(add_days(DateTime::date(2024, 3, 1), -1), DateTime::date(2024, 2, 29));
    // 2026-12-15 23:30 UTC is already the 16th in Japan.
    EXPECT_EQ(from_unix_seconds(1797377400, 9 * 3600), (DateTime{2026, 12, 16, 8, 30, 0}));
    EXPECT_EQ(time_of_day_text(DateTime{2026, 1, 1, 5, 0, 7}), "05:00:07");
}

TEST(DateTimeSerial, EverySecondOfADayComesBackFromItsSerial) {
    // A time read from Calc or Excel is a serial; a second floored away would read a second
    // early, and a written-back column would lose one at every refresh.
    for (const DateTime day : {DateTime::date(2026, 7, 14), DateTime::date(1899, 12, 30), DateTime::date(2099, 12, 31)}) {
        // Only the first three mismatches of a day are reported; wrong counts them all.
        int wrong = 0;
        for (int s = 0; s < 86400; ++s) {
            const DateTime t{day.year, day.month, day.day, s / 3600, s / 60 % 60, s % 60};
            const DateTime back = from_serial(to_serial(t));
            if (back != t && ++wrong <= 3) ADD_FAILURE() << to_text(t) << " came back as " << to_text(back);
        }
        EXPECT_EQ(wrong, 0) << to_text(day);
    }
}
