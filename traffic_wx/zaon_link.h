#pragma once
// The ZaonLink device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.


class ZaonLink {
public:
    ZaonLink() = default;
    virtual ~ZaonLink() = default;
    ZaonLink(const ZaonLink&) = delete;
    ZaonLink& operator=(const ZaonLink&) = delete;

};

extern ZaonLink* gZaonLink;
