/*
 * Runs the same stored forks through the decoders twice, once with literal_only set and once
 * without, and reports the first point where the two runs part. run_decode turns a list of scripts
 * into text events: the seeks and reads, the trace output, the outcome of each call and the
 * decoder's record after it. Two runs agree when their event lists are equal, so whatever is not
 * written as an event is not compared. The other functions make the input: chunk sizes, damaged
 * streams, and scripts drawn from the bytes of a fuzz input.
 */
#include "support/differential.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "decoders/decoder.h"
#include "runtime/dos_file.h"
#include "support/encoders.h"
#include "support/forwarding_platform.h"
#include "support/memory_platform.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {

namespace {

// Forwards every call to a MemoryPlatform and writes each read of an opened
// file into the run's events as it happens, so reads and calls interleave.
class RecordingPlatform final : public ForwardingPlatform {
public:
    // Holds the run by reference, so the run must outlive the platform.
    RecordingPlatform(MemoryPlatform& inner, DecodeRun& run) : ForwardingPlatform(inner), run_(run) {}

    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override {
        const Result<std::uint32_t> r = inner_.seek(handle, origin, offset);
        if (recording) run_.events.push_back("seek " + std::to_string(offset) + " -> " + std::to_string(r.value));
        return r;
    }
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override {
        // The read is done first, so the event can show its outcome: the bytes delivered, or the
        // error code. Reading in other sizes or at other moments therefore counts as a difference,
        // even when the decoded bytes agree.
        const Result<std::uint16_t> r = inner_.read(handle, buffer, count);
        if (recording)
            run_.events.push_back("read " + std::to_string(count) + " -> " +
                                  (r.ok ? std::to_string(r.value) : "code " + std::to_string(r.code)));
        return r;
    }
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override {
        // Only standard output is recorded, as the trace text; writes to other handles are passed
        // on without an event.
        if (recording && handle == STDOUT_HANDLE)
            run_.events.push_back("trace " + std::string(reinterpret_cast<const char*>(buffer), count));
        return inner_.write(handle, buffer, count);
    }

    // Off while run_decode opens and positions a file, so that the events hold only what the
    // decoder does.
    bool recording = false;

private:
    DecodeRun& run_;
};

// Each byte becomes a space and two digits, so 41 0F gives " 41 0F". The string starts as all
// spaces and only the digits are filled in.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(count * 3, ' ');
    for (std::size_t i = 0; i < count; ++i) {
        text[3 * i + 1] = digits[bytes[i] >> 4];
        text[3 * i + 2] = digits[bytes[i] & 15];
    }
    return text;
}

// 64-bit FNV-1a, to compare the big tables in one line.
std::uint64_t fnv(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
    // h can be the hash of an earlier block, which chains several blocks into one value; size 0
    // returns h unchanged.
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The meaningful part of the decoder's record for the method: what the next
// call starts from. Scratch beyond it (bytes above the stack's depth, group
// bytes not read, the fast path's own descriptions) is left out; the tables
// are compared whole (tables = true) at the end of a run.
std::string record_of(const DecoderState& s, std::uint8_t method, bool tables) {
    const ArchiveInput& in = s.input;
    std::string text = "record input " + std::to_string(in.input_count) + "/" + std::to_string(in.input_index) +
                       " bits " + std::to_string(in.bit_mask) + "/" + std::to_string(in.bit_byte);
    switch (method) {
        case METHOD_RLE90:
            text += " rle " + std::to_string(s.rle.repeat_pending) + "/" + std::to_string(s.rle.last_byte);
            break;
        case METHOD_HUFFMAN:
            text += " huffman " + std::to_string(s.huffman.next_node);
            if (tables) text += " pool " + std::to_string(fnv(s.huffman.node_pool.data(), sizeof s.huffman.node_pool));
            break;
        case METHOD_LZW: {
            // The expression for read solves the formula in the comment below for the bytes. With
            // width 9 and 3 bytes read, group_bits is 24 - 9 + 1 = 16, and (16 + 9 - 1) / 8 gives
            // 3 again. One byte gives 0 or less, which the first branch takes as 1.
            const LzwDecoder& d = s.lzw;
            // Bytes of the group really read: group_bits = bytes * 8 - width + 1.
            const int read = d.group_bits <= 0 ? 1 : (d.group_bits + d.code_width - 1) / 8;
            // Capped at code_width bytes, the size of a whole group of eight codes.
            const std::size_t group = static_cast<std::size_t>(std::min<int>(read, d.code_width));
            text += " lzw free " + std::to_string(d.next_free) + " width " + std::to_string(d.code_width) + " max " +
                    std::to_string(d.max_code) + " mode " + std::to_string(static_cast<int>(d.mode)) + " offset " +
                    std::to_string(d.bit_offset) + "/" + std::to_string(d.group_bits) + " char " +
                    std::to_string(d.first_char) + " old " +
                    std::to_string(d.old_code) + " in " + std::to_string(d.in_code) + " group" +
                    hex(d.code_group.data(), group) + " stack " + std::to_string(s.stack.depth) + ":" +
                    std::to_string(fnv(s.stack.bytes.data(), s.stack.depth));
            if (tables)
                text += " tables " + std::to_string(fnv(d.prefix.data(), sizeof d.prefix,
                                                        fnv(d.suffix.data(), sizeof d.suffix)));
            break;
        }
        default: break;
    }
    return text;
}

}  // namespace

// Plays the scripts one after another and stops at the first failure, so a run ends either with
// the last fork's full record or with that of the failed call; a failed start leaves just its
// code. Each call of this function makes its own files and state, so runs cannot affect each
// other.
DecodeRun run_decode(const std::vector<DecodeScript>& forks, bool literal_only) {
    DecodeRun run;
    MemoryPlatform memory;
    for (std::size_t f = 0; f < forks.size(); ++f) {
        Bytes file = forks[f].before;
        file.insert(file.end(), forks[f].stored.begin(), forks[f].stored.end());
        memory.add_file("FORK" + std::to_string(f) + ".SIT", file);
    }
    RecordingPlatform os(memory, run);
    // One state serves all the forks, so whatever the first leaves behind is there when the second
    // starts, and a path that relies on a leftover value shows up as a difference.
    auto state = std::make_unique<DecoderState>();  // about 330 KB: kept off the stack
    state->literal_only = literal_only;
    for (std::size_t f = 0; f < forks.size(); ++f) {
        const DecodeScript& script = forks[f];
        const std::string name = "C:\\FORK" + std::to_string(f) + ".SIT";
        os.recording = false;
        const Handle archive = dos_open_read(os, reinterpret_cast<const std::uint8_t*>(name.c_str())).value;
        (void)dos_seek(os, archive, static_cast<std::uint32_t>(script.before.size()));
        // The scripts number reads from 1 within their own fork, while the platform counts them
        // over the whole run. After 12 reads, a fault for read 3 is set on read 15.
        const int reads_before = memory.file_reads;
        for (const auto& [nth, code] : script.failed_reads) memory.fail_file_read(reads_before + nth, code);
        for (const auto& [nth, count] : script.short_reads) memory.limit_file_read(reads_before + nth, count);
        os.recording = true;
        run.events.push_back("fork " + std::to_string(f) + " method " + std::to_string(script.method));
        // Set before start_decoder, so that the choice is in place when the decoder is set up.
        state->rle_scan = script.rle_scan;
        state->huffman_form = script.huffman_form;
        const Status started = start_decoder(*state, os, archive, script.method, script.trace);
        run.events.push_back(started.ok ? "start ok" : "start failed " + std::to_string(started.code));
        // A failed start ends the whole run; the forks after it are not tried.
        if (!started.ok) {
            run.failed = true;
            return run;
        }
        run.events.push_back(record_of(*state, script.method, false));
        // A call writes its n bytes and nothing past them: the rest of the
        // chunk (and 32 bytes more) keeps a pattern the decoders never see.
        constexpr std::size_t CANARY = 32;
        // Sets the limit for the scripts: no chunk may be larger than 512.
        std::uint8_t chunk[512 + CANARY];
        for (std::size_t call = 0; call < script.chunks.size(); ++call) {
            const std::uint16_t n = script.chunks[call];
            // Filled again before each call, or the bytes of an earlier, longer chunk would look
            // like writes past n.
            std::fill(std::begin(chunk), std::end(chunk), std::uint8_t{0xA5});
            const Status status = decode_bytes(*state, script.method, chunk, n);
            const std::string head = "call " + std::to_string(call) + " n=" + std::to_string(n);
            const auto past = std::find_if(chunk + n, std::end(chunk), [](std::uint8_t b) { return b != 0xA5; });
            if (past != std::end(chunk))
                run.events.push_back(head + " wrote past n, at " + std::to_string(past - chunk));
            // The events still get the record with its tables, so both paths must also fail in the
            // same state.
            if (!status.ok) {
                // A failed call's buffer is never written out: only the code counts.
                run.events.push_back(head + " failed " + std::to_string(status.code));
                run.events.push_back(record_of(*state, script.method, true));
                run.failed = true;
                return run;
            }
            run.events.push_back(head + " ok" + hex(chunk, n));
            run.bytes_out += n;
            run.events.push_back(record_of(*state, script.method, false));
        }
        // The only record with the tables in a successful fork. A table that went wrong earlier
        // shows here, unless a decoded byte or a smaller field has shown it before.
        run.events.push_back(record_of(*state, script.method, true));
        (void)os.close(archive);
    }
    return run;
}

// An empty result means that the runs agree. Only the first difference is reported, with both
// events side by side.
std::string first_difference(const DecodeRun& literal, const DecodeRun& fast) {
    const std::size_t common = std::min(literal.events.size(), fast.events.size());
    for (std::size_t i = 0; i < common; ++i)
        if (literal.events[i] != fast.events[i])
            return "event " + std::to_string(i) + ":\n  literal: " + literal.events[i] + "\n  fast:    " + fast.events[i];
    // Reached when one list is the beginning of the other, for example when one path made an extra
    // read at the very end.
    if (literal.events.size() != fast.events.size())
        return "literal has " + std::to_string(literal.events.size()) + " events, fast " +
               std::to_string(fast.events.size());
    return {};
}

// The literal run has to come first, as first_difference labels its arguments by position.
std::string differential(const std::vector<DecodeScript>& forks) {
    return first_difference(run_decode(forks, true), run_decode(forks, false));
}

std::string differential(const DecodeScript& script) { return differential(std::vector<DecodeScript>{script}); }

// Gives eight ways to cut the output up to 10000 bytes and four ways beyond it, where the small
// sizes would need too many calls: size 1 alone takes one call for each byte.
std::vector<std::vector<std::uint16_t>> chunk_patterns(std::size_t total) {
    std::vector<std::vector<std::uint16_t>> patterns;
    const std::vector<std::uint16_t> sizes_short = {512, 1, 7, 8, 9, 511};
    const std::vector<std::uint16_t> sizes_long = {512, 511};
    for (std::uint16_t size : total <= 10000 ? sizes_short : sizes_long)
        patterns.push_back(seeded_short_chunks(0, total, size, size));
    for (std::uint32_t seed : {1u, 2u}) patterns.push_back(seeded_chunks(seed, total));
    return patterns;
}

// Stops at the first pattern that differs and names its index in the list from chunk_patterns.
// Each pattern runs as a single fork without faults.
std::string differential_in_every_pattern(std::uint8_t method, const Bytes& stored, std::size_t total,
                                          RleScan rle_scan, HuffmanForm huffman_form) {
    const auto patterns = chunk_patterns(total);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        DecodeScript script;
        script.method = method;
        script.rle_scan = rle_scan;
        script.huffman_form = huffman_form;
        script.stored = stored;
        script.chunks = patterns[p];
        if (std::string difference = differential(script); !difference.empty())
            return "chunk pattern " + std::to_string(p) + ", " + difference;
    }
    return {};
}

// About a quarter of the chunks are full ones of 512, a quarter are 1 to 16 bytes, and the rest
// lie anywhere from 1 to 512. The sizes always add up to total, and a total of 0 gives an empty
// list.
std::vector<std::uint16_t> seeded_chunks(std::uint32_t seed, std::size_t total) {
    SeededRandom random(seed);
    std::vector<std::uint16_t> sizes;
    std::size_t left = total;
    while (left > 0) {
        std::uint32_t size = 0;
        switch (random.below(4)) {
            case 0: size = 512; break;
            case 1: size = 1 + random.below(16); break;
            default: size = 1 + random.below(512); break;
        }
        // The last chunk is cut to what is left; without this, left would wrap around below zero
        // and the loop would go on.
        if (size > left) size = static_cast<std::uint32_t>(left);
        sizes.push_back(static_cast<std::uint16_t>(size));
        left -= size;
    }
    return sizes;
}

// Sizes from low to high, both included: 8 and 40 draw from 33 values, 0 to 32, and add 8. low
// should be at least 1, since a size of 0 brings the end no nearer.
std::vector<std::uint16_t> seeded_short_chunks(std::uint32_t seed, std::size_t total, unsigned low, unsigned high) {
    SeededRandom random(seed);
    std::vector<std::uint16_t> sizes;
    for (std::size_t left = total; left > 0;) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(low + random.below(high - low + 1), left));
        sizes.push_back(n);
        left -= n;
    }
    return sizes;
}

namespace {

// Well-formed LZW of random bytes, which fill the table about every 18 KB
// of data: the expanded length and the stream, for lead-ins of the sizes a
// fuzz input chooses (0: none).
struct LeadIn {
    std::size_t expanded = 0;
    Bytes stored;
};

const LeadIn& lzw_lead_in(unsigned choice) {
    static constexpr std::size_t SIZES[8] = {0, 15000, 16500, 17500, 18500, 20000, 26000, 40000};
    // Each lead-in is encoded once, on first use, and kept for the rest of the process, as a
    // fuzzer comes here for every input. The seed is fixed, so a saved input meets the same
    // lead-in in a later run.
    static LeadIn made[8];
    LeadIn& lead = made[choice & 7];
    // expanded stays 0 until the lead-in is made. Choice 0 has size 0 and remains empty.
    if (lead.expanded == 0 && SIZES[choice & 7] != 0) {
        const Bytes data = random_bytes(SIZES[choice & 7], 20261221);
        lead.stored = lzw_encode(data);
        lead.expanded = data.size();
    }
    return lead;
}

}  // namespace

// Any input of at least 10 bytes gives a valid plan. Bytes 0 to 3 are the seed, 4 and 5 the output
// size, 6 the faults, 7 the size of short reads, 8 the layout and 9 the split; what follows is the
// stored data. Moving a field changes the meaning of every saved input.
std::vector<DecodeScript> scripts_from_fuzz_input(std::uint8_t method, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t HEAD = 10;
    if (size < HEAD) return {};
    const std::uint32_t seed = data[0] | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
                               (std::uint32_t{data[3]} << 24);
    // The mask leaves 0 to 16383, so the total is 1 to 16384 and never 0.
    const std::size_t total = 1 + ((data[4] | (std::size_t{data[5]} << 8)) & 0x3FFF);
    const std::uint8_t faults = data[6];
    // From 1 to 256, so a shortened read still delivers something.
    const auto shortened = static_cast<std::uint16_t>(1 + data[7]);
    // Byte 8 holds three choices: bit 0 asks for two forks, bits 1 to 3 pick the lead-in, and bits
    // 4 and 5 pick the chunk sizes.
    const bool two_forks = (data[8] & 1) != 0;
    // An LZW fork may begin with a well-formed lead-in, so that the input's
    // own bytes meet a table that is nearly full, just full, or cleared.
    const LeadIn& lead = lzw_lead_in(method == METHOD_LZW ? (data[8] >> 1) & 7 : 0);
    Bytes stored = lead.stored;
    stored.insert(stored.end(), data + HEAD, data + size);
    // The split falls within the input's own bytes, so the lead-in stays whole in the first fork.
    // With 100 own bytes and 128 in byte 9, each fork gets 50 of them.
    const std::size_t split =
        two_forks ? lead.stored.size() + (stored.size() - lead.stored.size()) * data[9] / 256 : stored.size();
    std::vector<DecodeScript> forks;
    for (int f = 0; f < (two_forks ? 2 : 1); ++f) {
        DecodeScript script;
        script.method = method;
        script.stored = f == 0 ? Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(split))
                               : Bytes(stored.begin() + static_cast<std::ptrdiff_t>(split), stored.end());
        // The first fork must deliver the whole lead-in before the input's own codes are reached,
        // so its length is added to the total.
        const std::size_t fork_total = total + (f == 0 ? lead.expanded : 0);
        switch ((data[8] >> 4) & 3) {
            // Adding f to the seed gives the second fork chunk sizes of its own.
            case 1: script.chunks = seeded_short_chunks(seed + static_cast<std::uint32_t>(f), fork_total, 1, 16); break;
            case 2: script.chunks = seeded_short_chunks(seed + static_cast<std::uint32_t>(f), fork_total, 8, 40); break;
            default: script.chunks = seeded_chunks(seed + static_cast<std::uint32_t>(f), fork_total); break;
        }
        // The low five bits choose read 1 to 32, and the top three bits choose the fault. A3 means
        // nth 4, with both a failure and a short read set on that read. Bit 40h shortens every
        // read and takes precedence over the single short read of bit 20h.
        const int nth = 1 + (faults & 0x1F);
        if ((faults & 0x80) != 0) script.failed_reads.emplace_back(nth, 5);
        if ((faults & 0x40) != 0) {
            // Every read the fork's stored bytes (and one past them) can take.
            const int reads = static_cast<int>(script.stored.size() / shortened) + 2;
            // With 1000 stored bytes and reads cut to 100, limits are set on reads 1 to 12.
            for (int read = 1; read <= reads; ++read) script.short_reads.emplace_back(read, shortened);
        } else if ((faults & 0x20) != 0) {
            script.short_reads.emplace_back(nth, shortened);
        }
        forks.push_back(std::move(script));
    }
    return forks;
}

void differential_fuzz_input(std::uint8_t method, const std::uint8_t* data, std::size_t size) {
    const std::vector<DecodeScript> forks = scripts_from_fuzz_input(method, data, size);
    // The input was too short to hold the ten control bytes.
    if (forks.empty()) return;
    const std::string difference = differential(forks);
    if (!difference.empty()) {
        std::fprintf(stderr, "literal and fast paths differ at %s\n", difference.c_str());
        // The abort is what makes a fuzzer record the input; the message is printed first, as
        // nothing runs after it.
        std::abort();
    }
}

// Gives count copies, each with 1 to 8 bit flips. good must not be empty, because positions are
// drawn below its size. The same bit may be drawn twice, which undoes the flip.
std::vector<Bytes> damaged_copies(const Bytes& good, std::uint32_t seed, int count) {
    SeededRandom random(seed);
    std::vector<Bytes> copies;
    for (int round = 0; round < count; ++round) {
        Bytes stored = good;
        const int flips = 1 + random.below(8);
        for (int i = 0; i < flips; ++i) {
            const auto bit = static_cast<std::uint8_t>(1u << random.below(8));
            stored[random.below(stored.size())] ^= bit;
        }
        // Rounds 0, 3, 6 and so on are also cut, to anything from 0 bytes to one less than the
        // full size. The cut comes after the flips and may remove some of them.
        if (round % 3 == 0) stored.resize(random.below(stored.size()));
        copies.push_back(std::move(stored));
    }
    return copies;
}

}  // namespace quillow::test
