#ifndef SRC_VESK_UTILS_STREAM_NUMBER_TEXT_TEST_SUPPORT_H_
#define SRC_VESK_UTILS_STREAM_NUMBER_TEXT_TEST_SUPPORT_H_

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace vesk::utils::test {

/// @returns the text a "C"-locale standard stream gives a float or double by the rule the
/// number printers follow: the fixed 20-digit form with trailing zeros cut (keeping one digit
/// after the point) when it reads back as the same value, else the general form with
/// `general_precision` digits; values without digits take the general form.
template <typename T>
std::string StreamNumberText(T value, int general_precision) {
    if (std::isfinite(value)) {
        std::stringstream fixed;
        fixed.imbue(std::locale::classic());
        fixed.flags(fixed.flags() | std::ios_base::showpoint | std::ios_base::fixed);
        fixed.precision(20);
        fixed << value;
        double read_back = 0;
        fixed >> read_back;
        if (static_cast<T>(read_back) == value) {
            std::string text = fixed.str();
            while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') {
                text.pop_back();
            }
            return text;
        }
    }
    std::stringstream general;
    general.imbue(std::locale::classic());
    general.precision(general_precision);
    general << value;
    return general.str();
}

}  // namespace vesk::utils::test

#endif  // SRC_VESK_UTILS_STREAM_NUMBER_TEXT_TEST_SUPPORT_H_
