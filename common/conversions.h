#ifndef CONVERSIONS_H
#define CONVERSIONS_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// XOR of count bytes from the 1-based position first; 0 for count <= 0.
unsigned char xor_sum(const QByteArray &bytes, int first, int count);

// The low count bytes of value, little-endian, sign carried into bytes past
// the fourth. Always "OK".
QString int_to_le_ba(int value, QByteArray &bytes, int count);

// Packs a digit text into count packed-BCD bytes; alignment 1 pads with fill
// in front, 2 behind. out is emptied first and stays empty on failure.
bool StringToBCDBytes(QString text, QByteArray &out, int count, char fill, int alignment);

// Hex dump: separator and two upper-case digits per byte ("00" past the end),
// the characters U+0013 U+0010 after every group-th byte.
QString ba_to_hex(const QByteArray &bytes, int start, int count, const QString &separator, int group);
QString raw_to_hex(const char *data, int offset, int count, const QString &separator, int group);

bool starts_with_digit(const QString &text);

// A hex text of at most two characters into a byte: int 1, or an error text.
QVariant str_to_uchar(const QString &text, unsigned char &byte);

// A double or float as text with at most 15 significant digits, trailing
// zeros dropped, in plain notation unless its exponent is below -4 or 15 or
// more (printf's %.15g): 1000000000 is "1000000000", 0.4 is "0.4", 1e20 is
// "1e+20". Any other value as QVariant::toString gives it.
QString numberToText(double value);
QString numberToText(const QVariant &value);

#endif // CONVERSIONS_H
