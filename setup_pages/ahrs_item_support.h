#pragma once
// What the AHRS, air-data and magnetometer set-up lines share:
//
//  - the unit an item shows: 0 AHRS-1, 1 AHRS-2; -1 (where an item accepts it) the unit whose data
//    gAhrsData holds now (gAhrsSelectedUnit);
//  - the freshness flags the frame recomputes: a unit's attitude packets (gAhrs1Current /
//    gAhrs2Current, -1: gAhrsCurrent) and its sensor packets (gAhrs1AuxCurrent / gAhrs2AuxCurrent);
//  - version gates: major x 256 + minor, from one unit's own version bytes or from gAhrsData;
//  - angle words in the unit's parameter memory: signed 16-bit big-endian, 32768 = 180 degrees,
//    held by the items in tenths of a degree;
//  - the USB file choice of the software load lines (UsbFileChoice).
//
// The parameter helpers block (each AHRS command waits up to 2000 ms per attempt): call them from a
// worker, never from the drawing or the key handlers.

#include <cstdint>

class AhrsUnit;
class FileBrowser;
class FileBrowserClient;

// ---- Units and freshness ----

// -1 becomes gAhrsSelectedUnit (0 or 1); 0 and 1 stay; anything else becomes 0.
int resolveAhrsUnit(int unit);
// The unit object (gAhrsUnits) for a unit reference; null before the units exist.
AhrsUnit* ahrsUnitFor(int unit);
// Attitude packets within 2000 ms: unit 0, 1, or (-1) the data behind gAhrsData.
bool ahrsUnitCurrent(int unit);
// Sensor packets (type 251) within 2000 ms of unit 0 or 1; -1: of gAhrsSelectedUnit.
bool ahrsSensorCurrent(int unit);

// ---- Software version gates ----

// major.minor as one number: 0.54 is ahrsVersion(0, 54).
constexpr int ahrsVersion(int major, int minor) { return major * 256 + minor; }
// The version a unit reports in its status packets (0 before the first, or without the unit).
int ahrsUnitVersion(int unit);
// The version in gAhrsData.
int ahrsDataVersion();
inline bool ahrsUnitVersionBelow(int unit, int major, int minor)
{
    return ahrsUnitVersion(unit) < ahrsVersion(major, minor);
}
inline bool ahrsDataVersionBelow(int major, int minor) { return ahrsDataVersion() < ahrsVersion(major, minor); }

// ---- Parameter memory ----

// Addresses of the words and bytes the set-up pages edit.
namespace ahrsparam {
inline constexpr std::uint16_t kMagnetometerPitch = 433;    // angle word, read only
inline constexpr std::uint16_t kRollAdjustment = 445;       // angle word
inline constexpr std::uint16_t kPitchAdjustment = 447;      // angle word
inline constexpr std::uint16_t kYawAdjustment = 449;        // angle word
inline constexpr std::uint16_t kMagnetometerYawOffset = 451;  // angle word
inline constexpr std::uint16_t kOrientation = 453;          // code byte, its complement at 454
inline constexpr std::uint16_t kMagAutoSet = 0xFFFB;        // write 1: start the roll/pitch auto-set
inline constexpr std::uint16_t kSerialNumber = 1993;        // the unit's serial number word
}  // namespace ahrsparam

// The angle codec: word x 0.05493164 and tenths x 18.204445, each rounded half away from zero.
// 0x8000 reads -1800, 0x7FFF reads 1800; tenths beyond the word's range are held at its ends.
int ahrsAngleWordToTenths(std::int16_t word);
std::int16_t ahrsTenthsToAngleWord(int tenths);

// Reads the angle word at address into tenths. False (tenths unchanged) when the read failed.
bool readAhrsParameterAngle(AhrsUnit& unit, std::uint16_t address, int& tenths);
bool readAhrsParameterAngle(int unit, std::uint16_t address, int& tenths);
// Writes tenths as an angle word: reads the two bytes first (failure: false, nothing written) and
// writes only the bytes that differ, high byte first. Bytes that already match: true, no write.
bool writeAhrsParameterAngle(AhrsUnit& unit, std::uint16_t address, int tenths);
bool writeAhrsParameterAngle(int unit, std::uint16_t address, int tenths);
// Writes two bytes at address and address + 1 the same way: true only when every needed write
// succeeded (a failed read: false, nothing written).
bool writeAhrsParameterPair(AhrsUnit& unit, std::uint16_t address, std::uint8_t first, std::uint8_t second);
bool writeAhrsParameterPair(int unit, std::uint16_t address, std::uint8_t first, std::uint8_t second);

// ---- File choice on the USB drive ----

// The file browser of one item that lets the pilot pick a file ("SELECT UPGRADE FILE"). The item
// implements FileBrowserClient (acceptFile decides and describes a file, fileChosen takes the
// choice) and holds one UsbFileChoice as a member: the browser is made on the first open, kept for
// the item's life and deleted with it (after it stopped being the page's browser).
class UsbFileChoice {
public:
    explicit UsbFileChoice(FileBrowserClient* client, const char* title = "SELECT UPGRADE FILE");
    ~UsbFileChoice();
    UsbFileChoice(const UsbFileChoice&) = delete;
    UsbFileChoice& operator=(const UsbFileChoice&) = delete;

    // Makes the browser when there is none, starts its scan of "\Hard Disk", makes it the browser
    // the file browser page shows, and shows that page.
    void open();
    // The browser (null before the first open).
    FileBrowser* browser() const { return browser_; }

private:
    FileBrowserClient* client_;
    const char* title_;
    FileBrowser* browser_ = nullptr;
};
