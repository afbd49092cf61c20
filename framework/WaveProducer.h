#pragma once
// Producers and consumers of the pull-driven graph.
//
// Generation rule: a consumer that needs a producer's output calls pull(). When the producer's stamp
// differs from the environment's generation, the producer computes its output for the current
// generation (produce) and is stamped; further pulls in the same generation return the same block
// without computing again. A producer may hand out a block other than its own (the environment's
// silence, or an input's block passed on unchanged) by calling designate() inside produce.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/WaveBlock.h"
#include "framework/WaveEnvironment.h"

namespace wave {

class MultiProducer;

class Producer : public Component {
public:
    explicit Producer(Environment* env);
    ~Producer() override;

    // The output for the current generation, computed at most once per generation. The block holds
    // environment()->blockLength() valid samples. Thread: audio.
    const BasicBlock<float>& pull() noexcept {
        if (stamp_ != environment()->generation()) refresh();
        return *output_;
    }
    // First sample of the current output block; 0 before the first pull. Thread: audio.
    float currentValue() const noexcept { return output_ ? (*output_)[0] : 0.0f; }
    // Whether the producer can be pulled (for elements waiting on set-up). Thread: audio.
    virtual bool ready() const noexcept { return true; }
    // Registers (or unregisters) this producer as an active sink of the environment, pulled every
    // generation. Thread: main.
    void setActive(bool active);
    // True when the output was computed in the current generation. Thread: audio.
    bool isCurrent() const noexcept;

protected:
    // Computes n samples into `out` (this producer's own block), or designates another block.
    virtual void produce(BasicBlock<float>& out, int n) noexcept = 0;
    // Inside produce: make `block` the output of this generation instead of the own block.
    void designate(const BasicBlock<float>& block) noexcept { output_ = &block; }
    BasicBlock<float>& ownBlock() noexcept { return block_; }

private:
    friend class MultiProducer;
    void stamp() noexcept;
    // Computes the output of the current generation (pull's slow path).
    void refresh() noexcept;

    BasicBlock<float> block_;
    const BasicBlock<float>* output_ = nullptr;
    uint32_t stamp_;
    bool active_ = false;
};

// Something with inputs. A missing input reads the environment's silence.
class Consumer {
public:
    Consumer(Environment* env, int inputCount);
    virtual ~Consumer() = default;

    // Connects input i (null disconnects). Thread: main, or audio while rewiring pre-built elements.
    void setInput(int i, Producer* p) noexcept;
    Producer* input(int i) const noexcept { return inputs_[static_cast<size_t>(i)]; }
    int inputCount() const noexcept { return static_cast<int>(inputs_.size()); }

protected:
    // Changes the number of inputs, keeping the first ones. Thread: main.
    void setInputCount(int n);
    // The current block of input i, or silence when it is not connected. Thread: audio.
    const BasicBlock<float>& pullInput(int i) noexcept {
        Producer* p = (i >= 0 && i < inputCount()) ? inputs_[static_cast<size_t>(i)] : nullptr;
        return p ? p->pull() : consumerEnv_->zeroBlock();
    }

private:
    Environment* consumerEnv_;
    std::vector<Producer*> inputs_;
};

// A producer computed from inputs.
class FilterBase : public Producer, public Consumer {
public:
    FilterBase(Environment* env, int inputCount) : Producer(env), Consumer(env, inputCount) {}
};

// A producer with one input.
class Filter : public FilterBase {
public:
    explicit Filter(Environment* env) : FilterBase(env, 1) {}
    void setInput(Producer* p) noexcept { Consumer::setInput(0, p); }
};

// A producer without inputs (parameter sources, mixers, routers).
class Source : public Producer {
public:
    using Producer::Producer;
};

// Fed from outside: each generation copies blockLength samples from the connected pointer and moves
// the pointer on. Without a pointer it yields silence.
class Input : public Producer {
public:
    using Producer::Producer;
    // Points the input at `samples`; they must stay valid for the generations that read them.
    // Thread: audio.
    void connect(const float* samples) noexcept { samples_ = samples; }
    const float* connected() const noexcept { return samples_; }

protected:
    void produce(BasicBlock<float>& out, int n) noexcept override;

private:
    const float* samples_ = nullptr;
};

// Passes another producer's block through unchanged.
class InputForwarder : public Producer {
public:
    using Producer::Producer;
    void setSource(Producer* p) noexcept { source_ = p; }

protected:
    void produce(BasicBlock<float>& out, int n) noexcept override;

private:
    Producer* source_ = nullptr;
};

// A producer with N outputs computed together: pulling any output computes all of them and stamps
// them all for the generation.
class MultiProducer : public Component {
public:
    class Output : public Producer {
    public:
        Output(MultiProducer* owner, Environment* env) : Producer(env), owner_(owner) {}
        BasicBlock<float>& block() noexcept { return ownBlock(); }
        void designateBlock(const BasicBlock<float>& b) noexcept { designate(b); }

    protected:
        void produce(BasicBlock<float>& out, int n) noexcept override;

    private:
        MultiProducer* owner_;
    };

    MultiProducer(Environment* env, int outputCount);
    ~MultiProducer() override;

    Output& output(int i) noexcept { return *outputs_[static_cast<size_t>(i)]; }
    int outputCount() const noexcept { return static_cast<int>(outputs_.size()); }

protected:
    // Computes n samples of every output: write into output(i).block() or designateBlock().
    virtual void produceOutputs(int n) noexcept = 0;

private:
    void produceAll(int n) noexcept;

    std::vector<std::unique_ptr<Output>> outputs_;
};

// A multi-producer with inputs (two outputs by default).
class MultiFilter : public MultiProducer, public Consumer {
public:
    MultiFilter(Environment* env, int inputCount, int outputCount = 2)
        : MultiProducer(env, outputCount), Consumer(env, inputCount) {}
};

} // namespace wave
