#pragma once
// The UBX messages the configuration thread sends a u-blox receiver (GpsReceiver::configure):
// frame building and the polls and sets of its configuration.
//
// Frame: 0xB5 0x62, class, id, payload length (u16 little-endian), payload, CK_A, CK_B (8-bit
// Fletcher sums over class, id, length and payload). The senders build one message each in the
// caller's buffer (at least kUbxFrameBufferSize bytes) and write it to the port; the write's
// result is not used (an unanswered message is sent again).

#include <cstddef>
#include <cstdint>

class SerialPort;

// Large enough for the longest message sent: the 40-byte navigation engine settings.
inline constexpr std::size_t kUbxFrameBufferSize = 6 + 40 + 2;

// Writes sync bytes, class and id; returns 6 (where the payload starts).
std::size_t ubxBeginFrame(std::uint8_t* buffer, std::uint8_t messageClass, std::uint8_t id);
// Fills the two length bytes with length - 6 and appends CK_A and CK_B; returns the frame length
// (length + 2).
std::size_t ubxFinishFrame(std::uint8_t* buffer, std::size_t length);

// CFG-PRT poll.
std::size_t sendUbxCfgPrt(SerialPort& port, std::uint8_t* buffer);
// CFG-RATE: a poll when settings is null, else a set of the 6 bytes (period, rate, reference).
std::size_t sendUbxCfgRate(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* settings);
// CFG-MSG: the poll of a message (class, id), or the set of its four per-port rates.
std::size_t sendUbxCfgMsg(SerialPort& port, std::uint8_t* buffer, bool poll, std::uint8_t messageClass,
                          std::uint8_t id, const std::uint8_t* rates);
// Navigation engine settings (0x06 0x1A): a poll when kept is null, else the 40-byte payload
// rebuilt from the 28 kept bytes (payload 0, 4-17 and 20-28 as kept; 1-3, 18-19 and 29-39 zero).
std::size_t sendUbxCfgNav2(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* kept);
// CFG-SBAS: a poll when settings is null, else a set of the 8 bytes.
std::size_t sendUbxCfgSbas(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* settings);
// MON-VER poll.
std::size_t sendUbxMonVer(SerialPort& port, std::uint8_t* buffer);
