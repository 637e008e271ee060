// The GPX and XML flight-plan importers, streamed through expat. Names of elements and attributes
// are compared without regard to case and without namespace processing (a GPX 1.1 file's names
// arrive as written); numbers are read without the locale. After an XML error the parser calls no
// more handlers, so the points appended before it remain.
#include "plan/route_import_sink.h"

#include "host/numbers.h"

#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Each pass asks expat for a buffer of this many bytes and reads the file straight into it, so the
// file is never copied a second time.
constexpr int kReadBytes = 4096;
// Longer names and coordinate texts are cut to 127 characters. The buffer holds one more
// character, for the terminator.
constexpr std::size_t kMaxText = 127;

// The case folding covers only ASCII letters; any other bytes must match exactly. It returns true
// only if both strings end at the same point, so "WPT" matches "wpt" but "wpts" does not.
bool sameName(const XML_Char* a, const char* b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == 0 && *b == 0;
}

// A text buffer of at most kMaxText characters, always terminated.
struct TextBuffer {
    char text[kMaxText + 1] = {};
    std::size_t length = 0;

    void clear()
    {
        length = 0;
        text[0] = '\0';
    }
    // expat may deliver one element's text in several calls, so text is added to the end of the
    // buffer. Characters past kMaxText are dropped without notice.
    void append(const XML_Char* s, int n)
    {
        for (int i = 0; i < n && length < kMaxText; ++i) text[length++] = s[i];
        text[length] = '\0';
    }
    // An empty text becomes the counter printed as "%03u".
    void numberIfEmpty(unsigned counter)
    {
        // snprintf returns the length it wanted to write, which is more than three digits once the
        // counter passes 999. The clamp keeps length inside the buffer. For example, counter 7
        // gives "007" with length 3. The counter counts the points already appended, so the first
        // point with an empty name gets "000".
        if (length == 0) length = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%03u", counter));
        if (length > kMaxText) length = kMaxText;
    }
};

// Shared by both importers: the parser and the route the points go to.
struct HandlerBase {
    XML_Parser parser = nullptr;
    Route* route = nullptr;
    unsigned counter = 0;

    // The position is narrowed to float here. The counter rises only when route->append reports
    // success, so a rejected point does not use up a number.
    void appendPoint(const char* name, double lat, double lon)
    {
        // Points out of range are skipped, and so do not count.
        if (!importPositionInRange(lat, lon)) return;
        const RouteWaypoint w(name, static_cast<float>(lat), static_cast<float>(lon));
        if (route->append(w)) ++counter;
    }
};

// The parse result's value is used whatever the parse reports, so a malformed attribute yields
// that value unchecked.
double attributeNumber(const XML_Char* value) { return host::parseDouble(std::string_view(value)).value; }

// ---- GPX ----

struct GpxHandler : HandlerBase {
    bool inGpx = false;
    bool inWpt = false;
    bool inRte = false;
    bool inRtept = false;
    bool inName = false;
    double lat = 0.0;
    double lon = 0.0;
    TextBuffer name;

    // Both coordinates are reset first, so a missing lat or lon attribute reads as 0. expat passes
    // a null-terminated list of name/value pairs. If an attribute appears twice, the later one
    // wins.
    void readPosition(const XML_Char** atts)
    {
        lat = 0.0;
        lon = 0.0;
        for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
            if (sameName(a[0], "lat")) lat = attributeNumber(a[1]);
            else if (sameName(a[0], "lon")) lon = attributeNumber(a[1]);
        }
    }

    // Elements before the gpx root are ignored, and opening the root restarts the numbering. An
    // rte clears the whole route, including any wpt points appended before it. A name is captured
    // only inside a wpt or an rtept, so a route's own name is skipped.
    void start(const XML_Char* element, const XML_Char** atts)
    {
        if (!inGpx) {
            if (sameName(element, "gpx")) {
                inGpx = true;
                counter = 0;
            }
            return;
        }
        if (sameName(element, "wpt")) {
            inWpt = true;
            readPosition(atts);
        } else if (sameName(element, "rte")) {
            inRte = true;
            route->clear();
            counter = 0;
        } else if (sameName(element, "rtept")) {
            if (inRte) {
                inRtept = true;
                readPosition(atts);
            }
        } else if (sameName(element, "name")) {
            if (inWpt || inRtept) {
                inName = true;
                name.clear();
            }
        }
    }

    // A point is appended at its closing tag, after its name text and the filling of an empty name
    // are done. A closing tag with no matching open state is ignored.
    void end(const XML_Char* element)
    {
        if (!inGpx) return;
        if (sameName(element, "wpt")) {
            if (inWpt) {
                appendPoint(name.text, lat, lon);
                inWpt = false;
            }
        } else if (sameName(element, "rtept")) {
            if (inRtept) {
                appendPoint(name.text, lat, lon);
                inRtept = false;
            }
        } else if (sameName(element, "rte")) {
            inRte = false;
        } else if (sameName(element, "name")) {
            if (inName) {
                name.numberIfEmpty(counter);
                inName = false;
            }
        } else if (sameName(element, "gpx")) {
            inGpx = false;
        }
    }

    void characters(const XML_Char* s, int n)
    {
        if (inName) name.append(s, n);
    }
};

// ---- XML flight plan ----

struct FlightPlanHandler : HandlerBase {
    bool inRoot = false;
    bool inWaypoint = false;
    int coordinate = 0;  // 0 none, 1 latitude, 2 longitude
    bool inIdent = false;
    TextBuffer coordinateText;
    TextBuffer ident;
    double lat = 0.0;
    double lon = 0.0;

    static bool isRoot(const XML_Char* element)
    {
        return sameName(element, "FlightPlan") || sameName(element, "RouteData");
    }

    // The root element also falls through to the checks below, where no name matches it. Latitude
    // and Longitude are taken anywhere inside the root. lat and lon are reset only when a Waypoint
    // opens.
    void start(const XML_Char* element, const XML_Char**)
    {
        if (!inRoot) {
            if (!isRoot(element)) return;
            inRoot = true;
            counter = 0;
        }
        if (sameName(element, "Waypoint")) {
            inWaypoint = true;
            lat = 0.0;
            lon = 0.0;
            ident.clear();
        } else if (sameName(element, "Latitude")) {
            coordinate = 1;
            coordinateText.clear();
        } else if (sameName(element, "Longitude")) {
            coordinate = 2;
            coordinateText.clear();
        } else if (sameName(element, "Ident")) {
            if (inWaypoint) {
                inIdent = true;
                ident.clear();
            }
        }
    }

    void end(const XML_Char* element)
    {
        if (!inRoot) return;
        if (isRoot(element)) {
            inRoot = false;
        } else if (sameName(element, "Waypoint")) {
            if (inWaypoint) {
                appendPoint(ident.text, lat, lon);
                inWaypoint = false;
            }
        } else if (sameName(element, "Latitude") || sameName(element, "Longitude")) {
            if (coordinate != 0) {
                // The text is parsed with its explicit length, so coordinate text longer than
                // kMaxText is parsed in its truncated form.
                const double v = host::parseDouble(std::string_view(coordinateText.text, coordinateText.length)).value;
                (coordinate == 1 ? lat : lon) = v;
                coordinate = 0;
            }
        } else if (sameName(element, "Ident")) {
            if (inIdent) {
                ident.numberIfEmpty(counter);
                inIdent = false;
            }
        }
    }

    // While an Ident is open, text goes to it rather than to a pending coordinate.
    void characters(const XML_Char* s, int n)
    {
        if (inIdent) ident.append(s, n);
        else if (coordinate != 0) coordinateText.append(s, n);
    }
};

// expat is C: nothing may be thrown through it. A failure in a handler stops the parse.
template <class Handler>
void XMLCALL onStart(void* user, const XML_Char* element, const XML_Char** atts)
{
    // The user data is the handler that streamFile registered. XML_StopParser with XML_FALSE makes
    // the stop final, so the next XML_ParseBuffer call returns an error and the read loop ends.
    auto* h = static_cast<Handler*>(user);
    try {
        h->start(element, atts);
    } catch (...) {
        XML_StopParser(h->parser, XML_FALSE);
    }
}

template <class Handler>
void XMLCALL onEnd(void* user, const XML_Char* element)
{
    auto* h = static_cast<Handler*>(user);
    try {
        h->end(element);
    } catch (...) {
        XML_StopParser(h->parser, XML_FALSE);
    }
}

template <class Handler>
void XMLCALL onCharacters(void* user, const XML_Char* s, int n)
{
    auto* h = static_cast<Handler*>(user);
    try {
        h->characters(s, n);
    } catch (...) {
        XML_StopParser(h->parser, XML_FALSE);
    }
}

// A null encoding lets expat take the document's declared encoding. The Free guard releases the
// parser on every exit from this function, including exceptions thrown by the file read.
template <class Handler>
void streamFile(RouteImportSink& sink)
{
    Handler h;
    h.route = sink.route;
    h.parser = XML_ParserCreate(nullptr);
    if (!h.parser) return;
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } freeParser{h.parser};
    XML_SetUserData(h.parser, &h);
    XML_SetElementHandler(h.parser, &onStart<Handler>, &onEnd<Handler>);
    XML_SetCharacterDataHandler(h.parser, &onCharacters<Handler>);
    for (;;) {
        // XML_GetBuffer returns null when expat cannot allocate. This branch and the read-failure
        // branch below both send a final empty chunk before leaving.
        void* buffer = XML_GetBuffer(h.parser, kReadBytes);
        if (!buffer) {
            XML_ParseBuffer(h.parser, 0, XML_TRUE);
            break;
        }
        const host::IoResult r = sink.file.read(buffer, kReadBytes);
        if (!r) {
            XML_ParseBuffer(h.parser, 0, XML_TRUE);
            break;
        }
        // A read returns at most kReadBytes bytes, so the cast to int cannot overflow. Zero bytes
        // marks the end of the file and makes this the final parse call.
        const int n = static_cast<int>(r.bytes);
        // Once the parser has failed or was stopped it reads no further.
        if (XML_ParseBuffer(h.parser, n, n == 0) != XML_STATUS_OK || n == 0) break;
    }
}

}  // namespace

// Exceptions are swallowed here, so the caller cannot tell a failed import from a short one. The
// route keeps the points appended before the failure.
void importGpxRoute(RouteImportSink& sink)
{
    try {
        streamFile<GpxHandler>(sink);
    } catch (...) {
    }
}

void importXmlFlightPlan(RouteImportSink& sink)
{
    try {
        streamFile<FlightPlanHandler>(sink);
    } catch (...) {
    }
}
