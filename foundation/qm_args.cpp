/*
 * Turns command-line arguments into typed items and reads booleans and integers from text. The
 * argc/argv overload decodes the strings, finds the program path and hands both to the list
 * overload. That one puts the program item first, then classifies the arguments from left to
 * right, and Retype gives well-known names their own kind. At a malformed argument it returns the
 * items gathered so far together with a result code and its message.
 */
#include "qm_args.h"

#include "qm_system.h"

#include <QFileInfo>

namespace sorvane {

namespace {

constexpr qsizetype kMaxLength = 255;

// Cut to 255 characters without splitting a surrogate pair.
QString Cut(const QString& text)
{
    if (text.size() <= kMaxLength)
        return text;
    qsizetype n = kMaxLength;
    // With n = 255 the last unit kept is text[254]; if that is a high surrogate, its partner would
    // be cut off, so 254 units are kept.
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

// The name must already be upper-cased, as the comparisons are exact. Only the kind changes, so
// "-trace:3" becomes INPUT_TRACE and keeps the value "3".
void Retype(_input& item)
{
    const QString& n = item.name;
    if (n == u"TRACE" || n == u"DEBUG")
        item.kind = INPUT_TRACE;
    else if (n == u"LOGFILE" || n == u"TRACEFILE")
        item.kind = INPUT_TRACEFILE;
    else if (n == u"HELP" || n == u"?" || n == u"H")
        item.kind = INPUT_HELP;
    else if (n == u"ABOUT")
        item.kind = INPUT_ABOUT;
}

} // namespace

QString ArgsMessage(_argsresult result)
{
    switch (result) {
    case ARGS_UNDEFINED: return QStringLiteral("option or trigger undefined");
    case ARGS_INVALID: return QStringLiteral("option or trigger invalid");
    case ARGS_NO_VALUE: return QStringLiteral("option value undefined");
    default: return QString();
    }
}

ParsedInputs ParseInputs(const QStringList& arguments, const QString& programPath)
{
    ParsedInputs parsed;
    _input program;
    program.kind = INPUT_PROGRAM;
    program.value = Cut(programPath);
    program.name = Cut(QFileInfo(arguments.value(0)).fileName());
    parsed.items.push_back(program);

    auto fail = [&parsed](_argsresult result) {
        parsed.result = result;
        parsed.message = ArgsMessage(result);
        return parsed;
    };

    for (qsizetype k = 1; k < arguments.size(); ++k) {
        const QString argument = Cut(arguments[k]);
        _input item;
        if (!argument.startsWith(u'-') && !argument.startsWith(u'/')) {
            item.kind = INPUT_ARGUMENT;
            item.value = argument;
            parsed.items.push_back(item);
            continue;
        }
        if (argument.size() == 1)
            return fail(ARGS_UNDEFINED);
        qsizetype prefix = 1;
        if (argument[1] == u'-') {
            // A doubled dash is a prefix of its own, but "/-" mixes both styles and is refused.
            if (argument[0] == u'/')
                return fail(ARGS_INVALID);
            prefix = 2;
        }
        const QString rest = argument.mid(prefix);
        // A ':' is looked for first and '=' only without one, so "mode:a=b" gives the name "MODE"
        // and the value "a=b".
        qsizetype separator = rest.indexOf(u':');
        if (separator < 0)
            separator = rest.indexOf(u'=');
        if (separator < 0) {
            item.kind = INPUT_TRIGGER;
            item.name = rest.toUpper();
        } else {
            item.kind = INPUT_OPTION;
            item.name = rest.left(separator).toUpper();
            item.value = rest.mid(separator + 1);
            if (item.value.isEmpty()) {
                if (k + 1 >= arguments.size())
                    return fail(ARGS_NO_VALUE);
                // An option that ends in its separator takes the next argument as its value,
                // whatever that starts with; ++k keeps the loop from reading it again as an item.
                item.value = Cut(arguments[++k]);
            }
        }
        Retype(item);
        parsed.items.push_back(item);
    }
    return parsed;
}

ParsedInputs ParseInputs(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    QString programPath = ProgramPath();
    if (programPath.isEmpty())
        programPath = QFileInfo(arguments.value(0)).absoluteFilePath();
    return ParseInputs(arguments, programPath);
}

// The text is not trimmed, and value stays untouched when _ERROR is returned.
_result ParseBoolean(const QString& text, bool& value)
{
    if (text.isEmpty())
        return _ERROR;
    const QString word = text.toUpper();
    for (const char* t : {"TRUE", "1", "YES", "T", "Y"})
        if (word == QLatin1String(t)) {
            value = true;
            return _OK;
        }
    for (const char* f : {"FALSE", "0", "NO", "F", "N"})
        if (word == QLatin1String(f)) {
            value = false;
            return _OK;
        }
    return _ERROR;
}

std::optional<int64_t> ParseInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype k = 0;
    if (trimmed[0] == u'+' || trimmed[0] == u'-')
        k = 1;
    // A sign alone is no number.
    if (k >= trimmed.size())
        return std::nullopt;
    for (qsizetype j = k; j < trimmed.size(); ++j)
        if (trimmed[j] < u'0' || trimmed[j] > u'9')
            return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // The digits are fine here, so this catches overflow: 9223372036854775807 passes,
    // 9223372036854775808 does not.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace sorvane
