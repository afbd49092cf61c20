/*
 * Implements the 32-byte aligned sample arrays and the blocks that follow the environment's
 * maximum block length. AlignedBuffer allocates with aligned operator new and frees with the
 * matching aligned delete. BasicBlock sizes itself from its environment, or 256 samples without
 * one, and registers as a listener so that maxBlockSizeChanged re-sizes it. The explicit
 * instantiations provide the float and double versions that the header declares extern.
 */
#include "framework/WaveBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/WaveEnvironment.h"

namespace wave {

namespace {
constexpr std::align_val_t kAlignment{32};
}

template <typename T> AlignedBuffer<T>::~AlignedBuffer() {
    ::operator delete[](data_, kAlignment);
}

template <typename T>
AlignedBuffer<T>::AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    // The source is left empty so its destructor frees nothing.
    other.data_ = nullptr;
    other.size_ = 0;
}

template <typename T> AlignedBuffer<T>& AlignedBuffer<T>::operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
        ::operator delete[](data_, kAlignment);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

template <typename T> void AlignedBuffer<T>::resize(std::size_t size) {
    // Rounds up to four: 5 becomes 8, 8 stays 8, 0 stays 0; an unchanged size keeps the existing
    // contents without reallocating.
    size = (size + 3) & ~std::size_t{3};
    if (size == size_) return;
    T* fresh = nullptr;
    if (size > 0) {
        fresh = static_cast<T*>(::operator new[](size * sizeof(T), kAlignment));
        std::fill(fresh, fresh + size, T{});
        // The tail beyond the old size stays zero from the fill; memcpy works here because float
        // and double are trivially copyable.
        if (data_) std::memcpy(fresh, data_, std::min(size, size_) * sizeof(T));
    }
    ::operator delete[](data_, kAlignment);
    data_ = fresh;
    size_ = size;
}

template <typename T> void AlignedBuffer<T>::fill(T value) noexcept {
    std::fill(data_, data_ + size_, value);
}

template <typename T> BasicBlock<T>::BasicBlock(Environment* env) : env_(env) {
    this->resize(static_cast<std::size_t>(roundUpToFour(env ? env->maxBlockLength() : 256)));
    if (env_) env_->addListener(this);
}

template <typename T> BasicBlock<T>::~BasicBlock() {
    if (env_) env_->removeListener(this);
}

template <typename T> void BasicBlock<T>::maxBlockSizeChanged(int maxBlockLength) {
    // Element 0 is read before resizing so a constant block can be refilled over its whole new
    // capacity, whose new tail would otherwise be zero.
    const T first = this->size() > 0 ? (*this)[0] : T{};
    this->resize(static_cast<std::size_t>(roundUpToFour(maxBlockLength)));
    if (constant_) this->fill(first);
}

ConstValueBlock::ConstValueBlock(Environment* env, float value) : BasicBlock<float>(env), value_(value) {
    fillConstant(value);
}

template class AlignedBuffer<float>;
template class AlignedBuffer<double>;
template class BasicBlock<float>;
template class BasicBlock<double>;

} // namespace wave
