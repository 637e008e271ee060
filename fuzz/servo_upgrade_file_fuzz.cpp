// The servo software file reader over arbitrary bytes: it accepts or refuses the whole file; an
// accepted file gives records whose image is 4096 or 8192 bytes, whose offsets fit the image, whose
// bytes outside the record stay 0xFF, and the header read accepts it too with the same first record.
// fuzz-max-len: 65536

#include "fuzz_support.h"

#include "pfd/servo_link_upgrade_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ServoFirmwareImage* full = nullptr;
    const bool ok = parseServoUpgradeFile(data, size, &full, false);
    FUZZ_CHECK(ok == (full != nullptr));
    ServoFirmwareImage* header = nullptr;
    const bool headerOk = parseServoUpgradeFile(data, size, &header, true);
    FUZZ_CHECK(headerOk == (header != nullptr));
    if (ok) {
        FUZZ_CHECK(headerOk);
        FUZZ_CHECK(header->next == nullptr && header->image == nullptr);
        FUZZ_CHECK(header->kind == full->kind && header->version == full->version);
    }
    std::size_t count = 0;
    for (const ServoFirmwareImage* r = full; r; r = r->next) {
        FUZZ_CHECK(r->imageSize == (r->kind < 2 ? 4096u : 8192u));
        FUZZ_CHECK(r->imageSize <= kServoImageMaxBytes);
        FUZZ_CHECK(r->image != nullptr && r->capacity == r->imageSize);
        FUZZ_CHECK(r->startOffset <= r->endOffset && r->endOffset <= r->imageSize);
        for (std::uint32_t i = 0; i < r->startOffset; ++i) FUZZ_CHECK(r->image[i] == 0xFF);
        for (std::uint32_t i = r->endOffset; i < r->imageSize; ++i) FUZZ_CHECK(r->image[i] == 0xFF);
        ++count;
    }
    FUZZ_CHECK(count <= size);
    freeServoFirmwareImages(full);
    freeServoFirmwareImages(header);
    return 0;
}
