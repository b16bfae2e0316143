#include "decoders/huffman_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/check.h"
#include "runtime/program_codes.h"

// On x86 the staging loops are built twice: once for any processor and once
// with BMI2, whose shifts (shlx, shrx) neither read nor write the flags and
// take the count from any register, so that each lookup's chain is a shift,
// a load and a shift without the moves into cl.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLOW_HUFFMAN_BMI2 1
#else
#define QUILLOW_HUFFMAN_BMI2 0
#endif

namespace quillow {

namespace {

// The staging steps are inlined into each form's own copy of the loops.
#define STAGE_STEP [[gnu::always_inline]] inline

// Takes the next node of the pool, before any of its bits is read.
Result<std::uint16_t> take_node(HuffmanDecoder& d) {
    if (d.next_node + 1 >= static_cast<std::int16_t>(HUFFMAN_POOL_SIZE))
        return Result<std::uint16_t>::failure(CODE_TREE_TOO_BIG);  // the 513th node
    ++d.next_node;
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(d.next_node));
}

// Reads the bit that says what the node is and, for a leaf, its value.
Status read_node_kind(ArchiveInput& in, HuffmanNode& node) {
    const Result<std::uint8_t> bit = next_input_bit(in);
    if (!bit.ok) return bit.status();
    node.child0 = HUFFMAN_NO_NODE;
    node.child1 = HUFFMAN_NO_NODE;
    if (bit.value == 0) {
        node.kind = HUFFMAN_INNER;
        node.value = 0;
        return Status::success();
    }
    node.kind = HUFFMAN_LEAF;
    const Result<std::uint8_t> value = read_bit_byte(in);
    if (!value.ok) return value.status();
    node.value = value.value;
    return Status::success();
}

// The pre-order description is read with an explicit stack instead of
// recursion; nodes are taken and bits read in exactly the order of the
// recursive reading (node, then its bit-0 subtree, then its bit-1 subtree).
// The stack holds the inner nodes that still have an empty child slot, the
// deepest on top; each node read fills the first empty slot of the top one.
// Every entry is a distinct node of the pool, so 512 entries always suffice.
Status read_tree(HuffmanDecoder& d, ArchiveInput& in) {
    std::array<std::uint16_t, HUFFMAN_POOL_SIZE> open_nodes;
    std::uint16_t depth = 0;
    do {
        const Result<std::uint16_t> taken = take_node(d);
        if (!taken.ok) return taken.status();
        HuffmanNode& node = d.node_pool[taken.value];
        const Status read = read_node_kind(in, node);
        if (!read.ok) return read;
        if (depth > 0) {
            HuffmanNode& parent = d.node_pool[open_nodes[depth - 1]];
            if (parent.child0 == HUFFMAN_NO_NODE) {
                parent.child0 = taken.value;
            } else {
                parent.child1 = taken.value;
                --depth;  // both slots filled
            }
        }
        if (node.kind == HUFFMAN_INNER) open_nodes[depth++] = taken.value;
    } while (depth > 0);
    return Status::success();
}

// Fills the lookup table from the tree: a leaf at depth k (1..12) takes the
// 2^(12 - k) patterns that begin with its code; an inner node at depth 12
// takes its one pattern. Depth-first with an explicit stack of at most one
// pending bit-1 child per level: 12 entries (HUFFMAN_PENDING_SIZE).
void build_lookup(HuffmanDecoder& d) {
    struct Pending {
        std::uint16_t node;
        std::uint16_t depth;    // bits taken to reach node, 1..12
        std::uint16_t pattern;  // those bits, the first the most significant
    };
    std::array<Pending, HUFFMAN_PENDING_SIZE> pending;
    std::size_t top = 0;
    const HuffmanNode& root = d.node_pool[0];
    pending[top++] = {root.child1, 1, 1};
    Pending at{root.child0, 1, 0};
    for (;;) {
        const HuffmanNode& node = d.node_pool[at.node];
        if (node.kind != HUFFMAN_INNER || at.depth == HUFFMAN_TABLE_BITS) {
            const unsigned free_bits = HUFFMAN_TABLE_BITS - at.depth;
            const unsigned first = static_cast<unsigned>(at.pattern) << free_bits;
            const HuffmanEntry entry = node.kind != HUFFMAN_INNER
                                           ? HuffmanEntry{node.value, static_cast<std::uint8_t>(at.depth), 0}
                                           : HuffmanEntry{0, 0, at.node};
            for (unsigned i = 0; i < (1u << free_bits); ++i) d.lookup[first + i] = entry;
            if (top == 0) break;
            at = pending[--top];
            continue;
        }
        const auto depth = static_cast<std::uint16_t>(at.depth + 1);
        const auto pattern = static_cast<std::uint16_t>(at.pattern << 1);
        pending[top++] = {node.child1, depth, static_cast<std::uint16_t>(pattern | 1)};
        at = {node.child0, depth, pattern};
    }
    // Up to three codes that lie whole in the pattern, one after another,
    // each found by lookup from the pattern's first 12 bits not yet taken
    // (padded with 0): a code counts only when all its bits are real ones.
    constexpr unsigned WIDER = HUFFMAN_RUN_TABLE_BITS - HUFFMAN_TABLE_BITS;
    for (unsigned p = 0; p < HUFFMAN_RUN_TABLE_SIZE; ++p) {
        HuffmanRun run = 0;
        unsigned taken = 0;
        unsigned count = 0;
        while (count < HUFFMAN_RUN_MAX) {
            const unsigned rest = (p << taken) & (HUFFMAN_RUN_TABLE_SIZE - 1u);
            const HuffmanEntry& code = d.lookup[rest >> WIDER];
            if (code.bits == 0 || code.bits > HUFFMAN_RUN_TABLE_BITS - taken) break;
            run |= HuffmanRun{code.value} << (8 * count);
            taken += code.bits;
            ++count;
        }
        if (count != 0) run = count << HUFFMAN_RUN_COUNT_AT | run << HUFFMAN_RUN_BYTES_AT | taken;
        d.runs[p] = run;
    }
}

// The 8 bytes at `at` as one number, the first byte the most significant.
inline std::uint64_t load_be64(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
        v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
        v = (v << 32) | (v >> 32);
    }
    return v;
}

// The literal walk from node on, a bit at a time.
Result<std::uint8_t> walk_from(const HuffmanDecoder& d, ArchiveInput& in, const HuffmanNode* node) {
    while (node->kind == HUFFMAN_INNER) {
        // Entry: start succeeded, so every inner node has both children.
        QUILLOW_CHECK(node->child0 < HUFFMAN_POOL_SIZE && node->child1 < HUFFMAN_POOL_SIZE);
        const Result<std::uint8_t> bit = next_input_bit(in);
        if (!bit.ok) return bit;
        // The child chosen without a branch: the bits are the stream's, and
        // a branch on them would be mispredicted every other time.
        const unsigned choose1 = 0u - static_cast<unsigned>(bit.value);  // all ones for bit 1
        node = &d.node_pool[node->child0 ^ ((node->child0 ^ node->child1) & choose1)];
    }
    return Result<std::uint8_t>::success(node->value);
}

// The delivered bytes [0, count) from a bit position on, most significant
// bit first, in a 64-bit buffer: the `avail` bits counted at the top of
// `held` are the next ones of the stream, and the bits below them are the
// stream's own (of a byte that went in part) or 0, so putting the same
// bytes in again changes nothing. `next` is the first byte not counted.
struct HeldBits {
    std::uint64_t held;
    unsigned avail;  // 0..64
    unsigned next;   // 0..count
    unsigned position() const { return next * 8 - avail; }
    void take(unsigned bits) {
        held <<= bits;
        avail -= bits;
    }
};

constexpr unsigned LOAD = 8;   // bytes a refill loads
constexpr unsigned HELD = 56;  // bits counted at least after a refill that loads

// The refill without a branch: the 8 bytes at next are loaded as one
// number and put behind the bits counted, and next moves on by the bytes
// that went in whole, leaving 56 to 63 bits counted.
// Entry: avail <= 63 and next + 8 <= count.
inline void refill(HeldBits& b, const std::uint8_t* bytes, unsigned count) {
    QUILLOW_CHECK(b.avail <= 63 && b.next + LOAD <= count);
    b.held |= load_be64(bytes + b.next) >> b.avail;
    b.next += (63 - b.avail) / 8;
    b.avail |= HELD;
}

// The refill where fewer than 8 bytes may be left: as above while it can
// load, else the bytes left one at a time, as far as they fit.
inline void refill_near_end(HeldBits& b, const std::uint8_t* bytes, unsigned count) {
    if (b.avail <= 63 && b.next + LOAD <= count) {
        refill(b, bytes, count);
        return;
    }
    while (b.avail <= 64 - 8 && b.next < count) {
        b.held |= std::uint64_t{bytes[b.next++]} << (64 - 8 - b.avail);
        b.avail += 8;
    }
}

// The bits from position pos on. Entry: pos < count * 8, so a byte is left.
inline HeldBits hold_from(const std::uint8_t* bytes, unsigned count, unsigned pos) {
    QUILLOW_CHECK(pos < count * 8);
    HeldBits b{0, 0, pos / 8};
    refill_near_end(b, bytes, count);
    b.take(pos % 8);  // 8 bits or more went in
    return b;
}

// The bits from position pos on, or none at the block's end (pos == count * 8).
inline HeldBits hold_at(const std::uint8_t* bytes, unsigned count, unsigned pos) {
    QUILLOW_CHECK(pos <= count * 8);
    if (pos == count * 8) return HeldBits{0, 0, count};
    return hold_from(bytes, count, pos);
}

// The table of runs is read in groups of 4 lookups. Each group begins with a
// refill, whose load depends only on where the last one left next, not on
// the lookups since: it is issued early, and the chain from one lookup to
// the next is a shift, a load and a shift.
//
// A group takes at most 4 * 12 = 48 bits, fewer than the 56 counted after
// its refill: none of its codes needs a bound check. It writes at most
// 4 * 3 bytes, each lookup storing 4 (the bytes past its own are written
// over later): the last store ends at out + 9 + 4 = out + ROOM. An entry
// for a long code takes no bits and gives no bytes, so the lookups after it
// in the group change nothing, and the group's last entry tells whether one
// was met. All hot values are locals: a store through the byte pointer may
// alias anything reached by reference, and would make it be reloaded.
constexpr unsigned GROUP = 4;
static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HELD, "a group's codes lie in the bits counted");
// The bits a group takes are the sum of its entries' lowest 6 bits, taken
// from the sum of the entries: it stays below 64, so nothing carries out of
// those bits.
static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HUFFMAN_RUN_TAKEN_MASK, "a group's bits taken fit 6 bits");
constexpr unsigned ROOM = (GROUP - 1) * HUFFMAN_RUN_MAX + 4;
static_assert(ROOM <= HUFFMAN_STAGE_ROOM, "the staged bytes leave room for a group's stores");
static_assert(HUFFMAN_MARKS >= HUFFMAN_BLOCK_BITS / GROUP + 2, "a mark for each group of 4 bits or more");
static_assert(HUFFMAN_SECOND_MARKS >= HUFFMAN_SECOND_BITS / GROUP + 2, "the same for the second point");

// Stores a run's bytes at `at`; returns the place after them. The 4th byte
// stored is the entry's count and bits (written over later: ROOM allows for
// it). The rotation brings the bytes down without a copy of the entry (BMI2's
// rorx), as the shift that takes the bits reads only the entry's lowest 6.
[[gnu::always_inline]] inline std::uint8_t* put_run(std::uint8_t* at, HuffmanRun run) {
    const std::uint32_t given = std::rotr(run, HUFFMAN_RUN_BYTES_AT);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &given, sizeof given);
    } else {
        for (unsigned i = 0; i < HUFFMAN_RUN_MAX; ++i) at[i] = static_cast<std::uint8_t>(given >> (8 * i));
    }
    return at + (run >> HUFFMAN_RUN_COUNT_AT);
}

// One group at `at`. Entry: a refill can load, and 16 bits or more of those
// held are the stream's (64 after a refill, less at most 48 taken; 49 or
// more from hold_from, whose refill loaded 8 bytes when the next 8 are
// delivered): the first lookup reads only them, so the refill that follows
// it is off the chain. Putting bits in below the top 12 leaves those
// unchanged. Returns the last entry: 0 when a code longer than the table
// stopped the group.
inline HuffmanRun run_group(HeldBits& b, std::uint8_t*& at, const std::uint8_t* bytes, const HuffmanRun* table,
                            unsigned count) {
    QUILLOW_CHECK(b.avail >= 8 && b.avail <= 63);
    HuffmanRun run = table[b.held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
    refill(b, bytes, count);
    HuffmanRun taken = 0;
    for (unsigned k = 0;;) {
        at = put_run(at, run);
        // The bits taken are the entry's lowest: the shift needs no
        // extraction on the chain from one lookup to the next.
        b.held <<= run & HUFFMAN_RUN_TAKEN_MASK;
        taken += run;
        if (++k == GROUP) break;
        run = table[b.held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
    }
    b.avail -= taken & HUFFMAN_RUN_TAKEN_MASK;
    return run;
}

// A mark: the bit position in bits 0..15, the bytes staged before it above.
inline std::uint32_t mark_at(unsigned position, unsigned out) { return position | out << 16; }
inline std::uint32_t mark_of(const HeldBits& b, unsigned out) { return mark_at(b.position(), out); }
inline unsigned mark_position(std::uint32_t mark) { return mark & 0xFFFFu; }
inline unsigned mark_out(std::uint32_t mark) { return mark >> 16; }
// The same as `*at = mark_at(position, out)`, by halves: no shift of out.
[[gnu::always_inline]] inline void put_mark(std::uint32_t* at, unsigned position, std::size_t out) {
    const auto low = static_cast<std::uint16_t>(position);
    const auto high = static_cast<std::uint16_t>(out);
    constexpr bool little = std::endian::native == std::endian::little;
    std::memcpy(reinterpret_cast<unsigned char*>(at) + (little ? 0 : 2), &low, sizeof low);
    std::memcpy(reinterpret_cast<unsigned char*>(at) + (little ? 2 : 0), &high, sizeof high);
}

// Decodes groups while a refill can load (8 bytes from next are delivered)
// and next <= last, ROOM bytes of the n are still to write and a mark is
// left (each group's first); stops before a code longer than the table.
// Returns the bytes written.
STAGE_STEP unsigned run_hot(HeldBits& bits, const std::uint8_t* bytes, const HuffmanRun* table,
                            std::uint8_t* buffer, unsigned out, unsigned count, unsigned n, unsigned last, std::uint32_t*& mark,
                 const std::uint32_t* mark_end) {
    QUILLOW_CHECK(out <= n && count <= INPUT_BLOCK);
    if (count < LOAD || out + ROOM > n) return out;
    last = std::min(last, count - LOAD);  // a refill loads [next, next + 8) of the delivered bytes
    std::uint8_t* at = buffer + out;
    std::uint8_t* const at_limit = buffer + (n - ROOM);  // a group's stores end within n
    HeldBits b = bits;
    std::uint32_t* m = mark;
    while (b.next <= last && at <= at_limit && m < mark_end) {
        *m++ = mark_of(b, static_cast<unsigned>(at - buffer));
        if (run_group(b, at, bytes, table, count) == 0) break;  // a code longer than the table
    }
    bits = b;
    mark = m;
    return static_cast<unsigned>(at - buffer);
}

// One point of the two, in the staged bytes.
struct Lane {
    HeldBits bits;
    unsigned out;                   // the staged byte it writes next
    std::uint32_t* mark;            // its next mark
    const std::uint32_t* mark_end;  // the end of its marks
    unsigned last;                  // a group begins while bits.next <= last (last + 8 <= count)
    HuffmanRun run;                 // of its last group's last entry (run_pair: the count): 0, stopped before a long code
    bool can_group() const { return bits.next <= last; }
};

// The groups of both points side by side while both can take one; stops
// after a group that ends before a long code. The two chains depend on
// nothing of each other, and their lookups alternate, so the processor runs
// them at once. Each takes the steps of run_group, on locals of its own.
// The first writes at most a byte for each bit it takes, from the block's
// first staged byte, and the second from HUFFMAN_SECOND_AT on over at most
// HUFFMAN_SECOND_BITS bits: with ROOM past each, neither reaches the
// other's bytes or the end of staged. Each writes a mark a group, and each
// group takes 4 bits or more but the one that stops the pair: the marks
// (HUFFMAN_MARKS, HUFFMAN_SECOND_MARKS) hold them all. Few values are kept
// live, so that few go through the stack: the decoder's arrays are reached
// through the decoder, the places written are offsets, both lanes' marks
// go by one count (the first's follow the block's first mark, the second's
// begin at 0, and only this loop writes them), and the limits are compared
// where they are.
STAGE_STEP void run_pair(HuffmanDecoder& d, Lane& first, Lane& second, const std::uint8_t* bytes, unsigned count) {
    QUILLOW_CHECK(first.last + LOAD <= count && second.last + LOAD <= count);
    std::size_t group = static_cast<std::size_t>(second.mark - d.second_marks.data());
    QUILLOW_CHECK(first.mark == d.marks.data() + group + 1);
    const std::size_t group_first = group;
    std::uint64_t held_a = first.bits.held;
    std::uint64_t held_b = second.bits.held;
    unsigned avail_a = first.bits.avail;
    unsigned avail_b = second.bits.avail;
    unsigned in_a = first.bits.next;
    unsigned in_b = second.bits.next;
    std::size_t out_a = first.out;
    std::size_t out_b = second.out;
    HuffmanRun run_a = 1;
    HuffmanRun run_b = 1;
    while (in_a <= first.last && in_b <= second.last) {
        QUILLOW_CHECK(out_a + ROOM <= HUFFMAN_SECOND_AT && out_b + ROOM <= HUFFMAN_STAGE_SIZE);
        QUILLOW_CHECK(group + 1 < HUFFMAN_MARKS && group < HUFFMAN_SECOND_MARKS);
        QUILLOW_CHECK(avail_a >= 8 && avail_a <= 63 && avail_b >= 8 && avail_b <= 63);
        put_mark(&d.marks[group + 1], in_a * 8 - avail_a, out_a);
        put_mark(&d.second_marks[group], in_b * 8 - avail_b, out_b);
        ++group;
        run_a = d.runs[held_a >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        run_b = d.runs[held_b >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        // The refills, as refill does.
        held_a |= load_be64(bytes + in_a) >> avail_a;
        held_b |= load_be64(bytes + in_b) >> avail_b;
        in_a += (63 - avail_a) / 8;
        in_b += (63 - avail_b) / 8;
        avail_a |= HELD;
        avail_b |= HELD;
        // The bits taken come off avail by whole entries: avail stays 8..63
        // (56..63 less at most 48), so its lowest 6 bits are right at the end.
        for (unsigned k = 0;;) {
            put_run(&d.staged[out_a], run_a);
            put_run(&d.staged[out_b], run_b);
            held_a <<= run_a & HUFFMAN_RUN_TAKEN_MASK;
            held_b <<= run_b & HUFFMAN_RUN_TAKEN_MASK;
            avail_a -= run_a;
            avail_b -= run_b;
            // The count last, in place of the entry: 0 only for an entry of 0.
            run_a >>= HUFFMAN_RUN_COUNT_AT;
            run_b >>= HUFFMAN_RUN_COUNT_AT;
            out_a += run_a;
            out_b += run_b;
            if (++k == GROUP) break;
            run_a = d.runs[held_a >> (64 - HUFFMAN_RUN_TABLE_BITS)];
            run_b = d.runs[held_b >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        }
        avail_a &= HUFFMAN_RUN_TAKEN_MASK;
        avail_b &= HUFFMAN_RUN_TAKEN_MASK;
        if (run_a == 0 || run_b == 0) break;
    }
    first.bits = HeldBits{held_a, avail_a, in_a};
    second.bits = HeldBits{held_b, avail_b, in_b};
    first.out = static_cast<unsigned>(out_a);
    second.out = static_cast<unsigned>(out_b);
    first.mark += group - group_first;
    second.mark += group - group_first;
    first.run = run_a;
    second.run = run_b;
}

// The decode loops index the runs with the lookup's pattern.
static_assert(HUFFMAN_RUN_TABLE_BITS == HUFFMAN_TABLE_BITS, "the runs are as wide as the lookup");

// Where the run stopped (the chunk's end, the block's, or a long code):
// one run, or near the chunk's end one code, at a time, while its bits lie
// in the bytes delivered. A run needs 12 bits counted; with fewer (the
// block's end) a code counts only when all of its bits are among them,
// since the bits below are 0. Stops with the chunk full, at a code longer
// than the table (12 bits counted, lookup's entry with bits 0), or at a
// code that runs past the bytes delivered. Returns the bytes written.
STAGE_STEP unsigned run_tail(HeldBits& b, const HuffmanDecoder& d, const std::uint8_t* bytes, std::uint8_t* buffer,
                             unsigned out, unsigned count, unsigned n) {
    while (out < n) {
        if (b.avail < HUFFMAN_TABLE_BITS) refill_near_end(b, bytes, count);
        const auto pattern = static_cast<unsigned>(b.held >> (64 - HUFFMAN_TABLE_BITS));
        if (b.avail >= HUFFMAN_RUN_TABLE_BITS && out + HUFFMAN_RUN_MAX <= n) {
            const HuffmanRun run = d.runs[pattern];
            if (run != 0) {
                // A block gives at most a byte a bit, so the 4 stores of a run end
                // within n (the block's bytes and their room).
                QUILLOW_CHECK(out + 4 <= n && (run & HUFFMAN_RUN_TAKEN_MASK) <= b.avail);
                out = static_cast<unsigned>(put_run(buffer + out, run) - buffer);
                b.take(run & HUFFMAN_RUN_TAKEN_MASK);
                continue;
            }
        }
        const HuffmanEntry entry = d.lookup[pattern];
        if (entry.bits == 0 || entry.bits > b.avail) break;
        QUILLOW_CHECK(out < n);
        buffer[out++] = entry.value;
        b.take(entry.bits);
    }
    return out;
}

// The code at bit pos when all of its bits lie in the bytes delivered
// (whole): its byte and the position after it.
struct OneCode {
    unsigned pos;
    std::uint8_t value;
    bool whole;
};

OneCode decode_one(const HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos) {
    const unsigned end = count * 8;
    if (pos >= end) return {pos, 0, false};
    const HeldBits b = hold_from(bytes, count, pos);  // all the bits left, or 56 or more
    const HuffmanEntry entry = d.lookup[b.held >> (64 - HUFFMAN_TABLE_BITS)];
    if (entry.bits != 0) {
        if (entry.bits > b.avail) return {pos, 0, false};
        return {pos + entry.bits, entry.value, true};
    }
    if (b.avail < HUFFMAN_TABLE_BITS) return {pos, 0, false};
    // A code longer than the table: on from its node, a bit at a time.
    const HuffmanNode* node = &d.node_pool[entry.node];
    unsigned at = pos + HUFFMAN_TABLE_BITS;
    while (node->kind == HUFFMAN_INNER && at < end) {
        // Entry: start succeeded, so every inner node has both children.
        QUILLOW_CHECK(node->child0 < HUFFMAN_POOL_SIZE && node->child1 < HUFFMAN_POOL_SIZE);
        const unsigned bit = (bytes[at / 8] >> (7 - at % 8)) & 1u;
        node = &d.node_pool[bit != 0 ? node->child1 : node->child0];
        ++at;
    }
    if (node->kind == HUFFMAN_INNER) return {pos, 0, false};
    return {at, node->value, true};
}

// A lane that stopped before a code: takes that code alone. False when it
// is not whole (the lane stays before it).
bool step_one(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, Lane& lane) {
    const OneCode code = decode_one(d, bytes, count, lane.bits.position());
    if (!code.whole) return false;
    d.staged[lane.out++] = code.value;
    lane.bits = hold_at(bytes, count, code.pos);
    lane.run = 1;
    return true;
}

// Stages the whole codes from pos on, from one point, up to the first that
// is not whole in the block. Returns the position after the last staged.
STAGE_STEP unsigned stage_rest(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos, unsigned& out,
                    std::uint32_t*& mark) {
    constexpr unsigned n = HUFFMAN_SECOND_AT;  // the first point's bytes and their ROOM
    const unsigned end = count * 8;
    std::uint8_t* const staged = d.staged.data();
    const std::uint32_t* const mark_end = d.marks.data() + HUFFMAN_MARKS;
    while (pos < end) {
        HeldBits bits = hold_from(bytes, count, pos);
        out = run_hot(bits, bytes, d.runs.data(), staged, out, count, n, count, mark, mark_end);
        out = run_tail(bits, d, bytes, staged, out, count, n);
        pos = bits.position();
        if (out == n || bits.avail < HUFFMAN_TABLE_BITS) break;  // full, or the code runs past the block
        const OneCode code = decode_one(d, bytes, count, pos);  // a code longer than the table
        if (!code.whole) break;
        staged[out++] = code.value;
        pos = code.pos;
    }
    return pos;
}

// Blocks with fewer bits left are staged from one point.
constexpr unsigned TWO_POINTS_FROM = 1024;
// The second point's marks past the first's place that the first tries,
// code by code, to meet: about 4 codes a mark.
constexpr std::ptrdiff_t MEET_WITHIN = 8;

// Stages from two points (see the header): the first from pos, the second
// from the middle of the bits left. The first goes on alone from where it
// passes the middle, code by code, until it stands where the second began
// a group; the second's bytes from there are moved behind the first's, and
// the position after them is returned, from which the rest is staged.
// When the first finds no such place it goes on alone, and the position
// it reached is returned. `open` turns false when the first met a code
// that is not whole: nothing is left to stage.
STAGE_STEP unsigned stage_two_points(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos, unsigned& out,
                          std::uint32_t*& mark, bool& open) {
    const unsigned end = count * 8;
    QUILLOW_CHECK(end - pos >= TWO_POINTS_FROM && out == 0);
    // The middle at the same place in its byte as pos: where all codes are
    // 8 bits long (bytes of about equal counts) the second then begins at a
    // code's start, not a few bits into one for ever.
    const unsigned middle = pos + (end - pos) / 2 / 8 * 8;
    static_assert(HUFFMAN_BLOCK_BITS - HUFFMAN_BLOCK_BITS / 2 <= HUFFMAN_SECOND_BITS, "the second point's bits");
    std::uint8_t* const staged = d.staged.data();
    const HuffmanRun* const runs = d.runs.data();
    // The first takes its last group where that ends short of the middle or
    // at it (a group begins at most 8 bits before next and takes at most
    // 48), so that it meets the second at its first mark when the second
    // began at a code's start, and few codes are left to take one by one.
    Lane first{hold_from(bytes, count, pos), out, mark, d.marks.data() + HUFFMAN_MARKS,
               std::min((middle - 40) / 8, count - LOAD), 1};
    Lane second{hold_from(bytes, count, middle), HUFFMAN_SECOND_AT, d.second_marks.data(),
                d.second_marks.data() + HUFFMAN_SECOND_MARKS, count - LOAD, 1};
    bool second_open = true;
    const auto stop_first = [&](unsigned at_out) {
        open = false;
        out = at_out;
        mark = first.mark;
        return first.bits.position();
    };
    while (second_open && first.can_group() && second.can_group()) {
        run_pair(d, first, second, bytes, count);
        if (first.run == 0 && !step_one(d, bytes, count, first)) return stop_first(first.out);
        if (second.run == 0 && !step_one(d, bytes, count, second)) second_open = false;
    }
    while (first.can_group()) {
        first.out = run_hot(first.bits, bytes, runs, staged, first.out, count, HUFFMAN_SECOND_AT, first.last,
                            first.mark, first.mark_end);
        if (first.can_group() && !step_one(d, bytes, count, first)) return stop_first(first.out);
    }
    // On to a place where the second began a group: by runs while a run
    // ends short of the next such place or at it (no place is passed inside
    // a run), else code by code.
    unsigned written = first.out;
    HeldBits b = first.bits;
    const std::uint32_t* m = d.second_marks.data();
    while (m != second.mark && mark_position(*m) < b.position()) ++m;
    // A few marks on, the two have not met: they may never do.
    const std::uint32_t* const m_end = second.mark - m > MEET_WITHIN ? m + MEET_WITHIN : second.mark;
    for (;;) {
        const unsigned at = b.position();
        while (m != m_end && mark_position(*m) < at) ++m;
        if (m == m_end) {  // none: the first goes on alone
            out = written;
            mark = first.mark;
            return at;
        }
        if (mark_position(*m) == at) break;
        if (b.avail < HUFFMAN_RUN_TABLE_BITS) refill_near_end(b, bytes, count);
        const HuffmanRun run = runs[b.held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        if (run != 0 && b.avail >= HUFFMAN_RUN_TABLE_BITS && at + (run & HUFFMAN_RUN_TAKEN_MASK) <= mark_position(*m)) {
            QUILLOW_CHECK(written + 4 <= HUFFMAN_SECOND_AT);  // short of the second's bytes
            written = static_cast<unsigned>(put_run(staged + written, run) - staged);
            b.take(run & HUFFMAN_RUN_TAKEN_MASK);
            continue;
        }
        const OneCode code = decode_one(d, bytes, count, at);
        if (!code.whole) {
            open = false;
            out = written;
            mark = first.mark;
            return at;
        }
        QUILLOW_CHECK(written < HUFFMAN_SECOND_AT);
        staged[written++] = code.value;
        b = hold_at(bytes, count, code.pos);
    }
    // Both stand at the start of the same code: the second's bytes from
    // there are the block's.
    const unsigned from = mark_out(*m);
    QUILLOW_CHECK(from >= HUFFMAN_SECOND_AT && from <= second.out && written + (second.out - from) <= HUFFMAN_BLOCK_BITS);
    std::memmove(staged + written, staged + from, second.out - from);
    // Its marks stay where they are: staged_position reads them there.
    d.joined_at = static_cast<std::uint16_t>(written);
    d.joined_from = static_cast<std::uint16_t>(from);
    d.joined_marks = static_cast<std::uint16_t>(m - d.second_marks.data());
    d.joined_mark_end = static_cast<std::uint16_t>(second.mark - d.second_marks.data());
    out = written + (second.out - from);
    d.joined_end = static_cast<std::uint16_t>(out);
    mark = first.mark;
    const unsigned after = second.bits.position();
    if (mark != first.mark_end) *mark++ = mark_at(after, out);  // the rest is staged from here
    return after;
}

// Stages the block's whole codes from pos on (see the header).
STAGE_STEP void stage_block(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos) {
    const unsigned end = count * 8;
    QUILLOW_CHECK(pos >= 1 && pos < end && count <= INPUT_BLOCK);
    std::uint32_t* mark = d.marks.data();
    *mark++ = pos;  // no bytes before it
    d.joined_at = 0;
    d.joined_end = 0;  // none joined
    unsigned out = 0;
    bool open = true;
    if (end - pos >= TWO_POINTS_FROM) pos = stage_two_points(d, bytes, count, pos, out, mark, open);
    if (open) pos = stage_rest(d, bytes, count, pos, out, mark);
    QUILLOW_CHECK(out <= HUFFMAN_BLOCK_BITS && pos <= end);
    d.staged_count = static_cast<std::uint16_t>(out);
    d.staged_served = 0;
    d.staged_end = static_cast<std::uint16_t>(pos);
    d.mark_count = static_cast<std::uint16_t>(mark - d.marks.data());
}

void stage_plain(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos) {
    stage_block(d, bytes, count, pos);
}

#if QUILLOW_HUFFMAN_BMI2
[[gnu::target("bmi2")]] void stage_bmi2(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos) {
    stage_block(d, bytes, count, pos);
}

// Asked once, as the program starts (a static local would need the C++
// runtime's guard).
const bool bmi2_found = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("bmi2") != 0;
}();
#endif

void stage(HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned pos, HuffmanForm form) {
#if QUILLOW_HUFFMAN_BMI2
    if (form == HuffmanForm::bmi2 || (form == HuffmanForm::best && bmi2_found)) {
        stage_bmi2(d, bytes, count, pos);
        return;
    }
#endif
    (void)form;
    stage_plain(d, bytes, count, pos);
}

// The last of the marks (in the order staged, their bytes before them
// never fewer) with at most `bytes` staged bytes before it. Entry: the
// first has no more. Halved without a branch on the comparison: one is
// searched for each call, and its outcome is as good as random.
const std::uint32_t* last_mark_within(const std::uint32_t* marks, std::size_t count, unsigned bytes) {
    while (count > 1) {
        const std::size_t half = count / 2;
        marks = mark_out(marks[half]) <= bytes ? marks + half : marks;
        count -= half;
    }
    return marks;
}

// The bit position after the first k staged bytes: from the last mark with
// at most k bytes before it, on by runs and codes.
unsigned staged_position(const HuffmanDecoder& d, const std::uint8_t* bytes, unsigned count, unsigned k) {
    QUILLOW_CHECK(k <= d.staged_count && d.mark_count >= 1);
    if (k == d.staged_count) return d.staged_end;
    // The second point's bytes moved to [joined_at, joined_end) are found
    // by its own marks, in the place its bytes were.
    const bool second = k >= d.joined_at && k < d.joined_end;
    const unsigned moved = second ? d.joined_from - d.joined_at : 0;
    const std::uint32_t* const marks = second ? d.second_marks.data() + d.joined_marks : d.marks.data();
    const std::uint32_t* const marks_end = second ? d.second_marks.data() + d.joined_mark_end : d.marks.data() + d.mark_count;
    QUILLOW_CHECK(marks != marks_end && mark_out(*marks) <= k + moved);
    const std::uint32_t* const m = last_mark_within(marks, static_cast<std::size_t>(marks_end - marks), k + moved);
    unsigned out = mark_out(*m) - moved;
    HeldBits b = hold_from(bytes, count, mark_position(*m));
    while (out < k) {
        if (b.avail < HUFFMAN_TABLE_BITS) refill_near_end(b, bytes, count);
        const auto pattern = static_cast<unsigned>(b.held >> (64 - HUFFMAN_TABLE_BITS));
        const HuffmanRun run = d.runs[pattern];
        if (run != 0 && b.avail >= HUFFMAN_RUN_TABLE_BITS && out + (run >> HUFFMAN_RUN_COUNT_AT) <= k) {
            out += run >> HUFFMAN_RUN_COUNT_AT;
            b.take(run & HUFFMAN_RUN_TAKEN_MASK);
            continue;
        }
        const HuffmanEntry entry = d.lookup[pattern];
        if (entry.bits != 0) {
            QUILLOW_CHECK(entry.bits <= b.avail && d.staged[out] == entry.value);
            ++out;
            b.take(entry.bits);
            continue;
        }
        const OneCode code = decode_one(d, bytes, count, b.position());
        QUILLOW_CHECK(code.whole && d.staged[out] == code.value);
        ++out;
        b = hold_at(bytes, count, code.pos);
    }
    return b.position();
}

// The bit state of the literal walk after the bits before pos: bit_byte the
// byte of the last bit taken, bit_mask that bit, input_index the next byte.
void put_back(ArchiveInput& in, unsigned pos) {
    QUILLOW_CHECK(pos >= 1 && pos <= in.input_count * 8u);
    const unsigned last = pos - 1;  // the last bit taken; pos >= 1 while the state is of that form
    in.input_index = static_cast<std::uint16_t>(last / 8 + 1);
    in.bit_byte = in.input_buffer[last / 8];
    in.bit_mask = static_cast<std::uint8_t>(0x80u >> (last % 8));
}

}  // namespace

Status HuffmanDecoder::start(ArchiveInput& in) {
    in.bit_mask = 0;  // the first bit comes from a fresh byte
    next_node = -1;
    staged_ready = false;
    const Status read = read_tree(*this, in);
    // A half-read tree has inner nodes without children; a root leaf keeps a
    // decode that is (wrongly) called anyway inside the pool.
    if (!read.ok) node_pool[0] = HuffmanNode{HUFFMAN_LEAF, 0, HUFFMAN_NO_NODE, HUFFMAN_NO_NODE};
    lookup_ready = read.ok && node_pool[0].kind == HUFFMAN_INNER;
    if (lookup_ready) build_lookup(*this);
    return read;
}

// Entry: start succeeded, so every inner node has both children.
Status HuffmanDecoder::decode_literal(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    staged_ready = false;  // it may read a new block
    for (std::uint16_t i = 0; i < n; ++i) {
        const Result<std::uint8_t> value = walk_from(*this, in, &node_pool[0]);
        if (!value.ok) return value.status();
        buffer[i] = value.value;
    }
    return Status::success();
}

// The fast path. The literal walk takes bits from bit_byte (below bit_mask)
// and then from the input buffer, input_buffer[input_index] on, refilling
// only past input_count. bit_byte is always input_buffer[input_index - 1]
// while bit_mask is not 0 (it is the byte fetched last, and the buffer
// changes only with a fetch), so the walk's place is one bit position in
// the buffer, pos = input_index * 8 - (bits left in bit_byte). From there
// the block's whole codes are staged (they need only bytes already read),
// and the calls are served from them; after each serve the bit state is put
// back from the position after the bytes served. The code that runs past
// the bytes delivered, and any code while the state is not of that form
// (bit_mask 0, the end of the file), takes the literal walk, which refills
// as it would.
Status HuffmanDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, HuffmanForm form) {
    if (!lookup_ready) {
        // A tree of one leaf: every byte is its value and no bit is read.
        if (node_pool[0].kind != HUFFMAN_INNER) {
            std::memset(buffer, node_pool[0].value, n);
            return Status::success();
        }
        return decode_literal(in, buffer, n);
    }
    const std::uint8_t* const bytes = in.input_buffer.data();
    unsigned i = 0;
    while (i < n) {
        // Staged bytes count only while the state is where the last serve left it.
        if (!staged_ready || in.input_index != served_index || in.bit_mask != served_mask) {
            staged_ready = false;
            const unsigned count = in.input_count;
            const unsigned index = in.input_index;
            if (in.bit_mask != 0 && index >= 1 && index <= count) {
                const unsigned pos = index * 8 - static_cast<unsigned>(std::countr_zero(in.bit_mask));
                if (pos < count * 8) {
                    stage(*this, bytes, count, pos, form);
                    staged_ready = staged_count != 0;
                    served_index = in.input_index;
                    served_mask = in.bit_mask;
                }
            }
        }
        if (staged_ready) {
            const unsigned take = std::min<unsigned>(n - i, staged_count - staged_served);
            std::memcpy(buffer + i, staged.data() + staged_served, take);
            i += take;
            staged_served = static_cast<std::uint16_t>(staged_served + take);
            put_back(in, staged_position(*this, bytes, in.input_count, staged_served));
            served_index = in.input_index;
            served_mask = in.bit_mask;
            if (staged_served < staged_count) break;  // the call is served
            staged_ready = false;
            if (i == n) break;
        }
        // One byte by the literal walk, refilling as it would.
        const Result<std::uint8_t> value = walk_from(*this, in, &node_pool[0]);
        if (!value.ok) return value.status();
        buffer[i++] = value.value;
    }
    return Status::success();
}

bool huffman_form_available(HuffmanForm form) {
#if QUILLOW_HUFFMAN_BMI2
    if (form == HuffmanForm::bmi2) return bmi2_found;
#else
    if (form == HuffmanForm::bmi2) return false;
#endif
    return true;
}

}  // namespace quillow
