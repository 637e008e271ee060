#pragma once
// Airspace records (kind 3) of nav.db: class airspaces (body subtype 0) and special-use airspaces
// (subtype 1), each with a ceiling and a floor (feet, with an AltitudeReference), texts, a few
// carried values and an outline of boundary elements; and the kind-16 area records, which carry
// texts, three altitude pairs and an outline. An area that covers several cells is stored once;
// the other cells hold a 5-byte reference (255, home cell, home index) that the loaders resolve
// through the database, so every cell delivers the one record decoded from its home cell.
//
// Records are decoded under the database's lock and not changed afterwards; the built-in areas
// are completed (elements, bounds) by their creator before anyone else sees them.

#include "navdb/boundary_element.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"

#include <cstdint>

// The code that goes with every altitude value of an area (values in feet).
enum AltitudeReference : std::uint8_t {
    kAltitudeUndefined = 0,
    kAltitudeMsl = 1,
    kAltitudeAgl = 2,
    kAltitudeUnlimited = 3,
    kAltitudeFlightLevel = 4,  // the value still in feet
};

enum AirspaceSubtype : int { kAirspaceClass = 0, kAirspaceSpecialUse = 1 };

// Where a holder obtained a record that spans cells: the first cell and index given (home), the
// latest (current).
struct AreaReference {
    bool set = false;
    std::uint32_t homeCell = 0, homeIndex = 0;
    std::uint32_t currentCell = 0, currentIndex = 0;

    void note(std::uint32_t cell, std::uint32_t index);
    bool writesReference() const { return set && currentCell != homeCell; }
    void write(ObjBufWriter& writer) const;  // 255, home cell, home index (2 bytes each)
};

class AirspaceRecord : public NavRecord {
public:
    static constexpr std::uint8_t kMaxFloats = 2;

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Airspace); }
    // The first element's position, 0 when there is none.
    float latitude() const override;
    float longitude() const override;
    void setReference(std::uint32_t cell, std::uint32_t index) override { reference_.note(cell, index); }
    // The reference form when the current cell differs from the home cell, else the whole body.
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;
    void writeReference(ObjBufWriter& writer) const { reference_.write(writer); }
    virtual void writeBody(ObjBufWriter& writer) const;
    std::uint32_t referenceSize() const { return 5; }
    virtual std::uint32_t bodySize() const;
    virtual int subtype() const = 0;

    const char* code() const { return code_.get(); }
    // The first three characters of code multiplied together (signed 8-bit values) plus the
    // decimal number its text from the fourth character on begins with; 0 for a null code or one
    // shorter than three characters.
    int numericCode() const;
    const char* name() const { return name_.get(); }
    const char* ident() const { return ident_.get(); }
    const char* secondText() const { return secondText_.get(); }
    std::int8_t codeLetter() const { return codeLetter_; }
    std::uint8_t floatCount() const { return floatCount_; }
    float floatValue(int i) const { return i >= 0 && i < floatCount_ ? floats_[i] : 0.0f; }

    std::int32_t ceilingAltitude() const { return ceiling_; }
    std::uint8_t ceilingReference() const { return ceilingReference_; }
    std::int32_t floorAltitude() const { return floor_; }
    std::uint8_t floorReference() const { return floorReference_; }

    int boundaryElementCount() const { return elements_.count(); }
    // Null when i is negative or not below the count.
    const BoundaryElement* boundaryElement(int i) const { return elements_.at(i); }
    // Takes the element (its owner becomes this record). False, the element not taken, when the
    // longer array cannot be allocated.
    bool addBoundaryElement(BoundaryElement* element);
    // Fills the box from the elements (built-in areas); with no elements the box stays.
    void computeBounds();
    BoundaryBox bounds() const { return bounds_; }
    // The box computeBounds would store (all zero with no elements); changes nothing.
    BoundaryBox outlineBounds() const;

    const AreaReference& reference() const { return reference_; }

protected:
    AirspaceRecord() = default;
    ~AirspaceRecord() override = default;
    // Rows 3 to 11 of the body (after the subtype byte). False when an allocation fails, the
    // float count is above 2 or the outline is refused; throws obj_buf_eof when the body ends.
    bool readCommon(ObjBufReader& reader);
    // The values of a built-in area.
    bool setValues(const char* code, const char* name, const char* ident, std::int8_t codeLetter,
                   const char* secondText, std::uint8_t floatCount, const float* floats, std::int32_t ceiling,
                   std::uint8_t ceilingReference, std::int32_t floor, std::uint8_t floorReference);
    void writeCommon(ObjBufWriter& writer) const;
    std::uint32_t commonSize() const;

private:
    RecordText code_, name_, ident_, secondText_;
    std::int8_t codeLetter_ = 0;
    std::uint8_t floatCount_ = 0;
    float floats_[kMaxFloats] = {};
    std::int32_t ceiling_ = 0;
    std::uint8_t ceilingReference_ = 0;
    std::int32_t floor_ = 0;
    std::uint8_t floorReference_ = 0;
    AreaReference reference_;
    BoundaryBox bounds_;
    BoundaryElementList elements_;
};

class ClassAirspaceRecord final : public AirspaceRecord {
public:
    // Stream constructor over the body after its subtype byte.
    explicit ClassAirspaceRecord(ObjBufReader& reader);
    void writeBody(ObjBufWriter& writer) const override;
    std::uint32_t bodySize() const override { return commonSize() + 7; }
    int subtype() const override { return kAirspaceClass; }
    std::int8_t airspaceClass() const { return class_; }
    std::uint8_t firstCarriedByte() const { return byte1_; }
    std::uint8_t secondCarriedByte() const { return byte2_; }
    float carriedFloat() const { return float_; }

private:
    ~ClassAirspaceRecord() override = default;
    std::uint8_t byte1_ = 0;
    std::int8_t class_ = 0;
    std::uint8_t byte2_ = 0;
    float float_ = 0.0f;
};

class SpecialUseAirspaceRecord final : public AirspaceRecord {
public:
    // Stream constructor over the body after its subtype byte.
    explicit SpecialUseAirspaceRecord(ObjBufReader& reader);
    // The built-in areas: every text copied, no elements, loaded with one reference (not loaded
    // when a copy fails). A float count above 2 keeps two.
    SpecialUseAirspaceRecord(const char* code, const char* tailText, const char* name, const char* ident,
                             std::int8_t typeLetter, std::int8_t codeLetter, const char* secondText,
                             std::uint8_t floatCount, const float* floats, std::int32_t ceiling,
                             std::uint8_t ceilingReference, std::int32_t floor, std::uint8_t floorReference,
                             const char* tailSecondText);
    void writeBody(ObjBufWriter& writer) const override;
    std::uint32_t bodySize() const override;
    int subtype() const override { return kAirspaceSpecialUse; }
    std::int8_t typeLetter() const { return type_; }
    const char* tailText() const { return tail1_.get(); }
    const char* tailSecondText() const { return tail2_.get(); }

private:
    ~SpecialUseAirspaceRecord() override = default;
    RecordText tail1_, tail2_;
    std::int8_t type_ = 0;
};

class Kind16AreaRecord final : public NavRecord {
public:
    struct AltitudePair {
        std::int32_t value = 0;
        std::uint8_t code = 0;
    };

    // Stream constructor over the whole body (its first byte is the first text's length).
    explicit Kind16AreaRecord(ObjBufReader& reader);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Kind16Area); }
    float latitude() const override;
    float longitude() const override;
    void setReference(std::uint32_t cell, std::uint32_t index) override { reference_.note(cell, index); }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;
    void writeReference(ObjBufWriter& writer) const { reference_.write(writer); }
    void writeBody(ObjBufWriter& writer) const;
    std::uint32_t referenceSize() const { return 5; }
    std::uint32_t bodySize() const;

    const char* text(int i) const { return i >= 0 && i < 4 ? texts_[i].get() : nullptr; }
    std::uint8_t carriedByte() const { return byte_; }
    AltitudePair altitude(int i) const { return i >= 0 && i < 3 ? altitudes_[i] : AltitudePair{}; }
    int boundaryElementCount() const { return elements_.count(); }
    const BoundaryElement* boundaryElement(int i) const { return elements_.at(i); }
    const AreaReference& reference() const { return reference_; }

private:
    ~Kind16AreaRecord() override = default;
    RecordText texts_[4];
    std::uint8_t byte_ = 0;
    AltitudePair altitudes_[3];
    std::uint8_t raw_[2] = {};
    BoundaryElementList elements_;
    AreaReference reference_;
};

// Texts of the limits and types for the map and the details page.
// "Alert", "Caution", ... for the special-use letters; null for another letter (shown as
// "Type %hc").
const char* specialUseTypeText(std::int8_t letter);

// The factory's decoders of kinds 3 and 16 (a 255 first byte resolves the reference).
NavRecord* decodeAirspaceRecord(const NavDecodeContext& context, ObjBufReader& body);
NavRecord* decodeKind16AreaRecord(const NavDecodeContext& context, ObjBufReader& body);
