// The entries of libcurl that the HTTP requests use; only the sources of platform/http see
// them (curl's header turns its own function names into checking macros).
#pragma once

#include <curl/curl.h>

namespace korvane::platform {

struct CurlEntries {
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

// The bound entries, or nullptr when the library is not available.
const CurlEntries* curlEntries();

}  // namespace korvane::platform
