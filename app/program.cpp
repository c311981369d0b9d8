/*
 * Program entry: hands the command line to app::startProgram and returns its exit code.
 */
#include "app/main.h"

int main(int argc, char **argv)
{
    return app::startProgram(argc, argv);
}
