#pragma once
// The "$PMRR" sentences of the NAV/COM radios: the parser of what a radio sends and the pieces
// the sentences towards a radio are built from.
//
// A sentence is "$PMRR", a device letter ("V" NAV side, "C" COM side), a two-digit message number,
// the payload, two checksum characters and CR LF. The checksum is the sum modulo 256 of the bytes
// from the message number to the end of the payload, sent as 0x30 + high nibble and 0x30 + low
// nibble. Frequencies travel as two characters (MHz - 48, kHz / 25 + 48), identifiers as exactly
// four characters.
#include <cstddef>
#include <cstdint>

// One received message, decoded from a complete sentence whose checksum matched.
struct RadioMessage {
    int number = 0;        // 1, 3, 20..25, 27..31, 35, 36
    char deviceLetter = 0;
    // 22..25: the "V" flag; 30, 31: "R" (true) or "E".
    bool flag = false;
    // 3/36, 30, 31: the version; 22: the OBS; 23, 24: the radial (tenths); 27: the error digit.
    int value = 0;
    // 21
    int cdi = 0;     // signed byte
    int vdi = 0;     // the negated signed byte
    int navFlags = 0;
    // 1/35 (COM) and 28 (NAV): active and standby frequency in kHz, mode character; 1/35 test digit.
    int active = 0;
    int standby = 0;
    char mode = 0;
    int testDigit = 0;
    // 29: "0", "I" or "V".
    char audio = 0;
    // 25: the identifier with trailing spaces removed, NUL-terminated.
    char ident[6] = {};
};

// What the parser tells its owner.
class RadioSentenceSink {
public:
    virtual ~RadioSentenceSink() = default;
    // A complete message with a correct checksum (called before the sentence's CR LF).
    virtual void onRadioMessage(const RadioMessage& message) = 0;
    // A sentence whose checksum characters did not match its sum.
    virtual void onRadioBadChecksum() = 0;
    // The bytes of a committed sentence from "$" on, once it has ended (after its LF, or at the
    // byte after the checksum that is not CR).
    virtual void onRadioSentenceEnd(const std::uint8_t* bytes, std::size_t count) = 0;
};

// The reader's parser. It keeps its state between calls, so a sentence may arrive in pieces of
// any size. A byte that breaks the rule of its position drops the sentence in progress (no
// count); nothing is reported for a dropped sentence.
class RadioSentenceParser {
public:
    static constexpr std::size_t kSentenceMax = 64;

    void feed(const std::uint8_t* bytes, std::size_t count, RadioSentenceSink& sink);
    void reset();

private:
    enum class State : std::uint8_t { Dollar, P, M, R1, R2, Letter, Number1, Number2, Payload, Check1, Check2, Cr, Lf };
    void feedByte(std::uint8_t b, RadioSentenceSink& sink);
    bool takePayloadByte(std::uint8_t b);
    void decodePayload();
    void restart() { state_ = State::Dollar; }

    State state_ = State::Dollar;
    std::uint8_t sentence_[kSentenceMax] = {};
    std::size_t length_ = 0;
    std::uint8_t sum_ = 0;
    std::uint8_t checkHigh_ = 0;
    int payloadLength_ = 0;  // expected payload bytes of the message in progress
    std::uint8_t payload_[8] = {};
    int payloadTaken_ = 0;
    RadioMessage message_;
};

namespace radio_sentence {

// Payload length of a message number the parser knows, or -1.
int payloadLength(int number);

// Frequency characters: true when kHz is inside [low, high] and a multiple of step.
bool frequencyInRange(int kHz, int low, int high, int step);
bool isComFrequency(int kHz);         // 118.000-136.975 or 162.000-162.975 MHz, 25 kHz steps
bool isNavFrequency(int kHz);         // 108.00-117.95 MHz, 50 kHz steps
bool isLocalizerListFrequency(int kHz);  // 108.00-111.95 MHz, 50 kHz steps
// The two characters of a frequency (no range check).
void frequencyChars(int kHz, char out[2]);
// Exactly four identifier characters: letters and digits kept (lower case made upper case),
// anything else and missing characters as spaces. `text` may be shorter than 4 (NUL ends it).
void identifierChars(const char* text, char out[4]);
// The checksum of a sentence body from the message number on.
std::uint8_t checksum(const char* body, std::size_t count);

}  // namespace radio_sentence
