/*
 * Byte and text helpers for the register protocols: XOR checksums, little-endian integers, packed
 * BCD, hex dumps, hex texts into bytes and numbers into text. Each works on the arguments it is
 * given and keeps no state between calls.
 */
#include "common/conversions.h"

unsigned char xor_sum(const QByteArray &bytes, int first, int count)
{
    unsigned char sum = 0;
    for (int i = 0; i < count; ++i)
        sum ^= static_cast<unsigned char>(bytes.at(first - 1 + i));
    return sum;
}

QString int_to_le_ba(int value, QByteArray &bytes, int count)
{
    if (bytes.size() < count)
        bytes.resize(count);
    for (int i = 0; i < count; ++i) {
        // Bytes past the fourth repeat the sign.
        const int shifted = i < 4 ? (value >> (8 * i)) : (value < 0 ? -1 : 0);
        bytes[i] = static_cast<char>(shifted & 0xFF);
    }
    return QStringLiteral("OK");
}

bool StringToBCDBytes(QString text, QByteArray &out, int count, char fill, int alignment)
{
    out.clear();
    const unsigned char fillByte = static_cast<unsigned char>(fill);
    // fill has to fit in one nibble, and the text may hold at most two digits for each output
    // byte.
    if (!starts_with_digit(text) || fillByte > 15 || text.size() > 2 * count
        || (alignment != 1 && alignment != 2))
        return false;
    if (text.size() % 2)
        text.prepend(QLatin1Char('0'));
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const int hi = text.at(i).toLatin1() - '0';
        const int lo = text.at(i + 1).toLatin1() - '0';
        out.append(static_cast<char>((hi * 16 + lo) & 0xFF));
    }
    while (out.size() < count) {
        if (alignment == 1)
            out.prepend(static_cast<char>(fillByte));
        else
            out.append(static_cast<char>(fillByte));
    }
    return true;
}

QString ba_to_hex(const QByteArray &bytes, int start, int count, const QString &separator, int group)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    int written = 0;
    for (int p = start; p < start + count; ++p) {
        const unsigned char b = p < bytes.size() ? static_cast<unsigned char>(bytes.at(p)) : 0;
        text += separator;
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
        ++written;
        if (group > 0 && written % group == 0) {
            // The group mark is written after the digits, so the next byte's separator follows it.
            text += QChar(0x13);
            text += QChar(0x10);
        }
    }
    return text;
}

QString raw_to_hex(const char *data, int offset, int count, const QString &separator, int group)
{
    // A negative count copies nothing, and ba_to_hex then loops no times.
    const QByteArray bytes(data + offset, count > 0 ? count : 0);
    return ba_to_hex(bytes, 0, count, separator, group);
}

bool starts_with_digit(const QString &text)
{
    if (text.isEmpty())
        return false;
    const ushort c = text.at(0).unicode();
    return c >= '0' && c <= '9';
}

QVariant str_to_uchar(const QString &text, unsigned char &byte)
{
    if (text.size() > 2)
        return QString(QStringLiteral("строка ") + text + QStringLiteral(" должна быть не больне 2 символов"));
    bool ok = false;
    // The text is read as hex, so "FF" gives 255. An empty text fails to convert and returns the
    // error text.
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 255)
        return QString(QStringLiteral("str_to_uchar: строку ") + text
                       + QStringLiteral(" невозможно преобразовать в uchar"));
    byte = static_cast<unsigned char>(value);
    return 1;
}

QString numberToText(double value)
{
    return QString::number(value, 'g', 15);
}

QString numberToText(const QVariant &value)
{
    // Only doubles and floats go through the 15-digit form; ints and every other type use
    // toString.
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
        return numberToText(value.toDouble());
    return value.toString();
}
