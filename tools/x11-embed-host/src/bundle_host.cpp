// Sections: standard input; the take and the block loop; one instance; the loop.

#include "bundle_host.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/decode_audio_bytes.hpp"
#include "embed_host.hpp"
#include "platform/bounded_read.hpp"
#include "platform/process.hpp"
#include "vst3/view.h"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/editor/editor_view.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/runtime/block_processing.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace embed_host {

namespace {

using Clock = std::chrono::steady_clock;
using SharedProcessor = std::shared_ptr<vst3host::PoisonableMutex<vst3host::HostedProcessor>>;

// Both the block size each processor is created with and the size the block loop sends, so the two
// agree.
constexpr std::size_t kBlockFrames = 512;
constexpr std::uint64_t kMaxTakeBytes = 1ull << 30;

int fail(const std::string& text) {
    platform::write_stderr_line(fmt::format("x11-embed-host: {}", text));
    return 1;
}

void say(const std::string& text) { platform::write_stdout_line(fmt::format("x11-embed-host: {}", text)); }

// ---- standard input ----
// Lines of standard input, read on a thread of their own.
struct CommandQueue {
    // Guards `lines`, which the reader thread fills and the main loop empties.
    std::mutex lock;
    std::deque<std::string> lines;
};

// Reading blocks until a line arrives, so it runs on a detached thread and the main loop just
// polls. The thread holds its own share of the queue, which keeps the queue alive if
// run_bundle_host returns while the thread still waits for input. End of input ends the thread but
// not the main loop.
std::shared_ptr<CommandQueue> read_commands() {
    auto queue = std::make_shared<CommandQueue>();
    std::thread([queue] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Taken after getline has returned, so the lock is not held while waiting for input.
            std::lock_guard guard(queue->lock);
            queue->lines.push_back(line);
        }
    }).detach();
    return queue;
}

// Does not wait for a line: none means that nothing is queued now, not that the input has ended.
std::optional<std::string> next_command(CommandQueue& queue) {
    std::lock_guard guard(queue.lock);
    if (queue.lines.empty()) return std::nullopt;
    std::string line = std::move(queue.lines.front());
    queue.lines.pop_front();
    return line;
}

// "begin {id}", "edit {id} {value}" or "end {id}".
std::string edit_call_line(const vst3host::EditCall& call) {
    switch (call.kind) {
        case vst3host::EditCallKind::Begin:
            return fmt::format("begin {}", call.parameter_id);
        case vst3host::EditCallKind::End:
            return fmt::format("end {}", call.parameter_id);
        case vst3host::EditCallKind::Perform:
            break;
    }
    return fmt::format("edit {} {}", call.parameter_id, call.value);
}

// ---- the take and the block loop ----
struct Take {
    std::vector<float> left;
    std::vector<float> right;
    std::uint32_t rate = 48000;
};

std::expected<Take, std::string> read_take(const std::filesystem::path& path) {
    auto bytes = platform::read_bounded_file(path, kMaxTakeBytes);
    if (!bytes) return std::unexpected(bytes.error().io.message());
    auto decoded = codec::decode_audio_bytes(std::as_bytes(std::span(*bytes)), codec::DecodeLimits::unlimited());
    if (!decoded) return std::unexpected(decoded.error().message());
    const std::uint32_t channels = decoded->layout.channel_count();
    const std::uint64_t frames = decoded->frame_count();
    // Refusing zero channels keeps `channels - 1` below from wrapping, and the minimum length
    // keeps the block loop from taking a remainder by zero.
    if (channels == 0 || channels > 2 || frames < kBlockFrames) {
        return std::unexpected(std::string("the take must be mono or stereo and at least one block long"));
    }
    Take take;
    take.rate = decoded->sample_rate;
    take.left.resize(frames);
    take.right.resize(frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The channel that feeds the right side: 0 for mono, so both sides get the same sample,
        // and 1 for stereo. Planar samples lie channel after channel, so with 1000 frames the
        // right sample of frame 5 is at 1005; interleaved it is at 5 * 2 + 1 = 11.
        const std::uint64_t last = channels - 1;
        take.left[i] = decoded->planar ? decoded->samples[i] : decoded->samples[i * channels];
        take.right[i] = decoded->planar ? decoded->samples[last * frames + i] : decoded->samples[i * channels + last];
    }
    return take;
}

// Every instance processes the take, looped, one block per block period,
// on a thread of its own as a host's audio thread does.
class BlockLoop {
public:
    BlockLoop(Take take, std::vector<SharedProcessor> processors)
        : take_(std::move(take)), processors_(std::move(processors)), thread_([this] { run(); }) {}
    // The thread looks at the flag once a round, so the join can wait for the current round and
    // its sleep, about one block period.
    ~BlockLoop() {
        stop_.store(true);
        thread_.join();
    }

private:
    void run() {
        // 512 frames at a rate of 48000 last about 10.7 ms.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(kBlockFrames) / take_.rate));
        const vst3host::ProcessClock clock =
            vst3host::ProcessClock::fixed({static_cast<double>(take_.rate), 120.0, 0, 0.0, 4, 4, true});
        std::vector<float> left(kBlockFrames), right(kBlockFrames);
        std::size_t at = 0;
        auto due = Clock::now();
        while (!stop_.load()) {
            // `at` moves on after the whole round, so all instances get the same stretch of the
            // take.
            for (const SharedProcessor& processor : processors_) {
                for (std::size_t i = 0; i < kBlockFrames; ++i) {
                    // The index wraps within a block, so the take loops without a gap whatever its
                    // length. With 700 frames the second block reads 512 to 699 and then 0 to 323,
                    // and `at` becomes 324.
                    left[i] = take_.left[(at + i) % take_.left.size()];
                    right[i] = take_.right[(at + i) % take_.right.size()];
                }
                (void)vst3host::process_stereo_block(*processor->lock(), left, right, {}, {}, clock);
            }
            at = (at + kBlockFrames) % take_.left.size();
            // Counts on from the last due time and not from now, so processing time and late
            // wake-ups do not add up. After an overrun the sleep returns at once until the loop
            // has caught up.
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    Take take_;
    std::vector<SharedProcessor> processors_;
    std::atomic<bool> stop_{false};
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // uses the others as soon as it starts.
    std::thread thread_;
};

// ---- one instance ----
struct Instance {
    // Members are destroyed in reverse order, so the editor goes first, then this share of the
    // processor, and the host with its window last.
    std::unique_ptr<EmbedHost> host;
    SharedProcessor processor;
    std::optional<vst3host::EditorView> editor;
    // True from an attach that answered OK until the next remove; callers check it before they
    // call remove.
    bool attached = false;

    // Valid only while `editor` holds a value: after open_instance has filled it and before the
    // shutdown resets it.
    Vst3IPlugView* view() const { return editor->view.get(); }

    // setFrame, then attached (a Linux host sets the frame before each attach).
    vst3_tresult attach() {
        Vst3IPlugView* v = view();
        v->vtbl->set_frame(v, host->plug_frame());
        const vst3_tresult result =
            v->vtbl->attached(v, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window_id())),
                              VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID);
        attached = result == VST3_RESULT_OK;
        return result;
    }
    // removed drops the frame.
    void remove() {
        Vst3IPlugView* v = view();
        // Undoes attach in reverse: the view leaves the window first and loses its frame after
        // that.
        v->vtbl->removed(v);
        v->vtbl->set_frame(v, nullptr);
        attached = false;
    }
};

// Builds the parts in the order they depend on each other: the processor, the view made over it,
// then a window of the size the view reports. The view is not attached here; run_bundle_host does
// that once all instances are open. On an error the parts made so far are released as the local
// instance goes out of scope.
std::expected<Instance, std::string> open_instance(const std::shared_ptr<vst3host::SharedModule>& module,
                                                   const vst3host::ClassRecord& record, std::uint32_t number,
                                                   std::uint32_t instances, double rate) {
    auto created = vst3host::create_hosted_processor(module, record, "x11-embed-host", rate, kBlockFrames);
    if (!created) return std::unexpected(created.error().message());
    Instance instance;
    instance.processor = std::make_shared<vst3host::PoisonableMutex<vst3host::HostedProcessor>>(std::move(*created));
    auto created_view = vst3host::create_locked_editor_view(instance.processor, "an editor view");
    if (!created_view) return std::unexpected(created_view.error().message());
    instance.editor.emplace(std::move(*created_view));
    Vst3IPlugView* view = instance.view();
    // Asked before the window is opened, so a view that cannot be embedded never gets one.
    if (!vst3host::view_supports(view, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID)) {
        return std::unexpected(std::string("the view does not take X11EmbedWindowID"));
    }
    Vst3ViewRect size{};
    view->vtbl->get_size(view, &size);
    const std::string title = instances == 1 ? "x11-embed-host" : fmt::format("x11-embed-host {}", number);
    auto host = EmbedHost::open(
        title, {vst3host::view_extent(size.left, size.right), vst3host::view_extent(size.top, size.bottom)});
    if (!host) return std::unexpected(host.error());
    instance.host = std::move(*host);
    instance.host->show();
    // Comes before the first attach; the main loop later collects the calls with take_edit_calls
    // and prints them.
    instance.processor->lock()->handler().keep_edit_calls();
    return instance;
}

// ---- the loop ----
// One command line for the instances; false for "quit".
bool run_command(const std::string& line, std::vector<Instance>& instances, int& status) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit") return false;
    std::int32_t width = 0, height = 0;
    // The sizes stand before the instance number, so "resize 800 600 2" is for the second
    // instance.
    if (verb == "resize") words >> width >> height;
    std::size_t number = 1;
    // Without a readable number the command is for the first instance. A failed extraction can
    // store 0, so the default is set again.
    if (!(words >> number)) number = 1;
    // Instances count from 1 here. A number out of range is ignored without an answer, and the
    // host keeps running.
    if (number == 0 || number > instances.size()) return true;
    Instance& instance = instances[number - 1];
    Vst3IPlugView* view = instance.view();
    if (verb == "resize") {
        Vst3ViewRect rect{0, 0, width, height};
        view->vtbl->on_size(view, &rect);
        // Printed from the rectangle as it is after the call, so a change the view made to it
        // would show.
        say(fmt::format("resized {} {}", rect.right, rect.bottom));
    } else if (verb == "reattach") {
        // An instance that was closed before has nothing to remove and is simply attached.
        if (instance.attached) instance.remove();
        const vst3_tresult result = instance.attach();
        say(fmt::format("reattached {}", result));
        // A refused attach changes the exit status but does not end the loop.
        if (result != VST3_RESULT_OK) status = 1;
    } else if (verb == "close" && instance.attached) {
        // Closing takes the view out and leaves the host window open. A second "close", or an
        // "open" while attached, matches no branch and gets no answer.
        instance.remove();
        say(fmt::format("closed {}", number));
    } else if (verb == "open" && !instance.attached) {
        const vst3_tresult result = instance.attach();
        say(fmt::format("opened {} {}", number, result));
        if (result != VST3_RESULT_OK) status = 1;
    } else if (verb == "hide") {
        instance.host->hide();
        say(fmt::format("hidden {}", number));
    } else if (verb == "show") {
        instance.host->show();
        say(fmt::format("shown {}", number));
    }
    return true;
}

}  // namespace

// Sets everything up, runs until quit, the time limit or the closing of the windows, and returns
// the exit status: 1 when the setup fails or a later attach is refused, else 0. The take is read
// first because its sample rate is needed to create the processors.
int run_bundle_host(const BundleOptions& options) {
    std::optional<Take> take;
    if (options.audio) {
        auto read = read_take(*options.audio);
        if (!read) return fail(read.error());
        take = std::move(*read);
    }
    auto module = vst3host::load_bundle_module(options.bundle);
    if (!module) return fail(module.error().message());
    auto classes =
        vst3host::list_audio_classes((*module)->factory(), options.bundle, (*module)->module_path(), std::nullopt);
    if (!classes) return fail(classes.error().message());
    if (classes->empty()) return fail("the bundle has no audio class");

    std::vector<Instance> instances;
    for (std::uint32_t n = 1; n <= options.instances; ++n) {
        // Each instance is made from the first audio class in the list; without a take the rate is
        // 48000.
        auto instance = open_instance(*module, classes->front(), n, options.instances, take ? take->rate : 48000.0);
        if (!instance) return fail(instance.error());
        instances.push_back(std::move(*instance));
    }
    for (std::size_t n = 0; n < instances.size(); ++n) {
        if (const vst3_tresult result = instances[n].attach(); result != VST3_RESULT_OK) {
            return fail(fmt::format("IPlugView::attached answered {}", result));
        }
        say(fmt::format("window {} {:#x}", n + 1, instances[n].host->window_id()));
    }
    // Printed after all the window lines, so a reader that has seen it has seen each window's id.
    say("ready");

    std::optional<BlockLoop> blocks;
    if (take) {
        std::vector<SharedProcessor> processors;
        // Copies the shared pointers, so the block loop and the main loop lock the same
        // processors.
        for (const Instance& instance : instances) processors.push_back(instance.processor);
        blocks.emplace(std::move(*take), std::move(processors));
    }
    std::vector<EmbedHost*> hosts;
    // These pointers stay valid through the loop because `instances` keeps owning the hosts until
    // the function returns.
    for (Instance& instance : instances) hosts.push_back(instance.host.get());
    const std::shared_ptr<CommandQueue> commands = read_commands();
    std::vector<vst3host::ParameterEdit> edits;
    edits.reserve(256);
    const auto begin = Clock::now();
    int status = 0;
    bool running = true;
    while (running &&
           (!options.seconds || std::chrono::duration<double>(Clock::now() - begin).count() < *options.seconds)) {
        const std::vector<platform::x11::WindowEvents> events =
            EmbedHost::run_once(hosts, std::chrono::milliseconds(16));
        // Starts from zero on each pass, so the loop ends here when a single pass reports as many
        // closed or destroyed windows as there are instances.
        std::size_t closed = 0;
        for (const platform::x11::WindowEvents& e : events) closed += e.close_requested || e.destroyed ? 1 : 0;
        if (closed == instances.size()) break;
        for (Instance& instance : instances) {
            // The block loop takes the edits it processes; without it they are only shown.
            auto locked = instance.processor->lock();
            if (!blocks) locked->handler().drain_parameter_edits(edits);
            // The drained values are dropped, as the printed lines come from the edit calls below;
            // clearing keeps the capacity for the next pass.
            edits.clear();
            for (const vst3host::EditCall& call : locked->handler().take_edit_calls()) say(edit_call_line(call));
        }
        while (const std::optional<std::string> command = next_command(*commands)) {
            // `&& running` makes a quit stick: lines queued behind it are still carried out but
            // cannot set the flag back to true.
            running = run_command(*command, instances, status) && running;
        }
    }
    // Joins the block thread first, since it uses the processors. Each view is then removed from
    // its window before its editor goes, and the editor goes before the processor it was made
    // over.
    blocks.reset();
    for (Instance& instance : instances) {
        if (instance.attached) instance.remove();
        instance.editor.reset();
        instance.processor.reset();
    }
    return status;
}

}  // namespace embed_host
