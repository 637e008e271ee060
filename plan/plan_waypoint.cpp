/*
 * Builds and links flight-plan nodes. Each node holds a counted reference to a database record,
 * and fillFromRecord derives the node's identifier, description, kind and position from that
 * record. assign copies a node field by field. copyPlanWaypoint, copyPlanChain and freePlanChain
 * create and free heap chains of nodes linked through previous and next.
 */
#include "plan/plan_waypoint.h"

#include "host/format.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/navaid_record.h"

#include <cstring>
#include <new>

namespace {

template <std::size_t N>
void copyText(char (&to)[N], const char* from)
{
    // Copies at most N-1 characters and always terminates the text; a null source gives an empty
    // text.
    std::size_t n = 0;
    if (from)
        while (n < N - 1 && from[n] != '\0') {
            to[n] = from[n];
            ++n;
        }
    to[n] = '\0';
}

const char* navaidDescription(std::uint8_t type)
{
    switch (type) {
    case 1: return "VOR";
    case 2: return "VORTAC";
    case 3: return "TACAN";
    case 4: return "VOR/DME";
    case 5: return "NDB";
    case 7: return "NDB/DME";
    case 9: return "DME";
    // For any other type, fillFromRecord leaves the node's earlier description in place.
    default: return nullptr;
    }
}

}  // namespace

PlanWaypoint::~PlanWaypoint()
{
    if (navRecord) navRecord->release();
}

void PlanWaypoint::setNavRecord(NavRecord* record)
{
    // The new reference is taken before the old one is released, so passing the record the node
    // already holds never frees it in between.
    if (record) record->addRef();
    if (navRecord) navRecord->release();
    navRecord = record;
}

void PlanWaypoint::assign(const PlanWaypoint& source)
{
    if (&source == this) return;
    setNavRecord(source.navRecord);
    valid = source.valid;
    kind = source.kind;
    std::memcpy(ident, source.ident, sizeof ident);
    std::memcpy(description, source.description, sizeof description);
    lat = source.lat;
    lon = source.lon;
    previous = source.previous;
    next = source.next;
}

void PlanWaypoint::setIdent(const char* text) { copyText(ident, text); }
void PlanWaypoint::setDescription(const char* text) { copyText(description, text); }

void PlanWaypoint::fillFromRecord()
{
    // Without a record or a loaded database, only valid changes; the earlier identifier,
    // description and position stay.
    if (!navRecord || gNavDatabase.load(std::memory_order_acquire) == nullptr) {
        valid = 0;
        return;
    }
    switch (static_cast<NavRecordKind>(navRecord->kind())) {
    case NavRecordKind::Airport: {
        const auto* airport = static_cast<const AirportRecord*>(navRecord);
        setIdent(airport->displayIdent());
        setDescription(airport->name());
        kind = 1;
        break;
    }
    case NavRecordKind::Navaid: {
        const auto* navaid = static_cast<const NavaidRecord*>(navRecord);
        setIdent(navaid->ident());
        if (const char* text = navaidDescription(navaid->navaidType())) setDescription(text);
        kind = 2;
        break;
    }
    case NavRecordKind::Fix: {
        const auto* fix = static_cast<const FixRecord*>(navRecord);
        setIdent(fix->ident());
        const std::uint8_t flags = fix->flags();
        if (const char* format = fixCategoryFormat(flags))
            host::formatTo(description, sizeof description, format, fixOffRoutePrefix(flags), fixNamedPrefix(flags));
        else
            setDescription("Fix");
        // The formatted description is terminated at its last byte whatever the formatter wrote.
        description[sizeof description - 1] = '\0';
        kind = 0;
        break;
    }
    // A record of another kind leaves the node invalid, with its position not updated.
    default:
        valid = 0;
        return;
    }
    lat = navRecord->latitude();
    lon = navRecord->longitude();
    valid = 1;
}

PlanWaypoint* copyPlanWaypoint(const PlanWaypoint& source)
{
    auto* node = new (std::nothrow) PlanWaypoint;
    if (!node) return nullptr;
    node->assign(source);
    // assign copied the source's neighbours, so they are cleared to give a standalone node.
    node->previous = nullptr;
    node->next = nullptr;
    return node;
}

void freePlanChain(PlanWaypoint* head)
{
    while (head) {
        // next is read before the node is deleted.
        PlanWaypoint* next = head->next;
        delete head;
        head = next;
    }
}

PlanWaypoint* planChainTail(PlanWaypoint* head)
{
    while (head && head->next) head = head->next;
    return head;
}

void copyPlanChain(const PlanWaypoint* head, PlanWaypoint*& copyHead, PlanWaypoint*& copyTail,
                   const PlanWaypoint* from, PlanWaypoint** copyOfFrom)
{
    copyHead = nullptr;
    copyTail = nullptr;
    if (copyOfFrom) *copyOfFrom = nullptr;
    for (const PlanWaypoint* node = head; node; node = node->next) {
        PlanWaypoint* copy = copyPlanWaypoint(*node);
        // A node that cannot be allocated is left out and the copy stays linked around it. If that
        // node was from, *copyOfFrom stays null.
        if (!copy) continue;
        copy->previous = copyTail;
        if (copyTail)
            copyTail->next = copy;
        else
            copyHead = copy;
        copyTail = copy;
        if (node == from && copyOfFrom) *copyOfFrom = copy;
    }
}
