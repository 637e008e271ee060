#pragma once
// The record factory's table: one decoder per record kind, filled by the record classes through
// registerNavRecordDecoder. A kind without a decoder gives no record.
//
// A decoder gets the decode context (the database, the nav.db version and flags, where the record
// is stored and its point or box) and a reader over the body. It returns a new record with one
// reference (loaded flag set when the whole body decoded), or null; it may throw (obj_buf_eof).
// A body that stands for a record stored in another cell is resolved with resolveReference.

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/obj_buf.h"

#include <cstdint>

class NavDatabase;

struct NavDecodeContext {
    NavDatabase* database = nullptr;
    std::uint32_t navVersion = 3;  // of the open nav.db (the database itself when it is nav.db)
    std::uint32_t navFlags = 0;
    std::uint32_t cell = 0;
    std::uint32_t kind = 0;
    std::uint32_t index = 0;
    bool boxed = false;
    GeoAngle32 latitude = 0, longitude = 0;             // point records
    GeoAngle32 south = 0, north = 0, west = 0, east = 0;  // boxed records
    mutable bool referenced = false;

    // The record of the same kind stored at (cell, index), followed one level only: a reference
    // to itself or to another reference gives null.
    NavRecord* resolveReference(std::uint32_t targetCell, std::uint32_t targetIndex) const;
};

using NavRecordDecoder = NavRecord* (*)(const NavDecodeContext& context, ObjBufReader& body);

// Installs the decoder of a kind (null removes it); returns the previous one. Refused (null
// returned, nothing changed) for a code that is no record kind.
NavRecordDecoder registerNavRecordDecoder(std::uint32_t kind, NavRecordDecoder decoder);
NavRecordDecoder navRecordDecoder(std::uint32_t kind);
