#pragma once
// Point-to-point message queues between programs of one unit root (the "watchdog" queue from the
// display program to the boot program).
//
// A queue is a local socket whose address comes from the queue name and the unit root (its
// canonical path), so two unit roots never share a queue, whatever the programs' working folders.
// The reading side owns the queue; writers connect to it. A writer never waits: a queue without a
// reader or a full queue refuses the message, and the writer's owner may ignore that. A writer
// notices a reader that appears later, or one that was replaced, at its next write. The reader
// sees a writer that ends, or crashes, at once (the system closes its socket).
//
// A reader or a writer is used by one thread at a time (the queue's own thread).
//
// Every call sets lastError() (host/last_error.h): 0 on success, else the code named below.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The codes the queue calls leave in lastError() besides those of host/last_error.h.
inline constexpr std::uint32_t kQueueTimedOut = 1460;     // nothing arrived in the time given / queue full
inline constexpr std::uint32_t kQueueNotConnected = 233;  // no writer (reader side) / no reader (writer side)
inline constexpr std::uint32_t kQueueBufferTooSmall = 122;

struct MessageQueueOptions {
    std::uint32_t maxMessages = 2;      // messages a writer may have waiting, unread
    std::uint32_t maxMessageBytes = 4;  // the longest message
};

// The reading side: creates the queue (or takes over a name no live reader holds).
class MessageQueueReader {
public:
    // nullptr with err::alreadyExists when a reader of this unit root already holds the name,
    // err::invalidParameter for an empty name or zero-sized options, err::generalFailure when the
    // system refuses the socket.
    static std::unique_ptr<MessageQueueReader> create(std::string_view name, MessageQueueOptions options = {});

    ~MessageQueueReader();
    MessageQueueReader(const MessageQueueReader&) = delete;
    MessageQueueReader& operator=(const MessageQueueReader&) = delete;

    // Reads one message into buffer: its size, or nullopt with
    //   kQueueTimedOut      nothing came within timeoutMs (layer clock; kInfinite waits for ever),
    //   kQueueNotConnected  no writer is connected, or the last one has gone (messages it left are
    //                       read first),
    //   kQueueBufferTooSmall the message did not fit (it is dropped),
    //   err::invalidHandle  the reader was closed.
    // A read waits while at least one writer is connected; with none it returns at once.
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

    // Closes the queue: writers see it gone; read() then fails with err::invalidHandle.
    void close();
    bool isOpen() const { return listenFd_ >= 0; }
    // Writers connected at the last read.
    std::size_t writerCount() const;

private:
    struct Writers;
    MessageQueueReader(int listenFd, MessageQueueOptions options);
    void acceptPending();

    int listenFd_;
    MessageQueueOptions options_;
    std::unique_ptr<Writers> writers_;
};

// The writing side. Opening succeeds with or without a reader.
class MessageQueueWriter {
public:
    // nullptr with err::invalidParameter for an empty name or zero-sized options.
    static std::unique_ptr<MessageQueueWriter> open(std::string_view name, MessageQueueOptions options = {});

    ~MessageQueueWriter();
    MessageQueueWriter(const MessageQueueWriter&) = delete;
    MessageQueueWriter& operator=(const MessageQueueWriter&) = delete;

    // Sends one message without waiting. False with
    //   kQueueNotConnected  no reader holds the queue,
    //   kQueueTimedOut      the reader has maxMessages of ours unread (the queue is full),
    //   err::invalidParameter an empty message or one longer than maxMessageBytes,
    //   err::invalidHandle  the writer was closed.
    bool write(std::span<const std::uint8_t> message);

    void close();
    bool isOpen() const { return open_; }
    // True while connected to a reader (as of the last call).
    bool connected() const { return fd_ >= 0; }

private:
    MessageQueueWriter(std::string address, MessageQueueOptions options);
    bool connect();
    void disconnect();
    // Counts the reader's acknowledgements; false when the reader has gone.
    bool collectAcks();

    std::string address_;
    MessageQueueOptions options_;
    int fd_ = -1;
    bool open_ = true;
    std::uint32_t unread_ = 0;  // messages sent and not yet acknowledged by the reader
};

namespace detail {
// The socket address (abstract namespace) of a queue of the unit root in force.
std::string messageQueueAddress(std::string_view name);
}

}  // namespace host
