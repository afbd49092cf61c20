// Cost of applying one automation value to a parameter (clamp, store, owner call, listener notification)
// against a plain store of the working value.

#include <benchmark/benchmark.h>
#include <string_view>

#include "framework/FloatPluginParameter.h"
#include "framework/FloatPluginParameterUnit.h"
#include "framework/GenericParameterOwner.h"

namespace {

// Only registerParameter and parameterChanged do work; the other overrides are empty or constant,
// so the measured cost stays in the parameter's own path.
class NotifyingOwner : public GenericParameterOwner {
public:
    AbstractPluginParameter* parameter = nullptr;
    void beginChangeGroup() override {}
    void addResponder(GenericParameterResponder*) override {}
    void endChangeGroup() override {}
    int parameterCount() const override { return 1; }
    AbstractPluginParameter* parameterAt(int) const override { return parameter; }
    int ownerIndex() const override { return 0; }
    const std::string& ownerName() const override { return name_; }
    // Forwards the plain value straight to the stored parameter's listeners; it needs
    // registerParameter to have stored that parameter first.
    void parameterChanged(int, float plain, int) noexcept override { parameter->notifyListeners(plain); }
    int registerParameter(AbstractPluginParameter* p) override {
        parameter = p;
        return 0;
    }
    void addParameterAlias(AbstractPluginParameter*, std::string_view) override {}
    int registerGroupName(std::string_view) override { return 0; }

private:
    std::string name_;
};

// Records the last notified value, which gives the loop something observable.
struct Sink : TypedPluginParameter<float>::Listener {
    float last = 0.0f;
    void parameterValueChanged(float v, TypedPluginParameter<float>&) override { last = v; }
};

void BM_PlainStoreBaseline(benchmark::State& state) {
    float target = 0.0f;
    float v = 0.0f;
    for (auto _ : state) {
        // v climbs by 0.37 and wraps to −30 once above 29, so it never exceeds 29.37 and stays
        // inside the parameter's [−30, 30]. Both benchmarks see the same sequence.
        v = v > 29.0f ? -30.0f : v + 0.37f;
        target = v;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_PlainStoreBaseline);

void BM_ParameterSetPlainAndNotify(benchmark::State& state) {
    NotifyingOwner owner;
    FloatPluginParameter gain(&owner, "Gain");
    gain.setUnit(&DBParameterUnit::instance());
    gain.define(-30.0f, 30.0f, 0.0f);
    Sink sink;
    gain.addListener(&sink);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 29.0f ? -30.0f : v + 0.37f;
        gain.setPlain(v, 1);
        benchmark::DoNotOptimize(sink.last);
    }
}
BENCHMARK(BM_ParameterSetPlainAndNotify);

} // namespace
