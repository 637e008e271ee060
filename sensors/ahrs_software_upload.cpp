// The AHRS software upload (reader thread, except startSoftwareUpgrade): the restart into the boot
// loader, the Intel-HEX upload with echo checking for the letter-prompting boot loaders, and the
// binary upload in acknowledged 64-byte blocks for the "TOVIAHRSBOOT" boot loader. Boot-loader
// traffic is not logged.

#include "sensors/ahrs_software_upload.h"

#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"

#include "base/serial_port.h"
#include "base/watchdog/watchdog.h"
#include "host/memory_order.h"

#include <algorithm>
#include <cstring>

namespace {
// This is the time from the restart request until a boot loader must answer. When it passes,
// superviseUpload ends the upload as NoBootLoader, or keeps Incompatible if that was already
// stored.
constexpr std::uint32_t kBootWaitMs = 20000;
// The binary boot loader must acknowledge each 64-byte block within this time; sendNextBootBlock
// rearms the deadline with every block.
constexpr std::uint32_t kBlockWaitMs = 5000;
// This is the wait after the finish command. If binaryStatus_ still reads Executing when it
// passes, superviseUpload stores NotExecuted.
constexpr std::uint32_t kFinishWaitMs = 20000;
// This is how long the HEX path waits for the 'W' prompt after the break-in letters.
constexpr std::uint32_t kPromptWaitMs = 2000;
// This is the pause after 'L' before the first HEX byte is sent.
constexpr std::uint32_t kLoadPauseMs = 2000;
// At a record end, this is the longest gap allowed between echoed bytes before the upload fails
// with TransferError.
constexpr std::uint32_t kEchoWaitMs = 2000;
// This is how long the HEX path waits for 'F' after sending 'G'.
constexpr std::uint32_t kRunWaitMs = 10000;
// This is put back on the read port after the HEX upload, which runs with the port's data timeout
// at 0.
constexpr std::uint32_t kDataTimeoutMs = 5000;
constexpr std::size_t kBlockBytes = 64;
constexpr char kBootName[] = "TOVIAHRSBOOT";
// This is the Intel-HEX end-of-file record. Sending its last character ends the upload loop even
// if more image bytes follow.
constexpr char kEndOfFile[] = ":00000001FF";
constexpr std::size_t kEndOfFileLength = 11;

bool reached(host::Tick now, host::Tick when) { return !host::isAhead(now, when); }
// A deadline of 0 means none: a deadline that falls on 0 is moved by one.
host::Tick deadlineIn(std::uint32_t ms)
{
    const host::Tick t = host::tick() + ms;
    return t == 0 ? 1 : t;
}

// Reads one byte within what is left of budget from start.
bool readByteWithin(SerialPort& port, std::uint8_t& byte, host::Tick start, std::uint32_t budget)
{
    for (;;) {
        const std::uint32_t used = host::ageMs(host::tick(), start);
        if (used >= budget) return false;
        // Reading in slices of at most 100 ms keeps the total within budget. For example, a budget
        // of 2000 with 1950 already used gives a 50 ms read.
        port.setReadTimeout(std::min<std::uint32_t>(budget - used, 100));
        std::uint32_t count = 0;
        // A port error ends the wait at once, while a timed-out read (count 0) loops to recheck
        // the budget.
        if (!port.read(&byte, 1, count)) return false;
        if (count == 1) return true;
    }
}
}  // namespace

void AhrsUnit::setUploadStatus(std::int32_t status)
{
    // The pointer is read under uploadMutex_ because startSoftwareUpgrade replaces it from another
    // thread. A null pointer means no caller word, and the status is then dropped.
    std::lock_guard lock(uploadMutex_);
    // Release: an ending status tells the owner of the words that the upload no longer writes them.
    if (uploadStatus_) uploadStatus_->store(status, kRelease);
}

std::int32_t AhrsUnit::uploadStatus() const
{
    std::lock_guard lock(uploadMutex_);
    return uploadStatus_ ? uploadStatus_->load(kRelaxed) : 0;
}

void AhrsUnit::setUploadProgress(float percent)
{
    std::lock_guard lock(uploadMutex_);
    if (uploadProgress_) uploadProgress_->store(percent, kRelaxed);
}

void AhrsUnit::startSoftwareUpgrade(AhrsUpgradeRecord* list, std::atomic<std::int32_t>* status,
                                    std::atomic<float>* progress)
{
    // Each image is copied into a vector owned by the unit. A missing record, or one without data,
    // gives an empty vector.
    auto image = [](const AhrsUpgradeRecord* r) {
        return r && r->data ? std::vector<std::uint8_t>(r->data.get(), r->data.get() + r->size)
                            : std::vector<std::uint8_t>{};
    };
    std::vector<std::uint8_t> b = image(findAhrsUpgradeRecord(list, 'B'));
    std::vector<std::uint8_t> c = image(findAhrsUpgradeRecord(list, 'C'));
    const AhrsUpgradeRecord* m = findAhrsUpgradeRecord(list, 'M');
    // imageM_ points into the list's own storage, so the list is kept only when a usable M record
    // exists. Otherwise it is freed here, and only the copied B and C images remain.
    if (m && !m->data) m = nullptr;
    if (!m) {
        freeAhrsUpgradeRecords(list);
        list = nullptr;
    }
    // The semaphore admits one queued upload at a time. freeUploadImages releases it when the
    // upload ends, and the nothing-to-take case below releases it at once.
    uploadSemaphore_.wait(host::kInfinite);
    std::lock_guard lock(uploadMutex_);
    // The caller's words are attached even for a request with no usable image, so the caller still
    // sees Incompatible.
    uploadStatus_ = status;
    uploadProgress_ = progress;
    if (progress) progress->store(0.0f, kRelaxed);
    if (b.empty() && c.empty() && !list) {
        // Nothing this unit could take.
        if (status) status->store(kAhrsUploadIncompatible, kRelaxed);
        uploadSemaphore_.release();
        return;
    }
    imageB_ = std::move(b);
    imageC_ = std::move(c);
    uploadList_ = list;
    imageM_ = m;
    if (status) status->store(kAhrsUploadQueued, kRelaxed);
    // The release store publishes the images stored above to any thread that reads the flag with
    // acquire.
    uploadPending_.store(1, std::memory_order_release);
}

void AhrsUnit::freeUploadImages(std::int32_t status)
{
    AhrsUpgradeRecord* list;
    {
        std::lock_guard lock(uploadMutex_);
        // When nothing is pending the call returns without releasing the semaphore, so it is
        // released at most once per queued upload.
        if (!uploadPending_.load(kRelaxed)) return;
        // Status 0 leaves the caller's word alone, for paths that have already stored their final
        // status themselves.
        if (status > 0 && uploadStatus_) uploadStatus_->store(status, kRelease);
        imageB_.clear();
        // shrink_to_fit asks for the storage back rather than only emptying the vectors.
        imageB_.shrink_to_fit();
        imageC_.clear();
        imageC_.shrink_to_fit();
        list = uploadList_;
        uploadList_ = nullptr;
        imageM_ = nullptr;
        uploadPending_.store(0, std::memory_order_release);
    }
    // The list is freed outside the lock, and only then is the next upgrade admitted.
    freeAhrsUpgradeRecords(list);
    uploadSemaphore_.release();
}

void AhrsUnit::superviseUpload()
{
    const host::Tick now = host::tick();
    // During a binary upload, uploadDeadline_ is the block or finish deadline rather than the boot
    // wait.
    if (binaryUploadActive_.load(kRelaxed)) {
        if (uploadDeadline_ != 0 && reached(now, uploadDeadline_)) {
            binaryUploadActive_.store(0, kRelaxed);
            uploadDeadline_ = 0;
            if (binaryStatus_)
                binaryStatus_->store(binaryStatus_->load(kRelaxed) == kAhrsUploadExecuting ? kAhrsUploadNotExecuted
                                                                                           : kAhrsUploadTransferError,
                                     kRelease);
            freeUploadImages(0);
        }
        return;
    }
    if (uploadDeadline_ != 0 && reached(now, uploadDeadline_)) {
        uploadDeadline_ = 0;
        restartRequest.store(0, kRelaxed);
        // An Incompatible already stored by onBootLoaderPacket is kept. Any other expiry means no
        // boot loader answered in time.
        freeUploadImages(uploadStatus() == kAhrsUploadIncompatible ? kAhrsUploadIncompatible : kAhrsUploadNoBootLoader);
        return;
    }
    // A queued upload starts only when no wait is running: it sets the restart request and arms
    // the 20 s boot wait.
    if (uploadDeadline_ == 0 && isSoftwareUpgradePending()) {
        setUploadStatus(kAhrsUploadInitiating);
        restartRequest.store(1, kRelaxed);
        restartAfterChange.store(0, kRelaxed);
        uploadDeadline_ = deadlineIn(kBootWaitMs);
    }
}

// ---- binary path --------------------------------------------------------------------------------

void AhrsUnit::sendBootCommand(const std::uint8_t* bytes, std::size_t count)
{
    // A busy port drops the command.
    if (!portMutex_.tryLock()) return;
    writeLocked(bytes, count);
    portMutex_.release();
}

void AhrsUnit::sendBootStart()
{
    // This is boot command 1: sync, type 0, length 3, command, then the checksum over type, length
    // and command, NOT(0 + 3 + 1) = 0xFB, which overwrites the placeholder 0.
    std::uint8_t p[6] = {kAhrsSync0, kAhrsSync1, kAhrsBootLoader, 3, 1, 0};
    p[5] = ahrsChecksum(p + 2, 3);
    sendBootCommand(p, sizeof p);
}

void AhrsUnit::sendBootFinish()
{
    // This is boot command 4, with the same layout as the start request; its checksum is NOT(0 + 3
    // + 4) = 0xF8.
    std::uint8_t p[6] = {kAhrsSync0, kAhrsSync1, kAhrsBootLoader, 3, 4, 0};
    p[5] = ahrsChecksum(p + 2, 3);
    sendBootCommand(p, sizeof p);
}

void AhrsUnit::sendBootData(std::uint16_t offset, const std::uint8_t* bytes, std::size_t count)
{
    // The count is clamped to 64 so the data fits the fixed packet array.
    count = std::min(count, kBlockBytes);
    // The layout is sync, type 0, length 5 + count, command 2, offset low byte then high byte, the
    // data, then the checksum. For 64 bytes, n = 69, the checksum goes to p[71] and 72 bytes are
    // sent.
    std::uint8_t p[3 + 5 + kBlockBytes + 1] = {kAhrsSync0, kAhrsSync1, kAhrsBootLoader,
                                               static_cast<std::uint8_t>(5 + count), 2,
                                               static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)};
    std::memcpy(p + 7, bytes, count);
    const std::size_t n = 5 + count;
    p[2 + n] = ahrsChecksum(p + 2, n);
    sendBootCommand(p, n + 3);
}

void AhrsUnit::sendNextBootBlock()
{
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    {
        // The reader thread alone frees the list: the pointer stays good after the lock.
        std::lock_guard lock(uploadMutex_);
        if (imageM_) {
            data = imageM_->data.get();
            size = imageM_->size;
        }
    }
    // Nothing is sent once every byte is acknowledged or once the image is gone.
    if (!data || ackOffset_ >= size) return;
    const std::uint32_t count = std::min<std::uint32_t>(size - ackOffset_, kBlockBytes);
    // nextOffset_ is the offset the acknowledgement must carry. A 200-byte image sends 0..63,
    // 64..127, 128..191 and then 8 bytes, expecting 64, 128, 192 and then 200.
    nextOffset_ = ackOffset_ + count;
    sendBootData(static_cast<std::uint16_t>(ackOffset_), data + ackOffset_, count);
    uploadDeadline_ = deadlineIn(kBlockWaitMs);
}

void AhrsUnit::onBootLoaderPacket(const std::uint8_t* payload, std::size_t n)
{
    if (n < 3) return;
    const std::uint8_t command = payload[2];
    // Command 0 is a status report of at least 17 bytes: payload[3] is the state, payload[4..15]
    // the 12-character name and payload[16] the variant.
    if (command == 0 && n >= 17) {
        const std::uint8_t state = payload[3];
        // Whatever name it carries, a state-1 report during a binary upload ends that upload as
        // ChecksumFailure.
        if (state == 1 && binaryUploadActive_.load(kRelaxed)) {
            binaryUploadActive_.store(0, kRelaxed);
            uploadDeadline_ = 0;
            if (binaryStatus_) binaryStatus_->store(kAhrsUploadChecksumFailure, kRelease);
            freeUploadImages(0);
        }
        if (std::memcmp(payload + 4, kBootName, 12) != 0) return;
        const std::uint8_t variant = payload[16];
        bool hasList, hasHex;
        {
            std::lock_guard lock(uploadMutex_);
            hasList = uploadList_ != nullptr && imageM_ != nullptr;
            hasHex = !imageB_.empty() || !imageC_.empty();
        }
        const bool active = binaryUploadActive_.load(kRelaxed) != 0;
        // A nonzero variant cannot take the M image. Variant 0 with an M record drives the binary
        // path, and a request holding only HEX images is incompatible with this boot loader.
        if (variant != 0) {
            if (hasList) setUploadStatus(kAhrsUploadIncompatible);
        } else if (hasList) {
            if ((state == 0 || state == 1) && !active) {
                setUploadStatus(kAhrsUploadRequestingBoot);
                // sendBootCommand drops a request that finds the port busy, so several are sent.
                for (int i = 0; i < 5; ++i) sendBootStart();
            } else if (state == 2 && !active) {
                restartRequest.store(0, kRelaxed);
                binaryUploadActive_.store(1, kRelaxed);
                {
                    std::lock_guard lock(uploadMutex_);
                    binaryStatus_ = uploadStatus_;
                    binaryProgress_ = uploadProgress_;
                }
                ackOffset_ = 0;
                nextOffset_ = 0;
                setUploadStatus(kAhrsUploadSending);
                sendNextBootBlock();
            }
        } else if (hasHex) {
            setUploadStatus(kAhrsUploadIncompatible);
        }
        return;
    }
    // Command 3 acknowledges a block. Its little-endian offset in payload[3..4] must equal
    // nextOffset_, the end of the block just sent; any other value aborts the upload with
    // TransferError.
    if (command == 3 && n >= 5 && binaryUploadActive_.load(kRelaxed)) {
        const std::uint16_t offset = static_cast<std::uint16_t>(payload[3] | (payload[4] << 8));
        if (offset != static_cast<std::uint16_t>(nextOffset_)) {
            binaryUploadActive_.store(0, kRelaxed);
            uploadDeadline_ = 0;
            if (binaryStatus_) binaryStatus_->store(kAhrsUploadTransferError, kRelease);
            freeUploadImages(0);
            return;
        }
        ackOffset_ = nextOffset_;
        std::uint32_t size = 0;
        {
            std::lock_guard lock(uploadMutex_);
            if (imageM_) size = imageM_->size;
        }
        if (ackOffset_ < size) {
            sendNextBootBlock();
            // Progress counts acknowledged bytes, so 128 of 200 gives 64%.
            if (binaryProgress_) binaryProgress_->store(static_cast<float>(ackOffset_) * 100.0f / static_cast<float>(size), kRelaxed);
            return;
        }
        // All acknowledged: run the new software; the unit's first normal packet confirms it.
        sendBootFinish();
        uploadDeadline_ = deadlineIn(kFinishWaitMs);
        if (binaryStatus_) binaryStatus_->store(kAhrsUploadExecuting, kRelaxed);
        if (binaryProgress_) binaryProgress_->store(100.0f, kRelaxed);
        // The images are released here, but binaryUploadActive_ stays set, so superviseUpload
        // still times the finish wait.
        freeUploadImages(0);
    }
}

// ---- Intel-HEX path -----------------------------------------------------------------------------

void AhrsUnit::strayLastByte(std::uint8_t byte)
{
    // A stray 'B' or 'C' is recorded as the HEX image letter, but only while an upgrade is
    // pending.
    if ((byte == 'B' || byte == 'C') && isSoftwareUpgradePending()) pendingHexLetter_ = byte;
}

void AhrsUnit::runIntelHexUpload(std::uint8_t letter)
{
    uploadDeadline_ = 0;
    restartRequest.store(0, kRelaxed);
    SerialPort* port = readPort_.load(std::memory_order_acquire);
    const std::uint32_t readTimeout = port ? port->readTimeout() : 0;
    // The read timeout is saved and the data timeout is zeroed for the length of the upload. Both
    // are put back afterwards, with lastDataTick restarted from now.
    if (port) port->dataTimeoutMs.store(0, kRelaxed);
    if (readerClient_) readerClient_->kick(0, 0);
    uploadIntelHex(letter);
    freeUploadImages(0);
    if (port) {
        port->setReadTimeout(readTimeout);
        port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
        port->lastDataTick.store(host::tick(), kRelaxed);
    }
    // Any partial packet the framer held before the upload is discarded.
    framer_.clear();
}

void AhrsUnit::uploadIntelHex(std::uint8_t letter)
{
    std::vector<std::uint8_t> image;
    {
        std::lock_guard lock(uploadMutex_);
        // The image is copied under the lock so the long upload runs without holding uploadMutex_.
        image = letter == 'C' ? imageC_ : imageB_;
    }
    // The port mutex is held for the whole upload, so sendBootCommand drops its packets meanwhile.
    std::lock_guard portLock(portMutex_);
    SerialPort* out = writePort_.load(std::memory_order_acquire);
    SerialPort* in = readPort_.load(std::memory_order_acquire);
    if (!out || !in) return setUploadStatus(kAhrsUploadSerialError);
    if (image.empty()) return setUploadStatus(kAhrsUploadIncompatible);
    auto put = [out](const std::uint8_t* bytes, std::uint32_t count) {
        std::uint32_t written = 0;
        return out->write(bytes, count, written) && written == count;
    };

    setUploadStatus(kAhrsUploadRequestingBoot);
    // Ten 'b' characters are sent, and the boot loader must answer 'W' within 2 s; any other bytes
    // are skipped.
    const std::uint8_t breakIn[10] = {'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b'};
    if (!put(breakIn, sizeof breakIn)) return setUploadStatus(kAhrsUploadSerialError);
    {
        const host::Tick start = host::tick();
        std::uint8_t b = 0;
        bool prompted = false;
        while (!prompted && readByteWithin(*in, b, start, kPromptWaitMs)) prompted = b == 'W';
        if (!prompted) return setUploadStatus(kAhrsUploadNotActivated);
    }
    setUploadStatus(kAhrsUploadPreparingMemory);
    const std::uint8_t load = 'L';
    if (!put(&load, 1)) return setUploadStatus(kAhrsUploadSerialError);
    host::sleep(kLoadPauseMs);
    setUploadStatus(kAhrsUploadSending);

    const std::uint8_t* img = image.data();
    const std::size_t size = image.size();
    std::size_t recordEnd = findIntelHexRecordEnd(img, size, 0);
    if (recordEnd == size - 1) return setUploadStatus(kAhrsUploadNoRecords);

    std::size_t echoed = 0;
    host::Tick lastEcho = host::tick();
    std::size_t eofMatched = 0;
    // echoCheck reads echoes one byte at a time, comparing each with the byte sent at that
    // position. It stops when the echo passes index i, a read times out or a byte differs. echoed
    // counts matched bytes, and lastEcho is when the last one arrived.
    auto echoCheck = [&](std::size_t i, std::uint32_t timeout) {
        in->setReadTimeout(timeout);
        while (echoed <= i) {
            std::uint8_t b = 0;
            std::uint32_t count = 0;
            if (!in->read(&b, 1, count) || count == 0 || b != img[echoed]) break;
            ++echoed;
            lastEcho = host::tick();
            setUploadProgress(static_cast<float>(echoed) * 100.0f / static_cast<float>(size));
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (!put(img + i, 1)) return setUploadStatus(kAhrsUploadSerialError);
        if (eofMatched < kEndOfFileLength) {
            // This tracks how much of the end-of-file record has just been sent. A ':' that breaks
            // a partial match starts a new one, so ":0:" leaves 1.
            if (img[i] == static_cast<std::uint8_t>(kEndOfFile[eofMatched])) {
                ++eofMatched;
            } else {
                eofMatched = img[i] == ':' ? 1 : 0;
            }
        }
        const bool eofSent = eofMatched == kEndOfFileLength;
        const bool atEnd = i == recordEnd || eofSent;
        // Between records the check only drains echoes already waiting (timeout 0). At a record
        // end it waits up to 1 s per read, and keeps trying until every byte through i has echoed
        // or 2 s pass with no new echo.
        echoCheck(i, atEnd ? 1000 : 0);
        if (atEnd) {
            while (echoed <= i) {
                if (host::ageMs(host::tick(), lastEcho) >= kEchoWaitMs) return setUploadStatus(kAhrsUploadTransferError);
                echoCheck(i, 1000);
            }
        }
        // The next record end is searched for from the current position.
        if (i == recordEnd) recordEnd = findIntelHexRecordEnd(img, size, i);
        // Bytes after the end-of-file record are never sent.
        if (eofSent) break;
    }

    setUploadProgress(100.0f);
    setUploadStatus(kAhrsUploadExecuting);
    const std::uint8_t go = 'G';
    if (!put(&go, 1)) return setUploadStatus(kAhrsUploadNotExecuted);
    const host::Tick start = host::tick();
    std::uint8_t b = 0;
    bool finished = false;
    while (!finished && readByteWithin(*in, b, start, kRunWaitMs)) finished = b == 'F';
    if (!finished || !readByteWithin(*in, b, host::tick(), 1000)) return setUploadStatus(kAhrsUploadNotExecuted);
    setUploadStatus(b == 'G' ? kAhrsUploadComplete : b == 'X' ? kAhrsUploadChecksumFailure : kAhrsUploadNotExecuted);
}
