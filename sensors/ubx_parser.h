#pragma once
// The recogniser of the u-blox binary (UBX) frames mixed into a receiver's NMEA stream.
//
// Frame: 0xB5 0x62, class, id, payload length (u16 little-endian), payload, CK_A, CK_B (8-bit
// Fletcher sums over class, id, length and payload). One flat state machine, one byte at a time,
// state kept across blocks so that a frame may span reads. Payload bytes are stored at their
// payload offsets into a fixed record while they arrive (no frame buffer, no allocation), with
// these exceptions: NAV-SOL puts numSV (payload 47) at record offset 46; the ACK record is a u32
// flag (1 ACK, 0 NAK) followed by the acknowledged class and id; the navigation engine settings
// keep 28 bytes (record 0 = payload 0, 1-4 = 4-7, 8-17 = 8-17, 18-25 = 20-27, 26 = 28); MON-VER
// gets a NUL at offsets 29 and 39.
//
// Lengths: a frame that ends (by its declared length) before the message's fields are complete is
// dropped without a count or a call. Bytes past the fields are counted and never stored, so a
// declared length up to 65535 is safe. Error bits at the checksum: bit 0 when the declared length
// differs from the length the message's fields give (a NAV-SOL that says 60 bytes), bit 1 when a
// checksum byte differs. GpsReceiver::onUbxFrameResult sees every frame that reaches its checksum;
// the message's handler only the frames without errors.

#include <cstddef>
#include <cstdint>

class GpsReceiver;

// A decoded message as the handlers receive it: little-endian fields at their record offsets.
// Reads past the record give 0.
class UbxRecord {
public:
    UbxRecord(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t u8(std::size_t offset) const { return offset < size_ ? bytes_[offset] : 0; }
    std::int8_t i8(std::size_t offset) const { return static_cast<std::int8_t>(u8(offset)); }
    std::uint16_t u16(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(u8(offset) | (u8(offset + 1) << 8));
    }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const
    {
        return static_cast<std::uint32_t>(u16(offset)) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
    }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

namespace ubx {

inline constexpr std::uint8_t kSync1 = 0xB5;
inline constexpr std::uint8_t kSync2 = 0x62;

inline constexpr std::uint8_t kClassNav = 0x01;
inline constexpr std::uint8_t kClassAck = 0x05;
inline constexpr std::uint8_t kClassCfg = 0x06;
inline constexpr std::uint8_t kClassMon = 0x0A;

// The nineteen messages read.
enum class Message : std::uint8_t {
    NavTimeUtc,
    NavPosLlh,
    NavStatus,
    NavVelNed,
    NavDop,
    NavSol,
    NavSvInfo,
    NavSbas,
    AckAck,
    AckNak,
    CfgPrt,
    CfgMsg,
    CfgRate,
    CfgNav2,
    CfgSbas,
    MonSchd,
    MonIo,
    MonTxBuf,
    MonVer,
    None,
};

// Error bits given to GpsReceiver::onUbxFrameResult.
inline constexpr unsigned kLengthError = 1;
inline constexpr unsigned kChecksumError = 2;

// NAV-SVINFO: 8 header bytes and 12 per channel, at most 255 channels.
inline constexpr std::size_t kSvInfoHeader = 8;
inline constexpr std::size_t kSvInfoChannel = 12;
inline constexpr std::size_t kRecordSize = kSvInfoHeader + kSvInfoChannel * 255;

// Record sizes of the kept configuration reports and the version text.
inline constexpr std::size_t kPortSettingsSize = 20;
inline constexpr std::size_t kRateSettingsSize = 6;
inline constexpr std::size_t kNavEngineSettingsSize = 28;
inline constexpr std::size_t kSbasSettingsSize = 8;
inline constexpr std::size_t kVersionSize = 40;

// The message-rate table of the configuration: class, id, rate in navigation solutions per
// message (the table the receiver's CFG-MSG reports are compared with).
struct MessageRate {
    std::uint8_t messageClass;
    std::uint8_t id;
    std::uint8_t rate;
};
inline constexpr MessageRate kMessageRates[] = {
    {0x01, 0x02, 1},  {0x01, 0x04, 4},  {0x01, 0x03, 1},  {0x01, 0x06, 4},
    {0x01, 0x12, 1},  {0x01, 0x21, 4},  {0x01, 0x30, 4},  {0x01, 0x32, 20},
    {0x0A, 0x01, 10}, {0x0A, 0x02, 10}, {0x0A, 0x08, 10},
};

// The receiver's I/O ports of the four-port generation.
inline constexpr int kPorts = 4;

// The message of a class and id (None when not read).
Message messageOf(std::uint8_t messageClass, std::uint8_t id);

}  // namespace ubx

class UbxParser {
public:
    // The handler may be null (frames are then recognised and checked only).
    explicit UbxParser(GpsReceiver* handler = nullptr);
    explicit UbxParser(GpsReceiver& handler) : UbxParser(&handler) {}

    void setHandler(GpsReceiver* handler) { handler_ = handler; }
    // Back to waiting for the first sync byte; good-frame count 0.
    void reset();
    // Consumes the bytes (state carries over to the next call) and calls the handler as frames
    // complete.
    void parse(const std::uint8_t* bytes, std::size_t count);

    std::uint32_t goodFrames() const { return goodFrames_; }

private:
    enum class State : std::uint8_t { Sync1, Sync2, Class, Id, Length1, Length2, Payload, CkA, CkB };

    void onByte(std::uint8_t b);
    void beginPayload();
    void storePayloadByte(std::uint8_t b);
    void finishFrame();
    void sum(std::uint8_t b)
    {
        ckA_ = static_cast<std::uint8_t>(ckA_ + b);
        ckB_ = static_cast<std::uint8_t>(ckB_ + ckA_);
    }

    GpsReceiver* handler_;
    State state_ = State::Sync1;
    ubx::Message message_ = ubx::Message::None;
    std::uint8_t class_ = 0;
    std::uint8_t id_ = 0;
    std::uint32_t declared_ = 0;  // payload length of the frame
    std::uint32_t counted_ = 0;   // payload bytes received
    std::uint32_t fields_ = 0;    // the message's field bytes (known once its count byte arrived)
    std::uint8_t ckA_ = 0;
    std::uint8_t ckB_ = 0;
    std::uint8_t receivedCkA_ = 0;
    std::uint32_t goodFrames_ = 0;
    alignas(4) std::uint8_t record_[ubx::kRecordSize] = {};
};
