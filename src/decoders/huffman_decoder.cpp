#include "decoders/huffman_decoder.h"

#include <bit>
#include <cstring>

#include "platform/check.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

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
        node = &d.node_pool[bit.value != 0 ? node->child1 : node->child0];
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

// Decodes from the table of runs in groups of 4 lookups while a refill can
// load (8 bytes from next are delivered) and ROOM bytes of the chunk of n
// are still to write; stops before a code longer than the table. Each
// group begins with a refill, whose load depends only on where the last
// one left next, not on the lookups since: it is issued early, and the
// chain from one lookup to the next is a shift, a load and a shift.
//
// A group takes at most 4 * 12 = 48 bits, fewer than the 56 counted after
// its refill: none of its codes needs a bound check. It writes at most
// 4 * 3 bytes, each lookup storing 4 (the bytes past its own are written
// over later): the last store ends at out + 9 + 4 = out + ROOM. An entry
// for a long code takes no bits and gives no bytes, so the lookups after it
// in the group change nothing, and the group's last entry tells whether one
// was met. All hot values are locals: a store through the byte pointer may
// alias anything reached by reference, and would make it be reloaded.
// Returns the bytes of the chunk written.
unsigned run_hot(HeldBits& bits, const std::uint8_t* bytes, const HuffmanRun* table, std::uint8_t* buffer,
                 unsigned out, unsigned count, unsigned n) {
    constexpr unsigned GROUP = 4;
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HELD, "a group's codes lie in the bits counted");
    // The bits a group takes are the sum of its entries' lowest 6 bits,
    // taken from the sum of the entries: it stays below 64, so nothing
    // carries out of those bits.
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HUFFMAN_RUN_TAKEN_MASK, "a group's bits taken fit 6 bits");
    constexpr unsigned ROOM = (GROUP - 1) * HUFFMAN_RUN_MAX + 4;
    QUILLOW_CHECK(out <= n && n <= CHUNK_MAX && count <= INPUT_BLOCK);
    if (count < LOAD || out + ROOM > n) return out;
    const unsigned last_load = count - LOAD;  // a refill loads [next, next + 8) of the delivered bytes
    std::uint8_t* at = buffer + out;
    std::uint8_t* const at_limit = buffer + (n - ROOM);  // a group's stores end within n
    HeldBits b = bits;
    // Entry of each group: a refill can load (next <= last_load), the
    // group's stores fit (at <= at_limit), and 16 bits or more of those held
    // are the stream's (64 after a refill, less at most 48 taken; 49 or more
    // from hold_from, whose refill loaded 8 bytes when the next 8 are
    // delivered): the first lookup reads only them, so the refill that
    // follows it is off the chain. Putting bits in below the top 12 leaves
    // those unchanged.
    while (b.next <= last_load && at <= at_limit) {
        QUILLOW_CHECK(b.avail >= 8 && b.avail <= 63 && at + ROOM <= buffer + n);
        HuffmanRun run = table[b.held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        refill(b, bytes, count);
        HuffmanRun taken = 0;
        for (unsigned k = 0;;) {
            // The 4th byte stored is the count's: written over later.
            const std::uint32_t given = run >> HUFFMAN_RUN_BYTES_AT;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(at, &given, sizeof given);
            } else {
                for (unsigned i = 0; i < HUFFMAN_RUN_MAX; ++i) at[i] = static_cast<std::uint8_t>(given >> (8 * i));
            }
            at += run >> HUFFMAN_RUN_COUNT_AT;
            // The bits taken are the entry's lowest: the shift needs no
            // extraction on the chain from one lookup to the next.
            b.held <<= run & HUFFMAN_RUN_TAKEN_MASK;
            taken += run;
            if (++k == GROUP) break;
            run = table[b.held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
        }
        b.avail -= taken & HUFFMAN_RUN_TAKEN_MASK;
        if (run == 0) break;  // a code longer than the table
    }
    bits = b;
    return static_cast<unsigned>(at - buffer);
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
unsigned run_tail(HeldBits& b, const HuffmanDecoder& d, const std::uint8_t* bytes, std::uint8_t* buffer,
                  unsigned out, unsigned count, unsigned n) {
    while (out < n) {
        if (b.avail < HUFFMAN_TABLE_BITS) refill_near_end(b, bytes, count);
        const auto pattern = static_cast<unsigned>(b.held >> (64 - HUFFMAN_TABLE_BITS));
        if (b.avail >= HUFFMAN_RUN_TABLE_BITS && out + HUFFMAN_RUN_MAX <= n) {
            const HuffmanRun run = d.runs[pattern];
            if (run != 0) {
                QUILLOW_CHECK(out + (run >> HUFFMAN_RUN_COUNT_AT) <= n && (run & HUFFMAN_RUN_TAKEN_MASK) <= b.avail);
                for (unsigned i = 0; i < (run >> HUFFMAN_RUN_COUNT_AT); ++i)
                    buffer[out + i] = static_cast<std::uint8_t>(run >> (HUFFMAN_RUN_BYTES_AT + 8 * i));
                out += run >> HUFFMAN_RUN_COUNT_AT;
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

}  // namespace

Status HuffmanDecoder::start(ArchiveInput& in) {
    in.bit_mask = 0;  // the first bit comes from a fresh byte
    next_node = -1;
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
// the buffer, pos = input_index * 8 - (bits left in bit_byte). Codes are
// looked up in a 64-bit window of the bytes from pos / 8 on, and taken only
// when all their bits lie in bytes delivered (below input_count * 8): the
// fast path looks only at bytes already read and needs no refill. A code
// that runs past the bytes delivered, and any code while the state is not
// of that form (bit_mask 0, the end of the file), takes the literal walk,
// which refills as it would. Before the literal walk and at the end, the bit state is put back
// from pos: bit_byte the byte of the last bit taken, bit_mask that bit,
// input_index the next byte.
Status HuffmanDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    if (!lookup_ready) {
        // A tree of one leaf: every byte is its value and no bit is read.
        if (node_pool[0].kind != HUFFMAN_INNER) {
            std::memset(buffer, node_pool[0].value, n);
            return Status::success();
        }
        return decode_literal(in, buffer, n);
    }
    const std::uint8_t* const bytes = in.input_buffer.data();
    const auto put_back = [&](unsigned pos) {
        QUILLOW_CHECK(pos >= 1 && pos <= in.input_count * 8u);
        const unsigned last = pos - 1;  // the last bit taken; pos >= 1 while the state is of that form
        in.input_index = static_cast<std::uint16_t>(last / 8 + 1);
        in.bit_byte = bytes[last / 8];
        in.bit_mask = static_cast<std::uint8_t>(0x80u >> (last % 8));
    };
    unsigned i = 0;
    while (i < n) {
        const unsigned count = in.input_count;
        const unsigned index = in.input_index;
        if (in.bit_mask != 0 && index >= 1 && index <= count) {
            unsigned pos = index * 8 - static_cast<unsigned>(std::countr_zero(in.bit_mask));
            const unsigned end = count * 8;
            bool moved = false;  // the literal walk finished a long code and may have refilled
            while (i < n && pos < end) {
                HeldBits bits = hold_from(bytes, count, pos);
                i = run_hot(bits, bytes, runs.data(), buffer, i, count, n);
                i = run_tail(bits, *this, bytes, buffer, i, count, n);
                pos = bits.position();
                if (i == n || bits.avail < HUFFMAN_TABLE_BITS) break;  // done, or the code runs past the block
                // A code longer than the table: on from its node, a bit at a
                // time, while the bits lie in the bytes delivered.
                const HuffmanNode* node = &node_pool[lookup[bits.held >> (64 - HUFFMAN_TABLE_BITS)].node];
                pos += HUFFMAN_TABLE_BITS;
                while (node->kind == HUFFMAN_INNER && pos < end) {
                    QUILLOW_CHECK(node->child0 < HUFFMAN_POOL_SIZE && node->child1 < HUFFMAN_POOL_SIZE);
                    const unsigned bit = (bytes[pos / 8] >> (7 - pos % 8)) & 1u;
                    node = &node_pool[bit != 0 ? node->child1 : node->child0];
                    ++pos;
                }
                if (node->kind == HUFFMAN_INNER) {
                    // The bits run out inside the code: the literal walk finishes it.
                    put_back(pos);
                    const Result<std::uint8_t> value = walk_from(*this, in, node);
                    if (!value.ok) return value.status();
                    buffer[i++] = value.value;
                    moved = true;
                    break;
                }
                buffer[i++] = node->value;
            }
            if (moved) continue;  // take up the state the literal walk left
            put_back(pos);
            if (i == n) break;
        }
        // One byte by the literal walk, refilling as it would.
        const Result<std::uint8_t> value = walk_from(*this, in, &node_pool[0]);
        if (!value.ok) return value.status();
        buffer[i++] = value.value;
    }
    return Status::success();
}

}  // namespace quillow
