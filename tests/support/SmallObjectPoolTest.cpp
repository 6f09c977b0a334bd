#include "support/SmallObjectPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Objects of every small size and a few large ones: aligned for any type, not
// overlapping (each keeps its own fill), reused after delete, and freed by
// another thread without harm.
TEST(SmallObjectPoolTest, ObjectsKeepTheirBytes) {
  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Block> blocks;
  const std::size_t sizes[] = {0, 1, 7, 8, 15, 16, 17, 31, 48, 100, 255, 256, 257, 1000, 100000};
  for (int round = 0; round < 200; ++round)
    for (std::size_t size : sizes) {
      Block block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size,
                  static_cast<unsigned char>(blocks.size() * 7 + 1)};
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes.get()) % alignof(std::max_align_t), 0u);
      std::memset(block.bytes.get(), block.fill, size);
      blocks.push_back(std::move(block));
    }
  for (const Block &block : blocks)
    for (std::size_t i = 0; i < block.size; ++i)
      ASSERT_EQ(block.bytes[i], block.fill) << "size " << block.size;

  // Every other block freed here, the rest by another thread.
  std::vector<Block> handedOver;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (i % 2 == 0)
      blocks[i].bytes.reset();
    else
      handedOver.push_back(std::move(blocks[i]));
  std::thread([&handedOver] { handedOver.clear(); }).join();

  // A freed small object is handed out again before new memory.
  auto *first = new std::uint64_t[4];
  void *address = first;
  const bool pooled = isPoolObject(first);
  delete[] first;
  auto *second = new std::uint64_t[4];
  if (pooled) {
    EXPECT_EQ(static_cast<void *>(second), address);
  }
  delete[] second;

  std::unique_ptr<char[]> large(new char[smallObjectLimit + 1]);
  EXPECT_FALSE(isPoolObject(large.get()));
}

} // namespace
