#pragma once
// The carbon-monoxide detector's sentences, decoded one byte at a time.
//
// Every sentence is fixed-width ASCII without a checksum: "$PCOG452", two type letters, a space,
// the fields, CR LF. A unit record is 'H', the unit digit, a space and its fields, CR LF; its 'H'
// may stand at the start of a line or after the first one to five characters of the prefix ('$'
// up to the 'G'), never after six or seven.
//
//   type  fields after "$PCOG452XX "           bytes
//   CO    F F DDD (failure, alarm, ppm)         18
//   CP    F, then DDDDD or -DDDD (alarm, feet)  19
//   CT    SDDD SDDD (two degrees C, no space)   21
//   SN    DDD ' ' DDDDDD (model, serial)        23
//   SW    D '.' DD (major, minor)               17
//   H     D ' ' F F F F F DDD x7 DDDD           35 from the 'H'
//
// (F: '0' or '1'; D: a digit; S: '+' or '-'.) A '$' in any state begins a new sentence; any
// character that does not fit the layout drops the sentence and the parser waits for the next
// one. A sentence is reported only when its LF arrives, whole; a unit record for a unit other than
// 1 or 2 is read to its end and dropped. The parser keeps its state between calls, so a sentence
// may arrive over any number of reads. It allocates nothing.
#include <cstddef>
#include <cstdint>

enum class CoSentenceKind : std::uint8_t { Co, Cp, Ct, Sn, Sw, Unit };

// One complete sentence. The fields in sentence order:
//   Co   failure flag, alarm flag, ppm
//   Cp   alarm flag, altitude in feet (may be negative)
//   Ct   first temperature, second temperature
//   Sn   model, serial number
//   Sw   major, minor
//   Unit system failure, sensor failure, finger detected, reminder, alarm (flags), heart rate,
//        blood oxygen, values 3 to 7, PID; `unit` is 1 or 2.
struct CoSentence {
    static constexpr int kMaxFields = 13;
    CoSentenceKind kind = CoSentenceKind::Co;
    int unit = 0;
    int fieldCount = 0;
    std::int32_t fields[kMaxFields] = {};
};

class CoSentenceParser {
public:
    // Takes one byte; true when it completed a sentence, which sentence() then holds (until the
    // next completed one).
    bool push(std::uint8_t byte);

    // Feeds bytes in order, calling onSentence(const CoSentence&) for every completed sentence.
    template <class OnSentence>
    void feed(const std::uint8_t* bytes, std::size_t count, OnSentence&& onSentence)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (push(bytes[i])) onSentence(sentence_);
    }

    const CoSentence& sentence() const { return sentence_; }
    // Back to waiting for a sentence (what was collected is dropped).
    void reset() { state_ = State::Idle; }
    // True while no sentence is under way.
    bool idle() const { return state_ == State::Idle; }

private:
    enum class State : std::uint8_t { Idle, Prefix, Type, TypeSecond, TypeSpace, Body };

    void startBody(CoSentenceKind kind);
    bool body(std::uint8_t byte);
    void newField(std::int32_t value, bool negative);

    State state_ = State::Idle;
    std::uint8_t matched_ = 0;     // prefix characters matched (State::Prefix)
    std::uint8_t typeFirst_ = 0;   // 'C' or 'S' (State::TypeSecond)
    CoSentenceKind kind_ = CoSentenceKind::Co;
    const char* layout_ = nullptr;  // the body's layout (State::Body)
    std::uint8_t position_ = 0;     // the next position in it
    // The fields read so far (a unit record's unit number first).
    static constexpr int kMaxBodyFields = CoSentence::kMaxFields + 1;
    int fieldCount_ = 0;
    std::int32_t fields_[kMaxBodyFields] = {};
    bool negative_[kMaxBodyFields] = {};
    CoSentence sentence_;
};

// The command that makes the detector run its test and reset: "$PCOG452RS" CR LF.
inline constexpr char kCoResetCommand[] = "$PCOG452RS\r\n";
inline constexpr std::size_t kCoResetCommandLength = sizeof kCoResetCommand - 1;
