/*
 * Turns airport database codes into names or classes: a frequency type index to its name, a runway
 * surface code to hard or soft, a fuel letter to a fuel name, and a state number to its name and
 * back. The lookups scan fixed tables and match exactly, case included. Unknown input gives
 * "UNKNOWN", 0 or nullptr, depending on the function.
 */
#include "navdb/airport_codes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Indexed directly by the type value, in the order airportFrequencyTypeName expects.
const char* const kFrequencyTypeNames[kAirportFrequencyTypeCount] = {
    "FSS", "CNTR", "APP", "DEP", "APP/DEP", "CTAF", "TWR", "GND", "RDO", "UNICOM", "CLD",
    "ATIS", "ASOS", "AWOS", "MULTICOM", "ACC", "ARR", "AWIB", "AWIS", "CTL", "GCO", "INFO",
};

// Codes match only as whole strings: "ASPH" is hard, but "ASPH-GRVL" is in neither list and
// classes as 0.
const char* const kHardSurfaces[] = {"ASP", "BRI", "CON", "COP", "PEM", "PER", "CONC", "ASPH", "CONC-ASPH", "ASPH-CONC"};
const char* const kSoftSurfaces[] = {
    "BIT",  "CLA",  "COM",  "COR",     "GRE",    "GRS",  "GVL",  "ICE",   "LAT",       "MAC",       "MEM",
    "MIX",  "PSP",  "SAN",  "SNO",     "SNOW",   "MATS", "TREATED", "GRAVEL", "TURF",  "DIRT",      "WATER",
    "TURF-DIRT", "DIRT-TURF", "TURF-GRVL", "GRAVEL-TUR", "PLNG", "SELD", "SHAE", "SILT", "TRTD",
};

struct FuelCodeName {
    char letter;
    const char* name;
};
// Letters absent here, such as 'E', give nullptr from fuelCodeName.
const FuelCodeName kFuelCodes[] = {
    {'0', "Jet A+"}, {'1', "Jet A"},   {'2', "Jet A1+"}, {'3', "Jet B"},  {'4', "JP-4"},  {'5', "JP-5"},
    {'6', "Jet A1"}, {'7', "JP-7"},    {'8', "JP-8"},    {'9', "Jet B+"}, {'A', "115/145"}, {'B', "100/130"},
    {'C', "91/96"},  {'D', "80/87"},   {'F', "80NL"},    {'G', "AvGas"},  {'H', "108/135"}, {'J', "Jet"},
    {'K', "73NL"},   {'L', "100LL"},   {'M', "Mogas"},   {'N', "None"},   {'U', "Unknown"}, {'X', "Tanks"},
};

struct StateName {
    int number;
    const char* name;
};
// The numbers skip 3, 7, 14, 43 and 52, so those numbers have no name.
const StateName kStates[] = {
    {1, "ALABAMA"},       {2, "ALASKA"},       {4, "ARIZONA"},      {5, "ARKANSAS"},       {6, "CALIFORNIA"},
    {8, "COLORADO"},      {9, "CONNECTICUT"},  {10, "DELAWARE"},    {11, "DISTRICT OF COLUMBIA"},
    {12, "FLORIDA"},      {13, "GEORGIA"},     {15, "HAWAII"},      {16, "IDAHO"},         {17, "ILLINOIS"},
    {18, "INDIANA"},      {19, "IOWA"},        {20, "KANSAS"},      {21, "KENTUCKY"},      {22, "LOUISIANA"},
    {23, "MAINE"},        {24, "MARYLAND"},    {25, "MASSACHUSETTS"}, {26, "MICHIGAN"},    {27, "MINNESOTA"},
    {28, "MISSISSIPPI"},  {29, "MISSOURI"},    {30, "MONTANA"},     {31, "NEBRASKA"},      {32, "NEVADA"},
    {33, "NEW HAMPSHIRE"}, {34, "NEW JERSEY"}, {35, "NEW MEXICO"},  {36, "NEW YORK"},      {37, "NORTH CAROLINA"},
    {38, "NORTH DAKOTA"}, {39, "OHIO"},        {40, "OKLAHOMA"},    {41, "OREGON"},        {42, "PENNSYLVANIA"},
    {44, "RHODE ISLAND"}, {45, "SOUTH CAROLINA"}, {46, "SOUTH DAKOTA"}, {47, "TENNESSEE"}, {48, "TEXAS"},
    {49, "UTAH"},         {50, "VERMONT"},     {51, "VIRGINIA"},    {53, "WASHINGTON"},    {54, "WEST VIRGINIA"},
    {55, "WISCONSIN"},    {56, "WYOMING"},
};

}  // namespace

const char* airportFrequencyTypeName(std::uint8_t type)
{
    // type is unsigned, so only values at or above the count fall back to "UNKNOWN".
    return type < kAirportFrequencyTypeCount ? kFrequencyTypeNames[type] : "UNKNOWN";
}

int runwaySurfaceClass(const char* surface)
{
    // Returns 2 for hard and 1 for soft. A null or unlisted code gives 0, and the hard list is
    // checked first.
    if (!surface) return 0;
    for (const char* code : kHardSurfaces)
        if (std::strcmp(surface, code) == 0) return 2;
    for (const char* code : kSoftSurfaces)
        if (std::strcmp(surface, code) == 0) return 1;
    return 0;
}

const char* fuelCodeName(char letter)
{
    for (const FuelCodeName& f : kFuelCodes)
        if (f.letter == letter) return f.name;
    return nullptr;
}

// Takes a long so that a parsed number can be passed unchanged; for example, 3 gives nullptr.
const char* stateNameOfNumber(long number)
{
    for (const StateName& s : kStates)
        if (s.number == number) return s.name;
    return nullptr;
}

int stateNumberOfName(const char* name)
{
    // The name must match the uppercase spelling exactly, so "Ohio" gives 0. No state uses 0, so 0
    // reliably means not found.
    if (!name) return 0;
    for (const StateName& s : kStates)
        if (std::strcmp(s.name, name) == 0) return s.number;
    return 0;
}
