#pragma once
// The display program's version, as its fault log records and pages show it ("36.00").

inline constexpr unsigned kProgramVersion = 36;
inline constexpr const wchar_t* kProgramVersionSuffix = L".00";
inline constexpr const wchar_t* kProgramVersionDate = L"2018-02-27";
// The product identifier the feedback report's header carries.
inline constexpr const char* kProgramIdentifier = "RERUVEZOVUZIVOR";
