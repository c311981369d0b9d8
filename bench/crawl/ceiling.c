/* The web server's own pace for one page: GET the same URL over one kept-alive
   connection, one request at a time, for SECONDS, and print the pages per second. Over
   HTTPS it takes HTTP/2 where the server offers it and reads any certificate. */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static size_t discard(char *data, size_t size, size_t count, void *user)
{
    (void)data;
    (void)user;
    return size * count;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ceiling URL SECONDS\n");
        return 2;
    }
    const double seconds = atof(argv[2]);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    long pages = 0;
    const double start = now();
    double elapsed = 0;
    while (elapsed < seconds) {
        if (curl_easy_perform(easy) != CURLE_OK)
            return 1;
        ++pages;
        elapsed = now() - start;
    }
    printf("%.0f\n", (double)pages / elapsed);
    curl_easy_cleanup(easy);
    curl_global_cleanup();
    return 0;
}
