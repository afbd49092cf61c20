#pragma once
// Sample storage of the processing graph: aligned arrays and the per-producer block of samples.
//
// Blocks are sized to the environment's maximum block length rounded up to a multiple of four, so
// loops may run four samples at a time past the live length. A block flagged constant holds the same
// value in every sample of its capacity; consumers may read element 0 only and skip work, and writers
// of a constant block never need to refill it until its value changes.

#include <cstddef>
#include <cstdint>

namespace wave {

class Environment;

// Told when the environment's maximum block length changes. Thread: main.
class DynamicMaxBlockSizeListener {
public:
    virtual ~DynamicMaxBlockSizeListener() = default;
    // New maximum block length in samples. Thread: main, never while processing.
    virtual void maxBlockSizeChanged(int maxBlockLength) = 0;
};

// Rounds a sample count up to a multiple of four.
constexpr int roundUpToFour(int n) noexcept {
    return (n + 3) & ~3;
}

// An owned, 32-byte aligned, zero-initialised array of samples. Instantiated for float and double.
template <typename T> class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size) { resize(size); }
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;

    // Reallocates to `size` elements (rounded up to four), keeping the common prefix; new elements are
    // 0. Thread: main.
    void resize(std::size_t size);
    // Sets every element to `value`. Thread: owner's.
    void fill(T value) noexcept;

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// One block of samples owned by a graph element; follows the environment's maximum block length.
template <typename T> class BasicBlock : public AlignedBuffer<T>, public DynamicMaxBlockSizeListener {
public:
    // Sized to env's maximum block length and registered for its changes. Thread: main.
    explicit BasicBlock(Environment* env);
    ~BasicBlock() override;
    BasicBlock(const BasicBlock&) = delete;
    BasicBlock& operator=(const BasicBlock&) = delete;

    // Whether every sample holds the same value (element 0). Thread: audio.
    bool isConstant() const noexcept { return constant_; }
    void setConstant(bool constant) noexcept { constant_ = constant; }
    // Fills the whole capacity with `value` and flags the block constant. Thread: audio.
    void fillConstant(T value) noexcept {
        this->fill(value);
        constant_ = true;
    }

    // Keeps a constant block constant over its new capacity. Thread: main.
    void maxBlockSizeChanged(int maxBlockLength) override;

private:
    Environment* env_;
    bool constant_ = false;
};

// A block that always holds one value and is flagged constant (the environment's silence is one).
class ConstValueBlock : public BasicBlock<float> {
public:
    ConstValueBlock(Environment* env, float value);
    float value() const noexcept { return value_; }

private:
    float value_;
};

extern template class AlignedBuffer<float>;
extern template class AlignedBuffer<double>;
extern template class BasicBlock<float>;
extern template class BasicBlock<double>;

} // namespace wave
