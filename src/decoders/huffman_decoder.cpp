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

inline std::uint64_t byteswap64(std::uint64_t v) {
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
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
// bytes, decodes from the table of runs while the next 8 bytes from pos / 8
// on are delivered and at least 16 bytes of the chunk of n are still to
// write; it stops before a code longer than the table.
// Entry assumptions (decode's): pos <= count * 8, out <= n <= 512,
// count <= 512. Then one 8-byte load at pos / 8 gives 64 - pos % 8 >= 57
// delivered bits; a group of 4 lookups takes at most 4 * 12 = 48 of them,
// so none of its codes needs a bound check, and writes at most 4 * 3 bytes,
// each lookup storing 4 (the bytes past its own are overwritten later): out
// + 9 + 4 <= out + 16 <= n. An entry for a long code takes no bits and
// gives no bytes, so the lookups after it in the group change nothing, and
// the group's last entry tells whether one was met. All hot values are
// locals: a store through the byte pointer may alias anything reached by
// reference, and would make it be reloaded.
HotRun run_hot(const std::uint8_t* bytes, const HuffmanRun* table, std::uint8_t* buffer, unsigned pos, unsigned out,
               unsigned count, unsigned n) {
    constexpr unsigned GROUP = 4;
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS <= 64 - 7, "a group's codes lie in one load");
    // Before the last lookup the mark stands at most (GROUP - 1) * 12 up.
    static_assert(GROUP * HUFFMAN_RUN_TABLE_BITS < 64, "the mark stays below the bits looked up");
    constexpr unsigned ROOM = 16;
    static_assert(ROOM >= (GROUP - 1) * HUFFMAN_RUN_MAX + 4, "a group's stores stay below n");
    const unsigned pos_limit = count >= 8 ? (count - 7) * 8 : 0;  // pos / 8 + 8 <= count
    const unsigned out_limit = n >= ROOM ? n - (ROOM - 1) : 0;     // out + ROOM <= n
    while (pos < pos_limit && out < out_limit) {
        std::uint64_t window;
        std::memcpy(&window, bytes + pos / 8, sizeof window);
        if constexpr (std::endian::native == std::endian::little) window = byteswap64(window);
        // The lowest bit marks where the window started: after the group
        // it stands as many places up as the group took bits (it never
        // reaches the top bits that are looked up).
        window = window << pos % 8 | 1u;
        HuffmanRun run = 0;
        for (unsigned k = 0; k < GROUP; ++k) {
            run = table[window >> (64 - HUFFMAN_RUN_TABLE_BITS)];
            // The 4th byte stored is the count's: overwritten later.
            const std::uint32_t given = run >> HUFFMAN_RUN_BYTES_AT;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(buffer + out, &given, sizeof given);
            } else {
                for (unsigned b = 0; b < HUFFMAN_RUN_MAX; ++b) buffer[out + b] = static_cast<std::uint8_t>(given >> (8 * b));
            }
            out += run >> HUFFMAN_RUN_COUNT_AT;
            // The bits taken are the entry's lowest: the shift needs no
            // extraction on the chain from one lookup to the next.
            window <<= run & HUFFMAN_RUN_TAKEN_MASK;
        }
        pos += static_cast<unsigned>(std::countr_zero(window));
        if (run == 0) break;  // a code longer than the table
    }
    return {pos, out};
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
                    std::memcpy(&window, bytes + at, sizeof window);
                    if constexpr (std::endian::native == std::endian::little) window = byteswap64(window);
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
