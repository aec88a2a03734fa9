/*
 * Turns a settings hive into line-based text and reads such text back. Export finds the start key
 * level by level, then walks the tree below it, escaping names and values so that each entry stays
 * on one line. Import goes through the lines in order and carries two pieces of state, whether the
 * header was seen and which key is current, so a key line has to come before its values. Key paths
 * use %HH escapes and quoted strings use backslash escapes, each with its own decoder. The changes
 * of an import run inside one batch, committed after the last line has passed.
 */
#include "hive_text.h"

#include <QStringList>

#include <algorithm>

namespace sorvane {

namespace {

const QString kHeader = QStringLiteral("Sorvane settings hive 1");

// Pads to two digits, so 10 gives 0a, but does not cut a larger value; callers must pass at most
// 0xff.
QString Hex2(uint v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

// Line breaks and other control characters are escaped, because ImportHive splits the text at
// newlines before it looks at quotes. A character 0x01 becomes \x01, always with the two digits
// that Line::String expects.
QString QuoteString(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (IsControl(c))
                out += QStringLiteral("\\x") + Hex2(c.unicode());
            else
                out += c;
        }
    }
    return out + u'"';
}

// The percent sign is escaped along with control characters so that DecodeKeyPath can tell an
// escape from a literal one: 50% becomes 50%25. A closing bracket needs no escape, since import
// looks for it just at the end of the line.
QString EncodeKeyName(const QString& name)
{
    QString out;
    for (QChar c : name) {
        if (c == u'%' || IsControl(c))
            out += u'%' + Hex2(c.unicode());
        else
            out += c;
    }
    return out;
}

QString FormatValue(const HiveValue& v)
{
    switch (v.type) {
    case REG_SZ: return QuoteString(v.text);
    case REG_EXPAND_SZ: return QStringLiteral("expand:") + QuoteString(v.text);
    case REG_DWORD: return QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case REG_BINARY: {
        QStringList bytes;
        // Where char is signed, a byte of 0xff would widen to ffffffff without the cast to uchar.
        for (char b : v.bytes)
            bytes << Hex2(uchar(b));
        return QStringLiteral("hex:") + bytes.join(u',');
    }
    default: return QString();
    }
}

// Writes the key's values before it descends, because on import a value belongs to the last key
// line above it. The path is kept as plain names: joined as they are for the hive calls, encoded
// for the text.
void ExportKey(Hive& hive, const QStringList& path, QString& out)
{
    QStringList encoded;
    for (const QString& name : path)
        encoded << EncodeKeyName(name);
    const QString key = path.join(u'\\');
    // The backslash after the bracket keeps a key whose name begins with "-" from being read as
    // the "[-" delete form.
    out += QStringLiteral("\n[\\") + encoded.join(u'\\') + QStringLiteral("]\n");
    for (const QString& name : hive.ValueNames(key)) {
        const auto value = hive.ReadValue(key, name);
        if (!value)
            continue;
        out += (name.isEmpty() ? QStringLiteral("@") : QuoteString(name)) + u'=' + FormatValue(*value) + u'\n';
    }
    for (const QString& sub : hive.SubKeys(key))
        ExportKey(hive, path + QStringList{sub}, out);
}

// A cursor over one line of import text.
class Line {
public:
    explicit Line(const QString& text) : s_(text) {}

    bool AtEnd() const { return i_ >= s_.size(); }
    // Moves the cursor only on a match, so ParseValue can try one prefix after another.
    bool Take(QStringView word)
    {
        if (!s_.mid(i_).startsWith(word))
            return false;
        i_ += word.size();
        return true;
    }
    QString Rest() const { return s_.mid(i_); }

    // A quoted string with its escapes; false on a malformed one.
    bool String(QString& out)
    {
        if (!Take(u"\""))
            return false;
        out.clear();
        while (i_ < s_.size()) {
            const QChar c = s_[i_++];
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size())
                return false;
            const QChar e = s_[i_++];
            switch (e.unicode()) {
            case '\\': out += u'\\'; break;
            case '"': out += u'"'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'x': {
                bool ok = false;
                // Near the end of the line mid returns fewer than two characters, and toUInt would
                // accept a single digit, hence the separate size test.
                const uint code = s_.mid(i_, 2).toUInt(&ok, 16);
                if (!ok || s_.mid(i_, 2).size() != 2)
                    return false;
                out += QChar(char16_t(code));
                i_ += 2;
                break;
            }
            default: return false;
            }
        }
        return false;
    }

private:
    QString s_;
    qsizetype i_ = 0;
};

bool DecodeKeyPath(const QString& text, QString& path)
{
    path.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            path += text[i];
            continue;
        }
        bool ok = false;
        const uint code = text.mid(i + 1, 2).toUInt(&ok, 16);
        if (!ok || text.mid(i + 1, 2).size() != 2)
            return false;
        path += QChar(char16_t(code));
        // Skips the two digits, and the loop's own step skips the percent sign: in 50%25 the
        // escape at index 2 is left at index 5.
        i += 2;
    }
    return true;
}

// For a lone "-" it sets remove and leaves value untouched. The other forms set the type first and
// then fill in the data, so value may be half filled when the result is false.
bool ParseValue(Line& line, HiveValue& value, bool& remove)
{
    remove = false;
    if (line.Take(u"-")) {
        remove = true;
        return line.AtEnd();
    }
    QString text;
    if (line.Take(u"expand:")) {
        value = HiveValue::ExpandString({});
        return line.String(value.text) && line.AtEnd();
    }
    if (line.Take(u"dword:")) {
        const QString digits = line.Rest();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        value = HiveValue::Dword(v);
        // All eight digits are required: 0000000a gives 10, while a alone is refused.
        return ok && digits.size() == 8;
    }
    if (line.Take(u"hex:")) {
        QByteArray bytes;
        const QString rest = line.Rest().trimmed();
        // Empty parts are skipped, so "hex:" with nothing after it gives an empty binary value,
        // which is how export writes one.
        for (const QString& b : rest.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint v = b.trimmed().toUInt(&ok, 16);
            if (!ok || v > 0xff)
                return false;
            bytes.append(char(v));
        }
        value = HiveValue::Binary(bytes);
        return true;
    }
    value = HiveValue::String({});
    return line.String(value.text) && line.AtEnd();
}

} // namespace

QString ExportHive(Hive& hive, const QString& key)
{
    QString out = kHeader + u'\n';
    // The key as it is spelt in the hive.
    QStringList path;
    for (const QString& name : SplitKeyPath(key)) {
        const QStringList subs = hive.SubKeys(path.join(u'\\'));
        const auto it = std::find_if(subs.begin(), subs.end(), [&](const QString& s) { return FoldName(s) == FoldName(name); });
        // A key that is not in the hive gives a text with just the header.
        if (it == subs.end())
            return out;
        path << *it;
    }
    ExportKey(hive, path, out);
    return out;
}

bool ImportHive(Hive& hive, const QString& text, QString* error)
{
    const QStringList lines = text.split(u'\n');
    // Returns false so that a caller can report and leave in one statement. It writes through
    // error without a test, so the pointer must not be null; on success the string is left as it
    // was.
    auto fail = [&](int n, const QString& why) {
        *error = QStringLiteral("line %1: %2").arg(n).arg(why);
        return false;
    };
    HiveBatch batch(hive);
    if (!batch.Started())
        return fail(0, hive.ErrorText());
    bool header = false, inKey = false;
    QString key;
    for (int n = 1; n <= lines.size(); ++n) {
        QString raw = lines[n - 1];
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty() || raw.startsWith(u';'))
            continue;
        if (!header) {
            if (raw.trimmed() != kHeader)
                return fail(n, QStringLiteral("expected \"%1\"").arg(kHeader));
            header = true;
            continue;
        }
        if (raw.startsWith(u'[')) {
            if (!raw.endsWith(u']'))
                return fail(n, QStringLiteral("a key line ends with \"]\""));
            const bool remove = raw.startsWith(QStringLiteral("[-"));
            // Cuts off the brackets and the minus sign: "[\A]" has 4 characters and takes 2 from
            // index 1, "[-\A]" has 5 and takes 2 from index 2.
            if (!DecodeKeyPath(raw.mid(remove ? 2 : 1, raw.size() - (remove ? 3 : 2)), key))
                return fail(n, QStringLiteral("bad %HH in the key path"));
            if (remove) {
                if (!hive.DeleteTree(key))
                    return fail(n, hive.ErrorText());
                // After a deletion there is no current key, so a value line is an error until the
                // next key line.
                inKey = false;
            } else {
                if (!hive.CreateKey(key))
                    return fail(n, hive.ErrorText());
                inKey = true;
            }
            continue;
        }
        if (!inKey)
            return fail(n, QStringLiteral("a value outside a key"));
        Line line(raw);
        QString name;
        // After "@" the name stays empty, which is how ExportKey marks the value without a name.
        if (!line.Take(u"@") && !line.String(name))
            return fail(n, QStringLiteral("a value line begins with @ or a quoted name"));
        if (!line.Take(u"="))
            return fail(n, QStringLiteral("\"=\" expected after the name"));
        HiveValue value;
        bool remove = false;
        if (!ParseValue(line, value, remove))
            return fail(n, QStringLiteral("bad value"));
        const bool ok = remove ? hive.DeleteValue(key, name) : hive.WriteValue(key, name, value);
        if (!ok)
            return fail(n, hive.ErrorText());
    }
    // Reached without a header when the text holds nothing but blank lines and comments.
    if (!header)
        return fail(1, QStringLiteral("expected \"%1\"").arg(kHeader));
    if (!batch.Commit())
        return fail(lines.size(), hive.ErrorText());
    return true;
}

} // namespace sorvane
