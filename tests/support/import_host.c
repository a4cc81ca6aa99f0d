/* A C host linked with the vesko library the ordinary way: through vesko.h
 * and, on Windows, the MinGW import library libvesko.dll.a. That it links
 * shows that the header's stdcall names match the import library's; that it
 * runs shows that they reach the DLL's exports.
 *
 *   import_host NAME    exit status 0 when both slots work on NAME */
#include "vesko.h"

#include <stdio.h>
#include <string.h>

static int check(int ok, const char* what)
{
    if (!ok)
        fprintf(stderr, "import_host: %s\n", what);
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    char buffer[8];
    int failures = 0;
    if (argc != 2) {
        fprintf(stderr, "import_host: usage: import_host NAME\n");
        return 2;
    }

    Open(argv[1]);
    Open2(argv[1]);
    SetSharedMem("abc");
    memset(buffer, '@', sizeof buffer);
    GetSharedMem2(buffer, 5);
    failures += check(memcmp(buffer, "abc\0\0@@@", 8) == 0, "slot 2 does not see slot 1's text");

    SetSharedMem2("");
    memset(buffer, '@', sizeof buffer);
    GetSharedMem(buffer, 4);
    failures += check(memcmp(buffer, "\0\0\0\0@@@@", 8) == 0, "slot 1 does not see the clearing");

    Close();
    Close2();
    memset(buffer, '@', sizeof buffer);
    GetSharedMem(buffer, 2);
    failures += check(memcmp(buffer, "\0\0@@@@@@", 8) == 0, "a closed slot does not read zeros");
    return failures == 0 ? 0 : 1;
}
