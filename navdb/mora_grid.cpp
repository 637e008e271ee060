#include "navdb/mora_grid.h"

bool gridMoraAtPresentPosition(std::int32_t& feet)
{
    feet = 0;
    return false;
}
