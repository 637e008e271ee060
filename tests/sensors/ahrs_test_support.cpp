/*
 * Builds AHRS wire packets by hand as sync bytes, type, data and checksum, and implements the
 * serial port double. The port guards every field with one mutex; feed, stopInput and release
 * notify the condition variable that read waits on, and write only accumulates bytes until
 * takeWritten hands them over.
 */
#include "ahrs_test_support.h"

#include <algorithm>

void appendI16(Bytes& b, int v)
{
    // Negative values wrap through the 16-bit cast, so -5461 goes out as EA AB; values beyond 16
    // bits keep only their low 16.
    const auto u = static_cast<std::uint16_t>(v);
    b.push_back(static_cast<std::uint8_t>(u >> 8));
    b.push_back(static_cast<std::uint8_t>(u & 0xFF));
}

void append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

Bytes ahrsTestPacket(std::uint8_t type, const Bytes& data)
{
    Bytes p{0x7F, 0xFF, type};
    // The sync bytes stay outside the sum. For type 250 with no data the sum is FA, so the
    // checksum is FF - FA = 05, the same as the low byte of ~sum.
    unsigned sum = type;
    for (std::uint8_t b : data) {
        p.push_back(b);
        sum += b;
    }
    p.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return p;
}

Bytes attitudePacket(const AttitudeWords& w, bool ext, int yaw, bool badExt)
{
    // One flag byte and nine words make the 19 data bytes.
    Bytes d{w.flags};
    appendI16(d, w.roll);
    appendI16(d, w.pitch);
    appendI16(d, w.heading);
    appendI16(d, static_cast<int>(w.altitude));
    appendI16(d, w.verticalSpeed);
    appendI16(d, w.airspeed);
    appendI16(d, w.trend);
    appendI16(d, w.accelRoll);
    appendI16(d, w.g);
    Bytes p = ahrsTestPacket(254, d);
    if (ext) {
        Bytes e;
        appendI16(e, yaw);
        e.push_back(0);
        e.push_back(0);
        unsigned sum = 254;
        for (std::uint8_t b : d) sum += b;
        for (std::uint8_t b : e) sum += b;
        // With badExt the checksum is one higher, and the byte cast wraps FF to 00, so it never
        // matches.
        e.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF) + (badExt ? 1 : 0)));
        append(p, e);
    }
    return p;
}

Bytes statusPacket(const StatusBytes& s)
{
    // The temperature is one byte, so -45 goes out as D3; with the three fixed words the data
    // comes to 17 bytes.
    Bytes d{static_cast<std::uint8_t>(s.oat)};
    appendI16(d, 1200);
    appendI16(d, 500);
    appendI16(d, 330);
    d.push_back(s.d7);
    d.push_back(s.d8);
    d.push_back(s.d9);
    d.push_back(150);  // 100 F
    d.push_back(s.major);
    d.push_back(s.minor);
    d.push_back(s.b13);
    d.push_back(s.b14);
    d.push_back(s.headingStatus);
    d.push_back(0);
    return ahrsTestPacket(253, d);
}

Bytes parameterReply(std::uint16_t address, std::uint8_t count, const Bytes& payload)
{
    Bytes d;
    appendI16(d, address);
    d.push_back(count);
    append(d, payload);
    return ahrsTestPacket(250, d);
}

bool TestSerialPort::startInput()
{
    std::lock_guard lock(mutex_);
    if (input_) return false;
    input_ = true;
    // A second start fails, and a successful one resets the read time-out to 1000 ms, overriding
    // any earlier setReadTimeout.
    timeout_ = 1000;
    return true;
}

bool TestSerialPort::stopInput()
{
    std::lock_guard lock(mutex_);
    input_ = false;
    dataTimeoutMs = 0;
    lastDataTick = 0;
    cv_.notify_all();
    return true;
}

bool TestSerialPort::startOutput()
{
    std::lock_guard lock(mutex_);
    if (output_) return false;
    output_ = true;
    return true;
}

bool TestSerialPort::stopOutput()
{
    std::lock_guard lock(mutex_);
    output_ = false;
    return true;
}

bool TestSerialPort::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    std::unique_lock lock(mutex_);
    count = 0;
    // In hold mode a read waits only for release and returns nothing, leaving queued bytes in
    // place; once released, later reads go on to the normal path.
    if (hold_) {
        cv_.wait(lock, [&] { return released_; });
        return true;
    }
    // The wait ends on data, on stopInput or at the time-out, and the read still succeeds, with
    // count 0 when nothing was queued.
    host::waitFor(cv_, lock, timeout_, [&] { return !in_.empty() || !input_; });
    while (count < maximum && !in_.empty()) {
        buffer[count++] = in_.front();
        in_.pop_front();
    }
    return true;
}

bool TestSerialPort::write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written)
{
    std::lock_guard lock(mutex_);
    out_.insert(out_.end(), bytes, bytes + count);
    written = count;
    return true;
}

void TestSerialPort::feed(const Bytes& bytes)
{
    std::lock_guard lock(mutex_);
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
}

Bytes TestSerialPort::takeWritten()
{
    std::lock_guard lock(mutex_);
    Bytes out;
    out.swap(out_);
    return out;
}

bool TestSerialPort::inputStarted() const
{
    std::lock_guard lock(mutex_);
    return input_;
}

void TestSerialPort::release()
{
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
}
