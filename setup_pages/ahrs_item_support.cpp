/*
 * Maps a unit reference (0, 1, or -1 for the selected unit) onto the shared AHRS globals and turns
 * a unit's version bytes into one comparable number. It converts signed 16-bit angle words to and
 * from tenths of a degree, and reads and writes those words in a unit's parameter memory. Each
 * int-unit overload resolves the unit object, delegates to the AhrsUnit& version, and returns
 * false when no unit object exists. UsbFileChoice makes its FileBrowser on the first open,
 * publishes it through gActiveFileBrowser, and withdraws it on destruction.
 */
#include "setup_pages/ahrs_item_support.h"

#include "app/menus/run_time_menus.h"
#include "base/file_browser.h"
#include "base/frame_flags.h"
#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"

#include <cmath>

int resolveAhrsUnit(int unit)
{
    // Any value of gAhrsSelectedUnit other than 1 gives 0, so the result is always 0 or 1 and can
    // index gAhrsUnits.
    if (unit == -1) return gAhrsSelectedUnit.load(kRelaxed) == 1 ? 1 : 0;
    return unit == 1 ? 1 : 0;
}

AhrsUnit* ahrsUnitFor(int unit) { return gAhrsUnits[resolveAhrsUnit(unit)]; }

bool ahrsUnitCurrent(int unit)
{
    // Unlike ahrsSensorCurrent, -1 reads the combined flag gAhrsCurrent instead of resolving to
    // one unit; any other value than 1 reads unit 0's flag.
    if (unit == -1) return gAhrsCurrent.load(kRelaxed) != 0;
    return (unit == 1 ? gAhrs2Current : gAhrs1Current).load(kRelaxed) != 0;
}

bool ahrsSensorCurrent(int unit)
{
    return (resolveAhrsUnit(unit) == 1 ? gAhrs2AuxCurrent : gAhrs1AuxCurrent).load(kRelaxed) != 0;
}

int ahrsUnitVersion(int unit)
{
    const AhrsUnit* u = ahrsUnitFor(unit);
    if (u == nullptr) return 0;
    // Example: bytes 0 and 54 give 54, bytes 1 and 2 give 258.
    return ahrsVersion(u->versionBytes[0].load(kRelaxed), u->versionBytes[1].load(kRelaxed));
}

int ahrsDataVersion()
{
    // Both fields come from the same snapshot value.
    const AhrsData d = gAhrsData.snapshot();
    return ahrsVersion(d.softwareMajor, d.softwareMinor);
}

namespace {

// Half away from zero, then truncated.
long ahrsRoundedAwayFromZero(double v) { return static_cast<long>(v >= 0.0 ? v + 0.5 : v - 0.5); }

}  // namespace

int ahrsAngleWordToTenths(std::int16_t word)
{
    // 0.05493164 is about 1800 / 32768. Word 16384 gives 899.99…, rounded to 900 (90.0 degrees),
    // and -32768 gives -1800.
    return static_cast<int>(ahrsRoundedAwayFromZero(word * 0.05493164));
}

std::int16_t ahrsTenthsToAngleWord(int tenths)
{
    // 900 tenths gives 16384.0, so 16384. 1800 tenths gives 32768.0, which the clamp lowers to
    // 32767.
    long w = ahrsRoundedAwayFromZero(tenths * 18.204445);
    if (w > 32767) w = 32767;
    if (w < -32768) w = -32768;
    return static_cast<std::int16_t>(w);
}

bool readAhrsParameterAngle(AhrsUnit& unit, std::uint16_t address, int& tenths)
{
    std::uint8_t b[2] = {};
    if (!unit.readParameterMemory(address, 2, b)) return false;
    // The first byte is the high byte: 0xFF, 0x38 form -200, which reads -10.99, rounded to -11
    // tenths.
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>((b[0] << 8) | b[1]));
    tenths = ahrsAngleWordToTenths(word);
    return true;
}

bool writeAhrsParameterPair(AhrsUnit& unit, std::uint16_t address, std::uint8_t first, std::uint8_t second)
{
    std::uint8_t current[2] = {};
    if (!unit.readParameterMemory(address, 2, current)) return false;
    // The high byte is written first and only when it differs. A failed write returns before the
    // low byte is touched.
    if (current[0] != first && !unit.writeParameterByte(address, first)) return false;
    if (current[1] == second) return true;
    return unit.writeParameterByte(static_cast<std::uint16_t>(address + 1), second);
}

bool writeAhrsParameterAngle(AhrsUnit& unit, std::uint16_t address, int tenths)
{
    const auto word = static_cast<std::uint16_t>(ahrsTenthsToAngleWord(tenths));
    return writeAhrsParameterPair(unit, address, static_cast<std::uint8_t>(word >> 8),
                                  static_cast<std::uint8_t>(word & 0xFF));
}

bool readAhrsParameterAngle(int unit, std::uint16_t address, int& tenths)
{
    AhrsUnit* u = ahrsUnitFor(unit);
    // Short-circuits: without a unit object nothing is read and tenths keeps its value.
    return u != nullptr && readAhrsParameterAngle(*u, address, tenths);
}

bool writeAhrsParameterAngle(int unit, std::uint16_t address, int tenths)
{
    AhrsUnit* u = ahrsUnitFor(unit);
    return u != nullptr && writeAhrsParameterAngle(*u, address, tenths);
}

bool writeAhrsParameterPair(int unit, std::uint16_t address, std::uint8_t first, std::uint8_t second)
{
    AhrsUnit* u = ahrsUnitFor(unit);
    return u != nullptr && writeAhrsParameterPair(*u, address, first, second);
}

UsbFileChoice::UsbFileChoice(FileBrowserClient* client, const char* title) : client_(client), title_(title) {}

UsbFileChoice::~UsbFileChoice()
{
    if (browser_ == nullptr) return;
    FileBrowser* expected = browser_;
    // Clears the published browser only if it is still this one, so a browser another item
    // published in the meantime stays.
    gActiveFileBrowser.compare_exchange_strong(expected, nullptr);
    delete browser_;
}

void UsbFileChoice::open()
{
    // Made once and reused: later opens rescan the same browser.
    if (browser_ == nullptr) browser_ = new FileBrowser(client_, title_);
    browser_->startScan();
    // Published only after the scan started, and before the page that shows it opens.
    gActiveFileBrowser.store(browser_);
    showFileBrowserPage();
}
