// Libraries loaded when first needed rather than with the program, by their
// stable file name (libcurl.so.4, libcrypto.so.3), for facilities most
// setups never use: a library linked at start stays mapped in every engine.
// A loaded library is kept until the program ends; its functions are taken
// by name into a table of the caller's.
#pragma once

#include <QString>

#include <dlfcn.h>

namespace sorvane {

// The library, or null with the loader's reason.
inline void* OpenLibrary(const char* fileName, QString& reason)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        reason = QString::fromLocal8Bit(dlerror());
    return library;
}

// Takes the function called name; false, with the reason, when the library
// lacks it.
template <class F>
bool ResolveFunction(void* library, const char* fileName, const char* name, F& function, QString& reason)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        reason = QStringLiteral("%1 has no %2").arg(QLatin1String(fileName), QLatin1String(name));
    return function != nullptr;
}

} // namespace sorvane
