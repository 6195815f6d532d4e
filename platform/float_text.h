#pragma once
// Decimal text of real numbers with the locale's decimal separator, as the
// forms and the settings store show and read them.
#include <QChar>
#include <QString>
#include <stdexcept>

namespace platform {

// Raised by StrToFloat for text that is no number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The locale's decimal separator; taken from the system locale on first use.
// Tests (and a user's choice) may set another one.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);

// Converts [spaces][sign]digits[separator digits][E[sign]digits][spaces];
// only the current separator is accepted as the decimal point. Infinity and
// NaN spellings are refused.
bool TryStrToFloat(const QString& text, long double& value);
long double StrToFloat(const QString& text);  // throws EConvertError

// Fixed-point text with the given digits after the separator (precision as
// in the "general" and "fixed" formats of the forms: at most `precision`
// significant digits; beyond them the digits are rounded away).
QString FormatFixed(long double value, int precision, int digits);
// Shortest general text with up to 15 significant digits.
QString FloatToStr(long double value);

}  // namespace platform
