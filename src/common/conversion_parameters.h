#pragma once

#include <QString>

#include <optional>

namespace orvellis {

// The two numbers a conversion is made with, each read from text in one
// place only: the window's delay box, the command line's -d and --width,
// the stored settings and the lanes all go through the readers below, so a
// text means the same everywhere and is refused with the same words.

// How long each slide shows, in seconds. The movie keeps a hundredth of a
// second to ten minutes to the letter; outside them the encoder's frame
// rate cannot follow.
class SlideDelay {
public:
    static constexpr double kShortest = 0.01;
    static constexpr double kLongest = 600;

    // The delay a text gives: optional blanks around an optional sign,
    // digits with at most one decimal point (a point whatever the user's
    // locale, so a settings file moves between machines) and an optional
    // exponent. Throws PlatformError: 13 when the text is not such a
    // number, 5 with RangeText() when the delay is outside the range.
    static SlideDelay Parse(const QString& text);
    // True when the text reads as a number at all, in range or not.
    static bool IsNumber(const QString& text);
    // "The delay must be from 0.01 to 600 seconds."
    static QString RangeText();

    double seconds() const { return seconds_; }
    // The text it was read from, for a process that reads it again.
    const QString& text() const { return text_; }

    // The encoder's slide rate, written without exponent or trailing
    // zeros. Where 1 / delay rounded to two decimals (ties to even) is
    // exact, that form ("0.2", "0.5", "2"); otherwise seven significant
    // digits, within a millionth of 1 / delay ("0.3333333", "0.125").
    QString RateText() const;

private:
    SlideDelay(double seconds, QString text) : seconds_(seconds), text_(std::move(text)) {}
    double seconds_;
    QString text_;
};

// How wide slides are drawn, in pixels; 0 draws them at 96 dots per inch
// of the page. The encoder keeps a slide whole up to 8191 pixels a side,
// but players draw bitmaps as textures, and 4096 is the largest texture
// many graphics cards take.
class SlideWidth {
public:
    static constexpr int kSmallest = 16;
    static constexpr int kLargest = 4096;

    SlideWidth() = default;
    // The width a text asks for: the page's own size for empty text or
    // "0", the number for a whole number within the limits above, nothing
    // for anything else.
    static std::optional<SlideWidth> Parse(const QString& text);
    // "a number of pixels from 16 to 4096"
    static QString RangeText();

    int pixels() const { return pixels_; }
    bool operator==(const SlideWidth&) const = default;

private:
    explicit SlideWidth(int pixels) : pixels_(pixels) {}
    int pixels_ = 0;
};

}  // namespace orvellis
