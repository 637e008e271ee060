// The General Setup page's first block and its sub-pages: flight identification, the
// inter-display link and its sharing switches, the ARINC 429 module and the six user serial ports.
#include "settings/ahrs_settings.h"
#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/option_list.h"
#include "settings/option_list_maker.h"
#include "settings/port_settings.h"
#include "settings/setup_build_context.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/flight_id_item.h"
#include "setup_pages/link_id_item.h"
#include "setup_pages/mode_s_address_item.h"
#include "setup_pages/serial_port_items.h"
#include "setup_pages/setup_page_builders.h"

#include "base/serial_port.h"
#include "host/memory_order.h"
#include "io/serial_ports.h"

#include <initializer_list>
#include <iterator>

namespace {

// Only values.size() is passed, so labels must have at least as many entries as values.
OptionList* makeList(std::initializer_list<int> values, std::initializer_list<const wchar_t*> labels)
{
    return new OptionList(static_cast<int>(values.size()), std::data(values), std::data(labels));
}

// The 16 baud rates shared by all six "Serial Port n Rate" rows. They are passed at 429 with no
// label array.
constexpr int kBaudRates[16] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 230400, 256000};

const wchar_t* const kPortRateLabels[6] = {L"Serial Port 1 Rate", L"Serial Port 2 Rate", L"Serial Port 3 Rate",
                                           L"Serial Port 4 Rate", L"Serial Port 5 Rate", L"Serial Port 6 Rate"};
const wchar_t* const kPortInputLabels[6] = {L"Serial Port 1 Input", L"Serial Port 2 Input", L"Serial Port 3 Input",
                                            L"Serial Port 4 Input", L"Serial Port 5 Input", L"Serial Port 6 Input"};
const wchar_t* const kPortOutputLabels[6] = {L"Serial Port 1 Output", L"Serial Port 2 Output",
                                             L"Serial Port 3 Output", L"Serial Port 4 Output",
                                             L"Serial Port 5 Output", L"Serial Port 6 Output"};
const wchar_t* const kPortCounterLabels[6] = {L"Serial Port 1 Input Counter", L"Serial Port 2 Input Counter",
                                              L"Serial Port 3 Input Counter", L"Serial Port 4 Input Counter",
                                              L"Serial Port 5 Input Counter", L"Serial Port 6 Input Counter"};
// Rate and input keys interleave per port (port 1 uses 1 and 2, port 2 uses 3 and 4), while output
// keys run 161..166. All of these arrays are indexed by the user-port position k.
constexpr SettingKey kRateKeys[6] = {1, 3, 5, 7, 9, 11};
constexpr SettingKey kInputKeys[6] = {2, 4, 6, 8, 10, 12};
constexpr SettingKey kOutputKeys[6] = {161, 162, 163, 164, 165, 166};
constexpr int kDefaultRates[6] = {19200, 19200, 9600, 9600, 4800, 9600};
constexpr int kDefaultInputs[6] = {0, 1, 0, 2, 3, 0};
// Port 2's default 6 sits at position 3 of the output list, "AHRS-1/Air Data Computer #1". The
// others are 0, "Off".
constexpr int kDefaultOutputs[6] = {0, 6, 0, 0, 0, 0};

}  // namespace

// Fills context lists 4 (General Setup), 5 (Flight ID), 6 (Inter-Display Link) and 7 (Special
// Options). It then hands list 4 to the second block, so the order of the add calls is the order
// of the rows.
void buildGeneralSetupPages(SetupBuildContext& context)
{
    OptionList* noYes = context.noYesChoices;
    ItemList* general = context.list(4);
    ItemList* flightId = context.list(5);
    ItemList* link = context.list(6);
    ItemList* special = context.list(7);

    OptionList* baudRates = context.share(new OptionList(16, kBaudRates, nullptr));
    // Parallel to inputLabels. A label's stored value is not its position, e.g. "AHRS-2/Air Data
    // Computer #2" is position 2 but value 33.
    static const int inputValues[20] = {0, 1, 33, 2, 3, 11, 24, 26, 15, 18, 29, 22, 23, 34, 35, 36, 39, 40, 41, 43};
    static const wchar_t* const inputLabels[20] = {
        L"Off", L"AHRS-1/Air Data Computer #1", L"AHRS-2/Air Data Computer #2", L"OKU/Engine Monitor",
        L"NMEA0183 GPS1/Global Positioning", L"GPS1 Aviation/MapCom", L"NMEA0183 GPS2/Global Positioning",
        L"GPS2 Aviation/MapCom", L"SL30-1", L"SL30-2", L"SL40", L"Display-Unit Link", L"Weather",
        L"Zaon PCAS XRX Traffic", L"CO Guardian", L"GTX330", L"Vertical Power VP-200", L"WX-500 Stormscope",
        L"ADS-B", L"ZUV Autopilot Servo"};
    // Parallel to outputLabels, 21 entries, with the same split between position and stored value.
    static const int outputValues[21] = {0, 5, 27, 6, 33, 12, 13, 28, 14, 17, 16, 19, 30, 21, 25, 22, 23, 35, 38, 40, 43};
    static const wchar_t* const outputLabels[21] = {
        L"Off", L"Autopilot (NMEA0183)", L"Autopilot (Aviation)", L"AHRS-1/Air Data Computer #1",
        L"AHRS-2/Air Data Computer #2", L"Fuel/Air Data (Z Format)", L"Fuel/Air Data (S Format)",
        L"Fuel/Air Data (D Format)", L"AltEnc1/Altitude Encoder #1", L"AltEnc2/Altitude Encoder #2", L"SL30-1",
        L"SL30-2", L"SL40", L"NMEA0183 GPS1 Configuration", L"NMEA0183 GPS2 Configuration", L"Display-Unit Link",
        L"Weather", L"CO Guardian", L"V-Speed ADS", L"WX-500 Stormscope", L"ZUV Autopilot Servo"};
    OptionList* inputs = context.share(new OptionList(20, inputValues, inputLabels));
    OptionList* outputs = context.share(new OptionList(21, outputValues, outputLabels));
    // One Low/High list shared by the ARINC receive and transmit rate rows.
    OptionList* arincRates = context.share(makeList({0, 1}, {L"Low", L"High"}));

    // General Setup, first block.
    general->add(new SubmenuItem(L"Flight ID and Address", gFlightIdPage));
    general->add(new SubmenuItem(L"Inter-Display Link", gInterDisplayLinkPage));
    // gArincModulePort is also read by hideWithoutAutopilotInterface, so setting it nonzero shows
    // the autopilot gains.
    general->add(choice(351, L"ARINC Module Connected", makeList({0, 1}, {L"No", L"Yes"}), 0, &gArincModulePort));
    general->add(new ArincRateItem(384, L"ARINC Receive Rate", arincRates, 0, &gArincReceiveRate));
    general->add(new ArincRateItem(385, L"ARINC Transmit Rate", arincRates, 0, &gArincTransmitRate));
    general->add(new ArincInputCounterItem(L"ARINC Input Counter"));
    // Holds the row just added, so a hide rule and help text can be attached to it.
    SetupItem* item = nullptr;
    // Each user port adds four rows in the order rate, input, output, counter. That makes 24 port
    // rows. kUserPortIndexes maps position k to the port index of the bound globals.
    for (int k = 0; k < 6; ++k) {
        const int port = kUserPortIndexes[k];
        general->add(choice(kRateKeys[k], kPortRateLabels[k], baudRates, kDefaultRates[k], &gPortBaudSetting[port]));
        general->add(new SerialPortChoiceItem(kInputKeys[k], kPortInputLabels[k], inputs,
                                              inputs->indexOfValue(kDefaultInputs[k]), false, port));
        general->add(new SerialPortChoiceItem(kOutputKeys[k], kPortOutputLabels[k], outputs,
                                              outputs->indexOfValue(kDefaultOutputs[k]), true, port));
        general->add(new SerialInputCounterItem(kPortCounterLabels[k], port));
    }
    // add's result minus one is used as the new row's position, and at fetches the row back as a
    // SetupItem* so its predicate and help text can be set.
    item = general->at(general->add(choice(1238, L"GPS from ADS-B Receiver",
                                           makeList({0, 1, 2}, {L"No / Not Independent", L"GPS1", L"GPS2"}), 0,
                                           &gAdsbGpsAssignment)) - 1);
    item->setHidePredicate(isAdsbReceiverDetached);
    item->setHelpText("If the ADS-B Receiver has its own, independent GPS, use this setting to assign the GPS as "
                      "GPS1 or GPS2.  If the ADS-B Receiver gets GPS data from the EFIS, you must set this to No.");
    item = general->at(general->add(choice(1253, L"ADS-B GPS Type",
                                           makeList({0, 1, 2, 3}, {L"Auto", L"Standard (NavWorx)", L"SkyRadar",
                                                                   L"Dual XGPS170"}),
                                           0, &gAdsbGpsType)) - 1);
    item->setHidePredicate(isAdsbGpsTypeHidden);

    // Flight ID and Address.
    flightId->add(new FlightIdItem(1062, L"Flight ID"));
    flightId->add(new ModeSAddressItem(1063, L"Mode S Address"));
    item = flightId->at(flightId->add(choice(1345, L"Filter Ownship Report Address", noYes, 1,
                                             &gFilterOwnshipReportAddress)) - 1);
    item->setHelpText("Filter out traffic that matches the address in the Ownship Report from the ADS-B receiver.");

    // Inter-Display Link.
    link->add(new LinkIdItem(387, L"Inter-Display Link ID", &gInterDisplayLinkId));
    link->add(new CounterItem(L"Valid Frames Received", &gLinkValidFrameCount));
    // One entry per Yes/No row: its key, label, bound global and default.
    struct Switch {
        SettingKey key;
        const wchar_t* label;
        std::atomic<int>* bound;
        int defaultValue;
    };
    // Rows appear in table order. Compare Limits is the only switch that defaults to 1.
    const Switch linkSwitches[] = {
        {530, L"Compare Limits", &gCompareLimits, 1},
        {569, L"Send OKU Data", &gSendOkuData, 0},
        {388, L"Send Analog Inputs", &gSendAnalogInputs, 0},
        {567, L"Send SL30-1 Data", &gSendSl30Data[0], 0},
        {389, L"Send SL30-1 Commands", &gSendSl30Commands[0], 0},
        {568, L"Send SL30-2 Data", &gSendSl30Data[1], 0},
        {390, L"Send SL30-2 Commands", &gSendSl30Commands[1], 0},
        {489, L"Send SL40 Commands", &gSendSl40Commands, 0},
        {391, L"Send GPS Data", &gSendGpsData, 0},
        {392, L"Send ARINC Data", &gSendArincData, 0},
        {772, L"Send Zaon/GTX330/ADS-B Traffic", &gSendTraffic, 0},
        {956, L"Send Vertical Power Data", &gSendVerticalPowerData, 0},
        {1268, L"Send Measured AOA Data", &gSendMeasuredAoaData, 0},
    };
    // Each switch becomes a row on the shared noYes list.
    for (const Switch& s : linkSwitches) link->add(choice(s.key, s.label, noYes, s.defaultValue, s.bound));
    // Uses the Off/On list, unlike the Yes/No switches above it.
    link->add(choice(837, L"Dimmer Link", gOffOnChoices, 1, &gDimmerLink));
    // Goes last in the link list. Its rows are filled into list 7 below.
    link->add(new SubmenuItem(L"Special Options", gSpecialOptionsPage));

    // Special Options.
    const Switch specialSwitches[] = {
        {465, L"Send Demo Data", &gSendDemoData, 0},
        {858, L"Share Internal Flight Plan", &gShareInternalFlightPlan, 1},
        {859, L"Share Selected Heading", &gShareSelectedHeading, 1},
        {860, L"Share Selected Courses", &gShareSelectedCourses, 1},
        {861, L"Share NAV MODE", &gShareNavMode, 1},
    };
    for (const Switch& s : specialSwitches) special->add(choice(s.key, s.label, noYes, s.defaultValue, s.bound));

    // Runs last, so the second block's rows follow all of the first block's rows in list 4.
    buildGeneralSetupSecondBlock(context);
}
