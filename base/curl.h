#pragma once

#include <memory>

#include <curl/curl.h>

namespace base
{

// Runs libcurl's global set-up once for the process; later calls do nothing. main() calls
// it before any thread starts; code that may run without that main() (the service posts
// in tests) calls it before its first transfer.
void initializeCurl();

// Owners of libcurl's handles: an easy handle and a header list.
struct CurlEasyCleanup
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

} // namespace base
