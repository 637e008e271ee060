#pragma once
// The US state outlines of the Digital Chart of the World as GMT packages it (Debian's gmt-dcw,
// dcw-gmt.nc, LGPL-3+), read with libnetcdf into a states.db. Built only when libnetcdf is there.

#include <string>

inline constexpr const char* kDcwDefaultPath = "/usr/share/gmt-dcw/dcw-gmt.nc";

// A states.db of every US state in the file: each state one outline record, each ring of it one
// polygon; positions snapped to 1/256 degree so that the points two states share coincide and are
// stored once in the shared point table. False with a reason when the file cannot be read.
bool buildDcwStatesDb(const std::string& path, std::string& out, std::string& error);
