#pragma once
// An ordered list of owned parameter sets of equal shape (the 24 bands).

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/PluginParameterSet.h"

class AbstractPluginParameter;

class AbstractParameterSetArray {
public:
    using Visitor = std::function<void(AbstractPluginParameter& parameter)>;

    AbstractParameterSetArray() = default;
    AbstractParameterSetArray(const AbstractParameterSetArray&) = delete;
    AbstractParameterSetArray& operator=(const AbstractParameterSetArray&) = delete;
    virtual ~AbstractParameterSetArray() = default;

    // Every parameter of every set, in order. Thread: main.
    virtual void visitAllParameters(const Visitor& visitor) const;
    // Whether a global parameter index belongs to one of the sets. Thread: any.
    virtual bool containsIndex(int parameterIndex) const;
    // Position of the set holding a global parameter index, or -1. Thread: any.
    virtual int setIndexOf(int parameterIndex) const;
    virtual int setCount() const = 0;
    virtual PluginParameterSet* setAt(int i) const = 0;
    // setPlain(defaultPlain(), 0) for every parameter. Thread: main.
    virtual void resetAllToDefault();
    // Global index of the first parameter of the first set, or -1 when there is none.
    virtual int firstParameterIndex() const;
};

template <class T> class ParameterSetArray : public AbstractParameterSetArray {
public:
    // Constructs a set in place and appends it; returns it. Thread: main.
    template <class... Args> T& addSet(Args&&... args) {
        sets_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return *sets_.back();
    }

    int setCount() const override { return static_cast<int>(sets_.size()); }
    // Null when i is out of range.
    T* setAt(int i) const override {
        return i >= 0 && i < static_cast<int>(sets_.size()) ? sets_[static_cast<size_t>(i)].get() : nullptr;
    }
    T& operator[](int i) const { return *sets_[static_cast<size_t>(i)]; }

private:
    std::vector<std::unique_ptr<T>> sets_;
};
