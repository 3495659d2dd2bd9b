#pragma once

#include <cstddef>
#include <cstdint>

// The update functions behind the CRC-32 variants, one file each. Each takes the running
// register (before the final exclusive-or) and returns it after `size` bytes; any length and
// alignment, `data` may be null when `size` is 0. The instruction-set ones may only be called
// where the processor has what their file was compiled for.
namespace orlinde {

std::uint32_t crc32UpdateSliced(std::uint32_t crc, const std::uint8_t* data,
                                std::size_t size) noexcept;

#if defined(ORLINDE_ACCELERATED_ENGINES)
std::uint32_t crc32UpdatePCLMUL(std::uint32_t crc, const std::uint8_t* data,
                                std::size_t size) noexcept;
std::uint32_t crc32UpdateVPCLMULAVX2(std::uint32_t crc, const std::uint8_t* data,
                                     std::size_t size) noexcept;
std::uint32_t crc32UpdateVPCLMULAVX512(std::uint32_t crc, const std::uint8_t* data,
                                       std::size_t size) noexcept;
#endif

}  // namespace orlinde
