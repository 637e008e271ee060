#pragma once
// Two simulated links joined back to back: what one end writes the other reads. A simulated
// device that bridges to another one (the ARINC module's auxiliary port) holds one end and the
// other device the other. Destroying either end stops both.
#include "sim/sim_link.h"

#include <memory>
#include <utility>

namespace sim {

std::pair<std::unique_ptr<SimLink>, std::unique_ptr<SimLink>> simLinkPair();

}  // namespace sim
