/*
 * Recognises UBX frames byte by byte and hands the payload of each good frame, laid out as a fixed
 * record, to the GpsReceiver handler for its message. onByte moves through sync, class, id,
 * length, payload and checksum states, and an unknown class or id drops the frame at once.
 * beginPayload sets the expected field length and presets some record bytes, and storePayloadByte
 * maps each payload byte to its record offset. The checksum state checks the sums and the length,
 * reports every frame that reaches it to onUbxFrameResult, and passes only error-free frames to
 * finishFrame.
 */
#include "sensors/ubx_parser.h"

#include "sensors/gps_receiver.h"

namespace ubx {

// Any class and id pair not listed here gives None, which makes onByte give up the frame.
Message messageOf(std::uint8_t messageClass, std::uint8_t id)
{
    switch (messageClass) {
    case kClassNav:
        switch (id) {
        case 0x21: return Message::NavTimeUtc;
        case 0x02: return Message::NavPosLlh;
        case 0x03: return Message::NavStatus;
        case 0x12: return Message::NavVelNed;
        case 0x04: return Message::NavDop;
        case 0x06: return Message::NavSol;
        case 0x30: return Message::NavSvInfo;
        case 0x32: return Message::NavSbas;
        default: return Message::None;
        }
    case kClassAck:
        switch (id) {
        case 0x01: return Message::AckAck;
        case 0x00: return Message::AckNak;
        default: return Message::None;
        }
    case kClassCfg:
        switch (id) {
        case 0x00: return Message::CfgPrt;
        case 0x01: return Message::CfgMsg;
        case 0x08: return Message::CfgRate;
        case 0x1A: return Message::CfgNav2;
        case 0x16: return Message::CfgSbas;
        default: return Message::None;
        }
    case kClassMon:
        switch (id) {
        case 0x01: return Message::MonSchd;
        case 0x02: return Message::MonIo;
        case 0x08: return Message::MonTxBuf;
        case 0x04: return Message::MonVer;
        default: return Message::None;
        }
    default: return Message::None;
    }
}

}  // namespace ubx

namespace {

using ubx::Message;

// The payload bytes a message's fields take (the variable messages: their fixed part).
std::uint32_t fieldLength(Message m)
{
    // The minimum payload each message needs. For NavSvInfo and NavSbas, storePayloadByte raises
    // it once their count byte has arrived.
    switch (m) {
    case Message::NavTimeUtc: return 20;
    case Message::NavPosLlh: return 28;
    case Message::NavStatus: return 16;
    case Message::NavVelNed: return 36;
    case Message::NavDop: return 18;
    case Message::NavSol: return 52;
    case Message::NavSvInfo: return ubx::kSvInfoHeader;  // + 12 per channel, known at offset 4
    case Message::NavSbas: return 12;                     // + 12 per satellite, known at offset 8
    case Message::AckAck:
    case Message::AckNak: return 2;
    case Message::CfgPrt: return 20;
    case Message::CfgMsg: return 2 + ubx::kPorts;
    case Message::CfgRate: return 6;
    case Message::CfgNav2: return 40;
    case Message::CfgSbas: return 8;
    case Message::MonSchd: return 24;
    case Message::MonIo: return 20 * ubx::kPorts;
    case Message::MonTxBuf: return 20;
    case Message::MonVer: return 40;  // software 30, hardware 10; 30-byte extensions may follow
    case Message::None: break;
    }
    return 0;
}

// The record offset of a payload byte, or -1 when it is not kept.
int recordOffset(Message m, std::uint32_t offset)
{
    switch (m) {
    case Message::NavSol:
        // NavSol payload byte 46 is dropped and byte 47 is stored at 46, so record byte 47 keeps
        // the zero set by beginPayload.
        if (offset == 46) return -1;
        if (offset == 47) return 46;
        break;
    case Message::AckAck:
    // The first 4 record bytes hold the flag set by beginPayload, so the handler sees the flag
    // followed by the class and id being answered.
    case Message::AckNak: return static_cast<int>(offset) + 4;  // after the u32 flag
    case Message::CfgNav2:
        // Packs CfgNav2 into the compact layout that sendUbxCfgNav2 unpacks. Payload 1-3, 18-19
        // and 29-39 are not kept.
        if (offset == 0) return 0;
        if (offset >= 4 && offset <= 7) return static_cast<int>(offset) - 3;
        if (offset >= 8 && offset <= 17) return static_cast<int>(offset);
        if (offset >= 20 && offset <= 27) return static_cast<int>(offset) - 2;
        if (offset == 28) return 26;
        return -1;
    case Message::NavSbas:
        if (offset >= 12) return -1;  // the per-satellite blocks are not used
        break;
    case Message::MonVer:
        if (offset >= ubx::kVersionSize) return -1;  // extensions
        break;
    default: break;
    }
    return static_cast<int>(offset);
}

}  // namespace

UbxParser::UbxParser(GpsReceiver* handler) : handler_(handler)
{
    reset();
}

void UbxParser::reset()
{
    state_ = State::Sync1;
    message_ = Message::None;
    // goodFrames_ counts the frames accepted since the last reset.
    goodFrames_ = 0;
}

void UbxParser::parse(const std::uint8_t* bytes, std::size_t count)
{
    // A null buffer is ignored, even with a nonzero count.
    if (!bytes) return;
    for (std::size_t i = 0; i < count; ++i) onByte(bytes[i]);
}

void UbxParser::onByte(std::uint8_t b)
{
    switch (state_) {
    case State::Sync1:
        if (b == ubx::kSync1) state_ = State::Sync2;
        return;
    case State::Sync2:
        // Another 0xB5 counts as a new first byte.
        if (b == ubx::kSync2) {
            state_ = State::Class;
            ckA_ = 0;
            ckB_ = 0;
        } else if (b != ubx::kSync1) {
            // Any other byte starts the search over.
            state_ = State::Sync1;
        }
        return;
    case State::Class:
        if (b == ubx::kClassNav || b == ubx::kClassAck || b == ubx::kClassCfg || b == ubx::kClassMon) {
            class_ = b;
            sum(b);
            state_ = State::Id;
        } else {
            // A 0xB5 here is taken as a new first sync byte, so a real frame that follows a stray
            // 0xB5 0x62 is not lost.
            state_ = b == ubx::kSync1 ? State::Sync2 : State::Sync1;
        }
        return;
    case State::Id:
        message_ = ubx::messageOf(class_, b);
        if (message_ == Message::None) {
            state_ = b == ubx::kSync1 ? State::Sync2 : State::Sync1;
            return;
        }
        id_ = b;
        sum(b);
        state_ = State::Length1;
        return;
    case State::Length1:
        // The length is little-endian: bytes 0x1C 0x00 declare 28.
        declared_ = b;
        sum(b);
        state_ = State::Length2;
        return;
    case State::Length2:
        declared_ |= static_cast<std::uint32_t>(b) << 8;
        sum(b);
        beginPayload();
        return;
    case State::Payload:
        sum(b);
        storePayloadByte(b);
        return;
    case State::CkA:
        // The checksum bytes are not added to the sums.
        receivedCkA_ = b;
        state_ = State::CkB;
        return;
    case State::CkB: {
        unsigned errors = 0;
        if (receivedCkA_ != ckA_ || b != ckB_) errors |= ubx::kChecksumError;
        std::uint32_t expected = fields_;
        // MON-VER may carry 30-byte extensions. With 40 fields, a declared 100 counts as expected
        // (two extensions), while a declared 55 is a length error.
        if (message_ == Message::MonVer && declared_ >= fields_ && (declared_ - fields_) % 30 == 0)
            expected = declared_;
        // A frame shorter than its fields never gets here, so a length error here means the frame
        // declares more bytes than its message takes.
        if (counted_ != declared_ || declared_ != expected) errors |= ubx::kLengthError;
        // The parser goes back to sync before the handler runs, so the next byte starts a new
        // search.
        state_ = State::Sync1;
        // The handler is told about every checked frame, including bad ones, along with its
        // declared length.
        if (handler_) handler_->onUbxFrameResult(errors, declared_);
        if (errors == 0) {
            ++goodFrames_;
            finishFrame();
        }
        return;
    }
    }
}

void UbxParser::beginPayload()
{
    counted_ = 0;
    fields_ = fieldLength(message_);
    if (message_ == Message::AckAck || message_ == Message::AckNak) {
        // ACK-ACK stores flag 1 and ACK-NAK flag 0 in the 4-byte prefix that the payload is stored
        // after.
        const std::uint32_t flag = message_ == Message::AckAck ? 1u : 0u;
        record_[0] = static_cast<std::uint8_t>(flag);
        record_[1] = record_[2] = record_[3] = 0;
    }
    // No payload byte is stored at record byte 47, so it is zeroed here to keep an older frame's
    // byte out.
    if (message_ == Message::NavSol) record_[47] = 0;
    if (message_ == Message::CfgNav2) {
        // No payload byte maps to record bytes 5-7 or 27, so they are zeroed here to keep the
        // previous frame's values out.
        for (int i : {5, 6, 7, 27}) record_[i] = 0;
    }
    // Every message has fields: a frame with no payload is shorter than its message.
    state_ = declared_ == 0 ? State::Sync1 : State::Payload;
}

void UbxParser::storePayloadByte(std::uint8_t b)
{
    // Bytes past the fields, such as MON-VER extensions or the extra bytes of an over-long frame,
    // are counted but not stored.
    const std::uint32_t offset = counted_++;
    if (offset < fields_) {
        const int at = recordOffset(message_, offset);
        // The record bound also drops channel or satellite bytes that do not fit in record_.
        if (at >= 0 && static_cast<std::size_t>(at) < sizeof record_) record_[at] = b;
        // The count byte extends the fields. For example, 3 SBAS satellites at byte 8 give 12 + 36
        // = 48, and n channels give kSvInfoHeader + kSvInfoChannel × n.
        if (message_ == Message::NavSvInfo && offset == 4)
            fields_ = static_cast<std::uint32_t>(ubx::kSvInfoHeader + ubx::kSvInfoChannel * b);
        else if (message_ == Message::NavSbas && offset == 8)
            fields_ = 12u + 12u * b;
    }
    if (counted_ < declared_) return;
    // The declared length is reached: a frame that ends before its fields is dropped.
    state_ = counted_ >= fields_ ? State::CkA : State::Sync1;
}

void UbxParser::finishFrame()
{
    if (!handler_) return;
    GpsReceiver& h = *handler_;
    // The smaller of the field length and the record size, so a frame with more channels than fit
    // in the record reaches its handler with only the stored part.
    const std::size_t stored = fields_ < sizeof record_ ? fields_ : sizeof record_;
    const UbxRecord r(record_, stored);
    switch (message_) {
    case Message::NavTimeUtc: h.onNavTimeUtc(r); break;
    case Message::NavPosLlh: h.onNavPosLlh(r); break;
    case Message::NavStatus: h.onNavStatus(r); break;
    case Message::NavVelNed: h.onNavVelNed(r); break;
    case Message::NavDop: h.onNavDop(r); break;
    case Message::NavSol: h.onNavSol(r); break;
    case Message::NavSvInfo: h.onNavSvInfo(r); break;
    // NavSbas is given only its 12-byte fixed part, because its satellite blocks were never
    // stored.
    case Message::NavSbas: h.onNavSbas(UbxRecord(record_, 12)); break;
    case Message::AckAck:
    // Six bytes: the 4-byte flag followed by the acknowledged class and id.
    case Message::AckNak: h.onAck(UbxRecord(record_, 6)); break;
    case Message::CfgPrt: h.onCfgPrt(r); break;
    case Message::CfgMsg: h.onCfgMsg(r); break;
    case Message::CfgRate: h.onCfgRate(r); break;
    // The compact 27-byte layout built by recordOffset is what applyNavEngine copies and changes.
    case Message::CfgNav2: h.onCfgNav2(UbxRecord(record_, ubx::kNavEngineSettingsSize)); break;
    case Message::CfgSbas: h.onCfgSbas(r); break;
    case Message::MonSchd: h.onMonSchd(r); break;
    case Message::MonIo: h.onMonIo(r); break;
    case Message::MonTxBuf: h.onMonTxBuf(r); break;
    case Message::MonVer:
        // Zeroes the last byte of the 30-byte software field and of the 10-byte hardware field, so
        // each one ends in a terminator.
        record_[29] = 0;
        record_[39] = 0;
        h.onMonVer(r);
        break;
    case Message::None: break;
    }
}
