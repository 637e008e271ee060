#include "traffic_wx/weather.h"

#include "app/raster/dib8.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/winds_aloft_store.h"

Weather* gWeather = nullptr;
std::atomic<std::uint32_t> gWeatherBadChecksums{0};
std::atomic<int> gRadarLoop{0};

Weather::Weather() = default;
Weather::~Weather() = default;
void Weather::initDrawing(host::DrawContext&, int, int) {}
void Weather::releaseDrawing() {}
void Weather::attachReader(SerialPort*) {}
void Weather::detachReader() {}
void Weather::attachWriter(SerialPort*) {}
void Weather::detachWriter() {}
void Weather::receive(const std::uint8_t*, std::size_t) {}
bool Weather::beginProduct(std::uint8_t) { return false; }
void Weather::feedProduct(std::uint8_t, const std::uint8_t*, std::size_t, std::uint32_t&) {}
void Weather::endProduct(std::uint8_t) {}
void Weather::beginFrame(WeatherFrameBuffer&, std::uint8_t, std::uint32_t) {}
void Weather::putByte(WeatherFrameBuffer&, std::uint8_t) {}
void Weather::putU16(WeatherFrameBuffer&, std::uint16_t) {}
void Weather::putU32(WeatherFrameBuffer&, std::uint32_t) {}
void Weather::putBytes(WeatherFrameBuffer&, const std::uint8_t*, std::size_t) {}
void Weather::finishFrame(WeatherFrameBuffer&) {}
std::vector<std::uint8_t> Weather::encodeFrame(std::uint8_t, const std::uint8_t*, std::size_t) { return {}; }
bool Weather::sendFrame(const WeatherFrameBuffer&) { return false; }
void Weather::startRenderer() {}
void Weather::stopRendererIfIdle() {}
void Weather::wakeRenderer() {}
void Weather::renderOnce() {}
void Weather::reader() {}
void Weather::writer() {}
void Weather::renderThread() {}
void Weather::readLoop(WatchdogClient&) {}
void Weather::receiveByte(std::uint8_t) {}
void Weather::flushChunk() {}
void clearWeatherProducts() {}
int radarLoopChoice() { return gRadarLoop.load() ? 0 : 1; }
void radarLoopOn() {}
void radarLoopOff() {}
