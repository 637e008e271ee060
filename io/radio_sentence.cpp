/*
 * Parses the radios' "$PMRR" sentences byte by byte, and supplies the range checks, character
 * encodings and checksum that outgoing sentences are built from. feed passes each byte to
 * feedByte, whose state walks the fixed prefix, the device letter, the two-digit message number, a
 * payload of the length payloadLength gives, and the two checksum characters. takePayloadByte
 * checks each payload byte against the rule of its position, and decodePayload fills message_ only
 * after the checksum has matched. The sink is told of each good message, each bad checksum and the
 * end of each committed sentence.
 */
#include "io/radio_sentence.h"

namespace {

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isFlag(std::uint8_t c) { return c == '0' || c == 'V'; }
// kHz / 25 + 48 for 0..975 kHz.
bool isKhzChar(std::uint8_t c) { return c >= '0' && c <= '0' + 39; }
// MHz - 48: 118..136 or 162 for COM, 108..117 for NAV.
bool isComMhzChar(std::uint8_t c) { return (c >= 118 - 48 && c <= 136 - 48) || c == 162 - 48; }
bool isNavMhzChar(std::uint8_t c) { return c >= 108 - 48 && c <= 117 - 48; }
// Checksum characters are 0x30..0x3F, so the low nibble alone carries the value.
bool isNibbleChar(std::uint8_t c) { return (c & 0xF0) == 0x30; }
bool isIdentChar(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || isDigit(c) || c == ' '; }

// There is no digit check here; callers pass only bytes that takePayloadByte already accepted as
// digits.
int digits(const std::uint8_t* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// Inverse of frequencyChars: MHz character 73 and kHz character 68 give (73+48)*1000 + 20*25 =
// 121500 kHz.
int frequency(std::uint8_t mhz, std::uint8_t khz) { return (mhz + 48) * 1000 + (khz - 48) * 25; }

}  // namespace

namespace radio_sentence {

// These lengths must agree with takePayloadByte and decodePayload, which index the 8-byte payload_
// up to them; -1 makes the parser drop the sentence, and 0 (message 20) goes straight to the
// checksum.
int payloadLength(int number)
{
    switch (number) {
    case 1:
    case 35: return 6;
    case 3:
    case 36: return 4;
    case 20: return 0;
    case 21: return 6;
    case 22: return 4;
    case 23:
    case 24: return 5;
    case 25: return 6;
    case 27: return 1;
    case 28: return 5;
    case 29: return 1;
    case 30:
    case 31: return 5;
    default: return -1;
    }
}

bool frequencyInRange(int kHz, int low, int high, int step) { return kHz >= low && kHz <= high && kHz % step == 0; }
bool isComFrequency(int kHz)
{
    return frequencyInRange(kHz, 118000, 136975, 25) || frequencyInRange(kHz, 162000, 162975, 25);
}
bool isNavFrequency(int kHz) { return frequencyInRange(kHz, 108000, 117950, 50); }
bool isLocalizerListFrequency(int kHz) { return frequencyInRange(kHz, 108000, 111950, 50); }

void frequencyChars(int kHz, char out[2])
{
    // 121500 kHz gives 121-48 = 73 and 500/25+48 = 68; a value off the 25 kHz step is truncated,
    // so 121510 encodes the same as 121500.
    out[0] = static_cast<char>(kHz / 1000 - 48);
    out[1] = static_cast<char>((kHz % 1000) / 25 + 48);
}

void identifierChars(const char* text, char out[4])
{
    // Once a NUL (or a null text) is seen, no further byte of text is read, so nothing past the
    // terminator is touched; "ab-" becomes "AB  ".
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i) {
        char c = ended ? '\0' : text[i];
        if (c == '\0') ended = true;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out[i] = keep ? c : ' ';
    }
}

std::uint8_t checksum(const char* body, std::size_t count)
{
    std::uint8_t sum = 0;
    // The uint8_t cast wraps the sum modulo 256, the same way the parser accumulates sum_.
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(body[i]));
    return sum;
}

}  // namespace radio_sentence

void RadioSentenceParser::reset()
{
    // Unlike restart, this also empties the stored sentence bytes.
    state_ = State::Dollar;
    length_ = 0;
}

void RadioSentenceParser::feed(const std::uint8_t* bytes, std::size_t count, RadioSentenceSink& sink)
{
    for (std::size_t i = 0; i < count; ++i) feedByte(bytes[i], sink);
}

void RadioSentenceParser::feedByte(std::uint8_t b, RadioSentenceSink& sink)
{
    // The end of a committed sentence: CR, then one more byte. A byte other than CR after the
    // checksum also ends it, and is then looked at as the possible start of the next sentence.
    if (state_ == State::Cr || state_ == State::Lf) {
        // In Cr only a CR is stored; in Lf the byte is stored whatever it is, and then the
        // sentence ends.
        const bool taken = (state_ == State::Cr && b == '\r') || state_ == State::Lf;
        if (taken && length_ < kSentenceMax) sentence_[length_++] = b;
        if (state_ == State::Cr && b == '\r') {
            state_ = State::Lf;
            return;
        }
        // The end is reported with the bytes stored so far, and then the parser waits for "$". A
        // non-CR byte after the checksum was not stored, so it falls through and is examined as a
        // possible start.
        sink.onRadioSentenceEnd(sentence_, length_);
        restart();
        if (taken) return;
    }

    // Every byte after "$" is stored for onRadioSentenceEnd; when the 64-byte buffer is full, the
    // sentence in progress is dropped.
    if (state_ != State::Dollar) {
        if (length_ >= kSentenceMax) {
            restart();
        } else {
            sentence_[length_++] = b;
        }
    }

    switch (state_) {
    case State::Dollar: break;
    case State::P: state_ = b == 'P' ? State::M : State::Dollar; break;
    case State::M: state_ = b == 'M' ? State::R1 : State::Dollar; break;
    case State::R1: state_ = b == 'R' ? State::R2 : State::Dollar; break;
    case State::R2: state_ = b == 'R' ? State::Letter : State::Dollar; break;
    case State::Letter:
        // Cleared for each sentence so that fields set by a previous message do not carry over
        // into this decode.
        message_ = RadioMessage{};
        message_.deviceLetter = static_cast<char>(b);
        state_ = State::Number1;
        break;
    case State::Number1:
        if (!isDigit(b)) {
            restart();
            break;
        }
        message_.number = (b - '0') * 10;
        // The checksum starts at the message number; "$PMRR" and the device letter are not summed.
        sum_ = b;
        state_ = State::Number2;
        break;
    case State::Number2:
        if (!isDigit(b)) {
            restart();
            break;
        }
        message_.number += b - '0';
        sum_ = static_cast<std::uint8_t>(sum_ + b);
        payloadLength_ = radio_sentence::payloadLength(message_.number);
        payloadTaken_ = 0;
        // An unknown message number drops the sentence before any payload byte is read.
        if (payloadLength_ < 0) restart();
        else state_ = payloadLength_ == 0 ? State::Check1 : State::Payload;
        break;
    case State::Payload:
        if (!takePayloadByte(b)) {
            restart();
            break;
        }
        sum_ = static_cast<std::uint8_t>(sum_ + b);
        payload_[payloadTaken_++] = b;
        if (payloadTaken_ == payloadLength_) state_ = State::Check1;
        break;
    case State::Check1:
        if (!isNibbleChar(b)) {
            restart();
            break;
        }
        checkHigh_ = static_cast<std::uint8_t>(b & 0x0F);
        state_ = State::Check2;
        break;
    case State::Check2:
        if (!isNibbleChar(b)) {
            restart();
            break;
        }
        // For example, a sum of 0xA7 must arrive as ':' (0x3A) followed by '7' (0x37).
        if (static_cast<std::uint8_t>((checkHigh_ << 4) | (b & 0x0F)) != sum_) {
            sink.onRadioBadChecksum();
            restart();
            break;
        }
        // Decoding only after the match means a sentence with a bad checksum never reaches
        // onRadioMessage.
        decodePayload();
        sink.onRadioMessage(message_);
        // The end-of-sentence report waits for the CR and one more byte, which the top of feedByte
        // handles.
        state_ = State::Cr;
        break;
    case State::Cr:
    case State::Lf: break;
    }

    // "$" restarts the sentence wherever it comes (it is never a valid byte inside one).
    if (state_ == State::Dollar && b == '$') {
        sentence_[0] = b;
        length_ = 1;
        state_ = State::P;
    }
}

bool RadioSentenceParser::takePayloadByte(std::uint8_t b)
{
    // i is the position within the payload of the byte being checked; it is not yet counted in
    // payloadTaken_.
    const int i = payloadTaken_;
    switch (message_.number) {
    case 1:
    case 35:
        if (i == 0 || i == 2) return isComMhzChar(b);
        if (i == 1 || i == 3) return isKhzChar(b);
        // For messages 1 and 35, position 4 is the mode letter and position 5 is the test digit.
        if (i == 4) return b == 'F' || b == 'M' || b == 'R' || b == 'S' || b == 'T';
        return b == '0' || b == '1';
    case 3:
    case 36: return isDigit(b);
    case 21: return isNibbleChar(b);
    case 22:
    case 23:
    case 24: return i == 0 ? isFlag(b) : isDigit(b);
    case 25: return i == 0 ? isFlag(b) : isIdentChar(b);
    case 27: return isDigit(b);
    case 28:
        if (i == 0 || i == 2) return isNavMhzChar(b);
        if (i == 1 || i == 3) return isKhzChar(b);
        return b == 'N' || b == 'M';
    case 29: return b == '0' || b == 'I' || b == 'V';
    case 30:
    case 31: return i < 4 ? isDigit(b) : (b == 'R' || b == 'E');
    default: return false;
    }
}

void RadioSentenceParser::decodePayload()
{
    RadioMessage& m = message_;
    const std::uint8_t* p = payload_;
    switch (m.number) {
    case 1:
    case 35:
        m.active = frequency(p[0], p[1]);
        m.standby = frequency(p[2], p[3]);
        m.mode = static_cast<char>(p[4]);
        m.testDigit = p[5] - '0';
        break;
    case 3:
    case 36: m.value = digits(p, 4); break;
    case 21:
        // Two nibbles form one signed byte: '?' and '0' give 0xF0, which is -16 as a CDI and +16
        // as a VDI after negation.
        m.cdi = static_cast<std::int8_t>(((p[0] & 0x0F) << 4) | (p[1] & 0x0F));
        m.vdi = -static_cast<std::int8_t>(((p[2] & 0x0F) << 4) | (p[3] & 0x0F));
        m.navFlags = ((p[4] & 0x0F) << 4) | (p[5] & 0x0F);
        break;
    case 22:
        m.flag = p[0] == 'V';
        m.value = digits(p + 1, 3);
        break;
    case 23:
    case 24:
        m.flag = p[0] == 'V';
        m.value = digits(p + 1, 4);
        break;
    case 25: {
        m.flag = p[0] == 'V';
        // Trailing spaces are trimmed from the five identifier characters p[1..5], and n counts
        // the ones kept: "VOR  " leaves n = 3 and ident "VOR".
        int n = 5;
        while (n > 0 && p[n] == ' ') --n;
        for (int i = 0; i < n; ++i) m.ident[i] = static_cast<char>(p[1 + i]);
        m.ident[n] = '\0';
        break;
    }
    case 27: m.value = p[0] - '0'; break;
    case 28:
        m.active = frequency(p[0], p[1]);
        m.standby = frequency(p[2], p[3]);
        m.mode = static_cast<char>(p[4]);
        break;
    case 29: m.audio = static_cast<char>(p[0]); break;
    case 30:
    case 31:
        m.value = digits(p, 4);
        m.flag = p[4] == 'R';
        break;
    default: break;
    }
}
