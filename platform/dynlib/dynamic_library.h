// Libraries loaded when first needed rather than with the program, by their
// stable file name (libcurl.so.4, libcrypto.so.3), for facilities most
// setups never use: a library linked at start stays mapped in every engine.
// A loaded library is kept until the program ends (its functions may run on
// any thread); its functions are taken by name into a table of the caller's.
#pragma once

#include <QString>

#include <dlfcn.h>
#include <type_traits>

namespace sorvane {

// The library, or null with the loader's reason.
inline void* OpenLibrary(const char* fileName, QString& reason)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        reason = QString::fromLocal8Bit(dlerror());
    return library;
}

// A table of functions taken from a library, or why it could not be had.
template <class Table>
struct LibraryTable {
    Table functions{};
    bool ok = false;
    QString reason;

    const Table* Get(QString& why) const
    {
        if (!ok)
            why = reason;
        return ok ? &functions : nullptr;
    }
};

// Opens fileName and fills a table: fill(table, resolve) calls
// resolve(name, table.member) for each function and answers whether all
// were found; the first one missing is the reason.
template <class Table, class Fill>
LibraryTable<Table> LoadLibraryTable(const char* fileName, Fill fill)
{
    LibraryTable<Table> loaded;
    void* library = OpenLibrary(fileName, loaded.reason);
    if (!library)
        return loaded;
    const auto resolve = [&](const char* name, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function)
            loaded.reason = QStringLiteral("%1 has no %2").arg(QLatin1String(fileName), QLatin1String(name));
        return function != nullptr;
    };
    loaded.ok = fill(loaded.functions, resolve);
    return loaded;
}

} // namespace sorvane
