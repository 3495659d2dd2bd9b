#pragma once

#include <array>

#include <QRandomGenerator>
#include <QUuid>

namespace orlinde {

// A random (version 4) UUID for naming records: the Files queue's jobs. QUuid::createUuid
// asks the system generator for every identifier, which costs microseconds each where the
// CPU's random instruction is slow (many virtual machines) and adds up over 100,000 entries;
// these identifiers only need to be unique, so the securely seeded global generator serves.
inline QUuid randomUuid() {
    std::array<quint32, 4> words{};
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    std::array<char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((words[i / 4] >> (8 * (i % 4))) & 0xFFU);
    }
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0FU) | 0x40U);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3FU) | 0x80U);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace orlinde
