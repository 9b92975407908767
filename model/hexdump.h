#pragma once
// The debug log's hex dump: 16 bytes a line, offset, hex bytes, characters.

#include <QStringList>
#include <cstddef>
#include <cstdint>

// The dump lines of the first `count` bytes at `data` (no line for 0 bytes).
QStringList HexDumpLines(const uint8_t* data, std::size_t count);
