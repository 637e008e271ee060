#pragma once
// Flight display settings read by the frame (each holds its declared default until Settings.dat
// or its set-up item changes it).

#include <atomic>

// "Angle of Attack (AOA)" (key 840): 0 Off, 1 On. Default Off. Hides the AOA rows while off.
extern std::atomic<int> gAngleAttackAoa;
// "Require EXECUTE for Approach" (key 1198): 0 No, 1 Yes. Default Yes.
extern std::atomic<int> gRequireExecuteApproach;

// "Track/Heading display size" (key 37): 0 Normal, 1 Large. Default Normal.
extern std::atomic<int> gTrackHeadingDisplaySize;

// "Airspeed resolution" (key 40): 5 Fine, 10 Coarse. Default Coarse.
extern std::atomic<int> gAirspeedResolution;
// V-speeds in the user's speed unit: Vso (key 888, default 0: the Vs1 line stands for it),
// Vs1 (key 19, 43), Vfe (key 20, 86), Vno (key 21, 109), Vne (key 22, 191).
extern std::atomic<int> gStallSpeedLandingConfigVso;
extern std::atomic<int> gStallSpeedCleanConfigVs1;
extern std::atomic<int> gMaxFlapExtensionSpeedVfe;
extern std::atomic<int> gMaxStructuralCruiseSpdVno;
extern std::atomic<int> gNeverExceedSpeedVne;
// "Riduzeru Reference Index" (key 323): 0 Nose, 1 Bars. Default Bars.
extern std::atomic<int> gAttitudeReferenceIndex;
// "GPS CDI" (key 28), "Slip indicator" (key 29), "Turn rate indicator" (key 30): 0 Off, 1 On.
// Default Off.
extern std::atomic<int> gGpsCdi;
extern std::atomic<int> gSlipIndicator;
extern std::atomic<int> gTurnRateIndicator;
// "Artificial runways" (key 34), "Flight path marker" (key 159): 0 Off, 1 On. Default On.
extern std::atomic<int> gArtificialRunways;
extern std::atomic<int> gFlightPathMarker;
// "Nav/A/P Status Style" (key 1010): 0 Auto, 1 Version 1, 2 Version 2. Default Auto.
extern std::atomic<int> gNavApStatusStyle;
// "ILS Type" (key 218): 0 Off, 1 Needles, 2 Scales. Default Off.
extern std::atomic<int> gIlsType;
// "Clock" (key 540): 0 Off, 1 On. Default Off.
extern std::atomic<int> gClockShown;
// "Convert Vne from TAS to IAS" (key 889): 0 No, 1 Yes. Default No.
extern std::atomic<int> gConvertVneTasIas;

// The rest of the "Primary Flight Display" page. Speeds in knots, altitudes in feet, vertical
// speeds in feet per minute, G in g.
class ChoiceItem;
class FloatItem;
class IntegerItem;

// "Speed bug 1 (X)" (23), "Speed bug 2 (Y)" (24), "Speed bug 3 (G)" (25): 0..1000, default 0.
extern std::atomic<int> gSpeedBug1X;
extern std::atomic<int> gSpeedBug2Y;
extern std::atomic<int> gSpeedBug3G;
// "Below stall" (27): 0 Red, 1 None. Default Red.
extern std::atomic<int> gBelowStall;
// "HITS frame color" (26): 0 Magenta, 1 Green, 2 White. Default Magenta.
extern std::atomic<int> gHitsFrameColor;
// "Wind indicator mode" (31): 0 Off, 1 Vector and Digital Speed, 2 Vector and Digital
// Speed/Direction. Default 1.
extern std::atomic<int> gWindIndicatorMode;
// "Digital Head/Cross Wind Display" (365): 0 Off, 1 On. Default Off.
extern std::atomic<int> gDigitalHeadCrossWindDisplay;
// "Baroset units" (32): 0 inches Hg, 1 millibars. Default inches Hg.
extern std::atomic<int> gBarosetUnits;
// "Airspeed display size" (35), "Altimeter display size" (36): 0 Normal, 1 Large. Default Normal.
extern std::atomic<int> gAirspeedDisplaySize;
extern std::atomic<int> gAltimeterDisplaySize;
// "Max indicator vertical speed" (41): 1000, 2000, 3000 or 5000. Default 3000.
extern std::atomic<int> gMaxIndicatorVerticalSpeed;
// "Flight level altitude" (359): 0..60000 step 1000. Default 18000.
extern std::atomic<int> gFlightLevelAltitude;
// "Altitude Alerting" (513): 0 Off, 1 On. Default On.
extern std::atomic<int> gAltitudeAlerting;
// "Max Altitude Deviation" (375): 0..10000 step 50. Default 200.
extern std::atomic<int> gMaxAltitudeDeviation;
// The autopilot's climb and descent presets #1 and #2: IAS 40..600 (default 200), VS 0..5000
// (climb default 500, descent 1000).
extern std::atomic<int> gClimbIasPreset[2];
extern std::atomic<int> gClimbVsPreset[2];
extern std::atomic<int> gDescentIasPreset[2];
extern std::atomic<int> gDescentVsPreset[2];
// "Upper Left Corner Box" (470): 0 Ground Speed (GS), 1 True Airspeed (TAS). Default 0.
extern std::atomic<int> gUpperLeftCornerBox;
// "Data Boxes" (745): 0 Off, 1 On. Default On.
extern std::atomic<int> gDataBoxes;
// The entries of the two data boxes (45 to 52): DataBoxChoices values.
extern std::atomic<int> gLeftBoxUpperLeftEntry;
extern std::atomic<int> gLeftBoxUpperRightEntry;
extern std::atomic<int> gLeftBoxLowerLeftEntry;
extern std::atomic<int> gLeftBoxLowerRightEntry;
extern std::atomic<int> gRightBoxUpperLeftEntry;
extern std::atomic<int> gRightBoxUpperRightEntry;
extern std::atomic<int> gRightBoxLowerLeftEntry;
extern std::atomic<int> gRightBoxLowerRightEntry;
// "Approach Glideslope Angle" (154): 2..8 degrees. Default 3.
extern std::atomic<float> gApproachGlideslopeAngle;
// "Approach Height Intercept" (155): 500..5000 step 100. Default 1000.
extern std::atomic<int> gApproachHeightIntercept;
// "ILS Inhibit of HITS" (219): 0 Inhibit HITS, 1 No inhibit of HITS. Default 0.
extern std::atomic<int> gIlsInhibitHits;
// "Default Decision Height" (158): 0..10000. Default 300.
extern std::atomic<int> gDefaultDecisionHeight;
// The G-meter's scale (329, 330), caution marks (331, 332) and automatic display thresholds
// (333, 334).
extern std::atomic<float> gGMeterMaximum;
extern std::atomic<float> gGMeterMinimum;
extern std::atomic<float> gGMeterCautionMax;
extern std::atomic<float> gGMeterCautionMin;
extern std::atomic<float> gAutoGMeterHighThreshold;
extern std::atomic<float> gAutoGMeterLowThreshold;
// "Pitch Limit Indicator" (843): 0 Off, 1 On. Default Off.
extern std::atomic<int> gPitchLimitIndicator;
// "AOA Pitch Offset" (841): tenths of a degree -150..150; -151 means not calibrated (default).
extern std::atomic<int> gAoaPitchOffset;
// "Optimal AOA Multiplier" (842): hundredths 125..150. Default 140.
extern std::atomic<int> gOptimalAoaMultiplier;
// "Use Measured AOA" (1264): 0 No, 1 Yes. Default No.
extern std::atomic<int> gUseMeasuredAoa;
// "Measured AOA Scale" (1254) and "Measured AOA Offset" (1255), written by the AOA calibration.
extern std::atomic<float> gMeasuredAoaScale;
extern std::atomic<float> gMeasuredAoaOffset;
// "Measured AOA Source" (1269): 0 Not set, 1 to 4. Default 0.
extern std::atomic<int> gMeasuredAoaSource;

// The AOA items, which the AOA calibration and the display-unit link set (null before the tree).
extern IntegerItem* gAoaPitchOffsetItem;
extern IntegerItem* gOptimalAoaMultiplierItem;
extern ChoiceItem* gUseMeasuredAoaItem;
extern FloatItem* gMeasuredAoaScaleItem;
extern FloatItem* gMeasuredAoaOffsetItem;
