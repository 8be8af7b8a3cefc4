/*
 * Converts between the handlers' integers, doubles, colours, bytes and texts. textToInteger folds
 * full-width characters before parsing, so full-width digits and signs count as ASCII ones.
 */
#include "runtime/text.h"

#include <charconv>

namespace rt {

Rgb composeRgb(int red, int green, int blue)
{
    // For example, composeRgb(1, 2, 300) gives 1 | 2<<8 | 44<<16, since 300 & 0xFF is 44.
    return (Rgb(red) & 0xFF) | ((Rgb(green) & 0xFF) << 8) | ((Rgb(blue) & 0xFF) << 16);
}

QByteArray integerToBytes(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((u >> (8 * i)) & 0xFF);
    return bytes;
}

double integerToNumber(std::int32_t value) { return double(value); }

QString numberToText(double value)
{
    // to_chars formats as printf's "%.13g" does in the C locale, whatever
    // numeric locale the process runs in (Qt sets the user's at start-up).
    char buffer[64];
    // The general form uses thirteen significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer, end - buffer);
}

QString foldFullWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // The full-width block FF01–FF5E maps one-to-one onto ASCII 21–7E, so FF10 (full-width 0)
        // becomes 0x30 '0'.
        if (c >= 0xFF01 && c <= 0xFF5E)
            out += QChar(char16_t(c - 0xFF01 + 0x21));
        else if (c == 0xFFE5)
            out += QLatin1Char('$');
        else if (c == 0xFFE3)
            out += QLatin1Char('~');
        else if (c == 0x3000)
            out += QLatin1Char(' ');
        else if (c == 0x2606 || c == 0x2605)
            out += QLatin1Char('*');
        else
            out += ch;
    }
    return out;
}

std::int32_t textToInteger(const QString& text)
{
    const QString folded = foldFullWidth(text);
    qsizetype i = 0;
    const qsizetype n = folded.size();
    // Space, and tab through carriage return, as C's isspace treats them in the C locale.
    auto isSpace = [](char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < n && isSpace(folded[i].unicode()))
        ++i;
    bool negative = false;
    if (i < n && (folded[i] == QLatin1Char('+') || folded[i] == QLatin1Char('-'))) {
        negative = folded[i] == QLatin1Char('-');
        ++i;
    }
    std::uint32_t value = 0; // unsigned, so overflow wraps modulo 2^32 by definition
    for (; i < n; ++i) {
        const char16_t c = folded[i].unicode();
        if (c < '0' || c > '9')
            break;
        value = value * 10u + std::uint32_t(c - '0');
    }
    // Negating in unsigned arithmetic avoids signed overflow. "-2147483648" accumulates
    // 2147483648, and 0 minus that is the same bit pattern, which converts to INT32_MIN.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

QString concatText(const QStringList& texts) { return texts.join(QString()); }

qsizetype byteLength(const QByteArray& bytes) { return bytes.size(); }

} // namespace rt
