#pragma once

#include <QByteArray>

namespace testsupport
{

// A minimal 32-bit PE image whose resource section holds BLOCK as its version resource.
QByteArray wrapInPeImage(const QByteArray &block);

// A minimal 64-bit ELF file whose section ".versioninfo" holds BLOCK.
QByteArray wrapInElfFile(const QByteArray &block);

} // namespace testsupport
