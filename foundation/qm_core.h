// Shared result codes of the whole system.
#pragma once

#include <cmath>
#include <cstdint>

namespace sorvane {

// Nearly every operation answers one of these. Success is _OK, the usual
// failure _ERROR; the order and values are fixed.
//
// A result cannot be dropped by accident: the compiler refuses a call whose
// _result is ignored. A caller handles it, or drops it on purpose with
// Discard and the reason nothing depends on it:
//     Discard(s.PopKey(), "balanced with the PushKey above");
//
// A value with a status is returned as std::pair<_result, T>, status first,
// read with a structured binding; the value means something only with _OK:
//     const auto [result, pid] = RunProgram(command);
// Operations whose shape is fixed with an out-parameter (CallFunction,
// OnCreatePopupMenu, ...) keep it.
enum [[nodiscard]] _result : int {
    _OK = 0,
    _YES,
    _NO,
    _NOTFOUND,
    _CONTINUE,
    _STOP,
    _IGNORE,
    _CANCEL,
    _ABORT,
    _ASSERT,
    _FATAL,
    _UNSUPPORTED,
    _ERROR,
    _ERROR_NULL,
    _ERROR_INV_ARG,
    _ERROR_NO_MEM,
    _ERROR_RANGE,
    _ERROR_FILE_NOT_FOUND,
    _ERROR_FILE_OPEN,
    _ERROR_FILE_READ,
    _ERROR_FILE_WRITE,
    _ERROR_WIN32,
    _ERROR_UNKNOWN,
};

// Drops a result on purpose; the reason is for the reader of the call.
inline void Discard(_result, const char* /*reason*/) {}

// Nearest integer, ties to even (the rounding of every displayed value);
// NaN gives 0 and values beyond the range are clamped.
inline int64_t RoundHalfEven(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(value));
}

inline constexpr int64_t MakeInt64(uint32_t high, uint32_t low)
{
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

} // namespace sorvane
