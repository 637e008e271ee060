#include "sim/simulated_devices.h"

#include "sim/ahrs_sim.h"
#include "sim/aircraft_model.h"
#include "sim/aviation_gps_sim.h"
#include "sim/analog_board_sim.h"
#include "sim/arinc_module_sim.h"
#include "sim/arinc_navigator_sim.h"
#include "sim/co_detector_sim.h"
#include "sim/coprocessor_sim.h"
#include "sim/engine_monitor_sim.h"
#include "sim/gdl90_sim.h"
#include "sim/sat_weather_sim.h"
#include "sim/gps_sim.h"
#include "sim/gtx330_sim.h"
#include "sim/wx500_sim.h"
#include "sim/zaon_sim.h"
#include "sim/radio_sim.h"
#include "sim/servo_sim.h"
#include "sim/sim_link_pair.h"
#include "sim/ublox_sim.h"

#include "host/options.h"
#include "host/serial.h"

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <string>
#include <deque>
#include <fstream>
#include <mutex>

namespace sim {
namespace {

// The co-processor's port option may carry "serial=N" (1..32767): the serial number its
// calibration record reports (the binary form, bit 15 set), so that each display of a ring says
// its own. Other options, or none, leave the default record.
CoprocessorConfig withSerialOption(CoprocessorConfig c, const std::string& deviceOptions)
{
    std::size_t start = 0;
    while (start <= deviceOptions.size()) {
        std::size_t end = deviceOptions.find(',', start);
        if (end == std::string::npos) end = deviceOptions.size();
        const std::string item = deviceOptions.substr(start, end - start);
        if (item.rfind("serial=", 0) == 0) {
            char* rest = nullptr;
            const unsigned long serial = std::strtoul(item.c_str() + 7, &rest, 0);
            if (rest && *rest == 0 && serial >= 1 && serial <= 0x7FFF)
                c.recordWords[7] = static_cast<std::uint16_t>(0x8000 | serial);
        }
        start = end + 1;
    }
    return c;
}

class CoprocessorDevice final : public host::SimulatedDevice {
public:
    CoprocessorDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const std::string& deviceOptions)
        : sim_(endpointLink(std::move(farEnd)), bezelConfig(deviceOptions))
    {
    }

private:
    static CoprocessorConfig bezelConfig(const std::string& deviceOptions)
    {
        CoprocessorConfig c;
        c.forwardBezel = true;
        return withSerialOption(c, deviceOptions);
    }
    CoprocessorSim sim_;
};

// The co-processor starting in its boot loader: it announces itself every 500 ms (ten times at
// most), takes the display's program and then runs as "coprocessor". When the line closes it writes
// what its boot loader took to <root>/host/coprocessor-boot.log: one line per record, then
// "loaded" when the end-of-file record came.
class CoprocessorBootDevice final : public host::SimulatedDevice {
public:
    explicit CoprocessorBootDevice(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(endpointLink(std::move(farEnd)), bootConfig())
    {
    }
    ~CoprocessorBootDevice() override
    {
        const CoprocessorRecord record = sim_.record();
        std::ofstream log(host::options().hostDir() + "/coprocessor-boot.log", std::ios::binary);
        for (const std::string& line : record.bootRecords) log << line << "\n";
        if (record.programLoaded) log << "loaded\n";
    }

private:
    static CoprocessorConfig bootConfig()
    {
        CoprocessorConfig c;
        c.forwardBezel = true;
        c.bootLoader = true;
        c.bootAnnounceIntervalMs = 500;
        c.bootAnnouncements = 10;
        return c;
    }
    CoprocessorSim sim_;
};

class AhrsDevice final : public host::SimulatedDevice {
public:
    AhrsDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const AhrsSimConfig& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
    }

private:
    AhrsSim sim_;
};

class GpsDevice final : public host::SimulatedDevice {
public:
    GpsDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const GpsSimConfig& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
    }

private:
    GpsSim sim_;
};

// The GDL 90 receiver and the GTX 330 on the scripted flight's traffic scene.
template <class Sim, class Config>
class TrafficDevice final : public host::SimulatedDevice {
public:
    TrafficDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const Config& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
    }

private:
    Sim sim_;
};

class UbloxDevice final : public host::SimulatedDevice {
public:
    UbloxDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const UbloxSimConfig& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
    }

private:
    UbloxSim sim_;
};

class AviationGpsDevice final : public host::SimulatedDevice {
public:
    AviationGpsDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const AviationGpsSimConfig& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
        sim_.setRoute({{"KSEA", 47.45, -122.31, 'a'}, {"SEA", 47.435, -122.31, 'v'}, {"KPAE", 47.91, -122.28, 'a'}}, 2);
    }

private:
    AviationGpsSim sim_;
};

// The roll and pitch servos on one line. With "servos" their engage buttons are clicked once
// about 3 s after the line opens, as a pilot engaging the autopilot would.
class ServoDevice final : public host::SimulatedDevice {
public:
    ServoDevice(std::shared_ptr<host::SerialEndpoint> farEnd, bool click, ServoSimConfig config = {})
        : sim_(endpointLink(std::move(farEnd)), std::move(config))
    {
        if (click) clicker_.start("ServoSim::buttons", [this] { clickButtons(); });
    }
    ~ServoDevice() override
    {
        stop_.store(true);
        if (clicker_.started()) clicker_.wait(host::kInfinite);
    }

private:
    void clickButtons()
    {
        auto pause = [this](std::uint32_t ms) {
            for (std::uint32_t t = 0; t < ms && !stop_.load(); t += 50) host::sleep(50);
        };
        pause(3000);
        for (int servo : {3, 2}) {
            if (stop_.load()) return;
            sim_.setButton(servo, true);
            pause(2000);
            sim_.setButton(servo, false);
            pause(500);
        }
    }
    ServoSim sim_;
    std::atomic<bool> stop_{false};
    host::Thread clicker_;
};

// A device behind one of the co-processor's multiplexed channels: what the display sends on the
// channel is read here, what the device writes goes back on it.
class ChannelLink final : public SimLink {
public:
    ChannelLink(CoprocessorSim& coprocessor, int channel) : coprocessor_(coprocessor), channel_(channel)
    {
        coprocessor_.setChannelListener(channel_, [this](std::uint8_t b) {
            std::lock_guard lock(mutex_);
            received_.push_back(b);
            cv_.notify_one();
        });
    }
    ~ChannelLink() override
    {
        coprocessor_.setChannelListener(channel_, nullptr);
        stop();
    }
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopped_ || !received_.empty(); });
        std::size_t n = 0;
        while (n < buffer.size() && !received_.empty()) {
            buffer[n++] = received_.front();
            received_.pop_front();
        }
        return n;
    }
    void write(std::span<const std::uint8_t> bytes) override { coprocessor_.sendOnChannel(channel_, bytes); }
    bool stopped() const override
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        cv_.notify_all();
    }

private:
    CoprocessorSim& coprocessor_;
    const int channel_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::uint8_t> received_;
    bool stopped_ = false;
};

// The engine monitor of the sample unit: model 0, degrees F, gallons, inches, one frame a second.
EngineMonitorSimConfig engineMonitorConfig()
{
    EngineMonitorSimConfig c;
    c.startSeconds = host::options().simStartSeconds;
    return c;
}

// The co-processor with the autopilot servos on multiplexed channel 1 (their engage buttons
// clicked once after 3 s), an NMEA-0183 GPS on channel 2, an SL30 radio on channel 3 (its radials
// read from the tuned stations at the GPS's position), the engine
// monitor (model 0, one frame a second) on channel 4 ("Serial Port 6") and the analog
// input board on channel 5 (its script: live bus voltages, a swinging localizer and glideslope,
// input 1 toggling), for a unit root whose serial port 3 carries the servo link, port 4 the GPS
// and port 5 the SL30-1. With rollServoFaultAfterMs the roll servo reports a hardware fault from
// that long after the line opened on. When the line closes it writes the discrete outputs the
// display sent to <root>/host/coprocessor-outputs.log: one line per 'D' command, "TICK BYTE1
// BYTE2" (the host tick in decimal, the bytes in hex; bit 6 of BYTE1 is the alarm output); and the
// sentences the SL30 read to <root>/host/sl30-received.log: one line per sentence, "LETTER NUMBER
// PAYLOAD ok" (or "bad" for a wrong checksum), the number in two digits.
class CoprocessorWithDevices final : public host::SimulatedDevice {
public:
    CoprocessorWithDevices(std::shared_ptr<host::SerialEndpoint> farEnd, const std::string& deviceOptions,
                           const GpsSimConfig& gpsConfig, ServoSimConfig servoConfig = {},
                           std::uint32_t rollServoFaultAfterMs = 0,
                           EngineMonitorSimConfig engineConfig = engineMonitorConfig())
        : coprocessor_(endpointLink(std::move(farEnd)), bezelConfig(deviceOptions)),
          servos_(std::make_unique<ChannelLink>(coprocessor_, 1), std::move(servoConfig)),
          gps_(std::make_unique<ChannelLink>(coprocessor_, 2), gpsConfig),
          sl30_(std::make_unique<ChannelLink>(coprocessor_, 3),
                RadioSimConfig{.stationRadials = true, .flight = gpsConfig.flight, .startSeconds = gpsConfig.startSeconds}),
          engine_(std::make_unique<ChannelLink>(coprocessor_, 4), std::move(engineConfig)),
          analog_(coprocessor_),
          rollServoFaultAfterMs_(rollServoFaultAfterMs)
    {
        clicker_.start("ServoSim::buttons", [this] { clickButtons(); });
    }
    ~CoprocessorWithDevices() override
    {
        stop_.store(true);
        if (clicker_.started()) clicker_.wait(host::kInfinite);
        const CoprocessorRecord record = coprocessor_.record();
        std::ofstream log(host::options().hostDir() + "/coprocessor-outputs.log", std::ios::binary);
        for (std::size_t i = 0; i < record.discrete.size() && i < record.discreteTicks.size(); ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%u %02X %02X\n", static_cast<unsigned>(record.discreteTicks[i]),
                          record.discrete[i][0], record.discrete[i][1]);
            log << line;
        }
        std::ofstream radioLog(host::options().hostDir() + "/sl30-received.log", std::ios::binary);
        for (const RadioSimSentence& s : sl30_.received()) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", s.number);
            radioLog << (s.letter ? s.letter : '?') << number << ' ' << s.payload << (s.checksumOk ? " ok\n" : " bad\n");
        }
    }

private:
    static CoprocessorConfig bezelConfig(const std::string& deviceOptions)
    {
        CoprocessorConfig c;
        c.forwardBezel = true;
        return withSerialOption(c, deviceOptions);
    }
    void clickButtons()
    {
        auto pause = [this](std::uint32_t ms) {
            for (std::uint32_t t = 0; t < ms && !stop_.load(); t += 50) host::sleep(50);
        };
        std::uint32_t waited = 0;
        auto pauseUntil = [&](std::uint32_t at) {
            if (at > waited) pause(at - waited), waited = at;
        };
        const bool fault = rollServoFaultAfterMs_ != 0;
        if (fault && rollServoFaultAfterMs_ < 3000) pauseUntil(rollServoFaultAfterMs_), servos_.setFault(3, true);
        pauseUntil(3000);
        for (int servo : {3, 2}) {
            if (stop_.load()) return;
            servos_.setButton(servo, true);
            pauseUntil(waited + 2000);
            servos_.setButton(servo, false);
            pauseUntil(waited + 500);
        }
        if (fault && rollServoFaultAfterMs_ >= 3000) pauseUntil(rollServoFaultAfterMs_), servos_.setFault(3, true);
    }
    CoprocessorSim coprocessor_;
    ServoSim servos_;
    GpsSim gps_;
    RadioSim sl30_;
    EngineMonitorSim engine_;
    AnalogBoardSim analog_;
    const std::uint32_t rollServoFaultAfterMs_;
    std::atomic<bool> stop_{false};
    host::Thread clicker_;
};

// The commands a simulated WX-500 received, to <root>/host/wx500-commands.log: one line per
// command, its text and "ok" (or "bad" for a wrong checksum), then "mode LETTER", the mode its
// status groups report when the line closes.
void writeWx500CommandLog(const Wx500Sim& detector)
{
    std::ofstream log(host::options().hostDir() + "/wx500-commands.log", std::ios::binary);
    for (const Wx500SimCommand& c : detector.commands()) log << c.text << (c.checksumOk ? " ok\n" : " bad\n");
    log << "mode " << detector.modeLetter() << "\n";
}

// The co-processor of the traffic sample: the ADS-B receiver on the GDL 90 interface on
// multiplexed channel 1 ("Serial Port 3", input code 41), an NMEA-0183 GPS on channel 2 (port 4),
// the GTX 330's traffic output on channel 3 (port 5, input code 36) and the WX-500 on channel 4
// (port 6, code 40), with the analog input board; all on the scripted flight and its traffic
// scene. Channel 5 stays free. The WX-500's commands go to its log when the line closes.
class TrafficCoprocessorDevices final : public host::SimulatedDevice {
public:
    TrafficCoprocessorDevices(std::shared_ptr<host::SerialEndpoint> farEnd, const std::string& deviceOptions,
                              const GpsSimConfig& gpsConfig, const Gdl90SimConfig& receiverConfig,
                              const Gtx330SimConfig& transponderConfig, const Wx500SimConfig& lightningConfig)
        : coprocessor_(endpointLink(std::move(farEnd)), bezelConfig(deviceOptions)),
          receiver_(std::make_unique<ChannelLink>(coprocessor_, 1), receiverConfig),
          gps_(std::make_unique<ChannelLink>(coprocessor_, 2), gpsConfig),
          transponder_(std::make_unique<ChannelLink>(coprocessor_, 3), transponderConfig),
          lightning_(std::make_unique<ChannelLink>(coprocessor_, 4), lightningConfig),
          analog_(coprocessor_)
    {
    }
    ~TrafficCoprocessorDevices() override { writeWx500CommandLog(lightning_); }

private:
    static CoprocessorConfig bezelConfig(const std::string& deviceOptions)
    {
        CoprocessorConfig c;
        c.forwardBezel = true;
        return withSerialOption(c, deviceOptions);
    }
    CoprocessorSim coprocessor_;
    Gdl90Sim receiver_;
    GpsSim gps_;
    Gtx330Sim transponder_;
    Wx500Sim lightning_;
    AnalogBoardSim analog_;
};

class RadioDevice final : public host::SimulatedDevice {
public:
    RadioDevice(std::shared_ptr<host::SerialEndpoint> farEnd, bool sl40)
        : sim_(endpointLink(std::move(farEnd)), RadioSimConfig{.sl40 = sl40, .stationRadials = true, .startSeconds = host::options().simStartSeconds})
    {
    }

private:
    RadioSim sim_;
};

class EngineMonitorDevice final : public host::SimulatedDevice {
public:
    explicit EngineMonitorDevice(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(endpointLink(std::move(farEnd)), engineMonitorConfig())
    {
    }

private:
    EngineMonitorSim sim_;
};

// The engine monitor of a unit that has it on a COM port: from oilHotAfterMs after the line
// opened on its oil overheats (past 245 F within about two seconds), from silentAfterMs on it
// sends nothing more (the monitor's power lost).
class ScriptedEngineMonitorDevice final : public host::SimulatedDevice {
public:
    ScriptedEngineMonitorDevice(std::shared_ptr<host::SerialEndpoint> farEnd, std::uint32_t oilHotAfterMs,
                                std::uint32_t silentAfterMs)
        : sim_(endpointLink(std::move(farEnd)), engineMonitorConfig()), oilHotAfterMs_(oilHotAfterMs),
          silentAfterMs_(silentAfterMs)
    {
        script_.start("EngineMonitorSim::script", [this] { runScript(); });
    }
    ~ScriptedEngineMonitorDevice() override
    {
        stop_.store(true);
        if (script_.started()) script_.wait(host::kInfinite);
    }

private:
    void runScript()
    {
        const host::Tick start = host::tick();
        bool hot = false;
        bool silent = false;
        while (!stop_.load() && !silent) {
            const std::uint32_t age = host::ageMs(host::tick(), start);
            EngineMonitorSimFaults faults = sim_.faults();
            if (!hot && age >= oilHotAfterMs_) hot = faults.oilTempPastLimit = true, sim_.setFaults(faults);
            if (age >= silentAfterMs_) silent = faults.silent = true, sim_.setFaults(faults);
            host::sleep(50);
        }
    }
    EngineMonitorSim sim_;
    const std::uint32_t oilHotAfterMs_;
    const std::uint32_t silentAfterMs_;
    std::atomic<bool> stop_{false};
    host::Thread script_;
};

// The carbon-monoxide detector with one pulse-oximeter unit.
class CoDetectorDevice final : public host::SimulatedDevice {
public:
    explicit CoDetectorDevice(std::shared_ptr<host::SerialEndpoint> farEnd) : sim_(endpointLink(std::move(farEnd)), config())
    {
    }

private:
    static CoDetectorSimConfig config()
    {
        CoDetectorSimConfig c;
        c.state.units[0].present = true;
        return c;
    }

    CoDetectorSim sim_;
};

// The simulators fly the scripted flight from the host option sim-start on, read when a port
// opens its device.
double startSeconds() { return host::options().simStartSeconds; }

AhrsSimConfig firstAhrsConfig()
{
    AhrsSimConfig c;
    c.startSeconds = startSeconds();
    return c;
}

AhrsSimConfig secondAhrsConfig()
{
    AhrsSimConfig c = firstAhrsConfig();
    c.unitIdentification = 0x2A18;
    c.magnetometerIdentification = 0x0B56;
    c.headingBiasDeg = 1.5;
    return c;
}

GpsSimConfig gpsConfig()
{
    GpsSimConfig c;
    c.startSeconds = startSeconds();
    return c;
}

// The aircraft the "model-..." devices fly: one AircraftModel in the process while any of them is
// open, starting in level cruise; a device opened later joins the flight where it is.
std::shared_ptr<AircraftModel> sharedAircraft()
{
    static std::mutex mutex;
    static std::weak_ptr<AircraftModel> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<AircraftModel> model = current.lock();
    if (!model) {
        model = std::make_shared<AircraftModel>();
        current = model;
    }
    return model;
}

AhrsSimConfig modelAhrsConfig(std::shared_ptr<AircraftModel> model)
{
    AhrsSimConfig c;
    c.startSeconds = model->seconds();
    c.flight = std::move(model);
    return c;
}

GpsSimConfig modelGpsConfig(std::shared_ptr<AircraftModel> model)
{
    GpsSimConfig c;
    c.startSeconds = model->seconds();
    c.flight = std::move(model);
    return c;
}

// The engine of the simulated aircraft: its power follows the aircraft's flight (cruise power in
// level flight), not the scripted one.
EngineMonitorSimConfig modelEngineConfig(std::shared_ptr<AircraftModel> model)
{
    EngineMonitorSimConfig c;
    c.startSeconds = model->seconds();
    c.flight = std::move(model);
    return c;
}

ServoSimConfig modelServoConfig(std::shared_ptr<AircraftModel> model)
{
    ServoSimConfig c;
    c.aircraft = std::move(model);
    return c;
}

// The ARINC 429 module on one line: a scripted navigator on its receivers (GPS on receiver 1, the
// VOR/ILS receiver on receiver 2) and an AHRS behind its auxiliary port. Members are destroyed
// in reverse order: the navigator stops before the module it sends through.
class ArincDevice final : public host::SimulatedDevice {
public:
    explicit ArincDevice(std::shared_ptr<host::SerialEndpoint> farEnd)
    {
        auto [moduleSide, ahrsSide] = simLinkPair();
        ahrs_ = std::make_unique<AhrsSim>(std::move(ahrsSide), firstAhrsConfig());
        ArincModuleSimConfig module;
        module.bootLoader.present = true;  // "Load ARINC Software" finds a boot loader
        module_ = std::make_unique<ArincModuleSim>(endpointLink(std::move(farEnd)), module, std::move(moduleSide));
        ArincNavigatorConfig navigator;
        navigator.startSeconds = startSeconds();
        navigator_ = std::make_unique<ArincNavigatorSim>(*module_, navigator);
    }
    ~ArincDevice() override
    {
        navigator_.reset();
        module_.reset();
        ahrs_.reset();
    }

private:
    std::unique_ptr<AhrsSim> ahrs_;
    std::unique_ptr<ArincModuleSim> module_;
    std::unique_ptr<ArincNavigatorSim> navigator_;
};

}  // namespace

void registerSimulatedDevices()
{
    host::registerSimulatedDevice("ahrs", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<AhrsDevice>(std::move(farEnd), firstAhrsConfig());
    });
    host::registerSimulatedDevice("ahrs2", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<AhrsDevice>(std::move(farEnd), secondAhrsConfig());
    });
    // An AHRS with software 0.16 whose magnetometer sees a field far out of range (interference).
    host::registerSimulatedDevice("ahrs-old-interference", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        AhrsSimConfig c = firstAhrsConfig();
        c.versionMinor = 16;
        c.magnetometerUnrequested = true;
        c.magnetometerRaw[0] = c.magnetometerRaw[1] = c.magnetometerRaw[2] = 4000;  // strength 6928
        return std::make_unique<AhrsDevice>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("gps", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<GpsDevice>(std::move(farEnd), gpsConfig());
    });
    host::registerSimulatedDevice("gdl90", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        Gdl90SimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<TrafficDevice<Gdl90Sim, Gdl90SimConfig>>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("satwx", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        SatWeatherSimConfig c;
        c.startSeconds = startSeconds();
        c.changeEvery = 30;
        c.followFlightClock();
        return std::make_unique<TrafficDevice<SatWeatherSim, SatWeatherSimConfig>>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("gtx330", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        Gtx330SimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<TrafficDevice<Gtx330Sim, Gtx330SimConfig>>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("zaon", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        ZaonSimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<TrafficDevice<ZaonSim, ZaonSimConfig>>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("wx500", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        Wx500SimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<TrafficDevice<Wx500Sim, Wx500SimConfig>>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("aviation-gps", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        AviationGpsSimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<AviationGpsDevice>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("ublox", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        UbloxSimConfig c;
        c.startSeconds = startSeconds();
        return std::make_unique<UbloxDevice>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("model-ublox", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        std::shared_ptr<AircraftModel> model = sharedAircraft();
        UbloxSimConfig c;
        c.startSeconds = model->seconds();
        c.flight = std::move(model);
        return std::make_unique<UbloxDevice>(std::move(farEnd), c);
    });
    host::registerSimulatedDevice("servos", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ServoDevice>(std::move(farEnd), true);
    });
    host::registerSimulatedDevice("servos-idle", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ServoDevice>(std::move(farEnd), false);
    });
    host::registerSimulatedDevice("sl30", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<RadioDevice>(std::move(farEnd), false);
    });
    host::registerSimulatedDevice("sl40", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<RadioDevice>(std::move(farEnd), true);
    });
    host::registerSimulatedDevice("codetector", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<CoDetectorDevice>(std::move(farEnd));
    });
    host::registerSimulatedDevice("engine-monitor", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<EngineMonitorDevice>(std::move(farEnd));
    });
    // The engine monitor whose oil overheats 2 s after the line opens and that falls silent at 5 s.
    host::registerSimulatedDevice("engine-monitor-oil-hot", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ScriptedEngineMonitorDevice>(std::move(farEnd), 2000, 5000);
    });
    host::registerSimulatedDevice("coprocessor-devices", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        const std::string options = farEnd->deviceOptions();
        return std::make_unique<CoprocessorWithDevices>(std::move(farEnd), options, gpsConfig());
    });
    // The simulated aircraft: the AHRS, the GPS and the servos on one AircraftModel that the
    // servos fly (the servos' engage buttons clicked once after 3 s).
    host::registerSimulatedDevice("model-ahrs", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<AhrsDevice>(std::move(farEnd), modelAhrsConfig(sharedAircraft()));
    });
    host::registerSimulatedDevice("model-gps", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<GpsDevice>(std::move(farEnd), modelGpsConfig(sharedAircraft()));
    });
    host::registerSimulatedDevice("model-servos", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ServoDevice>(std::move(farEnd), true, modelServoConfig(sharedAircraft()));
    });
    host::registerSimulatedDevice("model-coprocessor-devices", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        std::shared_ptr<AircraftModel> model = sharedAircraft();
        const std::string options = farEnd->deviceOptions();
        return std::make_unique<CoprocessorWithDevices>(std::move(farEnd), options, modelGpsConfig(model),
                                                        modelServoConfig(model), 0, modelEngineConfig(model));
    });
    host::registerSimulatedDevice("model-coprocessor-devices-servo-fault", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        std::shared_ptr<AircraftModel> model = sharedAircraft();
        const std::string options = farEnd->deviceOptions();
        return std::make_unique<CoprocessorWithDevices>(std::move(farEnd), options, modelGpsConfig(model),
                                                        modelServoConfig(model), 2000, modelEngineConfig(model));
    });
    host::registerSimulatedDevice("traffic-coprocessor-devices", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        Gdl90SimConfig receiver;
        receiver.startSeconds = startSeconds();
        receiver.fisbUplinks = true;
        Gtx330SimConfig transponder;
        transponder.startSeconds = startSeconds();
        Wx500SimConfig lightning;
        lightning.startSeconds = startSeconds();
        const std::string options = farEnd->deviceOptions();
        return std::make_unique<TrafficCoprocessorDevices>(std::move(farEnd), options, gpsConfig(), receiver,
                                                           transponder, lightning);
    });
    host::registerSimulatedDevice("coprocessor", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        const std::string options = farEnd->deviceOptions();
        return std::make_unique<CoprocessorDevice>(std::move(farEnd), options);
    });
    host::registerSimulatedDevice("coprocessor-boot", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<CoprocessorBootDevice>(std::move(farEnd));
    });
    host::registerSimulatedDevice("arinc", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ArincDevice>(std::move(farEnd));
    });
}

}  // namespace sim
