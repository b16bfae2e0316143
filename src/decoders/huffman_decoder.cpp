#include "decoders/huffman_decoder.h"

#include "decoders/input_fast.h"

namespace quillow {

namespace {

// Takes the next node of the pool, before any of its bits is read.
Result<std::uint16_t> take_node(HuffmanDecoder& d) {
    if (d.next_node + 1 >= static_cast<std::int16_t>(HUFFMAN_POOL_SIZE))
        return Result<std::uint16_t>::failure(CODE_SKIPPED_OR_SHORT);  // the 513th node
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

}  // namespace

Status HuffmanDecoder::start(ArchiveInput& in) {
    in.bit_mask = 0;  // the first bit comes from a fresh byte
    next_node = -1;
    const Status read = read_tree(*this, in);
    // A half-read tree has inner nodes without children; a root leaf keeps a
    // decode that is (wrongly) called anyway inside the pool.
    if (!read.ok) node_pool[0] = HuffmanNode{HUFFMAN_LEAF, 0, HUFFMAN_NO_NODE, HUFFMAN_NO_NODE};
    return read;
}

// Entry: start succeeded, so every inner node has both children.
Status HuffmanDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    for (std::uint16_t i = 0; i < n; ++i) {
        const HuffmanNode* node = &node_pool[0];
        while (node->kind == HUFFMAN_INNER) {
            const Result<std::uint8_t> bit = next_input_bit(in);
            if (!bit.ok) return bit.status();
            node = &node_pool[bit.value != 0 ? node->child1 : node->child0];
        }
        buffer[i] = node->value;
    }
    return Status::success();
}

}  // namespace quillow
