// The clocking commands of the three camera libraries: every byte and every wait on the wire,
// the sizes of the clears and the arguments' low 16 bits.
#include "tests/camlib/expected.hpp"
#include "tests/camlib/wire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace ombrel::camtest {
namespace {

// A command's expected wire for counts k.
using Writer = std::function<void(Wire&, const Counts&)>;

// Ten blocks, each with 51 passes of the sequence the Vert command expects and then 701 passes of
// five writes. That makes (51 * 4 + 701 * 5) * 10 = 37090 data bytes, the figure the Clears tests
// count. The Reader entry calls this too, so a change here moves both commands.
void hx516Clear(Wire& w, const Counts& k) {
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < 51; ++i)
            w.D(0x05).D(0x01).wait(k.a).D(0x05).D(0x55).wait(k.b);
        for (int i = 0; i < 701; ++i)
            w.D(0x55).D(0x05).wait(k.a).D(0x07).D(0x27).D(0x45).wait(k.a);
    }
}

// The 51 passes repeat the fastVert sequence. The 708 that follow wait only once, after their
// second write, and b has no part in them. Both loops put six bytes per pass, so a block is (51 +
// 708) * 6 = 4554 bytes and ten blocks are 45540.
void hx516FastClear(Wire& w, const Counts& k) {
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < 51; ++i) {
            w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(k.b);
        }
        for (int i = 0; i < 708; ++i)
            w.D(0x06).D(0x07).wait(k.a).D(0x06).D(0x54).D(0x55).D(0x54);
    }
}

// Eleven blocks here, against ten in the other block-wise clears: (31 * 3 + 601 * 4) * 11 = 27467
// data bytes. The Reader entry replays the same function between its own writes.
void mx516Clear(Wire& w, const Counts& k) {
    for (int block = 0; block < 11; ++block) {
        for (int i = 0; i < 31; ++i)
            w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.b);
        for (int i = 0; i < 601; ++i)
            w.D(0x05).D(0x45).wait(k.a).D(0x25).D(0x45).wait(k.a);
    }
}

// b is halved as an integer, so 7 waits on 3 and 1201 on 600. The 601 passes have no wait at all,
// which leaves a and b acting only on the 30 passes before them. A block is 30 * 3 + 601 * 3 =
// 1893 bytes.
void mx516FastClear(Wire& w, const Counts& k) {
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < 30; ++i)
            w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.b / 2);
        for (int i = 0; i < 601; ++i)
            w.D(0x45).D(0x05).D(0x45);
    }
}

// Selects the function type that run() calls through. It has to match the exported routine's real
// parameters, since a call through a mismatched function type is undefined behaviour.
enum class Args { Port, PortA, PortAB };

// One row drives both Command tests. model and routine find the export, args picks how to call it,
// and expected replays the wanted trace. name becomes the suffix of the test name, so it must be
// unique and hold only letters, digits and underscores.
struct CommandCase {
    const char* name;
    int model;
    const char* routine;
    Args args;
    Writer expected;
};

// A row added here is picked up by ValuesIn below and needs no further registration. The same
// routine name may occur once per model, because the lookup goes through that model's library.
const CommandCase kCommands[] = {
    // SXL8
    {"Sxl8Integrater", 1, "Integrater", Args::Port, [](Wire& w, const Counts&) { w.D(0x06); }},
    {"Sxl8Endintegrate", 1, "Endintegrate", Args::Port, [](Wire& w, const Counts&) { w.D(0x16); }},
    {"Sxl8Wiper", 1, "Wiper", Args::PortA,
     [](Wire& w, const Counts& k) { w.D(0x16).D(0x1e).wait(k.a).D(0x16).wait(k.a); }},
    {"Sxl8Vert", 1, "Vert", Args::PortAB,
     [](Wire& w, const Counts& k) { w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.b); }},
    {"Sxl8Clearvert", 1, "Clearvert", Args::PortAB,
     [](Wire& w, const Counts& k) {
         // The bound is inclusive: 1101 passes of three writes give the 3303 bytes expected by the
         // Clears test.
         for (int i = 0; i <= 1100; ++i)
             w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.b / 2);
     }},
    {"Sxl8Reader", 1, "Reader", Args::PortAB,
     [](Wire& w, const Counts& k) { w.D(0x16).D(0x14).wait(k.a).D(0x16).wait(1000 * k.b); }},
    // HX516
    {"Hx516Integrater", 2, "Integrater", Args::Port, [](Wire& w, const Counts&) { w.D(0x06); }},
    {"Hx516Endintegrate", 2, "Endintegrate", Args::Port, [](Wire& w, const Counts&) { w.D(0x16); }},
    {"Hx516Wiper", 2, "Wiper", Args::PortA,
     [](Wire& w, const Counts& k) { w.D(0x55).D(0xd5).wait(k.a).D(0x55).C(0x06).wait(k.a); }},
    {"Hx516FastWiper", 2, "fastWiper", Args::PortA,
     [](Wire& w, const Counts& k) {
         // Both waits take a, as in Wiper, but this sequence stays on the data register and has no
         // control write.
         w.D(0x54).D(0xd4).D(0xd5).wait(k.a).D(0xd4).D(0x02).D(0x22).D(0x02);
         w.D(0x54).D(0x55).D(0x54).wait(k.a);
     }},
    {"Hx516Vert", 2, "Vert", Args::PortAB,
     [](Wire& w, const Counts& k) { w.D(0x05).D(0x01).wait(k.a).D(0x05).D(0x55).wait(k.b); }},
    {"Hx516FastVert", 2, "fastVert", Args::PortAB,
     [](Wire& w, const Counts& k) {
         w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(k.b);
     }},
    {"Hx516Clearvert", 2, "Clearvert", Args::PortAB, hx516Clear},
    {"Hx516FastClearvert", 2, "fastClearvert", Args::PortAB, hx516FastClear},
    {"Hx516Reader", 2, "Reader", Args::PortAB,
     [](Wire& w, const Counts& k) {
         // The clear gets the caller's counts unchanged. After it only b is waited on, once.
         hx516Clear(w, k);
         w.D(0x15).C(0x00).D(0x15).D(0x1d).D(0x14).wait(k.b).D(0x15).D(0x55).C(0x04);
     }},
    {"Hx516FastReader", 2, "fastReader", Args::PortAB,
     [](Wire& w, const Counts& k) {
         // No clear comes first here, unlike the MX516 fastReader: twelve data writes and two
         // waits are the whole command.
         w.D(0x06).D(0x04).D(0x24).D(0x04).D(0x0e).D(0x0f).wait(k.a).D(0x0e);
         w.D(0x06).D(0x07).D(0x06).D(0x26).D(0x06).wait(k.b);
     }},
    // MX516
    {"Mx516Wiper", 3, "Wiper", Args::PortA,
     [](Wire& w, const Counts& k) {
         w.C(0x04).D(0x45).D(0xc5).wait(k.a).D(0x45).C(0x06).wait(k.a);
     }},
    {"Mx516FastWiper", 3, "fastWiper", Args::PortA,
     [](Wire& w, const Counts& k) {
         w.D(0x45).D(0xc5).wait(k.a).D(0x45).D(0x44).D(0x02).D(0x22).D(0x02).D(0x45).wait(k.a);
     }},
    {"Mx516Vert", 3, "Vert", Args::PortAB,
     [](Wire& w, const Counts& k) { w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.b); }},
    {"Mx516FastVert", 3, "fastVert", Args::PortAB,
     [](Wire& w, const Counts& k) { w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.b / 2); }},
    {"Mx516Clearvert", 3, "Clearvert", Args::PortAB, mx516Clear},
    {"Mx516FastClearvert", 3, "fastClearvert", Args::PortAB, mx516FastClear},
    {"Mx516Reader", 3, "Reader", Args::PortAB,
     [](Wire& w, const Counts& k) {
         // These two writes precede the clear, so this trace does not open with the clear's events
         // as the HX516 Reader's does.
         w.D(0x45).C(0x04);
         mx516Clear(w, k);
         w.C(0x00).D(0x55).D(0x45).D(0x49).D(0x45).wait(k.a).C(0x04).wait(k.b);
     }},
    {"Mx516FastReader", 3, "fastReader", Args::PortAB,
     [](Wire& w, const Counts& k) {
         w.D(0x45).D(0x44).D(0x04).D(0x24).D(0x04);
         // b reaches this command only through the clear, as b / 2. The closing wait takes a.
         mx516FastClear(w, k);
         w.D(0x04).D(0x24).D(0x04).D(0x54).D(0x55).D(0x45).D(0x49).D(0x45).D(0x44);
         w.D(0x06).D(0x24).D(0x44).D(0x45).wait(k.a);
     }},
};

// Records what the real routine does while the lambda runs. Unused counts are simply not passed
// on, so a Port command gives the same trace for each pair of a and b.
Digest run(const CommandCase& c, int32_t port, int32_t a, int32_t b) {
    const CameraLibrary& lib = library(c.model);
    return traceOf(busyStatus, [&] {
        switch (c.args) {
        case Args::Port:
            lib.get<Command1>(c.routine)(port);
            break;
        case Args::PortA:
            lib.get<Command2>(c.routine)(port, a);
            break;
        case Args::PortAB:
            lib.get<Command3>(c.routine)(port, a, b);
            break;
        }
    });
}

// Builds the reference with the same busyStatus as run(), so that both digests start from equal
// conditions. end() comes last, after the writer has put its whole sequence on the wire.
Digest expectedOf(const CommandCase& c, int32_t a, int32_t b) {
    Wire w(busyStatus);
    c.expected(w, Counts::of(a, b));
    return w.end();
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct. It must stay in the namespace of CommandCase.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, PutsItsTableOnTheWire) {
    const CommandCase& c = GetParam();
    // ASSERT leaves the test at once, so a missing export is reported by name and never called.
    ASSERT_NE(library(c.model).symbol(c.routine), nullptr) << c.routine << " not exported";
    // a = b = 0: every wait runs once. Odd counts make b div 2 and the carried counters visible.
    for (const auto& [a, b] : {std::pair{0, 0}, std::pair{11, 7}, std::pair{300, 1201}}) {
        SCOPED_TRACE("a = " + std::to_string(a) + ", b = " + std::to_string(b));
        const Digest traced = run(c, kBase, a, b);
        // An empty string means the digests agree; otherwise the returned text appears in the
        // failure message.
        EXPECT_EQ(compare(traced, expectedOf(c, a, b)), "");
        // The writers in the table neither read the status nor touch interrupts, and these two
        // checks ask the same of the library directly.
        EXPECT_EQ(traced.statusReads, 0u);
        EXPECT_TRUE(traced.interruptChanges.empty());
    }
}

TEST_P(Command, UsesOnlyTheLow16BitsOfItsArguments) {
    const CommandCase& c = GetParam();
    ASSERT_NE(library(c.model).symbol(c.routine), nullptr);
    // The high halves are filled with noise, with a and b negative as 32-bit values. Cut to 16
    // bits they are 11 and 7 again, so the trace must equal that of the plain call.
    const Digest traced = run(c, 0x7fff0000 | kBase, static_cast<int32_t>(0x80010000u) | 11,
                              static_cast<int32_t>(0xffff0000u) | 7);
    EXPECT_EQ(compare(traced, expectedOf(c, 11, 7)), "");
    EXPECT_EQ(traced.strayAccesses, 0u);
}

INSTANTIATE_TEST_SUITE_P(CameraLibraries, Command, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The sizes of the clears, counted on the wire.
struct ClearSize {
    int model;
    const char* routine;
    uint64_t dataWrites;
};

// Zero counts keep the waits at one iteration each. The loops do not depend on a or b, so the
// number of writes is the same for other counts.
TEST(Clears, WriteTheirNumberOfDataBytes) {
    const ClearSize sizes[] = {
        {1, "Clearvert", 3303},      {2, "Clearvert", 37090},     {3, "Clearvert", 27467},
        {2, "fastClearvert", 45540}, {3, "fastClearvert", 18930},
    };
    for (const ClearSize& s : sizes) {
        SCOPED_TRACE(std::string("camlib") + std::to_string(s.model) + " " + s.routine);
        const Digest d =
            traceOf(busyStatus, [&] { library(s.model).get<Command3>(s.routine)(kBase, 0, 0); });
        EXPECT_EQ(d.dataWrites, s.dataWrites);
        EXPECT_EQ(d.controlWrites, 0u);
    }
}

TEST(Clears, Hx516ReaderIsClearvertThenEightWrites) {
    const auto& lib = library(2);
    const Digest clear = traceOf(busyStatus, [&] { lib.get<Command3>("Clearvert")(kBase, 0, 0); });
    const Digest reader = traceOf(busyStatus, [&] { lib.get<Command3>("Reader")(kBase, 0, 0); });
    // The tail after the clear has six data writes and two control writes, the eight of the test's
    // name.
    EXPECT_EQ(reader.dataWrites, 37090u + 6u);
    EXPECT_EQ(reader.controlWrites, 2u);
    // The clear's events come first, unchanged: the same checkpoints and first lines.
    ASSERT_FALSE(clear.checkpoints.empty());
    // at() throws if the reader has fewer checkpoints than the clear, which GoogleTest reports as
    // a failure instead of reading past the end.
    for (std::size_t i = 0; i < clear.checkpoints.size(); ++i) {
        EXPECT_EQ(reader.checkpoints.at(i), clear.checkpoints[i]);
    }
}

TEST(Clears, Sxl8ReaderWaitsAThousandTimesB) {
    const Digest d =
        traceOf(busyStatus, [] { library(1).get<Command3>("Reader")(kBase, 0, 65535); });
    // A wait on n takes n + 1 iterations: 1000 * 65535 = 65535000, plus one. The largest b also
    // shows that the product is not cut to 16 bits.
    EXPECT_EQ(d.lastWait, 65'535'001u);
    EXPECT_EQ(d.firstLines.back(), "T 65535001");
}

// Which library exports which command.
TEST(Exports, EachLibraryHasItsCommands) {
    struct Row {
        const char* routine;
        bool in1, in2, in3;
    };
    const Row rows[] = {
        {"Integrater", true, true, false},    {"Endintegrate", true, true, false},
        {"Wiper", true, true, true},          {"fastWiper", false, true, true},
        {"Vert", true, true, true},           {"fastVert", false, true, true},
        {"Clearvert", true, true, true},      {"fastClearvert", false, true, true},
        {"Reader", true, true, true},         {"fastReader", false, true, true},
        {"Frameread", true, true, true},      {"Frameread2b2", true, true, true},
        {"FastFrameread", false, true, true}, {"FastFrameread2b2", false, true, true},
        {"Lineread", true, true, true},       {"Lineread2b2", true, true, true},
        {"FastLineread", false, true, true},  {"FastLineread2b2", false, true, true},
    };
    // Presence is compared with the flag in both directions, so an unexpected export fails just as
    // a missing one does.
    for (const Row& r : rows) {
        EXPECT_EQ(library(1).symbol(r.routine) != nullptr, r.in1) << "camlib1 " << r.routine;
        EXPECT_EQ(library(2).symbol(r.routine) != nullptr, r.in2) << "camlib2 " << r.routine;
        EXPECT_EQ(library(3).symbol(r.routine) != nullptr, r.in3) << "camlib3 " << r.routine;
    }
}

} // namespace
} // namespace ombrel::camtest
