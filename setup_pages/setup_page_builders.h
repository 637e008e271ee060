#pragma once
// The page builders that declare the settings of each set-up page. Until a builder has run, each
// of its settings keeps the default its global was given.

struct SetupBuildContext;

void buildGeneralSetupPages(SetupBuildContext& context);
// The second block of the General Setup page (inputs, units, pages and autopilot settings) with
// its "Discrete Outputs", "Page Selection" and "DEMO Settings" sub-pages; registers the
// "Discrete Outputs" settings list. Called by buildGeneralSetupPages after the first block.
void buildGeneralSetupSecondBlock(SetupBuildContext& context);
void buildMovingMapPage(SetupBuildContext& context);
void buildPfdPage(SetupBuildContext& context);
void buildEngineDisplayPages(SetupBuildContext& context);
void buildEngineLimitsPage(SetupBuildContext& context);
void buildUnitMaintenancePages(SetupBuildContext& context);
void buildAhrsMaintenancePage(SetupBuildContext& context);
void buildAltimeterCalibrationPage(SetupBuildContext& context);
void buildAutopilotMaintenancePage(SetupBuildContext& context);
// Clears the item pointers the builders of the flight, engine and maintenance pages set (the
// items are deleted with their pages at shut-down).
void forgetBuiltItems();
