#pragma once
// The bytes tests compare: part of a parameter block, of a frame or of an
// answer buffer, and an answer frame as a clock sends it.

#include "link/clockproto.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

// `count` bytes of the block from `from`; -1: up to its end. A simulated
// clock's block is a Teep too.
inline QByteArray BlockBytes(const Teep& eep, int from = 0, int count = -1) {
    const int size = int(sizeof eep);
    from = std::clamp(from, 0, size);
    count = count < 0 ? size - from : std::min(count, size - from);
    return QByteArray(reinterpret_cast<const char*>(&eep) + from, count);
}

// The same for a frame or an answer buffer.
template <std::size_t N>
QByteArray FrameBytes(const std::array<uint8_t, N>& bytes, int from = 0, int count = -1) {
    const int size = int(N);
    from = std::clamp(from, 0, size);
    count = count < 0 ? size - from : std::min(count, size - from);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()) + from, count);
}

// An answer frame: code, echo, then the data bytes, zero-padded to 64 bytes.
inline TFrame AnswerFrame(int code, int echo, const QByteArray& data = {}) {
    TFrame f{};
    f[0] = static_cast<uint8_t>(code);
    f[1] = static_cast<uint8_t>(echo);
    std::copy_n(data.constData(), std::min<qsizetype>(data.size(), qsizetype(AnswerFrameData)),
                f.begin() + 2);
    return f;
}
inline TFrame AnswerFrame(int code, int echo, std::initializer_list<uint8_t> data) {
    return AnswerFrame(
        code, echo,
        QByteArray(reinterpret_cast<const char*>(data.begin()), qsizetype(data.size())));
}

// A frame of exactly these bytes, zero-padded.
inline TFrame RawFrame(const QByteArray& bytes) {
    TFrame f{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), qsizetype(f.size())),
                f.begin());
    return f;
}
