/*
 * Both ways of setting the text read its number at once, so the integer getters only round the
 * stored value and never parse again.
 */
#include "app/core/NumericText.hpp"

#include "app/core/settings/SettingsStore.hpp"

namespace ombrel::core {

NumericText::NumericText(const QString& text) : text_(text), number_(leadingNumber(text)) {}

NumericText& NumericText::operator=(const QString& text) {
    text_ = text;
    number_ = leadingNumber(text);
    return *this;
}

int16_t NumericText::int16() const {
    return roundToInt16(number_);
}

int32_t NumericText::int32() const {
    return roundToInt32(number_);
}

} // namespace ombrel::core
