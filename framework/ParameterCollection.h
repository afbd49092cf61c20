#pragma once
// An ordered list of parameters (not owned). A parameter's position is its index in the instance.

#include <vector>

class AbstractPluginParameter;

class ParameterCollection {
public:
    ParameterCollection() = default;
    ParameterCollection(const ParameterCollection&) = delete;
    ParameterCollection& operator=(const ParameterCollection&) = delete;
    virtual ~ParameterCollection() = default;

    // Appends; returns the new position. Thread: main.
    virtual int add(AbstractPluginParameter* parameter);

    int count() const noexcept { return static_cast<int>(parameters_.size()); }
    // Null when the position is out of range. Thread: any.
    AbstractPluginParameter* at(int position) const noexcept;
    const std::vector<AbstractPluginParameter*>& parameters() const noexcept { return parameters_; }

    // setPlain(values[i], 0) for every i below both counts. Thread: main.
    void setAllPlain(const std::vector<float>& values);
    // Resizes values to the parameter count and fills it with the current plain values. Thread: main.
    void getAllPlain(std::vector<float>& values) const;

private:
    std::vector<AbstractPluginParameter*> parameters_;
};
