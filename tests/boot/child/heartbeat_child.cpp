// A small display program stand-in for the boot program's tests: started by the boot program
// (with the host options only), it does what <unit root>/host/heartbeat-child.txt says:
//   beat     send a heartbeat on the "watchdog" queue every 200 ms
//   exit N   end at once with code N
//   silent   send nothing
// It writes its process id to <unit root>/host/heartbeat-child.pid, and it ends on its own after
// two minutes so that a test that fails never leaves it behind.
#include "host/msg_queue.h"
#include "host/options.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

int programMain()
{
    const std::string hostDir = host::options().hostDir();
    std::ofstream(hostDir + "/heartbeat-child.pid") << ::getpid() << "\n";
    std::string mode;
    int code = 0;
    {
        std::ifstream in(hostDir + "/heartbeat-child.txt");
        in >> mode >> code;
    }
    if (mode == "exit") return code;
    std::unique_ptr<host::MessageQueueWriter> queue;
    if (mode == "beat") queue = host::MessageQueueWriter::open("watchdog", host::MessageQueueOptions{2, 4});
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        if (queue) {
            const std::uint8_t heartbeat[4] = {1, 2, 3, 4};
            queue->write(heartbeat);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
