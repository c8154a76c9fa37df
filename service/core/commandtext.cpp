/*
 * Strips the ip attribute from XML command text in two ways: a regular expression that drops every
 * double-quoted ip="..." anywhere in the text, and a scanner that finds the document element past
 * the prolog and walks its start tag, dropping only an attribute named exactly ip. Any text the
 * scanner cannot follow comes back unchanged.
 */
#include "service/core/commandtext.h"

#include <QRegularExpression>

namespace {

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

int skipSpace(const QString &text, int pos)
{
    while (pos < text.size() && isXmlSpace(text.at(pos)))
        ++pos;
    return pos;
}

// The position of the document element's '<': past the XML declaration,
// processing instructions, comments and a document type declaration.
int documentElementStart(const QString &xml)
{
    int pos = 0;
    for (;;) {
        pos = skipSpace(xml, pos);
        if (pos >= xml.size() || xml.at(pos) != QLatin1Char('<'))
            return -1;
        int end = -1;
        // An end that is not past pos would make no progress and loop forever, so it is refused
        // below.
        if (xml.midRef(pos, 2) == QLatin1String("<?"))
            end = xml.indexOf(QLatin1String("?>"), pos) + 2;
        else if (xml.midRef(pos, 4) == QLatin1String("<!--"))
            end = xml.indexOf(QLatin1String("-->"), pos) + 3;
        else if (xml.midRef(pos, 2) == QLatin1String("<!")) {
            // A document type with an internal subset ends at "]>" only when its '[' comes before
            // the first '>', as in <!DOCTYPE a [<!ENTITY x "y">]>; otherwise it ends at the first
            // '>'.
            const int subset = xml.indexOf(QLatin1Char('['), pos);
            const int close = xml.indexOf(QLatin1Char('>'), pos);
            end = (subset >= 0 && subset < close) ? xml.indexOf(QLatin1String("]>"), subset) + 2
                                                  : close + 1;
        } else
            return pos;
        if (end <= pos)
            return -1;
        pos = end;
    }
}

} // namespace

QString removeDoubleQuotedIp(const QString &xml)
{
    // Only the attribute text goes; the blank before it stays.
    static const QRegularExpression pattern(QStringLiteral("ip=\"([^\"]*)\""));
    QString text = xml;
    return text.remove(pattern);
}

QString removeCommandIp(const QString &xml)
{
    const int start = documentElementStart(xml);
    if (start < 0)
        return xml;
    // Walks the start tag attribute by attribute, so a value that merely
    // contains the letters ip= is left alone.
    int pos = start + 1;
    // Skips the element name.
    while (pos < xml.size() && !isXmlSpace(xml.at(pos)) && xml.at(pos) != QLatin1Char('>')
           && xml.at(pos) != QLatin1Char('/'))
        ++pos;
    for (;;) {
        const int attributeStart = pos;
        pos = skipSpace(xml, pos);
        // No blank before the next token means the tag ends or is malformed.
        if (pos == attributeStart || pos >= xml.size() || xml.at(pos) == QLatin1Char('>')
            || xml.at(pos) == QLatin1Char('/'))
            return xml;
        const int nameStart = pos;
        while (pos < xml.size() && !isXmlSpace(xml.at(pos)) && xml.at(pos) != QLatin1Char('=')
               && xml.at(pos) != QLatin1Char('>'))
            ++pos;
        const QString name = xml.mid(nameStart, pos - nameStart);
        pos = skipSpace(xml, pos);
        if (pos >= xml.size() || xml.at(pos) != QLatin1Char('='))
            return xml;
        pos = skipSpace(xml, pos + 1);
        if (pos >= xml.size())
            return xml;
        const QChar quote = xml.at(pos);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
            return xml;
        // The value runs to the next quote of its own kind, so it may hold the other kind.
        const int valueEnd = xml.indexOf(quote, pos + 1);
        if (valueEnd < 0)
            return xml;
        pos = valueEnd + 1;
        if (name == QLatin1String("ip")) {
            QString text = xml;
            // Removing from attributeStart takes the leading blanks too: in <command type="x"
            // ip='1'> it removes " ip='1'".
            return text.remove(attributeStart, pos - attributeStart);
        }
    }
}
