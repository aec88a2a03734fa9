// The command-line parser both programs share: the arguments become a list of
// typed items; the first malformed argument stops parsing with a message.
#pragma once

#include "qm_core.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane {

enum _inputkind : uint8_t {
    INPUT_PROGRAM = 0,
    INPUT_TRIGGER,
    INPUT_OPTION,
    INPUT_ARGUMENT,
    INPUT_HELP,
    INPUT_ABOUT,
    INPUT_TRACE,
    INPUT_TRACEFILE,
};

enum _argsresult : int { ARGS_UNDEFINED = 0, ARGS_INVALID, ARGS_NO_VALUE, ARGS_OK };

struct _input {
    _inputkind kind = INPUT_ARGUMENT;
    QString name;   // upper-cased option or trigger name; program file name
    QString value;  // option value (case kept); program path; the argument
};

using _inputs = std::vector<_input>;

struct ParsedInputs {
    _argsresult result = ARGS_OK;
    _inputs items;  // items.size() is the item count, program item included
    QString message;
};

QString ArgsMessage(_argsresult result);

// arguments[0] is the program as it was started; programPath its full path.
ParsedInputs ParseInputs(const QStringList& arguments, const QString& programPath);
// The same for this process (argv as given, /proc/self/exe as full path).
ParsedInputs ParseInputs(int argc, const char* const* argv);

// _OK with the value for TRUE/1/YES/T/Y and FALSE/0/NO/F/N in any case;
// _ERROR for an empty text or any other word.
_result ParseBoolean(const QString& text, bool& value);

// A decimal integer with an optional sign and surrounding blanks.
std::optional<int64_t> ParseInteger(const QString& text);

} // namespace sorvane
