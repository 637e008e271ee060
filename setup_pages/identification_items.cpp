/*
 * Supplies the value text of each identification item on the maintenance page, from program
 * constants, the PIC controller or the ARINC module. The helper functions take a PicController
 * member-function pointer, load the current controller on each call, and return "Unknown" when
 * there is no controller or the getter returns false. Otherwise they format what the getter filled
 * in. drawValue draws whatever text the concrete item returns.
 */
#include "setup_pages/identification_items.h"

#include "base/program_version.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/arinc.h"
#include "io/pic_controller.h"
#include "settings/port_settings.h"
#include "setup_pages/maintenance_pages.h"

#include <cstdint>

namespace {

const wchar_t* const kIdentificationUnknown = L"Unknown";

// Loaded on every call, so a controller published after startup is picked up on the next redraw.
PicController* identificationPic() { return gPicController.load(kAcquire); }

// The "%f (0x%04X)" lines of a scaled calibration word.
template <class Getter>
std::wstring identificationScaled(Getter get, const wchar_t* format)
{
    PicController* pic = identificationPic();
    float scaled = 0;
    std::uint16_t raw = 0;
    // A getter that fails leaves scaled and raw unused, and the item reads "Unknown".
    if (!pic || !(pic->*get)(scaled, raw)) return kIdentificationUnknown;
    return host::format(format, static_cast<double>(scaled), static_cast<unsigned>(raw));
}

// The "%u (0x%04X)" lines of a plain calibration word.
std::wstring identificationWord(bool (PicController::*get)(std::uint16_t&))
{
    PicController* pic = identificationPic();
    std::uint16_t raw = 0;
    if (!pic || !(pic->*get)(raw)) return kIdentificationUnknown;
    // The same word is shown in decimal and hexadecimal; for example, 300 gives "300 (0x012C)".
    return host::format(L"%u (0x%04X)", static_cast<unsigned>(raw), static_cast<unsigned>(raw));
}

std::wstring identificationVersion(bool (PicController::*get)(std::uint8_t&, std::uint8_t&))
{
    PicController* pic = identificationPic();
    std::uint8_t major = 0, minor = 0;
    if (!pic || !(pic->*get)(major, minor)) return kIdentificationUnknown;
    // The minor number is padded to two digits; for example, major 1 and minor 5 give "1.05".
    return host::format(L"%u.%02u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
}

std::wstring identificationText(bool (PicController::*get)(std::wstring&))
{
    PicController* pic = identificationPic();
    std::wstring text;
    if (!pic || !(pic->*get)(text)) return kIdentificationUnknown;
    return text;
}

}  // namespace

void IdentificationItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, text());
}

std::wstring EfisSoftwareIntegrityCheckItem::text() const
{
    const int integrity = gProgramIntegrity.load(kRelaxed);
    // A three-way value: positive means PASS, negative means FAIL, and zero means the check has
    // not finished yet.
    return integrity > 0 ? L"PASS" : integrity < 0 ? L"FAIL" : L"(running)";
}

std::wstring EfisSoftwareVersionItem::text() const { return host::format(L"%u%ls", kProgramVersion, kProgramVersionSuffix); }

std::wstring EfisSoftwareDateItem::text() const { return kProgramVersionDate; }

std::wstring PicVersionItem::text() const { return identificationVersion(&PicController::getVersion); }

std::wstring PicDateItem::text() const { return identificationText(&PicController::formatDate); }

std::wstring VoltReferenceItem::text() const
{
    // Three decimals here; the other scaled items use the six digits that %f gives by default.
    return identificationScaled(&PicController::getFiveVoltReference, L"%.3f (0x%04X)");
}

std::wstring AnalogScaleFactorItem::text() const
{
    return identificationScaled(&PicController::getAnalogScaleFactor, L"%f (0x%04X)");
}

std::wstring LocZeroItem::text() const { return identificationWord(&PicController::getLocZero); }

std::wstring LocScaleFactorItem::text() const
{
    return identificationScaled(&PicController::getLocScaleFactor, L"%f (0x%04X)");
}

std::wstring GlsZeroItem::text() const { return identificationWord(&PicController::getGlsZero); }

std::wstring GlsScaleFactorItem::text() const
{
    return identificationScaled(&PicController::getGlsScaleFactor, L"%f (0x%04X)");
}

std::wstring PwrMonScaleFactorItem::text() const
{
    return identificationScaled(&PicController::getPowerMonitorScaleFactor, L"%f (0x%04X)");
}

std::wstring SerialNumberItem::text() const
{
    PicController* pic = identificationPic();
    std::uint16_t decoded = 0, raw = 0;
    // The decoded serial number and the raw word it came from are shown side by side.
    if (!pic || !pic->getSerialNumber(decoded, raw)) return kIdentificationUnknown;
    return host::format(L"%u (0x%04X)", static_cast<unsigned>(decoded), static_cast<unsigned>(raw));
}

std::wstring CalibrationDateItem::text() const { return identificationText(&PicController::formatCalibrationDate); }

std::wstring PicBootLoaderVersionItem::text() const { return identificationVersion(&PicController::getBootLoaderVersion); }

std::wstring PicUartVersionItem::text() const
{
    PicController* pic = identificationPic();
    std::uint32_t value = 0;
    std::uint8_t bytes[4] = {};
    // The bytes array is filled by the getter but not used; the hexadecimal digits come from value
    // itself.
    if (!pic || !pic->getUartVersion(value, bytes)) return kIdentificationUnknown;
    // The word's bytes from the most significant down.
    std::wstring text = host::format(L"%d (%02X%02X%02X%02X)", static_cast<int>(static_cast<std::int32_t>(value)),
                                     (value >> 24) & 0xFFu, (value >> 16) & 0xFFu, (value >> 8) & 0xFFu, value & 0xFFu);
    // The number is shown as signed; for example, 0xFFFFFFFF reads "-1 (FFFFFFFF)", and only a
    // zero word gets " ERROR" appended.
    if (value == 0) text += L" ERROR";
    return text;
}

std::wstring ArincVersionItem::text() const
{
    // Follows the same pattern as the PIC helpers: no module or a failed read gives "Unknown".
    ARINC* arinc = gArinc.load(kAcquire);
    std::uint16_t version = 0;
    if (!arinc || !arinc->getVersion(version)) return kIdentificationUnknown;
    return host::format(L"%u", static_cast<unsigned>(version));
}

// The ARINC items are enabled only when an ARINC module port is configured, that is, when the port
// setting is nonzero.
bool ArincVersionItem::isEnabled() { return gArincModulePort.load(kRelaxed) != 0; }

std::wstring ArincDateItem::text() const
{
    ARINC* arinc = gArinc.load(kAcquire);
    char date[32] = {};
    // The buffer is zero-filled, and %hs widens the narrow date string into the wide result.
    if (!arinc || !arinc->formatDate(date, sizeof date)) return kIdentificationUnknown;
    return host::format(L"%hs", date);
}

bool ArincDateItem::isEnabled() { return gArincModulePort.load(kRelaxed) != 0; }
