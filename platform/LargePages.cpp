#include "LargePages.h"

#include <QFile>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// A block must hold a few large pages for the advice to be worth a call and the split of its mapping.
constexpr size_t kFewestBytes = 4 * kLargePage;

} // namespace

void AdviseLargePages(const void *data, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    if (!data || bytes < kFewestBytes)
        return;
    // Only the large pages wholly inside the block: the bytes around it may belong to other blocks.
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (at + kLargePage - 1) & ~std::uintptr_t(kLargePage - 1);
    const std::uintptr_t end = (at + bytes) & ~std::uintptr_t(kLargePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE); // advice: a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

QByteArray ReadWholeFile(QFile &file)
{
    const qint64 size = file.isSequential() ? -1 : file.size() - file.pos();
    if (size < qint64(kFewestBytes))
        return file.readAll();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    AdviseLargePages(bytes.constData(), size_t(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    // A file that grew meanwhile is read to its end, as a plain read would; one that failed returns what it gave.
    if (got == size && !file.atEnd())
        bytes += file.readAll();
    return bytes;
}
