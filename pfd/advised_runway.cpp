/*
 * Defines the one global instance of the advised runway's approach data.
 */
#include "pfd/advised_runway.h"

AdvisedRunwayApproach gAdvisedRunwayApproach;
