#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::fputs("trawlix-crawl: the crawl engine is not built yet\n", stderr);
    return 1;
}
