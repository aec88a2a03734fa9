#include "curl_library.h"

#include "dynamic_library.h"

namespace sorvane {

namespace {

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    QString reason;
};

Loaded Load()
{
    Loaded loaded;
    // Kept loaded until the program ends: transfers may run on any thread.
    constexpr const char* kFile = "libcurl.so.4";
    void* library = OpenLibrary(kFile, loaded.reason);
    if (!library)
        return loaded;
    const auto Resolve = [library, kFile](const char* name, auto& function, QString& reason) {
        return ResolveFunction(library, kFile, name, function, reason);
    };
    CurlLibrary& f = loaded.functions;
    loaded.ok = Resolve("curl_easy_init", f.easy_init, loaded.reason) &&
                Resolve("curl_easy_setopt", f.easy_setopt, loaded.reason) &&
                Resolve("curl_easy_perform", f.easy_perform, loaded.reason) &&
                Resolve("curl_easy_cleanup", f.easy_cleanup, loaded.reason) &&
                Resolve("curl_easy_strerror", f.easy_strerror, loaded.reason) &&
                Resolve("curl_slist_append", f.slist_append, loaded.reason) &&
                Resolve("curl_easy_getinfo", f.easy_getinfo, loaded.reason) &&
                Resolve("curl_slist_free_all", f.slist_free_all, loaded.reason) &&
                Resolve("curl_multi_init", f.multi_init, loaded.reason) &&
                Resolve("curl_multi_cleanup", f.multi_cleanup, loaded.reason) &&
                Resolve("curl_multi_add_handle", f.multi_add_handle, loaded.reason) &&
                Resolve("curl_multi_remove_handle", f.multi_remove_handle, loaded.reason) &&
                Resolve("curl_multi_perform", f.multi_perform, loaded.reason) &&
                Resolve("curl_multi_poll", f.multi_poll, loaded.reason) &&
                Resolve("curl_multi_wakeup", f.multi_wakeup, loaded.reason) &&
                Resolve("curl_multi_info_read", f.multi_info_read, loaded.reason) &&
                Resolve("curl_multi_strerror", f.multi_strerror, loaded.reason);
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
