// Huffman: a tree built from the byte frequencies (ties broken by creation
// order, so the output is deterministic), written in pre-order, then each
// byte's code, all most significant bit first, padded with 0 bits.
#include <queue>
#include <tuple>

#include "support/encoders.h"

namespace quillow::test {

namespace {

struct Node {
    std::uint64_t weight;
    int child0 = -1;  // -1 in a leaf
    int child1 = -1;
    std::uint8_t value = 0;
};

class BitWriter {
public:
    void bit(bool b) {
        if (used_ == 0) out_.push_back(0);
        if (b) out_.back() = static_cast<std::uint8_t>(out_.back() | (0x80 >> used_));
        used_ = (used_ + 1) % 8;
    }
    void byte(std::uint8_t v) {
        for (int i = 7; i >= 0; --i) bit(((v >> i) & 1) != 0);
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
    int used_ = 0;  // bits used in the last byte, 0 when it is full
};

void write_tree(const std::vector<Node>& nodes, int at, std::vector<bool>& path,
                std::vector<std::vector<bool>>& codes, BitWriter& out) {
    const Node& node = nodes[static_cast<std::size_t>(at)];
    if (node.child0 < 0) {
        out.bit(true);
        out.byte(node.value);
        codes[node.value] = path;
        return;
    }
    out.bit(false);
    path.push_back(false);
    write_tree(nodes, node.child0, path, codes, out);
    path.back() = true;
    write_tree(nodes, node.child1, path, codes, out);
    path.pop_back();
}

}  // namespace

Bytes huffman_encode(const Bytes& data) {
    std::vector<std::uint64_t> counts(256, 0);
    for (std::uint8_t b : data) ++counts[b];
    std::vector<Node> nodes;
    using Item = std::tuple<std::uint64_t, int>;  // weight, node index
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int v = 0; v < 256; ++v) {
        if (counts[static_cast<std::size_t>(v)] == 0) continue;
        nodes.push_back(Node{counts[static_cast<std::size_t>(v)], -1, -1, static_cast<std::uint8_t>(v)});
        queue.emplace(nodes.back().weight, static_cast<int>(nodes.size() - 1));
    }
    if (nodes.empty()) {  // empty input: a tree of one leaf, for 0
        nodes.push_back(Node{0, -1, -1, 0});
        queue.emplace(0, 0);
    }
    while (queue.size() > 1) {
        const auto [w0, a] = queue.top();
        queue.pop();
        const auto [w1, b] = queue.top();
        queue.pop();
        nodes.push_back(Node{w0 + w1, a, b, 0});
        queue.emplace(w0 + w1, static_cast<int>(nodes.size() - 1));
    }
    BitWriter out;
    std::vector<std::vector<bool>> codes(256);
    std::vector<bool> path;
    write_tree(nodes, std::get<1>(queue.top()), path, codes, out);
    // A one-leaf tree has empty codes: the data then takes no bits at all.
    for (std::uint8_t b : data)
        for (bool bit : codes[b]) out.bit(bit);
    return out.take();
}

}  // namespace quillow::test
