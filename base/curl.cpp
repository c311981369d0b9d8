/*
 * Runs libcurl's global set-up at most once, whichever thread calls first.
 */
#include "base/curl.h"

#include <mutex>

namespace base
{

void initializeCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace base
