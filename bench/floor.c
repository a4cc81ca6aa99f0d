/* The floor of the library's reads and writes, as a shared library of its
 * own: the same bounded copy as GetSharedMem and SetSharedMem (the strncpy
 * rule: the text up to its first zero byte, then zeros up to the count),
 * behind one exported call that a host reaches through a pointer from
 * dlsym. No function exported by a shared library can do less: the caller
 * can't inline it, and the length of the text is not known before the copy.
 * library_bench loads it beside libvesko.so and calls both the same way.
 *
 * It checks nothing: the benchmark's counts all lie between 1 and the size
 * of the region. */
#include <string.h>
#include <sys/mman.h>

#define REGION_SIZE 32767

/* Page-aligned like the mailbox's mapping. */
static char* region;

/* Maps the region, zero-filled; 0 on success, -1 when mmap fails. */
int FloorOpen(void)
{
    void* mapped = mmap(NULL, REGION_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    if (mapped == MAP_FAILED)
        return -1;
    region = mapped;
    return 0;
}

void FloorRead(char* buffer, int count)
{
    strncpy(buffer, region, (size_t)count);
}

void FloorWrite(const char* text)
{
    strncpy(region, text, REGION_SIZE);
}
