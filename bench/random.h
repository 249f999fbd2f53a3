#ifndef QUORXML_BENCH_RANDOM_H_
#define QUORXML_BENCH_RANDOM_H_

#include <cstddef>
#include <cstdint>

namespace bench {

// splitmix64: small, fast and the same everywhere, unlike the distributions
// of <random>, whose results differ between standard libraries; so every
// machine generates the same documents from the same seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  std::size_t Between(std::size_t lo, std::size_t hi) { return lo + Next() % (hi - lo + 1); }
  bool OneIn(std::size_t n) { return Next() % n == 0; }

 private:
  std::uint64_t state_;
};

}  // namespace bench

#endif  // QUORXML_BENCH_RANDOM_H_
