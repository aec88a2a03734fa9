// libcurl, loaded when a transfer first needs it rather than with the
// program. Linked at start it brings some twenty libraries (TLS, Kerberos,
// LDAP, IDN, SSH, ...) into every engine, about 5 MiB of memory that stays
// mapped for mail and web transfers most setups never make.
//
// The functions this program calls, resolved once by name from the
// library's stable ABI (libcurl.so.4); the types and constants come from
// <curl/curl.h> as usual. Any thread: the first caller loads, later callers
// get the same table.
#pragma once

#include <QString>

#include <curl/curl.h>

namespace sorvane {

struct CurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    const char* (*multi_strerror)(CURLMcode);
};

// The loaded library; null when it cannot be loaded, with the reason.
const CurlLibrary* LoadCurl(QString& reason);

} // namespace sorvane
