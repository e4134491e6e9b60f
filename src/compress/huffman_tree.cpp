// The code tree of one chunk and the codes of its byte values.
#include <cstring>

#include "compress/huffman.h"

namespace velk {
namespace {

// Leaves for every value that occurs, in ascending value order.
int MakeLeaves(const uint32_t* frequency, HuffTree& tree) {
  int leaves = 0;
  for (int v = 0; v < 256; ++v) {
    if (!frequency[v]) continue;
    HuffNode& node = tree.nodes[leaves++];
    node = HuffNode{};
    node.symbol = static_cast<int16_t>(v);
    node.active = 1;
    node.weight = static_cast<int32_t>(frequency[v]);
  }
  tree.count = leaves;
  tree.code.fill(0);
  tree.length.fill(0);
  return leaves;
}

void AppendInner(HuffTree& tree, int left, int right) {
  HuffNode& node = tree.nodes[tree.count];
  node = HuffNode{};
  node.active = 1;
  node.left = static_cast<int16_t>(left);
  node.right = static_cast<int16_t>(right);
  node.weight = tree.nodes[left].weight + tree.nodes[right].weight;
  tree.nodes[left].active = 0;
  tree.nodes[right].active = 0;
  ++tree.count;
}

}  // namespace

// Every merge takes the active node of least weight, the lowest index among equals, twice. Two
// facts make this a merge of two ordered queues instead of two scans of the whole table:
//  - inner nodes are made with weights that never decrease (each merge takes the two smallest),
//    so the inner nodes still active are in index order and in weight order at once;
//  - every leaf has a lower index than every inner node, so at equal weight a leaf goes first.
// The leaves are put in (weight, index) order by a stable two-pass counting sort on the 16-bit
// weight; with both keys the order is total and no tie is left to chance.
void BuildHuffmanTree(const uint32_t* frequency, HuffTree& tree) {
  const int leaves = MakeLeaves(frequency, tree);
  if (leaves < 2) return;

  uint16_t order[256], scratch[256];
  {
    unsigned count[257];
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < leaves; ++i) ++count[(tree.nodes[i].weight & 0xFF) + 1];
    for (int b = 1; b < 257; ++b) count[b] += count[b - 1];
    for (int i = 0; i < leaves; ++i) scratch[count[tree.nodes[i].weight & 0xFF]++] = static_cast<uint16_t>(i);
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < leaves; ++i) ++count[((tree.nodes[i].weight >> 8) & 0xFF) + 1];
    for (int b = 1; b < 257; ++b) count[b] += count[b - 1];
    for (int i = 0; i < leaves; ++i) {
      uint16_t leaf = scratch[i];
      order[count[(tree.nodes[leaf].weight >> 8) & 0xFF]++] = leaf;
    }
  }

  int nextLeaf = 0;        // into order[]
  int nextInner = leaves;  // oldest inner node still active
  auto take = [&]() -> int {
    if (nextLeaf < leaves &&
        (nextInner >= tree.count || tree.nodes[order[nextLeaf]].weight <= tree.nodes[nextInner].weight))
      return order[nextLeaf++];
    return nextInner++;
  };
  for (int merges = 0; merges < leaves - 1; ++merges) {
    int left = take();
    int right = take();
    AppendInner(tree, left, right);
  }

  // Codes from the root down: children always have lower indices than their parent.
  uint32_t code[511];
  uint8_t length[511];
  const int root = tree.count - 1;
  code[root] = 0;
  length[root] = 0;
  for (int k = root; k >= leaves; --k) {
    const HuffNode& node = tree.nodes[k];
    code[node.left] = code[k] << 1;
    code[node.right] = (code[k] << 1) | 1;
    length[node.left] = length[node.right] = static_cast<uint8_t>(length[k] + 1);
  }
  for (int i = 0; i < leaves; ++i) {
    tree.code[tree.nodes[i].symbol] = code[i];
    tree.length[tree.nodes[i].symbol] = length[i];
  }
}

void BuildHuffmanTreeByScan(const uint32_t* frequency, HuffTree& tree) {
  const int leaves = MakeLeaves(frequency, tree);
  if (leaves < 2) return;
  auto least = [&]() {
    int32_t bound = 1000000000;
    int found = -1;
    for (int i = 0; i < tree.count; ++i)
      if (tree.nodes[i].active && tree.nodes[i].weight < bound) {
        bound = tree.nodes[i].weight;
        found = i;
      }
    tree.nodes[found].active = 0;
    return found;
  };
  for (;;) {
    int active = 0;
    for (int i = 0; i < tree.count; ++i) active += tree.nodes[i].active;
    if (active < 2) break;
    int left = least();
    int right = least();
    AppendInner(tree, left, right);
  }
  const int root = tree.count - 1;
  for (int i = 0; i < leaves; ++i) {
    uint8_t bits[41];
    int length = 0;
    for (int current = i; current != root;) {
      int parent = current;
      while (tree.nodes[parent].left != current && tree.nodes[parent].right != current) ++parent;
      bits[length++] = tree.nodes[parent].right == current ? 1 : 0;
      current = parent;
    }
    uint32_t code = 0;
    for (int k = length - 1; k >= 0; --k) code = (code << 1) | bits[k];
    tree.code[tree.nodes[i].symbol] = code;
    tree.length[tree.nodes[i].symbol] = static_cast<uint8_t>(length);
  }
}

}  // namespace velk
