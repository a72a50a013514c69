// A host block through a plug-in that itself does not allocate: the host
// allocates nothing and takes no lock but the try-lock of the edit queue.
#include <gtest/gtest.h>

#include "recorded_calls.hpp"
#include "vst3host/runtime/midi_mapping.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(ProcessBlockResources, ABlockWithLanesEditsNotesAndControllersNeitherAllocatesNorLocks) {
    HostedProcessor processor = hosted("MidiMappedGain", 48000.0, 64);
    ASSERT_TRUE(map_midi_controllers(processor, {{0}, 64}).has_value());
    std::vector<MidiControllerEvent> controllers;
    // 40 events at samples 0 to 195, and one more for a second controller below, give the 41
    // mapped changes expected at the end.
    for (std::uint64_t at = 0; at < 200; at += 5) controllers.push_back({at, 0.5, midi1_controller_key(1), 0, 3});
    controllers.push_back({40, 0.25, midi1_controller_key(7), 0, 0});
    MappedChangeStorage storage;
    storage.limit = 64;
    // The room is reserved before counting starts: 41 changes fit into 64, so the block can append
    // them without growing the vector.
    storage.changes.reserve(storage.limit);
    std::vector<AutomationLane> lanes;
    for (std::uint32_t id = 0; id < 8; ++id) {
        std::vector<AutomationPoint> points;
        for (std::uint64_t at = 0; at < 200; at += 3) points.push_back({at, static_cast<double>(at) / 200.0});
        // Lanes take the even IDs 0 to 14 and the edits below the odd IDs 1 to 39, so no edit is
        // dropped for being automated and all 20 have to be delivered.
        lanes.push_back({id * 2, std::move(points)});
    }
    const NoteRecord notes[] = {{3, 0.8f, 1, 0, 60, false}, {150, 0.8f, 1, 0, 60, true}};
    const ProcessClock clock = ProcessClock::fixed({48000.0, 128.0, 0, 0.0, 4, 4, true});
    HostAudio audio(200);
    ProcessRequest request;
    request.lanes = lanes;
    request.notes = notes;
    request.clock = &clock;
    request.controllers = controllers;
    request.mapped_changes = &storage;
    Vst3IComponentHandler* handler = processor.handler().component_handler();
    for (std::uint32_t id = 1; id < 40; id += 2) handler->vtbl->perform_edit(handler, id, 0.5);

    // The results are kept outside the counted scope, and the counters are read before the first
    // EXPECT, so that nothing the test framework allocates or locks is counted.
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
    {
        test_support::LockCounter lock_counter;
        test_support::AllocationCounter counter;
        const ChannelView view = audio.view();
        const bool processed = process_block(processor, 200, view, request).has_value();
        // A second block through the stereo entry point, which builds its own request. It is given
        // no controllers, so the mapped changes of the first block are still there to be counted.
        const bool stereo = process_stereo_block(processor, audio.left, audio.right, notes, lanes, clock).has_value();
        allocations = counter.allocations();
        frees = counter.frees();
        locks = lock_counter.acquisitions();
        EXPECT_TRUE(processed && stereo);
    }
    EXPECT_EQ(storage.changes.size(), 41u) << "the controllers were mapped";
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // Two blocks ran, hence two. Each was cut into several chunks of at most 64 frames, so a lock
    // per chunk would give a higher count.
    EXPECT_EQ(locks, 2u) << "one try-lock of the edit queue per block";
    EXPECT_EQ(processor.handler().pending_edit_count(), 0u);
}

}  // namespace
}  // namespace vst3host
