#include "curl_library.h"

#include <dlfcn.h>

namespace sorvane {

namespace {

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    QString reason;
};

template <class F>
bool Resolve(void* library, const char* name, F& function, QString& reason)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        reason = QStringLiteral("libcurl has no %1").arg(QLatin1String(name));
    return function != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    // Kept loaded until the program ends: transfers may run on any thread.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.reason = QString::fromLocal8Bit(dlerror());
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    loaded.ok = Resolve(library, "curl_easy_init", f.easy_init, loaded.reason) &&
                Resolve(library, "curl_easy_setopt", f.easy_setopt, loaded.reason) &&
                Resolve(library, "curl_easy_perform", f.easy_perform, loaded.reason) &&
                Resolve(library, "curl_easy_cleanup", f.easy_cleanup, loaded.reason) &&
                Resolve(library, "curl_easy_strerror", f.easy_strerror, loaded.reason) &&
                Resolve(library, "curl_slist_append", f.slist_append, loaded.reason) &&
                Resolve(library, "curl_easy_getinfo", f.easy_getinfo, loaded.reason) &&
                Resolve(library, "curl_slist_free_all", f.slist_free_all, loaded.reason) &&
                Resolve(library, "curl_multi_init", f.multi_init, loaded.reason) &&
                Resolve(library, "curl_multi_cleanup", f.multi_cleanup, loaded.reason) &&
                Resolve(library, "curl_multi_add_handle", f.multi_add_handle, loaded.reason) &&
                Resolve(library, "curl_multi_remove_handle", f.multi_remove_handle, loaded.reason) &&
                Resolve(library, "curl_multi_perform", f.multi_perform, loaded.reason) &&
                Resolve(library, "curl_multi_poll", f.multi_poll, loaded.reason) &&
                Resolve(library, "curl_multi_wakeup", f.multi_wakeup, loaded.reason) &&
                Resolve(library, "curl_multi_info_read", f.multi_info_read, loaded.reason) &&
                Resolve(library, "curl_multi_strerror", f.multi_strerror, loaded.reason);
    return loaded;
}

} // namespace

const CurlLibrary* LoadCurl(QString& reason)
{
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        reason = loaded.reason;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace sorvane
