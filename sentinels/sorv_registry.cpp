/*
 * Keeps two tables for the whole process, filled by other units: the sentinel kinds, each at a
 * fixed index, and the speeder classes in order of registration. A wrong index or a duplicate ends
 * the program, so a conflict shows at once. SpawnRegisteredSpeeder later matches an owner's name
 * and a ClassID against the classes to create the speeder.
 */
#include "sorv_registry.h"

#include "sorv_sentinels.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sorvane {

namespace {
// Function-local, so registrations from any unit's static initialisation
// find them constructed.
std::array<SentinelKind, SENTINEL_KIND_COUNT>& Kinds()
{
    static std::array<SentinelKind, SENTINEL_KIND_COUNT> kinds;
    return kinds;
}

std::vector<SpeederClass>& SpeederClasses()
{
    static std::vector<SpeederClass> classes;
    return classes;
}

[[noreturn]] void BadRegistration(const char* what, const char* name)
{
    std::fprintf(stderr, "sorvane: %s: %s\n", what, name);
    std::abort();
}
} // namespace

bool RegisterSentinelKind(int index, const SentinelKind& kind)
{
    // A slot counts as taken once its create function is set.
    if (index < 0 || index >= SENTINEL_KIND_COUNT || Kinds()[size_t(index)].create)
        BadRegistration("sentinel kind index invalid or taken", kind.name);
    Kinds()[size_t(index)] = kind;
    return true;
}

bool RegisterSpeederClass(const SpeederClass& speederClass)
{
    for (const SpeederClass& c : SpeederClasses())
        if (QLatin1String(c.kind) == QLatin1String(speederClass.kind) && c.classId == speederClass.classId)
            BadRegistration("speeder class registered twice for", speederClass.kind);
    SpeederClasses().push_back(speederClass);
    return true;
}

const std::array<SentinelKind, SENTINEL_KIND_COUNT>& InternalSentinelTable() { return Kinds(); }

_speeder* SpawnRegisteredSpeeder(_sentinel* owner, int32_t classId, _result& result)
{
    const SpeederClass* any = nullptr;
    for (const SpeederClass& c : SpeederClasses()) {
        if (owner->Name != QLatin1String(c.kind))
            continue;
        if (c.classId == classId) {
            result = _OK;
            return c.create(owner);
        }
        // Only remembered as a fallback: the loop goes on, since the exact class may have been
        // registered later.
        if (c.classId == ANY_CLASS_ID)
            any = &c;
    }
    result = any ? _OK : _ERROR;
    return any ? any->create(owner) : nullptr;
}

} // namespace sorvane
