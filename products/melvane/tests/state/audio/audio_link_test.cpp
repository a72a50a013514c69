/*
 * Checks both ends of the audio link: what the senders write into the shared status and the
 * command channel, and what the audio command thread makes of it. HeldLink keeps the receiving end
 * in the test, so commands can be read back as text and a full channel can be staged without a
 * thread. LiveLink runs the real thread on a null output and stops it inside a repaint when a test
 * needs it busy. Commands that must survive a full channel wait in link.pending until a flush or
 * the next send delivers them, and several tests follow that path.
 */
#include "app/state/audio/audio_link.hpp"

#include "state/audio/audio_fixtures.hpp"

#include "platform/threads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

using namespace std::chrono_literals;
using Command = engine::PlaybackCommand;
using testing::describe;
using testing::null_environment;
using testing::RepaintGate;
using testing::silent_render;

// A link whose channel the test reads in place of the audio command thread.
struct HeldLink {
    // Splits the making of the channel from its use: the private constructor receives both ends as
    // a pair and moves each to its member.
    explicit HeldLink(std::size_t capacity = engine::kPlaybackCommandCapacity)
        : HeldLink(concurrency::make_bounded_channel<Command>(capacity)) {}

    // Empties the channel and gives the commands in the order they were sent, so a second call
    // returns only what came since.
    std::vector<std::string> drained() {
        std::vector<std::string> out;
        for (const Command& c : receiver.drain()) out.push_back(describe(c));
        return out;
    }
    // Drains, then flushes and drains until nothing is pending.
    std::vector<std::string> delivered() {
        // What is already in the channel goes first, then each round frees the room for the next
        // flush. With a capacity of 1, three waiting commands take three rounds. The body runs at
        // least once, so a flush happens even with nothing pending.
        std::vector<std::string> out = drained();
        do {
            flush_pending_audio_commands(link);
            for (std::string& s : drained()) out.push_back(std::move(s));
        } while (!link.pending.empty());
        return out;
    }

    concurrency::Receiver<Command> receiver;
    // Has to stand before link, whose repaint callback copies this pointer while the members are
    // initialized in order.
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
    AudioLink link;

private:
    explicit HeldLink(std::pair<concurrency::Sender<Command>, concurrency::Receiver<Command>> channel)
        : receiver(std::move(channel.second)),
          link(std::move(channel.first), [r = repaints] { r->fetch_add(1); }) {}
};

// A fresh link has nothing available to play, so the three play calls must leave status, channel
// and repaint count untouched. Otherwise the window would show playback that no preview backs.
TEST(AudioLink, PlayBeforeAnyLoadSendsNothingAndStaysStopped) {
    HeldLink held;
    send_play(held.link);
    send_play_from(held.link, 1.5);
    toggle_playback(held.link, 1.5);
    EXPECT_TRUE(held.drained().empty());
    const engine::PlaybackStatus status = read_playback_status(held.link);
    EXPECT_FALSE(status.playing);
    EXPECT_EQ(status.position, 0.0);
    EXPECT_EQ(held.repaints->load(), 0);
}

TEST(AudioLink, SendersChangeTheStatusAndSendTheirCommand) {
    struct Case {
        const char* name;
        std::function<void(AudioLink&)> act;
        std::vector<std::string> sent;
        std::function<void(const engine::PlaybackStatus&)> check;
        // One for each command in these cases, except the reference tone, which expects none.
        int repaints;
    };
    const Case cases[] = {
        {"negative seek", [](AudioLink& l) { send_seek(l, -2.0); }, {"seek 0"},
         [](const auto& s) { EXPECT_EQ(s.position, 0.0); }, 1},
        {"seek", [](AudioLink& l) { send_seek(l, 2.5); }, {"seek 2.5"},
         [](const auto& s) { EXPECT_EQ(s.position, 2.5); }, 1},
        {"play from a negative position", [](AudioLink& l) { send_play_from(l, -1.0); }, {"play from 0"},
         [](const auto& s) { EXPECT_TRUE(s.playing); }, 1},
        {"loop region of 0.04 s", [](AudioLink& l) { set_loop_region(l, engine::PlaybackRegion{1.0, 1.04}); },
         {"loop false"},
         [](const auto& s) {
             // 1.04 - 1.0 is under the minimum of 0.05 s, so the region is dropped as well as the
             // loop switched off, and the command carries no region.
             EXPECT_FALSE(s.loop_enabled);
             EXPECT_FALSE(s.loop_region);
         },
         1},
        {"loop region of 0.05 s", [](AudioLink& l) { set_loop_region(l, engine::PlaybackRegion{1.0, 1.05}); },
         {"loop true 1-1.05"}, [](const auto& s) { EXPECT_TRUE(s.loop_enabled); }, 1},
        // 2.05 - 2.0 is a hair below 0.05 in binary.
        {"loop region of 0.05 s later on", [](AudioLink& l) { set_loop_region(l, engine::PlaybackRegion{2.0, 2.05}); },
         {"loop true 2-2.05"}, [](const auto& s) { EXPECT_TRUE(s.loop_enabled); }, 1},
        {"no loop region", [](AudioLink& l) { set_loop_region(l, std::nullopt); }, {"loop false"},
         [](const auto& s) { EXPECT_FALSE(s.loop_enabled); }, 1},
        {"toggle loop twice",
         [](AudioLink& l) {
             // Switching the loop off keeps its region: the second command still says 0-1, which
             // lets the third switch it on again unchanged.
             set_loop_region(l, engine::PlaybackRegion{0.0, 1.0});
             toggle_loop(l);
             toggle_loop(l);
         },
         {"loop true 0-1", "loop false 0-1", "loop true 0-1"}, [](const auto& s) { EXPECT_TRUE(s.loop_enabled); }, 3},
        {"toggle monitor", [](AudioLink& l) { toggle_monitor(l); }, {"monitor true"},
         [](const auto& s) { EXPECT_TRUE(s.listen_original); }, 1},
        {"toggle playback while playing",
         [](AudioLink& l) {
             send_play(l);
             // The position counts only when playback starts; while playing, the toggle is a plain
             // pause and the 3.0 is ignored.
             toggle_playback(l, 3.0);
         },
         {"play", "pause"}, [](const auto& s) { EXPECT_FALSE(s.playing); }, 2},
        {"toggle playback while paused", [](AudioLink& l) { toggle_playback(l, 3.0); }, {"play from 3"},
         [](const auto& s) {
             EXPECT_TRUE(s.playing);
             EXPECT_EQ(s.position, 3.0);
         },
         1},
        {"stop", [](AudioLink& l) {
             send_play_from(l, 2.0);
             send_stop(l);
         },
         {"play from 2", "stop"},
         [](const auto& s) {
             EXPECT_FALSE(s.playing);
             EXPECT_EQ(s.position, 0.0);
         },
         2},
        {"reference tone", [](AudioLink& l) { send_reference_tone(l, 64.0f, 442.0f); }, {"tone 64 442"},
         [](const auto&) {}, 0},
        {"unload", [](AudioLink& l) {
             // Sets up a loop and a position first, so the checks show that the unload resets them
             // and not merely that they were never set.
             set_loop_region(l, engine::PlaybackRegion{0.0, 1.0});
             send_play_from(l, 0.5);
             send_unload(l);
         },
         {"loop true 0-1", "play from 0.5", "unload"},
         [](const auto& s) {
             EXPECT_FALSE(s.playing);
             EXPECT_FALSE(s.loop_enabled);
             EXPECT_FALSE(s.loop_region);
             EXPECT_EQ(s.position, 0.0);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case, so status, channel and repaint count start fresh. No thread
        // reads this channel, so the status checked is what the senders wrote themselves.
        HeldLink held;
        held.link.available->store(true);  // as the controller does after a load
        c.act(held.link);
        EXPECT_EQ(held.drained(), c.sent);
        c.check(read_playback_status(held.link));
        EXPECT_EQ(held.repaints->load(), c.repaints);
    }
}

TEST(AudioLink, RefusedAuditionsPreviewsAndUnloadsWaitAndGoOutInOrder) {
    struct Case {
        const char* name;
        std::function<void(AudioLink&)> refused;  // sent while the channel is full
        std::vector<std::string> delivered;       // after the filler
    };
    auto replace = [](std::uint64_t stamp) {
        return [stamp](AudioLink& l) { send_replace_preview(l, stamp, silent_render(0.1)); };
    };
    const Case cases[] = {
        {"a preview", replace(1), {"replace 1"}},
        {"the newest of two previews",
         [&](AudioLink& l) {
             replace(1)(l);
             // Only the newest preview is worth sending, so revision 2 takes the place of the
             // waiting revision 1.
             replace(2)(l);
         },
         {"replace 2"}},
        {"an unload after an audition and a preview",
         [&](AudioLink& l) {
             send_load_audition(l, 1, silent_render(0.1), silent_render(0.1));
             replace(2)(l);
             // The unload makes the waiting audition and preview pointless, so both are dropped
             // and it goes out alone.
             send_unload(l);
         },
         {"unload"}},
        {"an audition and a preview after an unload",
         [&](AudioLink& l) {
             // An unload that comes first keeps its place: the audition follows it, and of
             // previews 4 and 5 only the later one remains.
             send_unload(l);
             send_load_audition(l, 3, silent_render(0.1), silent_render(0.1));
             replace(4)(l);
             replace(5)(l);
         },
         {"unload", "load 3", "replace 5"}},
        {"transport while a preview waits",
         [&](AudioLink& l) {
             replace(1)(l);
             // Seek and pause do not wait when the channel is full; only the preview is delivered
             // later.
             send_seek(l, 2.0);
             send_pause(l);
         },
         {"replace 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for a single command, so the seek below is enough to have everything after it
        // refused.
        HeldLink held(1);
        send_seek(held.link, 9.0);  // fills the channel
        c.refused(held.link);
        EXPECT_FALSE(held.link.pending.empty());
        std::vector<std::string> expected{"seek 9"};
        expected.insert(expected.end(), c.delivered.begin(), c.delivered.end());
        EXPECT_EQ(held.delivered(), expected);
        flush_pending_audio_commands(held.link);
        EXPECT_TRUE(held.drained().empty());  // delivered once
    }
}

TEST(AudioLink, WaitingCommandsGoBeforeTheNextOne) {
    HeldLink held(2);
    send_seek(held.link, 1.0);
    send_seek(held.link, 2.0);
    // Finds both places taken and waits in pending. Draining the channel on the next line does not
    // send it; that takes another send or a flush.
    send_replace_preview(held.link, 7, silent_render(0.1));
    EXPECT_EQ(held.drained(), (std::vector<std::string>{"seek 1", "seek 2"}));
    // Sends the waiting preview before its own command, so the order of the calls is kept. The two
    // just fit the capacity of 2.
    send_seek(held.link, 3.0);
    EXPECT_EQ(held.drained(), (std::vector<std::string>{"replace 7", "seek 3"}));
}

TEST(AudioLink, AnAudioThreadThatNeverRanLeavesAnInertLink) {
    auto [sender, receiver] = concurrency::make_bounded_channel<Command>(4);
    // With the receiving end closed, each send fails as it would if the thread had never started.
    // The repaint callback is empty too, and the senders have to cope with both.
    receiver.close();
    AudioLink link(std::move(sender), {});
    link.available->store(true);
    send_play(link);
    send_seek(link, 1.0);
    EXPECT_TRUE(read_playback_status(link).playing);  // shown until the controller says otherwise
    stop_audio_thread(link);                            // returns at once
    EXPECT_FALSE(is_audio_loaded(link));
}

// The live thread: a link on the null output host whose controller the test
// can hold inside a repaint.
struct LiveLink {
    // Made on the test's thread, whose id the gate records, so the test's own repaints pass even
    // while it is closed. It stands before link because the callback copies it.
    std::shared_ptr<RepaintGate> gate = std::make_shared<RepaintGate>();
    AudioLink link = spawn_audio_thread(null_environment(), [g = gate] { g->pass(); });

    void load(double seconds) {
        send_load_audition(link, 1, silent_render(seconds), silent_render(seconds));
        wait_for([&] { return is_audio_loaded(link); });
    }
    // Holds the controller in the repaint after a seek, then fills the channel.
    void hold_with_full_channel() {
        // Closed before the seek, or the controller could be through its repaint before the gate
        // shuts. Only once it is held does the loop fill the channel, as a running controller
        // would keep taking commands out.
        gate->close();
        send_seek(link, 0.25);
        gate->wait_until_held();
        for (std::size_t i = 0; i < engine::kPlaybackCommandCapacity; ++i) send_seek(link, 0.25);
    }
    static void wait_for(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        // A fatal assertion in a helper returns from the helper only, so after a timeout the
        // calling test is marked failed but carries on.
        ASSERT_TRUE(done());
    }
};

TEST(AudioLink, TheAudioThreadCarriesItsName) {
    auto name = std::make_shared<std::promise<std::string>>();
    std::future<std::string> seen = name->get_future();
    // A promise takes one value and throws on a second, while the controller may repaint more than
    // once.
    auto once = std::make_shared<std::once_flag>();
    const std::thread::id test_thread = std::this_thread::get_id();
    AudioLink link = spawn_audio_thread(null_environment(), [=] {
        // The sender repaints on the calling thread as well, and that call would otherwise report
        // the test's thread name.
        if (std::this_thread::get_id() == test_thread) return;
        std::call_once(*once, [&] { name->set_value(platform::current_thread_name().value_or("?")); });
    });
    send_seek(link, 0.0);  // the controller repaints after a seek
    EXPECT_EQ(seen.get(), "melvane-audio");
}

TEST(AudioLink, PlayBeforeAnyLoadLeavesTheControllerStopped) {
    LiveLink live;
    send_play(live.link);
    send_seek(live.link, 1.0);
    send_play_from(live.link, 1.0);
    // Nothing signals that a command was ignored, so the controller gets a moment to act on what
    // it received before the checks.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(read_playback_status(live.link).playing);
    EXPECT_FALSE(is_audio_loaded(live.link));
}

TEST(AudioLink, APreviewRefusedByAHeldControllerArrivesOnceItRunsAgain) {
    LiveLink live;
    live.load(3.0);
    set_loop_region(live.link, engine::PlaybackRegion{0.5, 3.0});
    live.hold_with_full_channel();
    send_replace_preview(live.link, 2, silent_render(2.0));
    send_replace_preview(live.link, 3, silent_render(1.5));
    // Both previews were refused, but the second replaced the first, so one command waits.
    ASSERT_EQ(live.link.pending.size(), 1u);
    live.gate->open();
    LiveLink::wait_for([&] {
        // Flushed on every round, because the waiting preview moves only when someone flushes or
        // sends.
        flush_pending_audio_commands(live.link);
        return live.link.pending.empty();
    });
    // The controller trims the loop to the preview it received: the newest.
    LiveLink::wait_for([&] {
        auto region = read_playback_status(live.link).loop_region;
        // The loop was set to end at 3.0, so 1.5 shows that revision 3 arrived; revision 2 would
        // have trimmed it to 2.0.
        return region && region->second == 1.5;
    });
}

TEST(AudioLink, StopDeliversShutdownThroughAFullChannelAndJoins) {
    LiveLink live;
    live.hold_with_full_channel();
    // The gate is opened from a second thread because stop_audio_thread blocks this one until the
    // controller has finished. The delay lets the stop meet a channel that is still full.
    std::thread opener([gate = live.gate] {
        std::this_thread::sleep_for(50ms);
        gate->open();
    });
    stop_audio_thread(live.link);
    opener.join();
    EXPECT_FALSE(live.link.thread.joinable());
    EXPECT_FALSE(is_audio_loaded(live.link));
}

}  // namespace
}  // namespace app
