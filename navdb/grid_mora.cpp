/*
 * Never gives a grid MORA: feet is set to 0 and the result is false.
 */
#include "navdb/grid_mora.h"

bool gridMoraAtPresentPosition(std::int32_t& feet)
{
    feet = 0;
    return false;
}
