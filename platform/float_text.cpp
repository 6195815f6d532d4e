/*
 * Reads and writes real numbers as text with a single process-wide decimal separator, which is
 * cached from the system locale on first use. Parsing checks the text by hand, rebuilds it as a
 * plain ASCII number with '.', and passes that to std::from_chars. Formatting goes the other way:
 * std::to_chars produces the text and '.' is swapped for the separator. FormatFixed switches to
 * scientific notation when the magnitude needs more integer digits than the precision allows.
 */
#include "platform/float_text.h"

#include <QLocale>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {
namespace {

// 0 means the separator has not yet been read from the locale.
std::atomic<char16_t> g_separator{0};

bool IsSpace(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

QChar DecimalSeparator() {
    char16_t sep = g_separator.load();
    if (sep == 0) {
        const QString point = QLocale::system().decimalPoint();
        // A decimal point longer than one character falls back to '.'.
        sep = point.size() == 1 ? point.at(0).unicode() : u'.';
        g_separator.store(sep);
    }
    return QChar(sep);
}

void SetDecimalSeparator(QChar separator) { g_separator.store(separator.unicode()); }

bool TryStrToFloat(const QString& text, long double& value) {
    const QChar sep = DecimalSeparator();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsSpace(text[i])) ++i;
    qsizetype end = n;
    while (end > i && IsSpace(text[end - 1])) --end;
    // Rebuild the number in the locale-free form from_chars reads.
    std::string plain;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') plain += '-';
        ++i;
    }
    // Counts mantissa digits on both sides of the separator, so a lone sign or a lone separator
    // yields 0 and is refused.
    int digits = 0;
    bool seenPoint = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            plain += char(c.unicode());
            ++digits;
        } else if (c == sep && !seenPoint) {
            plain += '.';
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    // With ',' as the separator, "1,5E3" becomes "1.5e3" for from_chars.
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) plain += char(text[i++].unicode());
        int expDigits = 0;
        for (; i < end && text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; ++i, ++expDigits)
            plain += char(text[i].unicode());
        // An exponent marker without digits, as in "2E", is refused.
        if (expDigits == 0) return false;
    }
    if (i != end) return false;
    long double parsed = 0;
    const char* first = plain.data();
    const char* last = first + plain.size();
    // from_chars takes no '+' and reads '-' itself.
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // An out-of-range result reports an error through ec and is refused, as is any non-finite
    // value.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

long double StrToFloat(const QString& text) {
    long double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    return value;
}

QString FormatFixed(long double value, int precision, int digits) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (digits < 0) digits = 0;
    char buffer[128];
    std::to_chars_result result;
    // More integer digits than the precision holds: scientific notation, as
    // fixed notation would print digits the number does not carry.
    if (value != 0 && std::fabs(value) >= std::pow(10.0L, precision)) {
        // With precision 15, 1E20 is at least 10^15 and is printed in scientific notation with 14
        // digits after the point.
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                               precision - 1);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               digits);
    }
    std::string text(buffer, result.ptr);
    // A negative number that rounds to zero shows no sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    QString out = QString::fromStdString(text);
    const auto e = out.indexOf(u'e');
    if (e >= 0) {
        // "1.5e+20" -> "1.5E+20" (exponent at least two digits, as the forms show it).
        QString exponent = out.mid(e + 1);
        // to_chars writes the exponent with its sign, so the first character is the sign and the
        // rest are digits.
        const QChar sign = exponent.at(0);
        QString expDigits = exponent.mid(1);
        while (expDigits.size() < 2) expDigits.prepend(u'0');
        out = out.left(e) + u'E' + sign + expDigits;
    }
    // The separator goes in last, after the exponent has been rewritten.
    out.replace(u'.', DecimalSeparator());
    return out;
}

QString FloatToStr(long double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buffer[128];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    QString out = QString::fromLatin1(buffer, result.ptr - buffer);
    // For example, "1e+20" becomes "1E+20".
    out.replace(u'e', u'E');
    out.replace(u'.', DecimalSeparator());
    return out;
}

}  // namespace platform
