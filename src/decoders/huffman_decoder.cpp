#include "decoders/huffman_decoder.h"

#include <bit>
#include <cstring>

#include "decoders/input_fast.h"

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

// Fills the lookup table from the tree: a leaf at depth k (1..10) takes the
// 2^(10 - k) patterns that begin with its code; an inner node at depth 10
// takes its one pattern. Depth-first with an explicit stack of at most one
// pending bit-1 child per level: 10 entries.
void build_lookup(HuffmanDecoder& d) {
    struct Pending {
        std::uint16_t node;
        std::uint16_t depth;    // bits taken to reach node, 1..10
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
        const Result<std::uint8_t> bit = next_input_bit(in);
        if (!bit.ok) return bit;
        node = &d.node_pool[bit.value != 0 ? node->child1 : node->child0];
    }
    return Result<std::uint8_t>::success(node->value);
}

struct HotRun {
    unsigned pos;  // bit position in the input buffer
    unsigned out;  // bytes of the chunk written
};

// Where the state is one bit position pos in the block of count delivered
// bytes, decodes from the table of runs while 8 more bytes can be loaded
// from the delivered ones and ROOM bytes of the chunk of n are still to
// write; it stops before a code longer than the table.
//
// The bits are held in a 64-bit buffer, the next bit the most significant,
// refilled from `next` without a branch: the 8 bytes there are loaded as
// one number and put behind the `avail` bits held (avail <= 63), and next
// moves on by the bytes that went in whole, leaving 56 to 63 bits held. So
// the load of a refill depends only on where the last refill left next,
// not on the lookups since, and is issued early; the chain from one lookup
// to the next is a shift, a load and a shift. Bits below the ones counted
// are the stream's own (a byte that went in part) or zero, so putting the
// same bytes in again changes nothing.
//
// A group of 4 lookups takes at most 4 * 12 = 48 bits, fewer than the 56
// held after a refill: none of its codes needs a bound check. It writes at
// most 4 * 3 bytes, each lookup storing 4 (the bytes past its own are
// written over later): the last store ends at out + 9 + 4 <= out + ROOM.
// An entry for a long code takes no bits and gives no bytes, so the
// lookups after it in the group change nothing, and the group's last entry
// tells whether one was met. All hot values are locals: a store through
// the byte pointer may alias anything reached by reference, and would make
// it be reloaded.
HotRun run_hot(const std::uint8_t* bytes, const HuffmanRun* table, std::uint8_t* buffer, unsigned pos, unsigned out,
               unsigned count, unsigned n) {
    constexpr unsigned GROUP = 4;
    constexpr unsigned LOAD = 8;    // bytes a refill loads
    constexpr unsigned HELD = 56;   // bits held at least after a refill
    // The first load may begin 7 bits into its byte.
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HELD - 7, "a group's codes lie in the bits held");
    // The bits a group takes are the sum of its entries' lowest 6 bits,
    // taken from the sum of the entries: it stays below 64, so nothing
    // carries out of those bits.
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= HUFFMAN_RUN_TAKEN_MASK, "a group's bits taken fit 6 bits");
    constexpr unsigned ROOM = (GROUP - 1) * HUFFMAN_RUN_MAX + 4;
    // Entry: pos / 8 < count <= 512 (pos lies in the delivered bytes), out <= n <= 512.
    if (count < LOAD || pos / 8 > count - LOAD || out + ROOM > n) return {pos, out};
    const std::uint8_t* next = bytes + pos / 8;
    const std::uint8_t* const last_load = bytes + (count - LOAD);  // a load reads [next, next + 8) of the delivered bytes
    std::uint8_t* at = buffer + out;
    std::uint8_t* const at_limit = buffer + (n - ROOM);  // a group's stores end within n
    std::uint64_t held = load_be64(next) << (pos % 8);
    unsigned avail = HELD - pos % 8;  // the first 7 bytes went in whole; pos % 8 bits of them were taken
    next += LOAD - 1;
    HuffmanRun run = 0;
    for (;;) {
        HuffmanRun taken = 0;
        for (unsigned k = 0; k < GROUP; ++k) {
            run = table[held >> (64 - HUFFMAN_RUN_TABLE_BITS)];
            // The 4th byte stored is the count's: written over later.
            const std::uint32_t given = run >> HUFFMAN_RUN_BYTES_AT;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(at, &given, sizeof given);
            } else {
                for (unsigned b = 0; b < HUFFMAN_RUN_MAX; ++b) at[b] = static_cast<std::uint8_t>(given >> (8 * b));
            }
            at += run >> HUFFMAN_RUN_COUNT_AT;
            // The bits taken are the entry's lowest: the shift needs no
            // extraction on the chain from one lookup to the next.
            held <<= run & HUFFMAN_RUN_TAKEN_MASK;
            taken += run;
        }
        avail -= taken & HUFFMAN_RUN_TAKEN_MASK;
        if (run == 0 || next > last_load || at > at_limit) break;  // a code longer than the table, or an end near
        held |= load_be64(next) >> avail;
        next += (63 - avail) / 8;
        avail |= HELD;
    }
    return {static_cast<unsigned>(next - bytes) * 8 - avail, static_cast<unsigned>(at - buffer)};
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
    const HuffmanEntry* const table = lookup.data();
    const auto put_back = [&](unsigned pos) {
        const unsigned last = pos - 1;  // the last bit taken; pos >= 1 while the state is of that form
        in.input_index = static_cast<std::uint16_t>(last / 8 + 1);
        in.bit_byte = bytes[last / 8];
        in.bit_mask = static_cast<std::uint8_t>(0x80u >> (last % 8));
    };
    std::uint16_t i = 0;
    while (i < n) {
        const unsigned count = in.input_count;
        const unsigned index = in.input_index;
        if (in.bit_mask != 0 && index >= 1 && index <= count) {
            unsigned pos = index * 8 - static_cast<unsigned>(std::countr_zero(in.bit_mask));
            const unsigned end = count * 8;
            bool moved = false;  // the literal walk finished a long code and may have refilled
            while (i < n && pos < end) {
                const HotRun run = run_hot(bytes, runs.data(), buffer, pos, i, count, n);
                pos = run.pos;
                i = static_cast<std::uint16_t>(run.out);
                if (i == n) break;
                // The window: the next 64 bits, or fewer (zero-padded) when
                // fewer were delivered. A code in it counts only when all of
                // its bits are among the `left` real ones.
                std::uint64_t window = 0;
                const unsigned at = pos / 8;
                if (at + 8 <= count) {
                    window = load_be64(bytes + at);
                } else {
                    for (unsigned b = at; b < count; ++b) window |= std::uint64_t{bytes[b]} << (56 - 8 * (b - at));
                }
                window <<= pos % 8;
                // Bits of window that are stream bits (delivered) not yet taken.
                unsigned left = 64 - pos % 8 < end - pos ? 64 - pos % 8 : end - pos;
                HuffmanEntry entry{};
                // One code at a time where the run stopped: near the
                // block's end or the call's, or at a code longer than the table.
                while (left >= HUFFMAN_TABLE_BITS && i < n) {
                    entry = table[window >> (64 - HUFFMAN_TABLE_BITS)];
                    if (entry.bits == 0) break;
                    buffer[i++] = entry.value;
                    window <<= entry.bits;
                    left -= entry.bits;
                    pos += entry.bits;
                }
                if (i == n || left == 0) continue;
                if (left < HUFFMAN_TABLE_BITS) {
                    // The last bits of the window: a code counts only when
                    // all of its bits are among them.
                    if (pos + left < end) continue;  // more bytes delivered: a new window
                    for (;;) {
                        entry = table[window >> (64 - HUFFMAN_TABLE_BITS)];
                        if (entry.bits == 0 || entry.bits > left) break;
                        buffer[i++] = entry.value;
                        window <<= entry.bits;
                        left -= entry.bits;
                        pos += entry.bits;
                        if (i == n || left == 0) break;
                    }
                    if (i == n || left == 0) continue;
                }
                if (entry.bits != 0 || left < HUFFMAN_TABLE_BITS) {
                    // The code needs bits past the window: a new window when
                    // more bytes were delivered, else the literal walk.
                    if (pos + left < end) continue;
                    break;
                }
                // A code longer than the table: on from its node, a bit at a
                // time, while the bits lie in the bytes delivered.
                pos += HUFFMAN_TABLE_BITS;
                const HuffmanNode* node = &node_pool[entry.node];
                while (node->kind == HUFFMAN_INNER && pos < end) {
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
