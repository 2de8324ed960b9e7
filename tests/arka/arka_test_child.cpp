// A second process for the lock and crash tests.
//   hold  <folder> <box>          open, print "ready", wait for stdin to close, write, close
//   write <folder> <box> <first>  open, print "ready", then put numbered values until killed,
//                                 flushing now and then and printing "flushed <last number>"
//   contend <folder> <box> <id> <rounds>  open (retrying while the other holds it), check
//                                 that its own last write is there, write, close; repeat
//   exit  <folder> <box> <count>  put values through the process-wide engine, never waiting,
//                                 and return from main at once
//   batch <folder> <box> <round>  clear the box, put "acked" and print "acked <round>" once it is
//                                 written, then put one large batch, printing "issued" and,
//                                 once it is written, "done"; then wait to be killed
#include "arka/arka.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "crash_values.h"

using namespace vexaro::arka;

int main(int argc, char** argv) {
    if (argc < 4)
        return 64;
    const std::string mode = argv[1];
    if (mode == "contend" && argc >= 6) {
        const std::string mine = std::string("c") + argv[4];
        const long rounds = std::atol(argv[5]);
        for (long r = 0; r < rounds; ++r) {
            ArkaImpl engine;
            Result<BoxPtr> box = Status::OK();
            while (!(box = engine.openBox(argv[3], std::string(argv[2]))).ok())
                ::usleep(200);
            const std::string expected = r == 0 ? "" : std::to_string(r - 1);
            if ((*box)->getString(mine).value_or("") != expected)
                return 7;  // the other process lost or damaged our write
            if (!(*box)
                     ->putAll(
                         {{mine, std::to_string(r)}, {mine + "-pad", std::string(r % 500, 'p')}})
                     .get()
                     .ok())
                return 8;
            if (!(*box)->close().get().ok())
                return 9;
        }
        return 0;
    }
    if (mode == "exit" && argc >= 5) {
        Arka::init(argv[2]);
        BoxPtr box = Arka::openBox(argv[3]).valueOrThrow();
        const long count = std::atol(argv[4]);
        for (long i = 0; i < count; ++i)
            (void)box->put(vexaro::arka::testing::crashKey(i) + "-" + std::to_string(i),
                           vexaro::arka::testing::crashValue(i));
        return 0;  // the engine finishes the queued writes while the process exits
    }
    ArkaImpl engine;
    auto opened = engine.openBox(argv[3], std::string(argv[2]));
    if (!opened.ok()) {
        std::printf("open-failed: %s\n", opened.status().toString().c_str());
        std::fflush(stdout);
        return 2;
    }
    BoxPtr box = *opened;
    if (mode == "hold") {
        if (!box->put("holder", "1").get().ok())
            return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {}
        if (!box->put("holder", "2").get().ok())
            return 4;
        return box->close().get().ok() ? 0 : 5;
    }
    if (mode == "batch" && argc >= 5) {
        const long round = std::atol(argv[4]);
        if (!box->clear().get().ok() || !box->put("acked", std::to_string(round)).get().ok())
            return 3;
        std::printf("acked %ld\n", round);
        std::fflush(stdout);
        std::vector<std::pair<Key, Value>> batch;
        for (long i = 0; i < vexaro::arka::testing::kBatchEntries; ++i)
            batch.emplace_back(vexaro::arka::testing::batchKey(i),
                               vexaro::arka::testing::batchValue(round, i));
        Completion written = box->putAll(std::move(batch));
        std::printf("issued\n");
        std::fflush(stdout);
        if (!written.get().ok())
            return 4;
        std::printf("done\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {}
        return 0;
    }
    if (mode == "write" && argc >= 5) {
        long i = std::atol(argv[4]);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;; ++i) {
            // Mostly single puts, which the caller does not wait for; now and then a batch.
            if (i % 7 == 0) {
                std::vector<std::pair<Key, Value>> batch;
                for (int k = 0; k < 3; ++k, ++i)
                    batch.emplace_back(vexaro::arka::testing::crashKey(i),
                                       vexaro::arka::testing::crashValue(i));
                --i;
                (void)box->putAll(std::move(batch));
            } else {
                (void)box->put(vexaro::arka::testing::crashKey(i),
                               vexaro::arka::testing::crashValue(i));
            }
            if (i % 40 == 0) {
                // Everything up to here is in the file once the flush completes.
                if (box->flush().get().ok()) {
                    std::printf("flushed %ld\n", i);
                    std::fflush(stdout);
                }
            }
        }
    }
    return 64;
}
