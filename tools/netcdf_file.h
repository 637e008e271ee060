// libnetcdf for the builders that read netCDF files (mapdb-build, terrain-build): whether this
// build has it, the answer of a reader built without it, and a file open for reading that closes
// itself. RZ_HAVE_NETCDF is set, target by target, where the library was found.
#pragma once

#include <string>

#ifdef RZ_HAVE_NETCDF
#include <netcdf.h>
#endif

// True when this build can read netCDF files at all.
constexpr bool netcdfReaderAvailable()
{
#ifdef RZ_HAVE_NETCDF
    return true;
#else
    return false;
#endif
}

// What a reader answers in a build without libnetcdf: false, with the reason.
inline bool withoutNetcdf(std::string& error)
{
    error = "built without libnetcdf";
    return false;
}

#ifdef RZ_HAVE_NETCDF

// A netCDF file open for reading (`id` is libnetcdf's), closed when this goes.
struct NetcdfFile {
    int id = -1;

    NetcdfFile() = default;
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;
    ~NetcdfFile()
    {
        if (id >= 0) nc_close(id);
    }

    // False with "cannot open <path>" when the file does not open.
    bool open(const std::string& path, std::string& error)
    {
        if (nc_open(path.c_str(), NC_NOWRITE, &id) == NC_NOERR) return true;
        id = -1;
        error = "cannot open " + path;
        return false;
    }
};

#endif
