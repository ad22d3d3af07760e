// The delay and the slide width, as every front end reads them.

#include "common/conversion_parameters.h"
#include "platform/error.h"

#include <gtest/gtest.h>

namespace orvellis {
namespace {

TEST(SlideDelay, RateHasTwoDecimalsWhereExactElseEnoughDigitsToKeepTheDelay) {
    struct {
        const char* delay;
        const char* rate;
    } cases[] = {
        {"5", "0.2"},        {"2", "0.5"},           {"0.5", "2"},         {"1", "1"},           {"40", "0.025"},
        {" 4 ", "0.25"},     {"0.25", "4"},          {"1e1", "0.1"},       {"+10", "0.1"},       {".5", "2"},
        {"0.01", "100"},     {"600", "0.001666667"}, {"3", "0.3333333"},   {"7", "0.1428571"},   {"8", "0.125"},
        {"1.6", "0.625"},    {"60", "0.01666667"},   {"30", "0.03333333"}, {"0.03", "33.33333"}, {"2.5", "0.4"},
        {"0.3", "3.333333"}, {"0.07", "14.28571"},
    };
    for (const auto& c : cases) EXPECT_EQ(SlideDelay::Parse(c.delay).RateText(), c.rate) << "delay " << c.delay;
}

TEST(SlideDelay, EveryDelayInRangeIsKeptToAMillionth) {
    // Delays from the shortest to the longest, on a grid that includes
    // awkward ones (thirds, sevenths, long fractions).
    for (double delay = SlideDelay::kShortest; delay <= SlideDelay::kLongest; delay *= 1.0137) {
        const QString text = QString::number(delay, 'g', 10);
        const QString rate = SlideDelay::Parse(text).RateText();
        EXPECT_FALSE(rate.contains('e') || rate.contains('E')) << rate.toStdString();
        EXPECT_FALSE(rate.contains('.') && rate.endsWith('0')) << rate.toStdString();
        const double kept = 1.0 / rate.toDouble();
        EXPECT_NEAR(kept, text.toDouble(), text.toDouble() * 1e-6) << text.toStdString();
    }
}

TEST(SlideDelay, NonNumbersAndDelaysOutOfRangeFail) {
    struct {
        const char* delay;
        int number;
    } cases[] = {
        {"0", kErrInvalidArgument},      {"-0", kErrInvalidArgument},      {"-5", kErrInvalidArgument},
        {"0.0099", kErrInvalidArgument}, {"600.001", kErrInvalidArgument}, {"1000", kErrInvalidArgument},
        {"1e999", kErrInvalidArgument},  {"-1e999", kErrInvalidArgument},  {"1e-999", kErrInvalidArgument},
        {"", kErrTypeMismatch},          {"abc", kErrTypeMismatch},        {"5s", kErrTypeMismatch},
        {"1,5", kErrTypeMismatch},       {"inf", kErrTypeMismatch},        {"0x10", kErrTypeMismatch},
    };
    for (const auto& c : cases) {
        try {
            (void)SlideDelay::Parse(c.delay);
            ADD_FAILURE() << "no error for " << c.delay;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), c.number) << c.delay;
            if (c.number == kErrInvalidArgument) {
                EXPECT_EQ(e.description(), "The delay must be from 0.01 to 600 seconds.");
            }
        }
    }
}

TEST(SlideDelay, WhatReadsAsANumber) {
    for (const char* yes : {"5", "0", "0.5", ".5", "5.", " 7 ", "-3", "+2", "1e3", "2.5E-1"})
        EXPECT_TRUE(SlideDelay::IsNumber(yes)) << yes;
    for (const char* no : {"", " ", "abc", "5s", "1,5", "1.2.3", "e5", "--1", "0x10", "inf", "nan"})
        EXPECT_FALSE(SlideDelay::IsNumber(no)) << no;
}

// One reading: whatever reads as a number is either a delay or out of
// range, never "not a number", so the window's box, -d and the run cannot
// disagree about a text.
TEST(SlideDelay, ANumberIsADelayOrOutOfRangeNeverAMismatch) {
    for (const char* text :
         {"5", " 7 ", "+2", "1e3", "2.5E-1", "0", "-3", "1e999", "1e-999", "5.", ".5", "\t4\n", "0.01", "600"}) {
        ASSERT_TRUE(SlideDelay::IsNumber(text)) << text;
        try {
            const SlideDelay delay = SlideDelay::Parse(text);
            EXPECT_GE(delay.seconds(), SlideDelay::kShortest) << text;
            EXPECT_LE(delay.seconds(), SlideDelay::kLongest) << text;
            EXPECT_EQ(delay.text(), text);
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), kErrInvalidArgument) << text;
        }
    }
    // Blanks and digits outside ASCII are not read as a number anywhere.
    for (const QString& text : {QStringLiteral("5\u00a0"), QStringLiteral("\u0665"), QStringLiteral("\u20035")}) {
        EXPECT_FALSE(SlideDelay::IsNumber(text)) << text.toStdString();
        try {
            (void)SlideDelay::Parse(text);
            ADD_FAILURE() << "read " << text.toStdString();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), kErrTypeMismatch) << text.toStdString();
        }
    }
}

TEST(SlideWidth, Table) {
    const struct {
        const char* text;
        int pixels;  // -1: refused
    } cases[] = {
        {"", 0},      {"0", 0},    {" 800 ", 800}, {"16", 16},  {"4096", 4096}, {"15", -1},
        {"4097", -1}, {"-16", -1}, {"wide", -1},   {"1.5", -1}, {"99999", -1},  {"1920", 1920},
    };
    for (const auto& c : cases) {
        const auto width = SlideWidth::Parse(c.text);
        if (c.pixels < 0) {
            EXPECT_FALSE(width) << c.text;
        } else {
            ASSERT_TRUE(width) << c.text;
            EXPECT_EQ(width->pixels(), c.pixels) << c.text;
        }
    }
    EXPECT_EQ(SlideWidth::RangeText(), "a number of pixels from 16 to 4096");
}

}  // namespace
}  // namespace orvellis
