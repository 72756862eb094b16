// The text of a numeric box together with the number read from it. The text stays exactly as
// typed or stored ("007", "", "12.5"), because the box shows it and the Settings store saves it
// as it is; the number is read once, whenever the text is set, by the rules the stored values are
// read with (leadingNumber), so that the program reads a number where it needs one.
#pragma once

#include <QString>

#include <concepts>
#include <cstdint>

namespace ombrel::core {

class NumericText {
  public:
    NumericText() = default;
    // Implicit, so that a window hands in its box's text and a stored value is set as read.
    NumericText(const QString& text); // NOLINT(google-explicit-constructor)
    NumericText& operator=(const QString& text);

    const QString& text() const { return text_; }
    // The leading number: leading blanks skipped, a sign, digits and one decimal point; 0 when
    // the text starts with none.
    double number() const { return number_; }
    // The number rounded half to even and held in 16 bits (beyond the range clamped).
    int16_t int16() const;
    // The same in 32 bits: counters and waits beyond 32,767.
    int32_t int32() const;
    // Nothing typed at all.
    bool isEmpty() const { return text_.isEmpty(); }
    // Nothing typed but blanks: an empty stretch box stands for its end of the range.
    bool isBlank() const { return text_.trimmed().isEmpty(); }

    // A whole number, written as the program writes one into a box ("12", "-3").
    template <std::integral Whole> void setNumber(Whole value) { *this = QString::number(value); }

  private:
    QString text_;
    double number_ = 0;
};

} // namespace ombrel::core
