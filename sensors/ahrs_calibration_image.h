#pragma once
// The AHRS calibration image (370 bytes) that one unit's magnetometer calibration is copied in, to
// the twin unit and to the other displays, and the 10-byte calibration summary the displays
// exchange. Both little-endian; the same bytes travel over the display link.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kAhrsCalibrationImageSize = 370;
inline constexpr std::size_t kAhrsCalibrationBlockSize = 360;  // parameter memory 3..362
inline constexpr std::uint16_t kAhrsCalibrationBlockAddress = 3;
inline constexpr std::size_t kMagCalSummarySize = 10;

// Field offsets in the image.
namespace calimage {
inline constexpr std::size_t kUnitIdentification = 0;        // u16
inline constexpr std::size_t kMagnetometerIdentification = 2;  // u16
inline constexpr std::size_t kCount = 4;                     // u8
inline constexpr std::size_t kValid = 5;                     // u8 (128: valid calibration)
inline constexpr std::size_t kByte364 = 6;
inline constexpr std::size_t kByte363 = 7;
inline constexpr std::size_t kStamp = 8;                     // u16
inline constexpr std::size_t kBlock = 10;                    // 360 bytes
}  // namespace calimage

inline std::uint16_t readLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void writeLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// States of a summary.
enum MagCalState : std::uint8_t {
    kMagCalNone = 0,          // no unit
    kMagCalNoCalibration = 1, // unit present without a valid calibration
    kMagCalValid = 2,
    kMagCalNewerElsewhere = 3,
    kMagCalConflict = 4,
};

struct MagCalSummary {
    std::uint16_t unitIdentification = 0;
    std::uint16_t magnetometerIdentification = 0;
    std::uint8_t state = kMagCalNone;
    std::uint8_t count = 0;
    std::uint16_t stamp = 0;
    std::uint16_t newer = 0;  // for state 3: the unit with the newer data

    void encode(std::uint8_t (&out)[kMagCalSummarySize]) const;
    // False (summary unchanged) for anything but 10 bytes.
    bool decode(const std::uint8_t* bytes, std::size_t size);
};

class AhrsUnit;

// Summary of a local unit from the words the display keeps for it.
void buildMagCalSummary(MagCalSummary& summary, const AhrsUnit& unit);
// Compares mine with another display's or unit's summary and updates mine's state.
void compareMagCalSummary(MagCalSummary& mine, const MagCalSummary& other);
// Slot 0, 1: the local units; 2..9: the summaries received from the other displays. The slot's
// state after comparing it with all ten.
int getMagCalSyncState(int slot);
// Acts on slot 0 or 1's state: a conflict shares the slot's own data, newer data elsewhere is
// read from the unit that has it (locally, or through the display link).
void syncMagCalData(int slot);
