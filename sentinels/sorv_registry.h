// The registry of sentinel kinds and speeder classes.
//
// A kind and the speeder classes its sentinel re-creates from the settings
// are defined in their family's folder and name themselves there, one line
// each, beside the class:
//
//   SORVANE_SENTINEL_KIND(13, _lansentinel, 7);
//   SORVANE_SPEEDER_CLASS(_netsentinel, 2, _spingsock);
//
// A kind line gives the plugging index (the engine plugs kinds 0 to 20 in
// that order; the index is also the one of the unplug option), the class and
// the lowest OS class the kind is plugged on. The class names its display
// name (also the settings key) once, as its KindName, which its constructor
// gives the sentinel's Name. A speeder class line gives the kind whose sentinel spawns it, its ClassID (ANY_CLASS_ID: every ClassID the kind has
// no line for) and the class; `_sentinel::SpawnSpeeder` makes speeders
// through these lines. A kind with its own answer for unknown ClassIDs
// overrides SpawnSpeeder and asks SpawnRegisteredSpeeder first.
//
// How the lines reach the program: each line is a static object whose
// initialiser registers it. Objects of a static library that nothing refers
// to are dropped by the linker, and nothing refers to a kind, so every
// family keeps its kinds in a library of kinds only and adds it to the
// interface target `sorvane_kinds` with whole-archive linking (one build
// line in the family's CMakeLists.txt). Whatever links `sorvane_kinds` gets
// every kind; a kinds library must not be linked in any other way (CMake
// refuses a library linked both whole and plain). Registration runs during
// static initialisation, in no particular order: the registry orders the
// kinds by their index and is read only after main has begun.
//
// Adding a kind touches only its family folder:
//   <family>/sorv_<kind>_kind.h    the class (when others use its operations)
//   <family>/sorv_<kind>_kind.cpp  the class and its SORVANE_SENTINEL_KIND
//                                  and SORVANE_SPEEDER_CLASS lines
//   <family>/sorv_<kind>_page.cpp  its designer page, when it has one
//   <family>/CMakeLists.txt        the files in the family's kinds library
// A new family folder also adds its kinds library to `sorvane_kinds` there.
//
// Designer pages: the page of a kind or of a speeder class sits in its own
// file beside the class (`<family>/sorv_<name>_page.cpp`), a QWidget built
// on the panel the designer hands to the class's OnCreateDesigner hook and
// kept by the sentinel (or speeder) while the page lives; the add, update
// and destroy hooks read it back. The class's own unit holds no page code.
#pragma once

#include "qm_core.h"

#include <array>
#include <cstdint>
#include <limits>

class QWidget;

namespace sorvane {

class _sentinel;
class _speeder;

inline constexpr int SENTINEL_KIND_COUNT = 21;
inline constexpr int32_t ANY_CLASS_ID = std::numeric_limits<int32_t>::min();

// One row of the engine's table of kinds (empty where no kind registered).
struct SentinelKind {
    const char* name = "";  // display name, also the settings key
    int minOsClass = 0;
    _sentinel* (*create)(QWidget* owner) = nullptr;
};

struct SpeederClass {
    const char* kind;  // display name of the kind that spawns it
    int32_t classId;
    _speeder* (*create)(_sentinel* owner);
};

// The kinds by plugging index.
const std::array<SentinelKind, SENTINEL_KIND_COUNT>& InternalSentinelTable();

// A speeder of the class the kind registered for the ClassID (or for any
// ClassID); result _ERROR and null when there is none.
_speeder* SpawnRegisteredSpeeder(_sentinel* owner, int32_t classId, _result& result);

// Used by the macros below; a second kind for one index is a fault of the
// build and stops the program.
bool RegisterSentinelKind(int index, const SentinelKind& kind);
bool RegisterSpeederClass(const SpeederClass& speederClass);

#define SORVANE_REGISTRY_NAME2(a, b) a##b
#define SORVANE_REGISTRY_NAME(a, b) SORVANE_REGISTRY_NAME2(a, b)

#define SORVANE_SENTINEL_KIND(index, Class, minOsClass)                                                          \
    [[maybe_unused]] static const bool SORVANE_REGISTRY_NAME(sorvane_kind_, __LINE__) = ::sorvane::RegisterSentinelKind( \
        index, {Class::KindName, minOsClass, [](QWidget* owner) -> ::sorvane::_sentinel* { return new Class(owner); }})

#define SORVANE_SPEEDER_CLASS(Kind, classId, Class)                                                              \
    [[maybe_unused]] static const bool SORVANE_REGISTRY_NAME(sorvane_speeder_, __LINE__) = ::sorvane::RegisterSpeederClass( \
        {Kind::KindName, classId, [](::sorvane::_sentinel* owner) -> ::sorvane::_speeder* { return new Class(owner); }})

} // namespace sorvane
