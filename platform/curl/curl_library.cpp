/*
 * Fills one table of libcurl function pointers by symbol name and hands the same table to every
 * caller, or passes a reason back through the argument.
 */
#include "curl_library.h"

#include "dynamic_library.h"

namespace sorvane {

const CurlLibrary* LoadCurl(QString& reason)
{
    // The static is initialised once, even when several threads arrive together; later calls only
    // reach Get.
    static const LibraryTable<CurlLibrary> loaded = LoadLibraryTable<CurlLibrary>("libcurl.so.4", [](CurlLibrary& f, auto resolve) {
        // The chain stops at the first name that does not resolve, so one absent function makes
        // the whole lambda answer false.
        return resolve("curl_easy_init", f.easy_init) && resolve("curl_easy_setopt", f.easy_setopt) &&
               resolve("curl_easy_perform", f.easy_perform) && resolve("curl_easy_cleanup", f.easy_cleanup) &&
               resolve("curl_easy_strerror", f.easy_strerror) && resolve("curl_slist_append", f.slist_append) &&
               resolve("curl_easy_getinfo", f.easy_getinfo) && resolve("curl_slist_free_all", f.slist_free_all) &&
               resolve("curl_multi_init", f.multi_init) && resolve("curl_multi_cleanup", f.multi_cleanup) &&
               resolve("curl_multi_add_handle", f.multi_add_handle) &&
               resolve("curl_multi_remove_handle", f.multi_remove_handle) &&
               resolve("curl_multi_perform", f.multi_perform) && resolve("curl_multi_poll", f.multi_poll) &&
               resolve("curl_multi_wakeup", f.multi_wakeup) && resolve("curl_multi_info_read", f.multi_info_read) &&
               resolve("curl_multi_strerror", f.multi_strerror);
    });
    return loaded.Get(reason);
}

} // namespace sorvane
