#include <cstdlib>

#include <QTest>

#include "base/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{

// Allocates BYTES and says whether the allocator mapped the block on its own.
bool isMappedOnItsOwn(size_t bytes)
{
#if defined(__GLIBC__)
    const size_t before = mallinfo2().hblks;
    void *block = std::malloc(bytes);
    asm volatile("" : : "g"(block) : "memory"); // the block is used: no call is left out
    const bool mapped = mallinfo2().hblks > before;
    std::free(block);
    return mapped;
#else
    return false;
#endif
}

} // namespace

class tst_Allocator : public QObject
{
    Q_OBJECT

private slots:
    void blocksUnderTheLimitComeFromTheHeap()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("the GNU C library's own allocator only");
#endif
        base::tuneAllocator();
        QVERIFY(!isMappedOnItsOwn(size_t(2) << 20));
        QVERIFY(isMappedOnItsOwn(size_t(8) << 20));
    }
};

QTEST_GUILESS_MAIN(tst_Allocator)
#include "tst_allocator.moc"
