#include "traffic_wx/wx500.h"

WX500* gWX500 = nullptr;

WX500::WX500() = default;

WX500::~WX500()
{
    detachReader();
    detachWriter();
}

void WX500::attachReader(SerialPort* port) { (void)port; }
void WX500::attachWriter(SerialPort* port) { (void)port; }
void WX500::detachReader() {}
void WX500::detachWriter() {}
void WX500::receive(const std::uint8_t* bytes, std::size_t count)
{
    (void)bytes;
    (void)count;
}
void WX500::resetReceiveMachine()
{
    state_ = 0;
    depth_ = 0;
}
void WX500::sendHeading(unsigned tenthsOfDegree) { (void)tenthsOfDegree; }
void WX500::setMode(char option) { (void)option; }
void WX500::setAntennaMount(char mount) { (void)mount; }
void WX500::setStabilization(char enable) { (void)enable; }
void WX500::requestDataPage(char page) { (void)page; }
std::size_t WX500::takeCommandMessage(std::uint8_t* out, std::size_t room)
{
    (void)out;
    (void)room;
    return 0;
}
std::uint32_t WX500::pendingCommands() const { return 0; }
bool WX500::hasValidHeading() const { return false; }
const char* WX500::headingSourceText() const { return "None"; }
void WX500::copyVersionText(char (&out)[kWx500VersionBytes]) const { out[0] = 0; }
bool WX500::statusFresh(host::Tick now) const
{
    (void)now;
    return false;
}
char WX500::modelLetter() const { return 0; }
