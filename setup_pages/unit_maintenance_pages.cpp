// unity: alone (its file-local names clash with its neighbours')
// The "Display Unit Maintenance" page and its sub-pages: settings backup, software and database
// loads, the analog board's filters and thresholds, the discrete-output and serial port tests, the
// co-processor's calibration data and the status pages of the devices.
#include "dulink/du_link.h"
#include "engine/engine_monitor_reader.h"
#include "io/analog_input_board.h"
#include "io/vpower.h"
#include "sensors/ahrs_units.h"
#include "sensors/gps_receivers.h"
#include "settings/ahrs_settings.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/maintenance_settings.h"
#include "settings/option_list.h"
#include "settings/option_list_maker.h"
#include "settings/port_settings.h"
#include "settings/setup_build_context.h"
#include "settings/setup_list_page.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/ahrs_log_items.h"
#include "setup_pages/analog_input_items.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/device_status_items.h"
#include "setup_pages/gps_log_item.h"
#include "setup_pages/pfd_setup_items.h"
#include "setup_pages/setup_page_builders.h"
#include "setup_pages/software_load_items.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/zaon_link.h"

#include <initializer_list>
#include <iterator>

namespace {

// The Database Maintenance list, whose page this builder makes.
constexpr int kDatabaseMaintenanceWord = 15;

// Builds an option list from two parallel lists paired by position. The count comes from `values`,
// so `labels` needs at least as many entries. For example, {0, 1, 2} with {No, GPS1, GPS2} gives
// three options, and value 1 is labelled GPS1.
OptionList* makeList(std::initializer_list<int> values, std::initializer_list<const wchar_t*> labels)
{
    return new OptionList(static_cast<int>(values.size()), std::data(values), std::data(labels));
}

// Appends the item and hands back the same pointer with its concrete type. That lets a caller
// chain setHidePredicate or setHelpText on the new row, or store the row in a global.
template <class Item>
Item* add(ItemList* list, Item* item)
{
    list->add(item);
    return item;
}

// Fills the top maintenance list row by row, in call order. Submenu rows take whatever page
// pointer each global (gSettingsBackupPage, gUartTestPage, …) holds when this runs. The database
// page is the one exception: it comes in as `databasePage`, made just before by
// buildUnitMaintenancePages.
void buildMainPage(SetupBuildContext& c, ItemList* page, SetupPage* databasePage)
{
    // The no/yes list is shared through the build context, while the off/on rows use the global
    // gOffOnChoices.
    OptionList* noYes = c.noYesChoices;
    add(page, new SubmenuItem(L"EFIS Settings Backup", gSettingsBackupPage));
    add(page, new EfisSoftwareIntegrityCheckItem(L"EFIS software integrity check"));
    add(page, new EfisSoftwareVersionItem(L"EFIS software version"));
    add(page, new EfisSoftwareDateItem(L"EFIS software date"));
    add(page, new EfisSoftwareLoadItem(L"Load EFIS Software"));
    add(page, new SubmenuItem(L"Database Maintenance", databasePage));
    // The row is always added; hideWithoutArincModule only decides whether it is shown. The same
    // holds for the WX-500 and CO Guardian rows below.
    add(page, new ArincSoftwareLoadItem(L"Load ARINC Software"))->setHidePredicate(hideWithoutArincModule);
    add(page, new PicVersionItem(L"PIC Version"));
    add(page, new PicDateItem(L"PIC Date"));
    add(page, new SubmenuItem(L"Analog Inputs", gAnalogInputsPage));
    add(page, new SubmenuItem(L"Discrete Outputs", gDiscreteOutputTestPage));
    add(page, new DimmerItem(L"Dimmer"));
    add(page, new GpsLogItem(L"Save GPS Serial Data"));
    add(page, new AhrsCollectItem(237, L"Collect recent AHRS data", 0, &gCollectRecentAhrsData));
    add(page, new AhrsSaveLogItem(L"Save recent AHRS data internally"));
    add(page, new AhrsCopyLogItem(L"Copy internal AHRS data to USB"));
    add(page, new StorageTestItem(L"USB and Flash Card Test"));
    add(page, new SubmenuItem(L"UART Test", gUartTestPage));
    add(page, new SubmenuItem(L"PIC Calibration Data", gPicCalibrationDataPage));
    add(page, new GpsStatusItem(L"GPS Status"));
    add(page, new SubmenuItem(L"Aviation Status Data", gAviationStatusPage));
    add(page, new SubmenuItem(L"SL30-1 Status", gSl30Status1Page));
    add(page, new SubmenuItem(L"SL30-2 Status", gSl30Status2Page));
    add(page, new SubmenuItem(L"ARINC Status", gArincStatusPage));
    add(page, new SubmenuItem(L"Weather Status", gWeatherStatusPage));
    add(page, new SubmenuItem(L"WX-500 Status", gWx500StatusPage))->setHidePredicate(hideWithoutWx500);
    add(page, new SubmenuItem(L"ADS-B Status", gAdsbStatusPage));
    add(page, new SubmenuItem(L"CO Guardian Status", gCoGuardianStatusPage))->setHidePredicate(hideWithoutCoDetector);
    add(page, new SubmenuItem(L"Serial Checksum Status", gSerialChecksumPage));
    add(page, choice(548, L"Serial Alarms", gOffOnChoices, 1, &gSerialAlarms));
    add(page, choice(1303, L"Low MFS", noYes, 0, &gLowMfs));
    add(page, choice(723, L"OKU software version 56", noYes, 0, &gOkuSoftwareVersion56));
    add(page, choice(838, L"Divide XTE by 5 (GX60)", noYes, 0, &gDivideXte5Gx60));
    // Works only because add returns the ChoiceItem, so the help text lands on this row.
    add(page, choice(1315, L"APGPS NMEA0183 Passthru", gOffOnChoices, 1, &gApgpsNmea0183Passthru))
        ->setHelpText("If enabled (default), some messages from a NMEA0183 GPS are copied to the Autopilot (NMEA0183) "
                      "output.  If disabled, the output messages are always recreated by the EFIS.");
    add(page, choice(733, L"PIC commands in triplicate", gOffOnChoices, 0, &gPicCommandsTriplicate));
    add(page, new SubmenuItem(L"Color Test", gColorTestPage));
    // Kept in a global so other code can reach this row. Its choices are built here: value 0 is
    // No, 1 is GPS1, 2 is GPS2.
    gResetGpsConfigOnSaveItem =
        add(page, choice(0, L"Reset GPS Config on SAVE", makeList({0, 1, 2}, {L"No", L"GPS1", L"GPS2"}), 0, nullptr));
    add(page, new MemoryStatusItem(L"Process Memory Available", &gProcessMemoryAvailable));
    add(page, new MemoryStatusItem(L"OS Memory Available", &gOsMemoryAvailable));
    // Made with ChoiceItem directly and the list from makeResetChoices, and kept in
    // gResetClearSettingsItem like the GPS reset row above.
    gResetClearSettingsItem = add(page, new ChoiceItem(0, L"Reset/Clear Settings", makeResetChoices(), 0, nullptr));
}

void buildBackupPage(ItemList* page)
{
    add(page, new BackupDirectoryItem(L"Backup Directory"));
    add(page, new BackupAllSettingsItem(L"Backup All Settings"));
    add(page, new RestoreAllSettingsItem(L"Restore All Settings"));
    add(page, new InternalSystemBackupItem(L"Internal System Backup"));
}

// Uses one NavDatabaseInfoItem class for the five navigation rows; the field index picks which
// value each shows. The index equals the label's position, so field 2 is "Cycle", and the labels
// must stay in that order.
void buildDatabasePage(SetupBuildContext& c, ItemList* page)
{
    const wchar_t* const navFields[5] = {L"Nav. database integrity check", L"Title", L"Cycle", L"Effective date",
                                         L"Expiration date"};
    for (int field = 0; field < 5; ++field)
        add(page, new NavDatabaseInfoItem(navFields[field], field));
    add(page, new NavDatabaseLoadItem(L"Load Navigation Database"));
    add(page, choice(1018, L"Enable User Database", c.noYesChoices, 1, &gEnableUserDatabase));
    add(page, new UserDbStatusItem(L"User Database Status"));
    add(page, new MapDatabaseLoadItem(L"Update User Database", 9));
    add(page, new TerrainStatusItem(L"Terrain database status"));
    // For MapDatabaseInfoItem the third argument is 1 on title rows and 0 on status rows, as in
    // the loop below.
    add(page, new MapDatabaseInfoItem(L"Terrain Title", 0, 1));
    add(page, new TerrainCopyItem(L"Copy Terrain Database"));
    // Gathers the three labels each map database needs with the database number they share.
    struct MapDatabase {
        int database;
        const wchar_t* status;
        const wchar_t* title;
        const wchar_t* load;
    };
    const MapDatabase maps[] = {
        {4, L"States Status", L"States Title", L"Load States Database"},
        {5, L"Water Status", L"Water Title", L"Load Water Database"},
        {6, L"Roads Status", L"Roads Title", L"Load Roads Database"},
        {7, L"Railroads Status", L"Railroads Title", L"Load Railroads Database"},
        {8, L"Places Status", L"Places Title", L"Load Places Database"},
    };
    // Each map database adds three rows in the order status, title, load, so the five entries give
    // fifteen rows.
    for (const MapDatabase& m : maps) {
        add(page, new MapDatabaseInfoItem(m.status, m.database, 0));
        add(page, new MapDatabaseInfoItem(m.title, m.database, 1));
        add(page, new MapDatabaseLoadItem(m.load, m.database));
    }
    add(page, choice(0, L"Force Reload", c.noYesChoices, 0, &gForceReload));
}

// Gives each AnalogFilterItem a key, a label, 1 and a channel number. The power buses run
// backwards: bus 1 passes 2 and bus 3 passes 0. The fixed inputs after them take 3 to 7.
void buildAnalogInputsPage(ItemList* page)
{
    add(page, new AnalogDetailItem(L"Analog Detail"));
    add(page, new AnalogFilterItem(240, L"Power Bus 1", 1, 2));
    add(page, new AnalogFilterItem(239, L"Power Bus 2", 1, 1));
    add(page, new AnalogFilterItem(238, L"Power Bus 3", 1, 0));
    add(page, new AnalogFilterItem(241, L"Localizer Deviation", 1, 3));
    add(page, new AnalogFilterItem(242, L"Localizer Valid Flag", 1, 4));
    add(page, new AnalogFilterItem(243, L"Glideslope Deviation", 1, 5));
    add(page, new AnalogFilterItem(244, L"Glideslope Valid Flag", 1, 6));
    add(page, new AnalogFilterItem(245, L"Internal Case Temperature", 1, 7));
    const wchar_t* const analogLabels[8] = {L"Analog 1", L"Analog 2", L"Analog 3", L"Analog 4",
                                            L"Analog 5", L"Analog 6", L"Analog 7", L"Analog 8"};
    const wchar_t* const highLabels[8] = {L"Discrete 1 High", L"Discrete 2 High", L"Discrete 3 High",
                                          L"Discrete 4 High", L"Discrete 5 High", L"Discrete 6 High",
                                          L"Discrete 7 High", L"Discrete 8 High"};
    const wchar_t* const lowLabels[8] = {L"Discrete 1 Low", L"Discrete 2 Low", L"Discrete 3 Low",
                                         L"Discrete 4 Low", L"Discrete 5 Low", L"Discrete 6 Low",
                                         L"Discrete 7 Low", L"Discrete 8 Low"};
    // Channel by channel: each analog input's filter, then its discrete High and Low thresholds
    // (shown with Analog Detail only) right under it.
    for (int i = 0; i < 8; ++i) {
        // Keys and channels both follow the loop index: Analog 1 uses key 246 and channel 8,
        // Analog 8 uses key 253 and channel 15.
        add(page, new AnalogFilterItem(static_cast<SettingKey>(246 + i), analogLabels[i], 1, 8 + i));
        // High and Low keys interleave at 221 + 2i and 222 + 2i. Analog 1 gets 221 and 222, Analog
        // 8 gets 235 and 236, so the sixteen keys never collide.
        add(page, new DiscreteThresholdItem(static_cast<SettingKey>(221 + 2 * i), highLabels[i], 275, &gDiscreteHigh[i]));
        add(page, new DiscreteThresholdItem(static_cast<SettingKey>(222 + 2 * i), lowLabels[i], 110, &gDiscreteLow[i]));
    }
}

// Lists the fourteen output rows with the test row after them.
void buildDiscreteOutputTestPage(ItemList* page)
{
    const wchar_t* const outputs[14] = {
        L"Discrete Output: Warning", L"Discrete Output: A1",     L"Discrete Output: A2",
        L"Discrete Output: A4",      L"Discrete Output: B1",     L"Discrete Output: B2",
        L"Discrete Output: B4",      L"Discrete Output: C1",     L"Discrete Output: C2",
        L"Discrete Output: C4",      L"Discrete Output: D4",     L"Discrete Output: User 1",
        L"Discrete Output: User 2",  L"Discrete Output: User 3"};
    // discreteOutputWord receives the row position, so the label order has to match the order that
    // function expects for i.
    for (int i = 0; i < 14; ++i)
        add(page, new DiscreteOutputItem(outputs[i], discreteOutputWord(i)));
    add(page, new DiscreteOutputTestItem(L"Discrete Output Test"));
}

void buildUartTestPage(ItemList* page)
{
    add(page, new UartLoopbackTestItem(L"UART Loopback Test"));
    const wchar_t* const ports[6] = {L"UART Test Results: Port 1", L"UART Test Results: Port 2",
                                     L"UART Test Results: Port 3", L"UART Test Results: Port 4",
                                     L"UART Test Results: Port 5", L"UART Test Results: Port 6"};
    // Ports are counted from 1 for the labels, while the index table is read from 0. Port 1 reads
    // kUserPortIndexes[0].
    for (int port = 1; port <= 6; ++port)
        add(page, new UartTestResultItem(ports[port - 1], kUserPortIndexes[port - 1]));
    add(page, new PicUartVersionItem(L"PIC UART Version"));
}

void buildPicCalibrationPage(ItemList* page)
{
    add(page, new VoltReferenceItem(L"5-Volt Reference"));
    add(page, new AnalogScaleFactorItem(L"Analog Scale Factor"));
    add(page, new LocZeroItem(L"LOC Zero"));
    add(page, new LocScaleFactorItem(L"LOC Scale Factor"));
    add(page, new GlsZeroItem(L"GLS Zero"));
    add(page, new GlsScaleFactorItem(L"GLS Scale Factor"));
    add(page, new PwrMonScaleFactorItem(L"PWR MON Scale Factor"));
    add(page, new SerialNumberItem(L"Serial Number"));
    add(page, new CalibrationDateItem(L"Calibration Date"));
    add(page, new PicBootLoaderVersionItem(L"PIC boot loader version"));
}

void buildAviationStatusPage(ItemList* page)
{
    add(page, new AviationApproachItem(L"Aviation Approach"));
    add(page, new AviationMessageItem(L"Aviation Message"));
    add(page, new AviationParallelTrackItem(L"Aviation Parallel Track"));
    add(page, new AviationHoldItem(L"Aviation Hold"));
    add(page, new AviationFromToItem(L"Aviation From/To"));
    add(page, new AviationCdiItem(L"Aviation CDI"));
    add(page, new AviationVdiItem(L"Aviation VDI"));
}

// Builds the same eighteen rows for either radio. `radio` is passed unchanged to every item, and
// the caller uses 0 for list 21 and 1 for list 22.
void buildSl30StatusPage(ItemList* page, int radio)
{
    add(page, new Sl30ReadyItem(L"SL30 Ready", radio));
    add(page, new Sl30CommErrorsItem(L"SL30 Comm Errors", radio));
    add(page, new Sl30CdiItem(L"SL30 CDI", radio));
    add(page, new Sl30VdiItem(L"SL30 VDI", radio));
    add(page, new Sl30BackCourseItem(L"SL30 Back Course", radio));
    add(page, new Sl30LocalizerDetectItem(L"SL30 Localizer Detect", radio));
    add(page, new Sl30FromToItem(L"SL30 From/To", radio));
    add(page, new Sl30GsiValidItem(L"SL30 GSI Valid", radio));
    add(page, new Sl30NavValidItem(L"SL30 NAV Valid", radio));
    add(page, new Sl30ObsItem(L"SL30 OBS", radio));
    add(page, new Sl30ActiveVorRadialItem(L"SL30 Active VOR Radial", radio));
    add(page, new Sl30DecodedNavIdItem(L"SL30 Decoded NAV ID", radio));
    add(page, new Sl30NavReceiverStatusItem(L"SL30 NAV Receiver Status", radio));
    add(page, new Sl30NavAudioStatusItem(L"SL30 NAV Audio Status", radio));
    add(page, new Sl30McVersionItem(L"SL30 MC Version", radio));
    add(page, new Sl30DspVersionItem(L"SL30 DSP Version", radio));
    add(page, new Sl30CommTransceiverStatusItem(L"SL30 Comm Transceiver Status", radio));
    add(page, new Sl30CommVersionItem(L"SL30 Comm Version", radio));
}

void buildArincStatusPage(ItemList* page)
{
    add(page, new ArincVersionItem(L"ARINC Version"));
    add(page, new ArincDateItem(L"ARINC Date"));
    // Channel index 0 is labelled Ch1 and 1 is Ch2, here and for the data rows.
    add(page, new ArincCounterItem(L"ARINC Counter Ch1", 0));
    add(page, new ArincCounterItem(L"ARINC Counter Ch2", 1));
    add(page, new ArincDataItem(L"ARINC Data Ch1", 0));
    add(page, new ArincDataItem(L"ARINC Data Ch2", 1));
    add(page, new VorIlsFrequencyItem(L"VOR/ILS Frequency"));
    add(page, new ArincLocalizerItem(L"ARINC Localizer"));
    add(page, new ArincGlideslopeItem(L"ARINC Glideslope"));
    add(page, new VorOmnibearingItem(L"VOR Omnibearing"));
    add(page, new DmeFrequencyItem(L"DME Frequency"));
    add(page, new DmeDistanceItem(L"DME Distance"));
    add(page, new NavModeItem(L"NAV Mode"));
    add(page, new GpsvItem(L"GPSV"));
    add(page, new GnavItem(L"GNAV"));
    add(page, new TimeAndDateItem(L"Time and Date"));
    add(page, new ArincLoopTestItem(L"Loop Test"));
}

void buildWeatherStatusPage(ItemList* page)
{
    add(page, new WeatherConnectionItem(L"Connection"));
    add(page, new WeatherVersionItem(L"Version"));
    add(page, new WeatherSoftwareDateItem(L"Software Date"));
    add(page, new WeatherSoftwareUpgradeItem(L"Software Upgrade"));
    add(page, new WeatherRadioStatusItem(L"Radio Status"));
    add(page, new WeatherLastErrorItem(L"Last Error"));
    add(page, new WeatherRadioIdItem(L"Radio ID"));
    add(page, new WeatherServiceLevelItem(L"Service Level"));
    add(page, choice(0, L"Activation Mode", gOffOnChoices, 0, &gActivationMode));
    add(page, new WeatherTunerStatusItem(L"Tuner Status"));
    add(page, new WeatherSignalStatusItem(L"Signal Status"));
    add(page, new WeatherRadioFirmwareItem(L"Radio Firmware"));
    add(page, new WeatherWdpCountersItem(L"WDP Counters"));
    add(page, new WeatherTimeItem(L"Time"));
    add(page, new WeatherRadarsItem(L"Radars"));
    add(page, new WeatherLightningItem(L"Lightning"));
    add(page, new WeatherMetarItem(L"METAR"));
    add(page, new WeatherTafItem(L"TAF"));
    add(page, new WeatherAirmetItem(L"AIRMET"));
    add(page, new WeatherWindsItem(L"Winds"));
    add(page, new WeatherTfrItem(L"TFR"));
}

// Interleaves two item kinds, each with its own index sequence. Status lines take 0 to 3 and
// config rows take 0 to 2, so an index refers to a different field in each class.
void buildWx500StatusPage(ItemList* page)
{
    add(page, new Wx500StatusLineItem(L"Software Version", 0));
    add(page, new Wx500ConfigItem(L"Mode Select", 0));
    add(page, new Wx500StatusLineItem(L"Current Heading", 1));
    add(page, new Wx500StatusLineItem(L"Heading Source", 2));
    add(page, new Wx500ConfigItem(L"Heading Stabilization", 1));
    add(page, new Wx500StatusLineItem(L"Heading Status", 3));
    add(page, new Wx500ConfigItem(L"Antenna Mount", 2));
    add(page, new SubmenuItem(L"System Data", gWx500SystemDataPage));
    // The values run 2, 1, 0 against Auto, Yes, No, so value 2 means Auto and 0 means No.
    add(page, choice(908, L"Send Heading", makeList({2, 1, 0}, {L"Auto", L"Yes", L"No"}), 2, &gSendHeading));
}

// The label and index arrays are read together by position. They must keep the same length of
// eleven and stay aligned.
void buildAdsbStatusPage(ItemList* page)
{
    const wchar_t* const fields[11] = {L"Status",          L"Time of Day",     L"Valid Frames",
                                       L"Frame Errors",    L"Link Counters",   L"Frame Counters",
                                       L"Traffic Counters", L"Global NEXRAD Blocks", L"METAR Locations",
                                       L"TAF Locations",   L"TFR's"};
    // The indexes are not in label order. For example, "Frame Counters" reads index 8, "Global
    // NEXRAD Blocks" reads 5 and "TFR's" reads 15.
    const int indexes[11] = {0, 1, 2, 3, 4, 8, 9, 5, 6, 7, 15};
    for (int field = 0; field < 11; ++field)
        add(page, new AdsbStatusItem(fields[field], indexes[field]));
}

// Adds detector fields 0 to 3, then sensor fields 0 to 4. Both restart at 0 because each belongs
// to a different item class.
void buildCoGuardianStatusPage(ItemList* page)
{
    const wchar_t* const detector[4] = {L"CO Guardian Status", L"Model", L"Serial Number", L"Software Version"};
    for (int field = 0; field < 4; ++field)
        add(page, new CoGuardianStatusItem(detector[field], field));
    const wchar_t* const sensor[5] = {L"Location, PID", L"Life Guardian Status", L"Finger Detected", L"Heart Rate",
                                      L"Blood Oxygen"};
    for (int field = 0; field < 5; ++field)
        add(page, new LifeGuardianStatusItem(sensor[field], field));
    add(page, new TestResetItem(L"Test/Reset"));
}

// Each CounterItem is bound to a global counter by address. The radio rows take 0, 1, 2 for
// SL30-1, SL30-2 and SL40, and the ARINC rows take 0 and 1 for the two channels.
void buildSerialChecksumPage(ItemList* page)
{
    add(page, new CounterItem(L"AHRS Bad Checksums", &gAhrsBadChecksums));
    add(page, new CounterItem(L"OKU Bad Checksums", &gOkuBadFrames));
    add(page, new CounterItem(L"GPS/NMEA0183 Bad Checksums", &gNmeaChecksumErrors));
    add(page, new CounterItem(L"GPS/Aviation Bad Formats", &gAviationFormatErrors));
    add(page, new CounterItem(L"GPS/RAIM Bad Checksums", &gUbxChecksumErrors));
    add(page, new CounterItem(L"GPS/RAIM Bad Formats", &gUbxLengthErrors));
    add(page, new CounterItem(L"Analog Bad Checksums", &gAnalogChecksumErrors));
    add(page, new RadioChecksumCounterItem(L"SL30-1 Bad Checksums", 0));
    add(page, new RadioChecksumCounterItem(L"SL30-2 Bad Checksums", 1));
    add(page, new RadioChecksumCounterItem(L"SL40 Bad Checksums", 2));
    add(page, new ArincChecksumCounterItem(L"ARINC Ch1 Bad Checksums", 0));
    add(page, new ArincChecksumCounterItem(L"ARINC Ch2 Bad Checksums", 1));
    add(page, new CounterItem(L"DULink Invalid Frames", &gLinkFrameErrorCount));
    add(page, new CounterItem(L"DULink Bad Checksums", &gLinkFcsErrorCount));
    add(page, new CounterItem(L"Weather Bad Checksums", &gWeatherBadChecksums));
    add(page, new CounterItem(L"Zaon Bad Checksums", &gZaonChecksumErrors));
    add(page, new CounterItem(L"GTX330 Bad Checksums", &gGtx330BadChecksums));
    add(page, new CounterItem(L"VP-200 Bad Checksums", &gVp200BadChecksums));
}

}  // namespace

// Creates the database page first, because buildMainPage needs its pointer for the "Database
// Maintenance" row. The same word, kDatabaseMaintenanceWord, is used both for takeList and for the
// list the database builder fills.
void buildUnitMaintenancePages(SetupBuildContext& c)
{
    SetupPage* databasePage = c.keepPage(new SetupListPage(c.takeList(kDatabaseMaintenanceWord), c.left, c.top,
                                                           c.right, c.bottom));
    // Each builder fills a list chosen by number, so the call order here does not set the list
    // numbers.
    buildMainPage(c, c.list(13), databasePage);
    buildBackupPage(c.list(14));
    buildDatabasePage(c, c.list(kDatabaseMaintenanceWord));
    buildAnalogInputsPage(c.list(16));
    buildDiscreteOutputTestPage(c.list(17));
    buildUartTestPage(c.list(18));
    buildPicCalibrationPage(c.list(19));
    buildAviationStatusPage(c.list(20));
    buildSl30StatusPage(c.list(21), 0);
    buildSl30StatusPage(c.list(22), 1);
    buildArincStatusPage(c.list(23));
    buildWeatherStatusPage(c.list(24));
    // WX-500 and ADS-B use lists 32 and 33, although the calls sit between lists 24 and 25.
    buildWx500StatusPage(c.list(32));
    buildAdsbStatusPage(c.list(33));
    buildCoGuardianStatusPage(c.list(25));
    buildSerialChecksumPage(c.list(26));
}
