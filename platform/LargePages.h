#pragma once

#include <QByteArray>

#include <cstddef>

class QFile;

// Large blocks filled right after they are taken (a register file's bytes, its list of payments): the system is
// asked to back them with large pages, so that filling a block of a hundred megabytes takes a few hundred faults
// instead of tens of thousands. It is advice only: where the system gives no large pages the block is filled as any
// other. Blocks under a few megabytes are left alone.
void AdviseLargePages(const void *data, size_t bytes);

// The whole of an open file read into one block taken at its size and so advised; what a plain read of it to its
// end would give when the file is no regular one or changes its length meanwhile.
QByteArray ReadWholeFile(QFile &file);
