#include "settings/setup_page_builders.h"

void buildMovingMapPage(SetupBuildContext&) {}
void buildPfdPage(SetupBuildContext&) {}
void buildEngineDisplayPages(SetupBuildContext&) {}
void buildEngineLimitsPage(SetupBuildContext&) {}
void buildUnitMaintenancePages(SetupBuildContext&) {}
void buildAhrsMaintenancePage(SetupBuildContext&) {}
void buildAltimeterCalibrationPage(SetupBuildContext&) {}
void buildAutopilotMaintenancePage(SetupBuildContext&) {}
